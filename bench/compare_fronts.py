#!/usr/bin/env python3
"""Runs the front ends of two builds on the same inputs and compares every
output byte for byte: exit status, standard output and error, and every file
written. What bench/compare_builds.py does for morvane's runs, for the rest:

    compare_fronts.py OLD_BUILD NEW_BUILD [--nodes N] [--keep DIR]

OLD_BUILD and NEW_BUILD are build trees (their apps/, python/ and capi/).
Compared: the --help of every program; morvane with --csv, --csv-carbon and
--quench-csv on the shipped run directories (plain and --resolve);
morvane-batch per point, --final with and without --detail and --quench, CSV
and HDF5 (the file's bytes), the errors file, two shards merged; morvane-cht and morvane-tta with
their CSV and, with --hardness, their pictures; the Python module's results,
frames, diagrams, quench and batch; the C interface's example program. A
difference is named with its first differing line; the exit status is 1 then.
"""

import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
EXAMPLES = os.path.join(ROOT, "examples")
PROGRAMS = ("morvane", "kestrovan", "morvane-cht", "morvane-tta", "morvane-batch", "morvane-fit", "morvane-steel",
            "morvane-eqtable")

PYTHON_CASE = r"""
import sys
import numpy as np
import morvane

def show(name, value):
    if isinstance(value, np.ndarray):
        value = value.tolist()
    print(name, repr(value))

steel = morvane.Steel.from_file(sys.argv[1])
t = np.linspace(0.0, 100.0, 201)
T = 20.0 + 10.0 * t
for resolve in (True, False):
    r = morvane.run(steel, t, T, resolve=resolve)
    for name in ("time", "temperature", "austenite", "pearlite", "ferrite", "stage", "austenite_carbon"):
        show(name, getattr(r, name))
    frame = r.to_pandas()
    show("frame", list(frame.columns))
    show("frame values", frame.to_dict("list"))
    q = r.quench()
    for name in q.__slots__:
        show("quench " + name, getattr(q, name))
    show("quench repr", repr(q))
    show("result repr", repr(r))
show("RESULT_COLUMNS", morvane.RESULT_COLUMNS)
show("DIAGRAM_COLUMNS", morvane.DIAGRAM_COLUMNS)
show("TTA_COLUMNS", morvane.TTA_COLUMNS)
show("STAGES", morvane.STAGES)
d = morvane.cht(steel, rates=[1.0, 10.0, 100.0])
show("cht", d.to_pandas().to_dict("list"))
show("cht frame", list(d.to_pandas().columns))
for name in type(d).__slots__:
    show("cht " + name, getattr(d, name, None))
d = morvane.tta(steel, holds=[740.0, 800.0], longest_hold=100.0)
show("tta", d.to_pandas().to_dict("list"))
show("tta frame", list(d.to_pandas().columns))
for name in type(d).__slots__:
    show("tta " + name, getattr(d, name, None))
b = morvane.batch([steel, steel], [(t, T), (t[:50], T[:50])])
for r in b:
    show("batch", [getattr(r, n).tolist() for n in ("time", "austenite", "pearlite", "ferrite", "stage",
                                                    "austenite_carbon")])
"""


def run(cmd, cwd, env=None, stdin=None):
    done = subprocess.run(cmd, cwd=cwd, env=env, input=stdin, capture_output=True, timeout=1800)
    return done.returncode, done.stdout, done.stderr


class Comparison:
    def __init__(self, old, new, work):
        self.old, self.new, self.work = old, new, work
        self.differ = []
        self.same = 0

    def bytes_equal(self, what, a, b):
        if a == b:
            self.same += 1
            return
        la, lb = a.splitlines(), b.splitlines()
        for k in range(max(len(la), len(lb))):
            x = la[k] if k < len(la) else b"<end>"
            y = lb[k] if k < len(lb) else b"<end>"
            if x != y:
                self.differ.append(f"{what}: line {k + 1}: {x[:200]!r} / {y[:200]!r}")
                return
        self.differ.append(f"{what}: differ")

    def case(self, name, cmd_of, setup=None, files=(), env_of=None, stdin=None):
        """Runs cmd_of(build) in a fresh directory per build (setup(dir) fills it)
        and compares status, output and the named files."""
        results = []
        for side, build in (("old", self.old), ("new", self.new)):
            d = os.path.join(self.work, name.replace(" ", "_").replace("/", "_"), side)
            os.makedirs(d)
            if setup:
                setup(d)
            env = env_of(build) if env_of else None
            rc, out, err = run(cmd_of(build), d, env, stdin)
            for stream, text in (("stdout", out), ("stderr", err)):
                with open(os.path.join(d, f"compare.{stream}"), "wb") as f:
                    f.write(text)
            contents = {}
            for f in files:
                p = os.path.join(d, f)
                contents[f] = open(p, "rb").read() if os.path.exists(p) else b"<missing>"
            results.append((rc, out, err, contents))
        (rc0, out0, err0, f0), (rc1, out1, err1, f1) = results
        self.bytes_equal(f"{name}: exit status", str(rc0).encode(), str(rc1).encode())
        self.bytes_equal(f"{name}: stdout", out0, out1)
        self.bytes_equal(f"{name}: stderr", err0, err1)
        for f in files:
            self.bytes_equal(f"{name}: {f}", f0[f], f1[f])


