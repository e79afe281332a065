#!/usr/bin/env python3
"""Draw an isothermal transformation diagram on cooling written by morvane-ttt.

Usage: plot_ttt.py DIAGRAM.csv OUT.png [--ae3 DEGC] [--ae1 DEGC] [--bs DEGC] [--ms DEGC] [--alpha PER_K]
                   [--longest-hold S] [--grain-size-astm G] [--composition C,Si,Mn,Cr,Ni,Mo,V]
                   [--equilibrium SOURCE] [--ae3-source TEXT] [--ae1-source TEXT] [--title T]

DIAGRAM.csv is the CSV of morvane-ttt -o ('-' reads it from standard input),
with the header hold_C,ferrite_start_s,ferrite_finish_s,pearlite_start_s,
pearlite_finish_s,bainite_start_s,bainite_finish_s and one row per hold; an
empty field is a time the product does not reach at that hold. The PNG is
drawn as a metallurgist's TTT diagram: the hold temperature against the time
on a log axis, the start (1 %) and finish (99 %) curves of each product, the
Ae3, Ae1, Bs and Ms lines and, with --alpha (the Koistinen-Marburger rate),
the M50 and M90 lines, where half and nine tenths of the austenite have turned
to martensite. A curve is broken where the product does not reach its level.
The title names the steel (--title, else its composition) and where Ae3 and
Ae1 came from (--ae3-source, --ae1-source). morvane-ttt --png
passes all of the options.

Needs Python 3 and matplotlib (Agg backend, no display). The PNG is written
whole or not at all. Exit status 0 on success, 1 on an error in the CSV or the
output, 2 on a bad command line, 3 when matplotlib is missing.
"""

import argparse
import math
import sys

from plot_cht import composition_title, parse_composition
from plot_files import csv_lines, draw_file, same_columns, save_png_whole

HEADER = ["hold_C", "ferrite_start_s", "ferrite_finish_s", "pearlite_start_s", "pearlite_finish_s",
          "bainite_start_s", "bainite_finish_s"]
CURVES = [  # column, label, colour, line style
    ("ferrite_start_s", "ferrite 1 %", "tab:blue", "-"),
    ("ferrite_finish_s", "ferrite 99 %", "tab:blue", "--"),
    ("pearlite_start_s", "pearlite 1 %", "tab:green", "-"),
    ("pearlite_finish_s", "pearlite 99 %", "tab:green", "--"),
    ("bainite_start_s", "bainite 1 %", "tab:orange", "-"),
    ("bainite_finish_s", "bainite 99 %", "tab:orange", "--"),
]


class InputError(Exception):
    """A problem with the diagram or the output; the message names the file."""


def read_diagram(text, name):
    """Rows of the diagram as dicts of floats, None for an empty field."""
    lines = csv_lines(text, name, InputError)
    if not lines:
        raise InputError(f"{name}: is empty; expected the header {','.join(HEADER)}")
    if not same_columns(lines[0][1], HEADER):
        raise InputError(f"{name}: line {lines[0][0]}: the header must be {','.join(HEADER)}")
    rows = []
    for line_no, fields in lines[1:]:
        if len(fields) != len(HEADER):
            raise InputError(f"{name}: line {line_no}: {len(fields)} fields where the header has {len(HEADER)}")
        row = {}
        for column, field in zip(HEADER, fields):
            if field == "" and column != "hold_C":
                row[column] = None
                continue
            try:
                value = float(field)
            except ValueError:
                value = math.nan
            if not math.isfinite(value):
                raise InputError(f"{name}: line {line_no}: column {column}: '{field[:40]}' is not a number")
            if column != "hold_C" and value <= 0.0:
                raise InputError(f"{name}: line {line_no}: column {column}: a time after an instant quench is "
                                 f"positive, not {field}")
            row[column] = value
        rows.append(row)
    if not rows:
        raise InputError(f"{name}: holds only the header; no holds to draw")
    return rows


def runs(points):
    """The points of a curve split where a hold has none: a curve is not drawn across a gap."""
    pieces, piece = [], []
    for t, temperature in points:
        if t is None:
            if piece:
                pieces.append(piece)
            piece = []
        else:
            piece.append((t, temperature))
    if piece:
        pieces.append(piece)
    return pieces


