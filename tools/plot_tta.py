#!/usr/bin/env python3
"""Draw an isothermal austenitisation diagram written by morvane-tta.

Usage: plot_tta.py DIAGRAM.csv OUT.png [--ac1 DEGC] [--ac3 DEGC] [--ac1-source TEXT] [--ac3-source TEXT]
                   [--composition C,Si,Mn,Cr,Ni,Mo,V]
                   [--rate K/S] [--longest-hold S] [--equilibrium SOURCE] [--title T]

DIAGRAM.csv is the CSV of morvane-tta -o ('-' reads it from standard input),
with the header hold_C,t_start_s,t_50_s,t_pearlite_gone_s,t_finish_s,
final_austenite and one row per hold temperature; an empty field is a level
that hold never reaches. The PNG shows the hold temperature against the time
from the start of the hold on a log axis: the curves Ac1b (1 % austenite),
50 %, Ac1e (the pearlite gone) and Ac3 (99 %), and with --ac1 and --ac3 the
lower critical temperature and the equilibrium Ac3 as lines, each naming where
it came from (--ac1-source, --ac3-source) on its line and in the title. A time of 0 (the
level passed during the heating) cannot lie on a log axis: it is drawn open at
the left edge, and the note under the diagram says so. The composition and the
equilibrium source go into the title. morvane-tta --png passes all of these.

Needs Python 3 and matplotlib (Agg backend, no display). The PNG is written
whole or not at all. Exit status 0 on success, 1 on an error in the CSV or the
output, 2 on a bad command line, 3 when matplotlib is missing.
"""

import math
import re
import sys

from plot_cht import _heading, _mark_line, critical_line_labels, diagram_parser
from plot_files import draw_file, save_png_whole

HEADER = ["hold_C", "t_start_s", "t_50_s", "t_pearlite_gone_s", "t_finish_s", "final_austenite"]
NUMBER = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?\Z")
CURVES = [  # column, label, colour, line style
    ("t_start_s", "Ac1b (1 % austenite)", "tab:blue", "-"),
    ("t_50_s", "50 % austenite", "tab:orange", "-"),
    ("t_pearlite_gone_s", "Ac1e (pearlite gone)", "tab:green", "--"),
    ("t_finish_s", "Ac3 (99 % austenite)", "tab:red", "-"),
]


class InputError(Exception):
    """A problem with the diagram or the output; the message names the file."""


def read_diagram(text, name):
    """Rows of the diagram as dicts of floats, None for an empty field."""
    lines = [line for line in text.splitlines() if line.strip()]
    if not lines:
        raise InputError(f"{name}: is empty; expected the header {','.join(HEADER)}")
    header = [field.strip() for field in lines[0].split(",")]
    if header not in (HEADER, HEADER + ["hardness_HV"]):
        raise InputError(f"{name}: line 1: the header must be {','.join(HEADER)} (and ,hardness_HV)")
    rows = []
    for line_no, line in enumerate(text.splitlines()[1:], start=2):
        if not line.strip():
            continue
        fields = [field.strip() for field in line.split(",")]
        if len(fields) != len(header):
            raise InputError(f"{name}: line {line_no}: {len(fields)} fields where the header has {len(header)}")
        row = {}
        for column, field in zip(header, fields):
            if field == "" and column not in ("hold_C", "final_austenite", "hardness_HV"):
                row[column] = None
                continue
            if not NUMBER.match(field) or not math.isfinite(float(field)):
                raise InputError(f"{name}: line {line_no}: column {column}: '{field[:40]}' is not a number")
            row[column] = float(field)
            if column.startswith("t_") and row[column] < 0.0:
                raise InputError(f"{name}: line {line_no}: column {column}: a time from the start of the hold "
                                 f"is not negative: {field}")
        rows.append(row)
    if not rows:
        raise InputError(f"{name}: holds only the header; no holds to draw")
    return rows


