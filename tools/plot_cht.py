#!/usr/bin/env python3
"""Draw a continuous-heating transformation diagram written by morvane-cht.

Usage: plot_cht.py DIAGRAM.csv OUT.png [--ac1 C] [--composition C,Si,Mn,Cr,Ni,Mo,V]
                   [--peak C] [--hold S] [--title T]

DIAGRAM.csv is the CSV of morvane-cht --csv ('-' reads it from standard input),
with the header rate_K_per_s,T_start_C,T_50_C,T_pearlite_gone_C,T_finish_C,
final_austenite and one row per heating rate; an empty field is a level that
rate never reaches. The PNG shows the temperatures of 1 %, 50 % and 99 %
austenite (and, thin, of the pearlite gone) against the heating rate on a log
axis. With --ac1 the lower critical temperature is marked, and the finish at
the slowest rate, the nearest the diagram comes to slow heating. The
composition (wt.%, in the order of "inputfile3") goes into the title; --peak and
--hold describe the schedule under it. morvane-cht --png passes all of these.

A level that a rate reaches only during the hold is reached at the peak
temperature: such points are drawn open.

Needs Python 3 and matplotlib (Agg backend, no display). The PNG is written
whole or not at all. Exit status 0 on success, 1 on an error in the CSV or the
output, 2 on a bad command line, 3 when matplotlib is missing.
"""

import argparse
import math
import re
import sys

from plot_files import csv_lines, same_columns, save_png_whole

HEADER = ["rate_K_per_s", "T_start_C", "T_50_C", "T_pearlite_gone_C", "T_finish_C", "final_austenite"]
NUMBER = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?\Z")
ELEMENTS = ["C", "Si", "Mn", "Cr", "Ni", "Mo", "V"]
CURVES = [  # column, label, colour
    ("T_start_C", "Austenite start (1 %)", "tab:blue"),
    ("T_50_C", "50 % austenite", "tab:orange"),
    ("T_finish_C", "Austenite finish (99 %)", "tab:red"),
]


class InputError(Exception):
    """A problem with the diagram or the output; the message names the file."""


def read_diagram(text, name):
    """Rows of the diagram as dicts of floats, None for an empty field."""
    lines = csv_lines(text, name, InputError)
    if not lines:
        raise InputError(f"{name}: is empty; expected the header {','.join(HEADER)}")
    if not same_columns(lines[0][1], HEADER):
        raise InputError(f"{name}: line 1: the header must be {','.join(HEADER)}")
    rows = []
    for line_no, fields in lines[1:]:
        if len(fields) != len(HEADER):
            raise InputError(f"{name}: line {line_no}: {len(fields)} fields where the header has {len(HEADER)}")
        row = {"line": line_no}
        for column, field in zip(HEADER, fields):
            if field == "" and column not in ("rate_K_per_s", "final_austenite"):
                row[column] = None
                continue
            if not NUMBER.match(field) or not math.isfinite(float(field)):
                raise InputError(f"{name}: line {line_no}: column {column}: '{field[:40]}' is not a number")
            row[column] = float(field)
        if not row["rate_K_per_s"] > 0.0:
            raise InputError(f"{name}: line {line_no}: heating rate {fields[0]} K/s: a log axis needs rates above 0")
        rows.append(row)
    if not rows:
        raise InputError(f"{name}: holds only the header; no rates to draw")
    return rows


def composition_title(composition):
    """'Fe-0.45C-0.25Si-0.7Mn (wt.%)', leaving out the elements at zero."""
    parts = [f"{value:g}{element}" for element, value in zip(ELEMENTS, composition) if value != 0.0]
    return "Fe–" + "–".join(parts) + " (wt.%)" if parts else "Fe (wt.%)"


def parse_composition(text):
    try:
        values = [float(item) for item in text.split(",")]
    except ValueError:
        raise argparse.ArgumentTypeError(f"'{text}' is not 7 numbers separated by commas") from None
    if len(values) != 7 or not all(math.isfinite(v) and v >= 0.0 for v in values):
        raise argparse.ArgumentTypeError(f"'{text}': expected 7 numbers of at least 0 (C,Si,Mn,Cr,Ni,Mo,V in wt.%)")
    return values


