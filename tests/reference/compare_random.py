#!/usr/bin/env python3
"""Runs the built morvane and the Python reference on many generated cases and
compares the results table and the console text byte for byte.

    compare_random.py MORVANE_EXE [--cases N] [--seed S] [--jobs J] [--keep DIR]

Each case draws a steel (composition, lengths, Ac1, fitting parameters), a small
network of its own and a schedule made of heating ramps, holds, dips below Ac1,
points exactly at Ac1, falling times and times of 1000 s and more. Exits non-zero
and names the first differing line of every case that differs."""

import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = os.path.join(HERE, "morvane_reference.py")


def fixed(v, w, d):
    text = "%.*f" % (d, v)
    if len(text) > w and text.startswith("0."):
        text = text[1:]
    return text.rjust(w) if len(text) <= w else "*" * w


def exponent(v):
    if v == 0:
        return ".0000E+00"
    mantissa, exp = ("%.3e" % v).split("e")
    return "." + mantissa.replace(".", "") + "E%+03d" % (int(exp) + 1)


def make_case(rng, path):
    carbon = rng.uniform(0.08, 0.75)
    comp = [carbon, rng.uniform(0, 1.2), rng.uniform(0.2, 1.8), rng.uniform(0, 1.5),
            rng.uniform(0, 2.0), rng.uniform(0, 0.6), rng.uniform(0, 0.2)]
    lalpha = rng.uniform(1e-6, 2e-5)
    lpearl = lalpha / ((0.77 / carbon) + (-1.0))
    leut = rng.uniform(8e-8, 5e-7)
    lcol = rng.uniform(3e-6, 3e-5)
    ae1 = round(rng.uniform(690, 760), 1)
    izero = 10 ** rng.uniform(-5, -0.5)
    lengths = [lalpha, lalpha + lpearl, leut, lpearl, lcol]
    if rng.random() < 0.15:  # a repeat unit that does not add up: the sum check speaks
        lengths[1] *= rng.choice([0.98, 1.03])
    with open(os.path.join(path, "inputfile3"), "w") as f:
        f.write("  ".join(fixed(v, 5, 3) for v in comp) + "\n")
        f.write("  ".join(exponent(v) for v in lengths) + "\n")
        f.write(fixed(ae1, 5, 1) + "\n")
        f.write(exponent(izero) + "  " + exponent(5.334) + "\n")
    with open(os.path.join(path, "weightfile"), "w") as f:
        for _ in range(131):
            f.write(repr(rng.uniform(-0.6, 0.6)) + "\n")
    with open(os.path.join(path, "minmaxfile"), "w") as f:
        for lo, hi in [(0.9, 1.0), (0, 0.008), (0, 0.015), (0, 0.02), (0, 0.02), (0, 0.03), (0, 0.01),
                       (950, 1300), (rng.uniform(-3000, 0), rng.uniform(5000, 40000))]:
            f.write("%r %r\n" % (lo, hi))
    points = []
    t, temp = 0.0, rng.uniform(20, ae1 - 30)
    points.append((t, temp))
    for _ in range(rng.randint(3, 40)):
        kind = rng.random()
        if kind < 0.35:  # ramp up
            dt = rng.choice([0.5, 1, 2, 5, 10, 50])
            t += dt
            temp += dt * rng.choice([0.5, 1, 2, 10])
        elif kind < 0.55:  # hold
            t += rng.choice([1, 10, 100, 600])
        elif kind < 0.70:  # dip below Ac1
            t += rng.choice([1, 5, 20])
            temp = ae1 - rng.uniform(0.5, 30)
        elif kind < 0.78:  # exactly Ac1
            t += rng.choice([1, 5])
            temp = ae1
        elif kind < 0.85:  # a time that falls
            t -= rng.choice([0.5, 2])
            temp += rng.uniform(-3, 5)
        elif kind < 0.90:  # back above Ac1
            t += rng.choice([1, 3])
            temp = ae1 + rng.uniform(0.01, 40)
        elif kind < 0.93:  # far above: the fully austenitic range and beyond the fitted A3 line
            t += rng.choice([2, 30, 2000])
            temp = rng.uniform(850, 1300)
        else:  # a tiny step
            t += 0.001
            temp += rng.uniform(-0.01, 0.02)
        points.append((round(t, 3), round(temp, 2)))
    with open(os.path.join(path, "temperature"), "w") as f:
        for p in points:
            f.write("%r %r\n" % p)
        f.write("-1 0\n")


def run_case(args):
    exe, seed, index, keep = args
    rng = random.Random(seed * 100003 + index)
    path = tempfile.mkdtemp(prefix="aus-compare-")
    try:
        make_case(rng, path)
        ours = subprocess.run([exe], cwd=path, capture_output=True, text=True, timeout=600)
        ref = subprocess.run([sys.executable, REFERENCE, path], capture_output=True, text=True, timeout=3000)
        problems = []
        if ours.returncode != 0 or ref.returncode != 0:
            problems.append("exit %d / reference %d: %s %s" % (ours.returncode, ref.returncode,
                                                               ours.stderr.strip(), ref.stderr.strip()[-300:]))
        else:
            for what, a, b in [("console", ours.stdout, ref.stdout),
                               ("outputfile2", open(os.path.join(path, "outputfile2")).read(),
                                open(os.path.join(path, "outputfile2.ref")).read())]:
                if a != b:
                    la, lb = a.splitlines(), b.splitlines()
                    k = next((k for k in range(min(len(la), len(lb))) if la[k] != lb[k]), min(len(la), len(lb)))
                    problems.append("%s line %d:\n  ours %r\n  ref  %r" % (
                        what, k + 1, la[k] if k < len(la) else None, lb[k] if k < len(lb) else None))
        rows = sum(1 for _ in open(os.path.join(path, "outputfile2"))) if os.path.exists(
            os.path.join(path, "outputfile2")) else 0
        if problems and keep:
            shutil.copytree(path, os.path.join(keep, "case%d" % index), dirs_exist_ok=True)
        return index, problems, rows, ours.stdout.count("Steady"), ours.stdout.count("completed")
    finally:
        shutil.rmtree(path, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("--cases", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--keep")
    args = parser.parse_args()
    exe = os.path.abspath(args.exe)
    failed = 0
    stages = completed = 0
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        for index, problems, rows, second, done in pool.map(
                run_case, [(exe, args.seed, k, args.keep) for k in range(args.cases)]):
            stages += second > 0
            completed += done > 0
            if problems:
                failed += 1
                print("case %d (%d rows):" % (index, rows))
                for p in problems:
                    print("  " + p)
    print("%d passed, %d failed" % (args.cases - failed, failed))
    print("(%d cases reached the colony stage, %d completed the ferrite)" % (stages, completed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