def copy_into(src):
    def setup(d):
        for f in os.listdir(src):
            p = os.path.join(src, f)
            if os.path.isfile(p):
                shutil.copy(p, d)
    return setup


def run_dirs():
    for steel in sorted(os.listdir(EXAMPLES)):
        top = os.path.join(EXAMPLES, steel)
        if not os.path.isdir(top):
            continue
        for case in sorted(os.listdir(top)):
            d = os.path.join(top, case)
            if os.path.isfile(os.path.join(d, "temperature")) and os.path.isfile(os.path.join(d, "inputfile3")):
                yield f"{steel}/{case}", d


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--nodes", type=int, default=40, help="histories of the batch study (default 40)")
    ap.add_argument("--keep", help="work in DIR and keep it")
    args = ap.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="compare_fronts.")
    if args.keep:
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
    c = Comparison(os.path.abspath(args.old), os.path.abspath(args.new), work)
    app = lambda build, name: os.path.join(build, "apps", name)  # noqa: E731
    steel = os.path.join(EXAMPLES, "c045-medium", "heat-1Ks", "inputfile3")

    for p in PROGRAMS:
        c.case(f"{p} --help", lambda b, p=p: [app(b, p), "--help"])

    quench = ["--csv", "r.csv", "--quench-csv", "q.csv", "--network", "default"]
    for name, d in run_dirs():
        for extra in ([], ["--csv-carbon"], ["--resolve", "--csv-carbon"]):
            c.case(f"morvane {name} {' '.join(extra)}", lambda b, e=extra: [app(b, "morvane"), *quench, *e],
                   copy_into(d), ("outputfile2", "r.csv", "q.csv"))

    study = subprocess.run([sys.executable, os.path.join(HERE, "make_surface_study.py"), str(args.nodes)],
                           capture_output=True, check=True).stdout
    # A history that fails (a time going back) for the errors file.
    study += b"bad,0,20\nbad,1,900\nbad,0.5,950\n"

    def with_study(d):
        open(os.path.join(d, "h.csv"), "wb").write(study)
        shutil.copy(steel, os.path.join(d, "inputfile3"))

    batch_forms = {"points": [], "final": ["--final"], "detail": ["--final", "--detail"],
                   "quench": ["--final", "--quench"], "both": ["--final", "--detail", "--quench"],
                   "unresolved": ["--final", "--detail", "--no-resolve"]}
    for form, opts in batch_forms.items():
        for ext in ("csv", "h5"):
            c.case(f"morvane-batch {form} {ext}",
                   lambda b, o=opts, e=ext: [app(b, "morvane-batch"), "h.csv", "-o", f"out.{e}", "--errors",
                                             "err.csv", "--threads", "3", *o],
                   with_study, (f"out.{ext}", "err.csv"))
        # Two shards, merged.
        for ext in ("csv", "h5"):
            script = (f"B={{b}}/apps/morvane-batch; $B h.csv -o s1.{ext} --shard 0/2 {' '.join(opts)}; "
                      f"$B h.csv -o s2.{ext} --shard 1/2 {' '.join(opts)}; $B merge m.{ext} s2.{ext} s1.{ext}")
            c.case(f"morvane-batch merge {form} {ext}", lambda b, s=script: ["sh", "-c", s.format(b=b)], with_study,
                   (f"m.{ext}",))

    cht_steel = os.path.join(EXAMPLES, "c020-lowalloy", "cht", "inputfile3")
    tta_steel = os.path.join(EXAMPLES, "c020-lowalloy", "tta", "inputfile3")
    c.case("morvane-cht", lambda b: [app(b, "morvane-cht"), cht_steel, "--rates", "0.1,1,10,100", "--csv", "d.csv",
                                     "--png", "d.png", "--hardness", "--threads", "3"], None, ("d.csv", "d.png"))
    c.case("morvane-cht plain", lambda b: [app(b, "morvane-cht"), cht_steel, "--rates", "1,1000", "--csv", "d.csv",
                                           "--png", "d.png"], None, ("d.csv", "d.png"))
    c.case("morvane-tta", lambda b: [app(b, "morvane-tta"), tta_steel, "--holds", "730:850:30", "--longest-hold", "1000",
                                     "-o", "t.csv", "--png", "t.png", "--hardness", "--threads", "3"], None,
           ("t.csv", "t.png"))

    def python_env(build):
        env = dict(os.environ)
        env["PYTHONPATH"] = os.path.join(build, "python")
        return env
    c.case("python", lambda b: ["/usr/bin/python3", "-c", PYTHON_CASE, steel], None, (), python_env)

    fe_point = os.path.join(work, "fe_point")
    subprocess.run(["cc", "-o", fe_point, os.path.join(ROOT, "capi", "examples", "fe_point.c"),
                    "-I" + os.path.join(ROOT, "capi", "include"), "-I" + os.path.join(c.new, "capi", "include"),
                    "-L" + os.path.join(c.new, "capi"), "-lmorvane"],
                   check=True)

    def c_env(build):
        env = dict(os.environ)
        env["LD_LIBRARY_PATH"] = os.path.join(build, "capi")
        return env
    c.case("capi fe_point", lambda b: [fe_point, steel], None, (), c_env)

    print(f"{c.same} outputs identical, {len(c.differ)} differ")
    for d in c.differ:
        print("  " + d)
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if c.differ else 0


if __name__ == "__main__":
    sys.exit(main())
