#!/usr/bin/env python3
"""How the result of an unresolved run depends on the spacing of the schedule's points.

    tools/point_spacing.py MORVANE INPUTFILE3 [--rate K_PER_S] [--spacings 1,5,10,25,50]

Writes, for each spacing, a schedule heating at RATE from 600 to 1000 degC with points SPACING kelvin
apart (after a first point at 0 s, 20 degC), runs MORVANE on it with the built-in network in a scratch
directory, and prints the temperature of the first point at which the austenite fraction reaches 1 %,
50 % and 99 % (the table can show nothing between points).
"""
import argparse
import csv
import os
import shutil
import subprocess
import sys
import tempfile


def first_reaching(rows, level):
    for row in rows:
        if float(row["austenite"]) >= level:
            return float(row["temperature_C"])
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("morvane")
    parser.add_argument("inputfile3")
    parser.add_argument("--rate", type=float, default=1.0, help="heating rate in K/s (default 1)")
    parser.add_argument("--spacings", default="1,5,10,25,50", help="point spacings in K (default 1,5,10,25,50)")
    args = parser.parse_args()

    print("spacing_K,T1_C,T50_C,T99_C")
    for spacing in (float(s) for s in args.spacings.split(",")):
        with tempfile.TemporaryDirectory() as run_dir:
            shutil.copy(args.inputfile3, os.path.join(run_dir, "inputfile3"))
            lines = ["0 20"]
            k = 0
            while 600.0 + k * spacing <= 1000.0:
                temp = 600.0 + k * spacing
                lines.append(f"{(temp - 600.0) / args.rate + 580.0:.10g} {temp:.10g}")
                k += 1
            lines.append("-1 0")
            with open(os.path.join(run_dir, "temperature"), "w") as f:
                f.write("\n".join(lines) + "\n")
            results = os.path.join(run_dir, "results.csv")
            run = subprocess.run([args.morvane, "--dir", run_dir, "--network", "default", "--csv", results,
                                  "--no-warnings"], capture_output=True, text=True)
            if run.returncode != 0:
                sys.exit(f"point_spacing: morvane failed: {run.stderr.strip()}")
            with open(results) as f:
                rows = list(csv.DictReader(f))
        found = [first_reaching(rows, level) for level in (0.01, 0.5, 0.99)]
        print(",".join([f"{spacing:g}"] + ["" if t is None else f"{t:g}" for t in found]))


if __name__ == "__main__":
    main()
