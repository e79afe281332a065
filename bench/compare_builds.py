#!/usr/bin/env python3
"""Runs two builds of morvane on the same cases and compares every output byte
for byte: the exit status, standard output and standard error, "outputfile2"
and the full-precision results of --csv.

    compare_builds.py OLD_MORVANE NEW_MORVANE [--cases N] [--seed S] [--jobs J] [--dir DIR ...]
                      [--arg=OPTION ...] [--ignore stderr]

The cases are the generated ones of tests/reference/compare_random.py (steel,
network and schedule drawn at random: ramps, holds, dips below Ac1, points at
Ac1, falling times, long times) plus every run directory given with --dir (a
directory holding "inputfile3", "temperature" and the network files, or a
directory with such directories anywhere below it, as examples/). --arg passes an option to both programs on
every case (--arg=--resolve, --arg=--network --arg=default). Exits non-zero and names the first differing
line of every case that differs. Speed-ups of the engine must pass this
against the commit they start from."""

import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "reference"))
from compare_random import make_case  # noqa: E402  (the reference's case generator)

INPUTS = ("inputfile3", "temperature", "weightfile", "minmaxfile")
# What a given directory lacks is taken from here (the benchmark schedules come
# without a steel and a network): the reference steel and the shipped network.
FALLBACK = {
    "inputfile3": os.path.join(HERE, "..", "tests", "reference", "cases", "heating-1Ks", "inputfile3"),
    "weightfile": os.path.join(HERE, "..", "tools", "default_network", "weightfile"),
    "minmaxfile": os.path.join(HERE, "..", "tools", "default_network", "minmaxfile"),
}


def run_one(exe, source, work, extra=()):
    """Copies the case into `work` and runs exe there (with the options
    `extra`); returns the outputs by name."""
    os.makedirs(work)
    for name in INPUTS:
        if os.path.exists(os.path.join(source, name)):
            shutil.copy(os.path.join(source, name), work)
        elif name in FALLBACK:
            shutil.copy(FALLBACK[name], work)
    done = subprocess.run([exe, "--csv", "results.csv", *extra], cwd=work, capture_output=True, timeout=3600)
    out = {"exit status": str(done.returncode).encode(), "stdout": done.stdout, "stderr": done.stderr}
    for name in ("outputfile2", "results.csv"):
        path = os.path.join(work, name)
        out[name] = open(path, "rb").read() if os.path.exists(path) else b"(none)"
    return out


def first_difference(a, b):
    la, lb = a.splitlines(), b.splitlines()
    k = next((k for k in range(min(len(la), len(lb))) if la[k] != lb[k]), min(len(la), len(lb)))
    return "line %d:\n    old %r\n    new %r" % (k + 1, la[k] if k < len(la) else None, lb[k] if k < len(lb) else None)


def compare(args):
    old, new, label, source, seed, extra, ignored = args
    scratch = tempfile.mkdtemp(prefix="aus-builds-")
    try:
        if source is None:
            source = os.path.join(scratch, "case")
            os.makedirs(source)
            make_case(random.Random(seed), source)
        # Both run in the same directory, one after the other, so that messages
        # naming it are the same.
        a = run_one(old, source, os.path.join(scratch, "run"), extra)
        shutil.rmtree(os.path.join(scratch, "run"))
        b = run_one(new, source, os.path.join(scratch, "run"), extra)
        problems = ["%s %s" % (what, first_difference(a[what], b[what])) for what in a
                    if a[what] != b[what] and what not in ignored]
        # A given directory that fails in the old build as well proves nothing.
        if seed == 0 and a["exit status"] != b"0":
            problems.append("the old build failed on it (exit status %s): %r" %
                            (a["exit status"].decode(), a["stderr"][:200]))
        rows = a["outputfile2"].count(b"\n")
        return label, problems, rows
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def run_directories(paths):
    """The run directories at or below each path (examples/ holds them two
    levels down: a steel's folder, then its schedules); a path with none is an
    error, not a comparison of nothing."""
    found = []
    for path in paths:
        below = sorted(root for root, _, files in os.walk(path) if "temperature" in files)
        if not below:
            sys.exit("compare_builds.py: --dir %s: no run directory (one holding \"temperature\") there" % path)
        found.extend(below)
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--cases", type=int, default=300)
    parser.add_argument("--seed", type=int, default=18)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--dir", action="append", default=[])
    parser.add_argument("--arg", action="append", default=[],
                        help="an option for both programs on every case, e.g. --arg=--resolve")
    parser.add_argument("--ignore", action="append", default=[], choices=["stderr", "stdout"],
                        help="an output not compared (the standard error of a build that warns where the other did not)")
    args = parser.parse_args()
    old, new = os.path.abspath(args.old), os.path.abspath(args.new)
    extra, ignored = tuple(args.arg), tuple(args.ignore)
    work = [(old, new, "generated case %d" % k, None, args.seed * 100003 + k, extra, ignored)
            for k in range(args.cases)]
    work += [(old, new, d, os.path.abspath(d), 0, extra, ignored) for d in run_directories(args.dir)]
    failed = rows = 0
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        for label, problems, n in pool.map(compare, work):
            rows += n
            if problems:
                failed += 1
                print("%s:" % label)
                for p in problems:
                    print("  " + p)
    print("%d cases (%d table rows): %d identical, %d differ" % (len(work), rows, len(work) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