def render(rows, out_path, ae3, ae1, bs, ms, alpha, longest, grain, composition, equilibrium, title, ae3_source="",
           ae1_source=""):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    rows = sorted(rows, key=lambda row: row["hold_C"])
    times = [row[c] for row in rows for c, *_ in CURVES if row[c] is not None]
    right = max(times) * 5.0 if times else (longest or 1.0e6)
    left = min(times) / 5.0 if times else right / 1.0e6
    # At least five decades, as the diagrams are read.
    left = min(left, right / 1.0e5)
    fig, axes = plt.subplots(figsize=(9, 7))
    axes.set_xscale("log")
    for column, label, colour, style in CURVES:
        pieces = runs([(row[column], row["hold_C"]) for row in rows])
        if not pieces:
            continue
        for k, piece in enumerate(pieces):
            axes.plot([p[0] for p in piece], [p[1] for p in piece], color=colour, linestyle=style,
                      linewidth=1.8, marker="o" if len(piece) == 1 else None, markersize=4, zorder=3,
                      label=label if k == 0 else None)

    lines = [(ae3, "Ae3", "tab:blue", "-."), (ae1, "Ae1", "tab:green", "-."), (bs, "Bs", "tab:orange", ":"),
             (ms, "Ms", "tab:red", "--")]
    if ms is not None and alpha is not None and alpha > 0.0:
        lines += [(ms - math.log(2.0) / alpha, "M50", "tab:red", ":"), (ms - math.log(10.0) / alpha, "M90", "tab:red", ":")]
    marks = [row["hold_C"] for row in rows]
    for value, name, colour, style in lines:
        if value is None:
            continue
        axes.axhline(value, color=colour, linewidth=0.9, linestyle=style, zorder=1)
        axes.annotate(f"{name} {value:.0f} °C", (1.0, value), xycoords=("axes fraction", "data"), xytext=(4, 0),
                      textcoords="offset points", ha="left", va="center", fontsize=9, color=colour)
        marks.append(value)
    low, high = min(marks), max(marks)
    margin = max(10.0, 0.05 * (high - low))
    axes.set_ylim(low - margin, high + margin)
    axes.set_xlim(left, right)
    # The fields: austenite left of the start curves, martensite under Ms.
    if ms is not None:
        # Between Bs and Ae1, clear of the lines.
        upper = ae1 if ae1 is not None else high
        axes.annotate("A", (0.03, ((bs if bs is not None and ms < bs < upper else ms) + upper) / 2.0),
                      xycoords=("axes fraction", "data"), fontsize=14, color="0.3")
        if ms > low - margin:
            axes.annotate("A + M", (0.03, ms - 0.5 * margin), xycoords=("axes fraction", "data"), fontsize=11,
                          color="tab:red", va="top")
    axes.set_xlabel("Time from the start of the hold / s")
    axes.set_ylabel("Hold temperature / °C")
    axes.grid(True, which="major", alpha=0.3)
    # Long times at the bottom are clear: the finish curves end before, or above.
    axes.legend(loc="lower right", fontsize=9, framealpha=0.9)
    heading = title or (composition_title(composition) if composition else "Isothermal transformation")
    words = ["quenched instantly from austenite"]
    if grain is not None:
        words.append(f"ASTM grain size {grain:g}")
    if equilibrium:
        words.append(f"equilibrium: {equilibrium}")
    sources = [f"{line} = {text}" for line, text in (("Ae3", ae3_source), ("Ae1", ae1_source)) if text]
    axes.set_title(heading + "\n" + ", ".join(words) + ("\n" + ", ".join(sources) if sources else ""),
                   fontsize=11)
    fig.text(0.01, 0.01, "Each product's start (1 %) and finish (99 %) of what it forms at the hold. A curve is "
             "broken where the product does not reach its level (above its start temperature, once the bainite "
             "has ended the ferrite and pearlite, below Ms, or beyond the longest hold).", fontsize=7.5,
             ha="left", va="bottom", wrap=True)
    fig.tight_layout(rect=(0, 0.04, 1, 1))
    fig.subplots_adjust(right=0.87)
    try:
        save_png_whole(fig, out_path, 110, InputError)
    finally:
        plt.close(fig)


def main(argv):
    parser = argparse.ArgumentParser(prog="plot_ttt.py",
                                     description="Draw the isothermal transformation diagram of morvane-ttt -o.")
    parser.add_argument("diagram", help="the diagram CSV, or - for standard input")
    parser.add_argument("out_png", help="PNG file to write")
    parser.add_argument("--ae3", type=float, metavar="DEGC", help="Ae3 of the cooling, degC")
    parser.add_argument("--ae1", type=float, metavar="DEGC", help="Ae1 of the cooling, degC")
    parser.add_argument("--bs", type=float, metavar="DEGC", help="bainite start temperature, degC")
    parser.add_argument("--ms", type=float, metavar="DEGC", help="martensite start temperature, degC")
    parser.add_argument("--alpha", type=float, metavar="PER_K", help="the Koistinen-Marburger rate, per K")
    parser.add_argument("--longest-hold", type=float, metavar="S", help="the longest hold, s")
    parser.add_argument("--grain-size-astm", type=float, metavar="G", help="ASTM grain size of the austenite")
    parser.add_argument("--composition", type=parse_composition, help="C,Si,Mn,Cr,Ni,Mo,V in wt.%%, for the title")
    parser.add_argument("--equilibrium", default="", help="where the equilibrium came from, for the title")
    parser.add_argument("--ae3-source", default="", metavar="TEXT",
                        help="where Ae3 came from (\"the steel's Ac3 from inputfile3\"), for the title")
    parser.add_argument("--ae1-source", default="", metavar="TEXT",
                        help="where Ae1 came from (\"the steel's Ac1 from inputfile3\"), for the title")
    parser.add_argument("--title", default="", help="title in place of the composition")
    args = parser.parse_args(argv)

    return draw_file("plot_ttt.py", args.diagram, InputError,
                     lambda text, name: render(read_diagram(text, name), args.out_png, args.ae3, args.ae1, args.bs,
                                               args.ms, args.alpha, args.longest_hold, args.grain_size_astm,
                                               args.composition, args.equilibrium, args.title, args.ae3_source,
                                               args.ae1_source))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
