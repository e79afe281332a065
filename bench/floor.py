#!/usr/bin/env python3
"""The floor of a sub-step on this machine, per case: the cost of the
transcendental calls the model's arithmetic makes, next to what a sub-step
costs.

    floor.py BENCH_DIR MORVANE [--cases DIR ...] [--min-time S]

BENCH_DIR holds the built floor_bench and cases_bench (a build with
-DAUS_BENCH=ON); MORVANE is the program of the same build. For every case
(default: the four of bench/speed_vs_old.py) the script
  - counts, under valgrind's callgrind, the calls the model's own routines make
    into the maths library (sin, acos, exp, log, pow, tanh; tanh's expm1 is
    part of tanh), which repeat exactly from run to run;
  - takes the cost of one call of each from floor_bench (a stream of calls with
    arguments of the model's ranges) and the sub-steps and time per sub-step
    from cases_bench (the engine in memory);
and prints per case the calls per sub-step, the floor (their cost) per
sub-step, the measured time per sub-step and the ratio of the two, each from
the fastest of several repetitions. Needs valgrind."""

import argparse
import collections
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CASES = {"fine-0.1s": "fine_0_1s", "trace-5Ks": "trace_5Ks", "hold-3000s": "hold_3000s",
         "colony-250": "colony_250"}
FUNCTIONS = ("sin", "acos", "exp", "log", "pow", "tanh")


def callee_family(name):
    """The maths function a callee symbol implements, or None."""
    base = re.sub(r"@.*$", "", name)
    base = re.sub(r"^(__ieee754_|__)", "", base)
    base = re.sub(r"_(fma|fma4|avx2|sse2|finite)$", "", base)
    return base if base in FUNCTIONS else None


def count_calls(callgrind_file):
    """Calls from functions of the model (namespace austenite) into the maths
    library, by function; a call that passes through a wrapper counts once."""
    names = {}
    counts = collections.Counter()
    caller = ""
    callee = ""
    with open(callgrind_file) as f:
        for line in f:
            m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
            if m:
                kind, ident, name = m.groups()
                if name is not None:
                    names[ident] = name
                if kind == "fn":
                    caller = names.get(ident, "")
                else:
                    callee = names.get(ident, "")
                continue
            if line.startswith("calls=") and "austenite::" in caller:
                family = callee_family(callee)
                if family:
                    counts[family] += int(line.split("=")[1].split()[0])
    return counts


def run_callgrind(morvane, case_dir):
    work = tempfile.mkdtemp(prefix="aus-floor-")
    try:
        for name in ("inputfile3", "temperature"):
            src = os.path.join(case_dir, name)
            if not os.path.exists(src):
                src = os.path.join(ROOT, "tests/reference/cases/heating-1Ks", name)
            shutil.copy(src, work)
        out = os.path.join(work, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, morvane,
                        "--network", "default"], cwd=work, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return count_calls(out)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def bench_json(binary, min_time, repetitions):
    """Each benchmark's fastest repetition: on a shared machine the other
    repetitions carry the load of others."""
    done = subprocess.run([binary, "--benchmark_format=json", "--benchmark_min_time=%g" % min_time,
                           "--benchmark_repetitions=%d" % repetitions], check=True, capture_output=True, text=True)
    fastest = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = b.get("run_name", b["name"])
        if name not in fastest or b["real_time"] < fastest[name]["real_time"]:
            fastest[name] = b
    return fastest.values()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench_dir")
    parser.add_argument("morvane")
    parser.add_argument("--min-time", type=float, default=0.5)
    parser.add_argument("--repetitions", type=int, default=5)
    args = parser.parse_args()
    morvane = os.path.abspath(args.morvane)

    per_call = {}
    for b in bench_json(os.path.join(args.bench_dir, "floor_bench"), args.min_time, args.repetitions):
        per_call[b["run_name"].replace("BM_", "")] = 1e9 / b["items_per_second"]
    cases = {}
    for b in bench_json(os.path.join(args.bench_dir, "cases_bench"), args.min_time, args.repetitions):
        cases[b["run_name"].split("/")[1]] = (b["substeps"], b["per_substep"] * 1e9)

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        counted = dict(zip(CASES, pool.map(lambda c: run_callgrind(morvane, os.path.join(HERE, "inputs", c)),
                                           CASES)))

    print("ns per call: " + ", ".join("%s %.1f" % (f, per_call[f]) for f in FUNCTIONS) +
          "; ordered sum %.2f ns per term (n = 41), %.2f (n = 250)" %
          (per_call["ordered_sum/n:41"], per_call["ordered_sum/n:250"]))
    print("%-11s %9s  %-52s %9s %9s %6s" % ("case", "sub-steps", "calls per sub-step", "floor ns", "ns", "ratio"))
    for case, key in CASES.items():
        substeps, measured = cases[key]
        calls = counted[case]
        floor = sum(calls[f] * per_call[f] for f in FUNCTIONS) / substeps
        shown = " ".join("%s %.2f" % (f, calls[f] / substeps) for f in FUNCTIONS)
        print("%-11s %9d  %-52s %9.1f %9.1f %6.2f" % (case, substeps, shown, floor, measured, measured / floor))
    return 0


if __name__ == "__main__":
    sys.exit(main())
