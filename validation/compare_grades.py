#!/usr/bin/env python3
"""The model's slow-heating start and finish against the datasheets of the grades.

    validation/compare_grades.py BUILD_DIR [--rate K/s] [--page docs/validation.md]
                                 [--figure docs/validation/grades.png]

For every grade of data/grades.csv whose datasheet gives both Ac1 and Ac3:
writes its "inputfile3" with morvane-steel (the grade's composition and
datasheet Ac1 and Ac3, ferrite half-thickness 5 um, pearlite spacing 0.2 um,
colony diameter 10 um), runs morvane-cht at --rate (0.05 K/s) from 20 degC to
950 degC, once under the steel's own diagram (--equilibrium steel, the
default) and once under the built-in fits (--equilibrium builtin), and takes
the temperatures of 1 % (start) and 99 % (finish) austenite from its CSV.
Writes the page with the table and the figure of model against datasheet.
BUILD_DIR holds apps/morvane-steel and apps/morvane-cht; the figure needs
matplotlib (Debian's /usr/bin/python3 has it)."""

import argparse
import csv
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
LENGTHS = ["--ferrite-half-thickness-um", "5", "--spacing-um", "0.2", "--colony-um", "10"]
PEAK_C = 950.0


def grades_with_datasheet(path):
    with open(path, newline="") as f:
        return [row for row in csv.DictReader(f) if row["ac1_C"] and row["ac3_C"]]


def cht(build, steel, rate, equilibrium, folder):
    out = os.path.join(folder, equilibrium + ".csv")
    subprocess.run([os.path.join(build, "apps", "morvane-cht"), steel, "--network", "default", "--rates", str(rate),
                    "--peak", str(PEAK_C), "--hold", "0", "--equilibrium", equilibrium, "--csv", out,
                    "--no-warnings"], check=True, capture_output=True, text=True)
    with open(out, newline="") as f:
        row = next(csv.DictReader(f))
    value = lambda name: float(row[name]) if row[name] else None
    return value("T_start_C"), value("T_finish_C")


def shown(value, digits=1):
    return "–" if value is None else f"{value:.{digits}f}"


def off(value, reference):
    return "–" if value is None else f"{value - reference:+.1f}".replace("-", "−")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("build")
    p.add_argument("--rate", type=float, default=0.05)
    p.add_argument("--page", default=os.path.join(ROOT, "docs", "validation.md"))
    p.add_argument("--figure", default=os.path.join(ROOT, "docs", "validation", "grades.png"))
    args = p.parse_args()
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        for g in grades_with_datasheet(os.path.join(ROOT, "data", "grades.csv")):
            steel = os.path.join(folder, g["grade"])
            subprocess.run([os.path.join(args.build, "apps", "morvane-steel"), "--grade", g["grade"], *LENGTHS,
                            "-o", steel], check=True, capture_output=True, text=True)
            diagram = cht(args.build, steel, args.rate, "steel", folder)
            fits = cht(args.build, steel, args.rate, "builtin", folder)
            rows.append((g, float(g["ac1_C"]), float(g["ac3_C"]), diagram, fits))
    lines = [f"| {g['grade']} | {g['C']} | {g['Mn']} | {g['Cr']} | {g['Mo']} | {ac1:g} | {ac3:g} | "
             f"{shown(d[0])} | {shown(d[1])} | {off(d[0], ac1)} | {off(d[1], ac3)} | "
             f"{shown(f[0])} | {shown(f[1])} | {off(f[1], ac3)} |" for g, ac1, ac3, d, f in rows]
    table = "\n".join(["| grade | C | Mn | Cr | Mo | Ac1 datasheet | Ac3 datasheet | start, steel's diagram | "
                       "finish, steel's diagram | start − Ac1 | finish − Ac3 | start, built-in fits | "
                       "finish, built-in fits | finish − Ac3 (fits) |",
                       "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|", *lines])
    figure_rel = os.path.relpath(args.figure, os.path.dirname(args.page))
    page = PAGE.format(rate=f"{args.rate:g}", table=table, figure=figure_rel, peak=f"{PEAK_C:g}")
    with open(args.page, "w") as f:
        f.write(page)
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("no matplotlib: the figure is not drawn", file=sys.stderr)
        return 0
    os.makedirs(os.path.dirname(args.figure), exist_ok=True)
    fig, ax = plt.subplots(figsize=(6.0, 5.0))
    for k, (marker, label) in enumerate([("o", "steel's diagram"), ("x", "built-in fits")]):
        for which, colour in [(0, "tab:blue"), (1, "tab:red")]:
            xs = [(ac1, ac3)[which] for g, ac1, ac3, d, f in rows if (d, f)[k][which] is not None]
            ys = [(d, f)[k][which] for g, ac1, ac3, d, f in rows if (d, f)[k][which] is not None]
            ax.plot(xs, ys, marker, color=colour, fillstyle="none" if k else "full",
                    label=f"{('start (1 %) vs Ac1', 'finish (99 %) vs Ac3')[which]}, {label}")
    for g, ac1, ac3, d, f in rows:
        ax.annotate(g["grade"], (ac3, d[1]), textcoords="offset points", xytext=(4, -10), fontsize=7)
    lo, hi = 720, 830
    ax.plot([lo, hi], [lo, hi], "k-", lw=0.8)
    ax.set_xlim(lo, hi)
    ax.set_ylim(lo, hi)
    ax.set_xlabel("datasheet, °C")
    ax.set_ylabel(f"model at {args.rate:g} K/s, °C")
    ax.legend(fontsize=7, loc="upper left")
    ax.set_title("Slow heating: model against datasheet")
    fig.tight_layout()
    fig.savefig(args.figure, dpi=120)
    return 0


PAGE = """# Validation: the grades against their datasheets

Every grade of [`data/grades.csv`](../data/grades.csv) whose datasheet gives both Ac1 and Ac3, made with
`morvane-steel --grade NAME --ferrite-half-thickness-um 5 --spacing-um 0.2 --colony-um 10` (its nominal
composition, its datasheet Ac1 and Ac3) and heated by `morvane-cht --rates {rate} --peak {peak} --hold 0` from
20 °C: the temperatures of 1 % (start) and 99 % (finish) austenite, under the steel's own diagram (the
default, [equilibrium.md](equilibrium.md)) and under the built-in fits (`--equilibrium builtin`). Written by
`validation/compare_grades.py BUILD_DIR` at this commit; temperatures in °C, composition in wt.%.

{table}

![model against datasheet]({figure})

Under the steel's diagram the start lies within a kelvin of the datasheet Ac1 (the fronts start from zero
speed at Ac1 and the first percent forms within a few tenths of a kelvin at {rate} K/s) and the finish
within a kelvin or two of the datasheet Ac3 (the lever rule on the mapped lines reaches 1 at Ac3; the
kinetics at {rate} K/s keep up with it). This agreement is by construction: the datasheet temperatures
are inputs of the diagram, and what it shows is that the kinetics do not move them at slow heating. Under
the built-in fits the finish is that of a plain carbon steel of the grade's carbon, whatever its
chromium and molybdenum: it misses the datasheet by tens of kelvin.

The datasheets give slow-heating values of the supplied (normalised or annealed) condition, seldom with
their heating rate; they disagree with each other by 10 to 25 K ([data/README.md](../data/README.md)).
The older comparison of three steels at 0.1 K/s with the lever-rule tables is in
[`validation/README.md`](../validation/README.md).
"""

if __name__ == "__main__":
    sys.exit(main())