def render(rows, out_path, ac1, ac3, composition, rate, longest, equilibrium, title, ac1_source="", ac3_source=""):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    rows = sorted(rows, key=lambda row: row["hold_C"])
    positive = [row[c] for row in rows for c, *_ in CURVES if row[c] is not None and row[c] > 0.0]
    # The axis ends just past the last event (a level not reached within a
    # hold is one the hold's equilibrium does not allow, which no longer axis
    # would show); the longest hold sets it only where no level was reached.
    right = max(positive if positive else [longest or 1.0]) * 3.0
    # At least three decades, the open markers of levels passed on heating at
    # the left edge, just before the first event.
    left = min(positive + [right / 1e3]) / 3.0
    hardness = all("hardness_HV" in row for row in rows)
    if hardness:
        fig, (axes, hv_axes) = plt.subplots(1, 2, figsize=(10.5, 6), sharey=True,
                                            gridspec_kw={"width_ratios": [3, 1]})
    else:
        fig, axes = plt.subplots(figsize=(8, 6))
    at_zero = False
    temperatures = [row["hold_C"] for row in rows]
    for column, label, colour, style in CURVES:
        points = [(row[column], row["hold_C"]) for row in rows if row[column] is not None]
        if not points:
            axes.plot([], [], color=colour, linestyle="none", marker="x", label=f"{label}: not reached")
            continue
        drawn = [(max(t, left), T) for t, T in points]
        axes.plot([p[0] for p in drawn], [p[1] for p in drawn], color=colour, linestyle=style, marker="o",
                  markersize=4, label=label, zorder=3)
        zero = [(left, T) for t, T in points if t == 0.0]
        if zero:
            at_zero = True
            axes.plot([p[0] for p in zero], [p[1] for p in zero], linestyle="none", marker="o", markersize=7,
                      markerfacecolor="white", markeredgecolor=colour, zorder=4)
    axes.set_xscale("log")
    axes.set_xlim(left / 1.5, right)
    axes.set_xlabel("Time from the start of the hold / s")
    axes.set_ylabel("Hold temperature / °C")
    axes.grid(True, which="both", alpha=0.3)
    marks = list(temperatures)
    labelled = hv_axes if hardness else axes  # the labels go beside the rightmost axes
    ac1_label, ac3_label = critical_line_labels(ac1, ac1_source, ac3, ac3_source)
    for value, text, colour, style in ((ac1, ac1_label, "black", ":"), (ac3, ac3_label, "tab:red", "-.")):
        if value is None:
            continue
        if hardness:
            axes.axhline(value, color=colour, linewidth=0.9, linestyle=style, zorder=1)
        _mark_line(labelled, value, text, colour, style)
        marks.append(value)
    low, high = min(marks), max(marks)
    margin = max(5.0, 0.06 * (high - low))
    axes.set_ylim(low - margin, high + margin)
    axes.legend(loc="upper right", fontsize=9, framealpha=0.9)

    schedule = []
    if rate is not None:
        schedule.append(f"heated from 20 °C at {rate:g} K/s")
    if longest is not None:
        schedule.append(f"held up to {longest:g} s")
    axes.set_title(_heading(title, composition, ac1, equilibrium, schedule, "Isothermal austenitisation",
                            ac1_source, ac3, ac3_source),
                   fontsize=11)
    if hardness:
        hv_axes.plot([row["hardness_HV"] for row in rows], temperatures, color="black", marker="s", markersize=3)
        hv_axes.set_xlabel("HV after a water quench")
        hv_axes.set_title("at the end of the hold", fontsize=10)
        hv_axes.grid(True, alpha=0.3)
    note = "Times from the start of the hold."
    if at_zero:
        note += (" Open markers at the left edge: the level was already passed during the heating "
                 "(time 0, reported as 0).")
    fig.text(0.01, 0.01, note, fontsize=8, ha="left", va="bottom", wrap=True)
    fig.tight_layout(rect=(0, 0.04, 1, 1))
    fig.subplots_adjust(right=0.91 if hardness else 0.88)  # room for the labels of the lines
    try:
        save_png_whole(fig, out_path, 110, InputError)
    finally:
        plt.close(fig)


def main(argv):
    parser = diagram_parser("plot_tta.py", "Draw the isothermal austenitisation diagram of morvane-tta -o.")
    parser.add_argument("--rate", type=float, metavar="K/S", help="heating rate to the hold, K/s")
    parser.add_argument("--longest-hold", type=float, metavar="S", help="longest hold, s")
    args = parser.parse_args(argv)

    return draw_file("plot_tta.py", args.diagram, InputError,
                     lambda text, name: render(read_diagram(text, name), args.out_png, args.ac1, args.ac3,
                                               args.composition, args.rate, args.longest_hold, args.equilibrium,
                                               args.title, args.ac1_source, args.ac3_source))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
