#!/usr/bin/env python3
"""Draw a continuous-cooling transformation diagram written by morvane-cct.

Usage: plot_cct.py DIAGRAM.csv OUT.png --from DEGC [--hold S] [--grain-size-astm G] [--ae3 DEGC]
                   [--ae1 DEGC] [--bs DEGC] [--ms DEGC] [--composition C,Si,Mn,Cr,Ni,Mo,V]
                   [--equilibrium SOURCE] [--ae3-source TEXT] [--ae1-source TEXT] [--title T]

DIAGRAM.csv is the CSV of morvane-cct -o ('-' reads it from standard input),
with the header cooling_rate_K_per_s,ferrite_start_C,pearlite_start_C,
bainite_start_C,martensite_start_C,ferrite,pearlite,bainite,martensite,
retained_austenite,hardness_HV and one row per cooling rate; an empty start is
a product that does not start at that rate. The PNG is drawn as a
metallurgist's CCT diagram: temperature against the time from the start of the
cooling at the austenitising temperature (--from) on a log axis, the cooling
curves of constant rate, each ending in a circle with its hardness and the
shares of its products, the start of each product on every curve joined into
its start line, and the Ae3, Ae1, Bs and Ms lines. The title names the steel
(--title, else its composition), the austenitising and where Ae3 and Ae1
came from (--ae3-source, --ae1-source). morvane-cct --png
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

HEADER = ["cooling_rate_K_per_s", "ferrite_start_C", "pearlite_start_C", "bainite_start_C", "martensite_start_C",
          "ferrite", "pearlite", "bainite", "martensite", "retained_austenite", "hardness_HV"]
PRODUCTS = [  # start column, fraction column, letter, label, colour
    ("ferrite_start_C", "ferrite", "F", "ferrite start", "tab:blue"),
    ("pearlite_start_C", "pearlite", "P", "pearlite start", "tab:green"),
    ("bainite_start_C", "bainite", "B", "bainite start", "tab:orange"),
    ("martensite_start_C", "martensite", "M", "martensite start", "tab:red"),
]
END_C = 20.0  # where every cooling of the diagram ends
# A product's share is written under the hardness from this fraction on.
SHARE_SHOWN = 0.005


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
            if field == "" and (column.endswith("_start_C") or column == "hardness_HV"):
                row[column] = None
                continue
            try:
                value = float(field)
            except ValueError:
                value = math.nan
            if not math.isfinite(value):
                raise InputError(f"{name}: line {line_no}: column {column}: '{field[:40]}' is not a number")
            row[column] = value
        if not row["cooling_rate_K_per_s"] > 0.0:
            raise InputError(f"{name}: line {line_no}: column cooling_rate_K_per_s: a cooling rate is positive, "
                             f"not {row['cooling_rate_K_per_s']:g}")
        rows.append(row)
    if not rows:
        raise InputError(f"{name}: holds only the header; no cooling rates to draw")
    return rows


def rate_text(rate):
    return f"{rate:g} K/s"


def shares_text(row):
    """The products of a curve in per cent, one per line: 'F 42', 'P 58', ..."""
    parts = []
    for _start, fraction, letter, _label, _colour in PRODUCTS:
        if row[fraction] >= SHARE_SHOWN:
            parts.append(f"{letter} {100.0 * row[fraction]:.0f}")
    if row["retained_austenite"] >= SHARE_SHOWN:
        parts.append(f"A {100.0 * row['retained_austenite']:.0f}")
    return "\n".join(parts)


def render(rows, out_path, from_C, ae3, ae1, bs, ms, title, hold=None, grain=None, composition=None,
           equilibrium="", ae3_source="", ae1_source=""):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    rows = sorted(rows, key=lambda row: row["cooling_rate_K_per_s"])
    ends = [(from_C - END_C) / row["cooling_rate_K_per_s"] for row in rows]
    # The fastest curve starts close to the austenitising temperature at the
    # left edge; the slowest ends well inside the right one.
    left = min(ends) / 100.0
    right = max(ends) * 4.0
    fig, axes = plt.subplots(figsize=(10, 7))
    axes.set_xscale("log")
    bottom = -150.0  # room under 20 degC for the hardness circles and the shares
    top = max(v for v in (from_C, ae3) if v is not None) + 25.0

    for row, end in zip(rows, ends):
        rate = row["cooling_rate_K_per_s"]
        # The curve T = from - rate t, sampled evenly in log time.
        n = 200
        times = [left * (end / left) ** (k / (n - 1)) for k in range(n)]
        axes.plot(times, [from_C - rate * t for t in times], color="0.45", linewidth=0.8, zorder=2)
        # Its rate along it, high up, where the curves are apart.
        t_label = min(end, max(left * 1.5, 60.0 / rate))
        axes.annotate(rate_text(rate), (t_label, from_C - rate * t_label), xytext=(2, 2),
                      textcoords="offset points", fontsize=7, color="0.3", rotation=-60, ha="left", va="bottom")
        hv = row["hardness_HV"]
        axes.annotate(f"{hv:.0f}" if hv is not None else "–", (end, END_C), xytext=(0, -12),
                      textcoords="offset points", ha="center", va="center", fontsize=7.5, zorder=5,
                      bbox=dict(boxstyle="circle,pad=0.25", facecolor="white", edgecolor="black", linewidth=0.7))
        shares = shares_text(row)
        if shares:
            axes.annotate(shares, (end, END_C), xytext=(0, -26), textcoords="offset points", ha="center",
                          va="top", fontsize=6, color="0.15", linespacing=1.0, annotation_clip=False)

    for start, _fraction, _letter, label, colour in PRODUCTS:
        points = [((from_C - row[start]) / row["cooling_rate_K_per_s"], row[start]) for row in rows
                  if row[start] is not None]
        if not points:
            axes.plot([], [], color=colour, marker="o", linestyle="none", label=f"{label}: none")
            continue
        # Joined in order of the rate, as the start line crosses the curves.
        axes.plot([p[0] for p in points], [p[1] for p in points], color=colour, linewidth=1.8, marker="o",
                  markersize=4.5, zorder=4, label=f"{label} (1 %)")

    for value, name, colour, style in ((ae3, "Ae3", "tab:blue", "-."), (ae1, "Ae1", "tab:green", "-."),
                                       (bs, "Bs", "tab:orange", ":"), (ms, "Ms", "tab:red", "--")):
        if value is None:
            continue
        axes.axhline(value, color=colour, linewidth=0.9, linestyle=style, zorder=1)
        axes.annotate(f"{name} {value:.0f} °C", (1.0, value), xycoords=("axes fraction", "data"), xytext=(4, 0),
                      textcoords="offset points", ha="left", va="center", fontsize=9, color=colour)

    axes.set_xlim(left, right)
    axes.set_ylim(bottom, top)
    # No temperatures below the end of the coolings: that band holds the labels.
    axes.set_yticks([t for t in axes.get_yticks() if 0.0 <= t <= top])
    axes.set_ylim(bottom, top)
    axes.set_xlabel(f"Time from the start of the cooling at {round(from_C, 1):g} °C / s")
    axes.set_ylabel("Temperature / °C")
    axes.grid(True, which="major", alpha=0.3)
    # Low at the left the diagram is empty: the fast curves are still hot there.
    axes.legend(loc="lower left", bbox_to_anchor=(0.0, 0.22), fontsize=9, framealpha=0.9)
    heading = title or (composition_title(composition) if composition else "Continuous cooling")
    words = [f"austenitised at {round(from_C, 1):g} °C" + (f" for {hold:g} s" if hold is not None else "")]
    if grain is not None:
        words.append(f"ASTM grain size {grain:g}")
    if equilibrium:
        words.append(f"equilibrium: {equilibrium}")
    sources = [f"{line} = {text}" for line, text in (("Ae3", ae3_source), ("Ae1", ae1_source)) if text]
    axes.set_title(heading + "\n" + ", ".join(words) + ("\n" + ", ".join(sources) if sources else ""),
                   fontsize=11)
    fig.text(0.01, 0.01, "Grey: cooling curves at constant rate to 20 °C. Circles: hardness HV at 20 °C; under them "
             "the shares in per cent (F ferrite, P pearlite, B bainite, M martensite, A retained austenite). "
             "A start is where the product reaches 1 % of what it forms.", fontsize=7.5, ha="left",
             va="bottom", wrap=True)
    fig.tight_layout(rect=(0, 0.04, 1, 1))
    fig.subplots_adjust(right=0.88)  # room for the labels of the lines
    try:
        save_png_whole(fig, out_path, 110, InputError)
    finally:
        plt.close(fig)


def main(argv):
    parser = argparse.ArgumentParser(prog="plot_cct.py",
                                     description="Draw the continuous-cooling diagram of morvane-cct -o.")
    parser.add_argument("diagram", help="the diagram CSV, or - for standard input")
    parser.add_argument("out_png", help="PNG file to write")
    parser.add_argument("--from", dest="from_C", type=float, required=True, metavar="DEGC",
                        help="the austenitising temperature the coolings start from, degC")
    parser.add_argument("--ae3", type=float, metavar="DEGC", help="Ae3 of the cooling, degC")
    parser.add_argument("--ae1", type=float, metavar="DEGC", help="Ae1 of the cooling, degC")
    parser.add_argument("--bs", type=float, metavar="DEGC", help="bainite start temperature, degC")
    parser.add_argument("--ms", type=float, metavar="DEGC", help="martensite start temperature of the steel, degC")
    parser.add_argument("--hold", type=float, metavar="S", help="hold at the austenitising temperature, s")
    parser.add_argument("--grain-size-astm", type=float, metavar="G", help="ASTM grain size of the austenite")
    parser.add_argument("--composition", type=parse_composition, help="C,Si,Mn,Cr,Ni,Mo,V in wt.%%, for the title")
    parser.add_argument("--equilibrium", default="", help="where the equilibrium came from, for the title")
    parser.add_argument("--ae3-source", default="", metavar="TEXT",
                        help="where Ae3 came from (\"the steel's Ac3 from inputfile3\"), for the title")
    parser.add_argument("--ae1-source", default="", metavar="TEXT",
                        help="where Ae1 came from (\"the steel's Ac1 from inputfile3\"), for the title")
    parser.add_argument("--title", default="", help="title in place of the composition")
    args = parser.parse_args(argv)
    if not math.isfinite(args.from_C) or args.from_C <= END_C:
        parser.error(f"--from {args.from_C:g}: the coolings start above {END_C:g} °C")

    return draw_file("plot_cct.py", args.diagram, InputError,
                     lambda text, name: render(read_diagram(text, name), args.out_png, args.from_C, args.ae3,
                                               args.ae1, args.bs, args.ms, args.title, args.hold,
                                               args.grain_size_astm, args.composition, args.equilibrium,
                                               args.ae3_source, args.ae1_source))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
