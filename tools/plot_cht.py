#!/usr/bin/env python3
"""Draw a continuous-heating transformation diagram written by morvane-cht.

Usage: plot_cht.py DIAGRAM.csv OUT.png [--ac1 DEGC] [--ac3 DEGC] [--ac1-source TEXT] [--ac3-source TEXT]
                   [--composition C,Si,Mn,Cr,Ni,Mo,V]
                   [--peak DEGC] [--hold S] [--equilibrium SOURCE] [--time-form] [--title T]

DIAGRAM.csv is the CSV of morvane-cht --csv ('-' reads it from standard input),
with the header rate_K_per_s,T_start_C,T_50_C,T_pearlite_gone_C,T_finish_C,
final_austenite and one row per heating rate; an empty field is a level that
rate never reaches. The PNG shows the curves Ac1b (1 % austenite), 50 %,
Ac1e (the pearlite gone) and Ac3 (99 %) against the heating rate on a log
axis, or with --time-form against the time from 20 degC on a log axis, with
thin lines of constant heating rate through it (the form of heating atlases).
With --ac1 the lower critical temperature is marked, with --ac3 the
equilibrium Ac3 (the slow-heating limit of the finish); --ac1-source and
--ac3-source say where each came from, on its line and in the title. The composition (wt.%,
in the order of "inputfile3") and --equilibrium go into the title; --peak and
--hold describe the schedule under it. morvane-cht --png and --png-time pass
all of these.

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
import textwrap

from plot_files import csv_lines, draw_file, same_columns, save_png_whole

HEADER = ["rate_K_per_s", "T_start_C", "T_50_C", "T_pearlite_gone_C", "T_finish_C", "final_austenite"]
NUMBER = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?\Z")
ELEMENTS = ["C", "Si", "Mn", "Cr", "Ni", "Mo", "V"]
CURVES = [  # column, label, colour
    ("T_start_C", "Ac1b (1 % austenite)", "tab:blue"),
    ("T_50_C", "50 % austenite", "tab:orange"),
    ("T_finish_C", "Ac3 (99 % austenite)", "tab:red"),
]


class InputError(Exception):
    """A problem with the diagram or the output; the message names the file."""


def read_diagram(text, name):
    """Rows of the diagram as dicts of floats, None for an empty field."""
    lines = csv_lines(text, name, InputError)
    if not lines:
        raise InputError(f"{name}: is empty; expected the header {','.join(HEADER)}")
    header = lines[0][1]
    if not (same_columns(header, HEADER) or same_columns(header, HEADER + ["hardness_HV"])):
        raise InputError(f"{name}: line 1: the header must be {','.join(HEADER)}")
    header = HEADER + ["hardness_HV"] if len(header) > len(HEADER) else HEADER
    rows = []
    for line_no, fields in lines[1:]:
        if len(fields) != len(header):
            raise InputError(f"{name}: line {line_no}: {len(fields)} fields where the header has {len(header)}")
        row = {"line": line_no}
        for column, field in zip(header, fields):
            if field == "" and column not in ("rate_K_per_s", "final_austenite", "hardness_HV"):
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


def _heading(title, composition, ac1, equilibrium, schedule, default, ac1_source="", ac3=None, ac3_source=""):
    heading = title or (composition_title(composition) if composition else default)
    if ac1 is not None and not title:
        if ac1_source or ac3_source:
            # Where each critical temperature came from, on a line of its own: a
            # datasheet's Ac3 and a formula's look alike on the diagram.
            critical = [f"Ac1 {ac1:g} °C {ac1_source}".rstrip()]
            if ac3 is not None:
                critical.append(f"Ac3 {ac3:.1f} °C {ac3_source}".rstrip())
            heading += "\n" + ", ".join(critical)
        else:
            heading += f", Ac1 {ac1:g} °C"
    if equilibrium:
        schedule = schedule + [f"equilibrium: {equilibrium}"]
    return heading + ("\n" + ", ".join(schedule) if schedule else "")


def _schedule_words(peak, hold):
    words = []
    if peak is not None:
        words.append(f"heated from 20 °C to {peak:g} °C")
    if hold is not None:
        words.append(f"held {hold:g} s")
    return words


def critical_line_labels(ac1, ac1_source, ac3, ac3_source):
    """The labels of the Ac1 and Ac3 lines, each naming its source where one is given."""
    def source(text):  # narrow enough for the margin right of the axes
        return "\n" + textwrap.fill(f"({text})", 14, break_long_words=False, break_on_hyphens=False) if text else ""
    ac1_label = f"Ac1\n{ac1:g} °C" + source(ac1_source) if ac1 is not None else ""
    ac3_label = f"Ac3 eq.\n{ac3:.1f} °C" + source(ac3_source) if ac3 is not None else ""
    return ac1_label, ac3_label


def add_critical_arguments(parser):
    """--ac1, --ac3 and their sources, as morvane-cht and morvane-tta pass them."""
    parser.add_argument("--ac1", type=float, metavar="DEGC", help="Ac1 of the steel, degC, marked on the diagram")
    parser.add_argument("--ac1-source", default="", metavar="TEXT",
                        help="where Ac1 came from (\"from inputfile3\"), on its line and in the title")
    parser.add_argument("--ac3", type=float, metavar="DEGC", help="equilibrium Ac3 of the steel, degC, marked on the diagram")
    parser.add_argument("--ac3-source", default="", metavar="TEXT",
                        help="where Ac3 came from (\"by Andrews' formula\"), on its line and in the title")


def diagram_parser(prog, description):
    """The arguments every diagram script takes: the CSV, the PNG, the critical
    temperatures with their sources, --composition, --equilibrium and --title."""
    parser = argparse.ArgumentParser(prog=prog, description=description)
    parser.add_argument("diagram", help="the diagram CSV, or - for standard input")
    parser.add_argument("out_png", help="PNG file to write")
    add_critical_arguments(parser)
    parser.add_argument("--composition", type=parse_composition, help="C,Si,Mn,Cr,Ni,Mo,V in wt.%%, for the title")
    parser.add_argument("--equilibrium", default="", help="where the equilibrium came from, for the title")
    parser.add_argument("--title", default="", help="title in place of the composition")
    return parser


def _mark_line(axes, value, text, colour, style):
    """A horizontal line, its label outside the axes at the right: clear of every marker."""
    axes.axhline(value, color=colour, linewidth=0.9, linestyle=style, zorder=1)
    axes.annotate(text, (1.0, value), xycoords=("axes fraction", "data"), xytext=(4, 0),
                  textcoords="offset points", ha="left", va="center", fontsize=9, color=colour)


def render(rows, out_path, ac1, composition, peak, hold, title, ac3=None, equilibrium="", time_form=False,
           ac1_source="", ac3_source=""):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    rates = [row["rate_K_per_s"] for row in rows]
    hardness = all("hardness_HV" in row for row in rows)
    if hardness:
        fig, (axes, hv_axes) = plt.subplots(2, 1, figsize=(8, 8), sharex=True,
                                            gridspec_kw={"height_ratios": [3, 1]})
    else:
        fig, axes = plt.subplots(figsize=(8, 5.8))
    shown = []
    during_hold = False

    def where(rate, temperature):
        """The point of a level: (rate, T), or in the time form (time from 20 °C, T)."""
        if not time_form:
            return rate, temperature
        return (temperature - 20.0) / rate, temperature

    curves = CURVES[:2] + [("T_pearlite_gone_C", "Ac1e (pearlite gone)", "tab:green")] + CURVES[2:]
    for column, label, colour in curves:
        points = [(r, row[column]) for r, row in zip(rates, rows) if row[column] is not None]
        style = "--" if column == "T_pearlite_gone_C" else "-"
        if not points:
            axes.plot([], [], color=colour, linestyle="none", marker="x", label=f"{label}: not reached")
            continue
        drawn = [where(r, T) for r, T in points]
        axes.plot([p[0] for p in drawn], [p[1] for p in drawn], color=colour, linestyle=style, marker="o",
                  markersize=4, label=label, zorder=3)
        held = [where(r, T) for r, T in points if peak is not None and T >= peak]
        if held:
            during_hold = True
            axes.plot([p[0] for p in held], [p[1] for p in held], linestyle="none", marker="o", markersize=7,
                      markerfacecolor="white", markeredgecolor=colour, zorder=4)
        shown += [p[1] for p in points]
    if during_hold:
        axes.plot([], [], linestyle="none", marker="o", markerfacecolor="white", markeredgecolor="black",
                  label=f"reached only in the hold at {peak:g} °C" +
                        (" (drawn at its start)" if time_form else ""))

    axes.set_xscale("log")
    axes.set_ylabel("Temperature / °C")
    axes.grid(True, which="both", alpha=0.3)
    if time_form:
        axes.set_xlabel("Time from 20 °C / s")
        tops = [t for row in rows for c, *_ in curves if row[c] is not None for t in [where(row["rate_K_per_s"], row[c])[0]]]
        left, right = min(tops) / 2.0, max(tops) * 2.0
    else:
        axes.set_xlabel("Heating rate / K s$^{-1}$")
        left, right = min(rates) / 1.5, max(rates) * 1.5
    axes.set_xlim(left, right)

    marks = []
    ac1_label, ac3_label = critical_line_labels(ac1, ac1_source, ac3, ac3_source)
    if ac1 is not None:
        _mark_line(axes, ac1, ac1_label, "black", ":")
        marks.append(ac1)
    if ac3 is not None:
        _mark_line(axes, ac3, ac3_label, "tab:red", "-.")
        marks.append(ac3)
    values = shown + marks
    if values:
        low, high = min(values), max(values)
        margin = max(5.0, 0.08 * (high - low))
        axes.set_ylim(low - margin, high + margin)
    if time_form:
        # Lines of constant heating rate through the diagram, T = 20 °C + rate t,
        # labelled once a decade where they leave the bottom of the axes.
        bottom, top = axes.get_ylim()
        for rate in rates:
            t = [left, right]
            axes.plot(t, [20.0 + rate * x for x in t], color="tab:gray", linewidth=0.5, alpha=0.6, zorder=0)
            t_label = (bottom - 20.0) / rate
            decade = abs(math.log10(rate) - round(math.log10(rate))) < 1e-9
            if decade and left < t_label < right:
                axes.annotate(f"{rate:g} K/s", (t_label, bottom), xytext=(3, 4), textcoords="offset points",
                              fontsize=7, color="dimgray", rotation=90, va="bottom")
        axes.set_ylim(bottom, top)
    # Where the curves are not: slow heating (long times) stays low.
    axes.legend(loc="upper right" if time_form else "upper left", fontsize=9, framealpha=0.9)

    if hardness:
        # Under the time form each rate's hardness stands at its time from
        # 20 degC to the peak, on the time axis above; otherwise at its rate.
        top_C = peak if peak is not None else 1000.0
        hv_x = [where(rate, top_C)[0] for rate in rates]
        hv = [row["hardness_HV"] for row in rows]
        hv_axes.plot(hv_x, hv, color="black", marker="s", markersize=3)
        hv_axes.set_xscale("log")
        hv_axes.set_xlabel("Time from 20 \u00b0C to the peak / s" if time_form else "Heating rate / K s$^{-1}$")
        if time_form:
            axes.set_xlabel("Time from 20 \u00b0C / s")
            axes.tick_params(labelbottom=True)
        else:
            axes.tick_params(labelbottom=False)  # the rate axis is the panel's below
            axes.set_xlabel("")
        hv_axes.set_ylabel("HV after a\nwater quench")
        # At least 100 HV of axis: a few HV of difference is no change worth
        # a full panel.
        low, high = min(hv), max(hv)
        if high - low < 100.0:
            middle = 0.5 * (low + high)
            low, high = middle - 50.0, middle + 50.0
        else:
            margin = 0.08 * (high - low)
            low, high = low - margin, high + margin
        hv_axes.set_ylim(low, high)
        hv_axes.grid(True, which="both", alpha=0.3)
    default = "Continuous heating" + (", time form" if time_form else "")
    axes.set_title(_heading(title, composition, ac1, equilibrium, _schedule_words(peak, hold), default,
                            ac1_source, ac3, ac3_source),
                   fontsize=11)
    fig.tight_layout()
    if marks:
        fig.subplots_adjust(right=0.88)  # room for the labels of the lines
    try:
        save_png_whole(fig, out_path, 110, InputError)
    finally:
        plt.close(fig)


def main(argv):
    parser = diagram_parser("plot_cht.py", "Draw the continuous-heating diagram of morvane-cht --csv.")
    parser.add_argument("--peak", type=float, metavar="DEGC", help="peak temperature of the schedule, degC")
    parser.add_argument("--hold", type=float, metavar="S", help="hold at the peak, s")
    parser.add_argument("--time-form", action="store_true",
                        help="temperature against log time from 20 degC, with lines of constant heating rate")
    args = parser.parse_args(argv)

    return draw_file("plot_cht.py", args.diagram, InputError,
                     lambda text, name: render(read_diagram(text, name), args.out_png, args.ac1, args.composition,
                                               args.peak, args.hold, args.title, args.ac3, args.equilibrium,
                                               args.time_form, args.ac1_source, args.ac3_source),
                     pip_hint=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
