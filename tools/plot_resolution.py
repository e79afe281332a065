#!/usr/bin/env python3
"""Draws the temperatures of 1, 50 and 99 % austenite against the spacing of the
schedule's points, unresolved and resolved, from the "resolution_spacing.csv"
that tools/resolution_study writes.

    tools/plot_resolution.py resolution_spacing.csv OUT.png"""

import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

from plot_files import save_png_whole  # noqa: E402


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], newline="") as f:
        rows = list(csv.DictReader(f))
    spacing = [float(r["spacing_K"]) for r in rows]
    fig, ax = plt.subplots(figsize=(6.4, 4.2))
    for level, style in (("99", "-"), ("50", "--"), ("01", ":")):
        label = "%d %%" % int(level)
        ax.plot(spacing, [float(r["unresolved_T%s_C" % level]) for r in rows], style, color="tab:red",
                marker="o", label="unresolved, " + label)
        ax.plot(spacing, [float(r["resolved_T%s_C" % level]) for r in rows], style, color="tab:blue",
                marker="s", label="resolved, " + label)
    ax.set_xscale("log")
    ax.minorticks_off()
    ax.set_xticks(spacing)
    ax.set_xticklabels(["%g" % s for s in spacing])
    ax.set_xlabel("spacing of the schedule points (K), heating at 1 K/s")
    ax.set_ylabel("temperature of the austenite fraction (°C)")
    ax.set_title("0.45 C steel (examples/c045-medium): when 1, 50 and 99 % austenite is reached")
    ax.title.set_fontsize(9)
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=7, ncol=2)
    fig.tight_layout()
    try:
        save_png_whole(fig, sys.argv[2], 110, SystemExit)
    except SystemExit as e:
        sys.exit(f"plot_resolution.py: {e}")


if __name__ == "__main__":
    main()
