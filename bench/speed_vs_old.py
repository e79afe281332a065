#!/usr/bin/env python3
"""Times two builds of morvane side by side, as whole processes, on the four
cases of bench/inputs, after checking that their outputs are the same bytes.

    speed_vs_old.py OLD_MORVANE NEW_MORVANE [--runs N] [--case NAME ...] [--arg=OPTION ...]

The cases: fine-0.1s (3,000 slow-heating intervals of 0.1 s), trace-5Ks (a
thermocouple-like trace: 0.1 s points, 5 K/s to 950 degC, 300 s held),
hold-3000s (a 3,000 s intercritical hold in 1 s points) and colony-250 (250
lamellae on each side of a colony, heated at 1 K/s). Each runs in a directory
of its own with its steel, the schedule and the shipped network files, the
programs without arguments; the outputs (exit status, console, "outputfile2",
and the full-precision results of --csv) must be identical, or nothing is
timed. Then the two programs run in turn, old, new, old, new ..., after one
warm-up run each; a shared machine drifts, so every figure is given as the
minimum and the median of the runs, and the speed-up as the median of the
ratios old / new of each pair. ns per sub-step divides the new program's
median wall time (start-up and the results table included) by the sub-steps
of the run, counted from the stages of its --csv rows: every interval that
reaches above Ac1 in a growth stage is divided into 1000 (with --arg=--resolve
the run inserts intervals of its own and divides them into fewer: the column
is then left out); us/point divides it by the schedule's points. --arg passes
an option to both programs."""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from compare_builds import first_difference, run_one  # noqa: E402

CASES = ("fine-0.1s", "trace-5Ks", "hold-3000s", "colony-250")
GROWTH = {"pearlite-lamellae", "pearlite-colonies", "ferrite"}
SUBSTEPS = 1000


def make_run_dir(case, work):
    path = os.path.join(work, case)
    os.makedirs(path)
    src = os.path.join(HERE, "inputs", case)
    steel = os.path.join(src, "inputfile3")
    if not os.path.exists(steel):
        steel = os.path.join(ROOT, "tests/reference/cases/heating-1Ks/inputfile3")
    shutil.copy(steel, path)
    shutil.copy(os.path.join(src, "temperature"), path)
    for name in ("weightfile", "minmaxfile"):
        shutil.copy(os.path.join(ROOT, "tools/default_network", name), path)
    return path


def ac1_of(run_dir):
    with open(os.path.join(run_dir, "inputfile3")) as f:
        return float(f.read().split("\n")[2].split()[0])


def substeps_of(csv_text, ac1):
    rows = [line.split(",") for line in csv_text.decode().splitlines()[1:]]
    temp = -273.0
    processed = 0
    for row in rows:
        nexttemp = float(row[1])
        if row[5] in GROWTH and max(temp, nexttemp) > ac1:
            processed += 1
        temp = nexttemp
    return processed * SUBSTEPS


def timed(exe, run_dir, extra=()):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run([exe, *extra], cwd=run_dir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--case", action="append", choices=CASES)
    parser.add_argument("--arg", action="append", default=[])
    args = parser.parse_args()
    old, new = os.path.abspath(args.old), os.path.abspath(args.new)
    extra = tuple(args.arg)
    resolved = "--resolve" in extra
    work = tempfile.mkdtemp(prefix="aus-speed-")
    try:
        print("%-11s %9s  %-15s %-15s %-15s %8s %9s" % ("case", "sub-steps", "old wall s", "new wall s",
                                                         "old/new", "ns/sub", "us/point"))
        print("%-11s %9s  %-15s %-15s %-15s %8s %9s" % ("", "", "min  median", "min  median", "min  median",
                                                         "new", "new"))
        for case in args.case or CASES:
            run_dir = make_run_dir(case, work)
            a = run_one(old, run_dir, os.path.join(work, case + "-run"), extra)
            shutil.rmtree(os.path.join(work, case + "-run"))
            b = run_one(new, run_dir, os.path.join(work, case + "-run"), extra)
            differ = [w for w in a if a[w] != b[w]]
            if differ:
                for w in differ:
                    print("%s: %s differs, %s" % (case, w, first_difference(a[w], b[w])))
                return 1
            substeps = substeps_of(b["results.csv"], ac1_of(run_dir))
            points = b["results.csv"].count(b"\n") - 1
            timed(old, run_dir, extra)  # warm-up
            timed(new, run_dir, extra)
            walls = {old: [], new: []}
            ratios = []
            for _ in range(args.runs):
                t_old = timed(old, run_dir, extra)[0]
                t_new = timed(new, run_dir, extra)[0]
                walls[old].append(t_old)
                walls[new].append(t_new)
                ratios.append(t_old / t_new)
            med_new = statistics.median(walls[new])
            per_substep = "-" if resolved else "%.0f" % (med_new / max(substeps, 1) * 1e9)
            print("%-11s %9s  %6.3f %7.3f  %6.3f %7.3f  %6.2f %7.2f  %8s %9.2f" % (
                case, "-" if resolved else substeps, min(walls[old]), statistics.median(walls[old]),
                min(walls[new]), med_new, min(ratios), statistics.median(ratios), per_substep,
                med_new / max(points, 1) * 1e6))
            sys.stdout.flush()
        print("(outputs identical on every case; %d runs of each program per case, load average %.1f)" % (
            args.runs, os.getloadavg()[0]))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