def render(rows, out_path, ac1, composition, peak, hold, title):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    rates = [row["rate_K_per_s"] for row in rows]
    fig, axes = plt.subplots(figsize=(8, 5.5))
    shown = []
    during_hold = False
    for column, label, colour in CURVES:
        points = [(r, row[column]) for r, row in zip(rates, rows) if row[column] is not None]
        if not points:
            axes.plot([], [], color=colour, linestyle="none", marker="x", label=f"{label}: not reached")
            continue
        axes.plot([p[0] for p in points], [p[1] for p in points], color=colour, marker="o", markersize=4,
                  label=label)
        held = [p for p in points if peak is not None and p[1] >= peak]
        if held:
            during_hold = True
            axes.plot([p[0] for p in held], [p[1] for p in held], linestyle="none", marker="o", markersize=7,
                      markerfacecolor="white", markeredgecolor=colour)
        shown += [p[1] for p in points]
    gone = [(r, row["T_pearlite_gone_C"]) for r, row in zip(rates, rows) if row["T_pearlite_gone_C"] is not None]
    if gone:
        axes.plot([p[0] for p in gone], [p[1] for p in gone], color="tab:gray", linestyle=":", linewidth=1.2,
                  label="Pearlite gone")
        shown += [p[1] for p in gone]
    if during_hold:
        axes.plot([], [], linestyle="none", marker="o", markerfacecolor="white", markeredgecolor="black",
                  label=f"reached only in the hold at {peak:g} °C")

    axes.set_xscale("log")
    axes.set_xlabel("Heating rate / K s$^{-1}$")
    axes.set_ylabel("Temperature / °C")
    axes.grid(True, which="both", alpha=0.3)
    left, right = min(rates) / 1.5, max(rates) * 1.5
    axes.set_xlim(left, right)

    marks = []
    if ac1 is not None:
        axes.axhline(ac1, color="black", linewidth=1.0, linestyle="--")
        axes.annotate(f"Ac1 {ac1:g} °C", (left, ac1), xytext=(4, -12), textcoords="offset points", fontsize=9)
        marks.append(ac1)
    slowest = min(range(len(rows)), key=lambda k: rates[k])
    slow_finish = rows[slowest]["T_finish_C"]
    if slow_finish is not None:
        axes.axhline(slow_finish, color="tab:red", linewidth=0.8, linestyle="-.")
        axes.annotate(f"finish on slow heating ({rates[slowest]:g} K/s) {slow_finish:.1f} °C", (left, slow_finish),
                      xytext=(4, 4), textcoords="offset points", fontsize=9, color="tab:red")
        marks.append(slow_finish)
    values = shown + marks
    if values:
        low, high = min(values), max(values)
        margin = max(5.0, 0.08 * (high - low))
        axes.set_ylim(low - margin, high + margin)
    axes.legend(loc="upper left", fontsize=9)

    heading = title or (composition_title(composition) if composition else "Continuous heating")
    if ac1 is not None and not title:
        heading += f", Ac1 {ac1:g} °C"
    schedule = []
    if peak is not None:
        schedule.append(f"heated from 20 °C to {peak:g} °C")
    if hold is not None:
        schedule.append(f"held {hold:g} s")
    axes.set_title(heading + ("\n" + ", ".join(schedule) if schedule else ""), fontsize=11)
    fig.tight_layout()
    try:
        save_png_whole(fig, out_path, 110, InputError)
    finally:
        plt.close(fig)


def main(argv):
    parser = argparse.ArgumentParser(prog="plot_cht.py",
                                     description="Draw the continuous-heating diagram of morvane-cht --csv.")
    parser.add_argument("diagram", help="the diagram CSV, or - for standard input")
    parser.add_argument("out_png", help="PNG file to write")
    parser.add_argument("--ac1", type=float, help="Ac1 of the steel, degC, marked on the diagram")
    parser.add_argument("--composition", type=parse_composition, help="C,Si,Mn,Cr,Ni,Mo,V in wt.%%, for the title")
    parser.add_argument("--peak", type=float, help="peak temperature of the schedule, degC")
    parser.add_argument("--hold", type=float, help="hold at the peak, s")
    parser.add_argument("--title", default="", help="title in place of the composition")
    args = parser.parse_args(argv)

    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print(f"plot_cht.py: matplotlib is not installed for {sys.executable}. Install it with\n"
              "  apt-get install python3-matplotlib   (Debian, for /usr/bin/python3)\n"
              "or\n"
              "  pip install matplotlib", file=sys.stderr)
        return 3

    name = "standard input" if args.diagram == "-" else args.diagram
    try:
        if args.diagram == "-":
            text = sys.stdin.read()
        else:
            try:
                with open(args.diagram, "r", encoding="utf-8", errors="replace") as f:
                    text = f.read()
            except OSError as e:
                raise InputError(f"{args.diagram}: cannot be read: {e.strerror}") from None
        rows = read_diagram(text, name)
        render(rows, args.out_png, args.ac1, args.composition, args.peak, args.hold, args.title)
    except InputError as e:
        print(f"plot_cht.py: error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
