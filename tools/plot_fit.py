#!/usr/bin/env python3
"""Plot a fit of morvane-fit: measured against modelled values, before and after.

Usage: plot_fit.py DATA.json OUT.png

DATA.json ('-' reads it from standard input) is what morvane-fit --png hands
over: the labels of the parameters before
and after the fit, the RMS misfit before and after, and one panel per
measurement:
  kind "curve"         the measured austenite fraction at each measured point
                       and the model's fraction there before and after the
                       fit, against temperature (degC);
  kind "temperatures"  the measured start and finish temperatures against the
                       heating rate (K/s, log scale) and the model's before and
                       after the fit (null where not measured); also the 50 %
                       ("half") and pearlite-gone ("pearlite_gone") temperatures
                       where the panel has them.

The PNG is written whole or not at all. Needs Python 3 and matplotlib (Agg backend, no display).
Exit status 0 on success, 1 on an error in the data or the output, 2 on a bad
command line, 3 when matplotlib is missing.
"""

import json
import math
import os
import sys

from plot_files import save_png_whole


class InputError(Exception):
    pass


def fail(message, status=1):
    print("plot_fit.py: error: " + message, file=sys.stderr)
    sys.exit(status)


def shown(label):
    """A parameter line of the fit as a picture shows it: the critical
    temperature as metallurgists write it, degrees as a sign."""
    words = []
    for word in label.split(" "):
        words.append({"ac1": "Ac1", "ac3": "Ac3", "degC": "\u00b0C", "degC,": "\u00b0C,"}.get(word, word))
    return " ".join(words)


def formation_range(panel):
    """The temperatures where austenite forms, in the measurement or in either
    model line, padded on both sides: a curve measured from room temperature
    would otherwise squeeze the transformation into a tenth of the axis."""
    temperature = panel["temperature"]
    inside = [T for k, T in enumerate(temperature)
              if any(0.005 < panel[c][k] < 0.995 for c in ("measured", "model_before", "model_after")
                     if panel[c][k] is not None)]
    if not inside:
        return None
    low, high = min(inside), max(inside)
    pad = max(20.0, 0.15 * (high - low))
    return max(min(temperature), low - pad), min(max(temperature), high + pad)


def curve_panel(ax, panel, before_label, after_label):
    temperature = panel["temperature"]
    ax.plot(temperature, panel["measured"], "o", color="black", markersize=3, label="measured")
    ax.plot(temperature, panel["model_before"], "--", color="tab:blue", label="model, before: " + shown(before_label))
    ax.plot(temperature, panel["model_after"], "-", color="tab:red", label="model, after: " + shown(after_label))
    ax.set_xlabel("temperature (\u00b0C)")
    ax.set_ylabel("austenite fraction")
    ax.set_ylim(-0.03, 1.03)
    span = formation_range(panel)
    if span is not None and span[1] > span[0]:
        ax.set_xlim(*span)


def temperatures_panel(ax, panel, before_label, after_label):
    rate = panel["rate"]
    # With the 50 % and pearlite-gone temperatures too, the model's lines are
    # named once for all four, so that the legend leaves room for the data.
    many = "half" in panel or "pearlite_gone" in panel
    names = {"start": "start", "half": "50 %", "pearlite_gone": "pearlite gone", "finish": "finish"}
    named = set()
    for which, marker in (("start", "o"), ("half", "^"), ("pearlite_gone", "v"), ("finish", "s")):
        if which not in panel:
            continue
        points = [(r, m) for r, m in zip(rate, panel[which]) if m is not None]
        if points:
            ax.plot([p[0] for p in points], [p[1] for p in points], marker, color="black", markersize=5,
                    linestyle="none", label=(names[which] if many else which) + ", measured")
        for stage, style, color, label in (("before", "--", "tab:blue", shown(before_label)),
                                           ("after", "-", "tab:red", shown(after_label))):
            modelled = [(r, m) for r, m in zip(rate, panel[which + "_" + stage]) if m is not None]
            if modelled:
                if not many:
                    text = which + ", model " + stage + ": " + label
                elif stage not in named:
                    text = "model " + stage + ": " + label
                    named.add(stage)
                else:
                    text = None
                ax.plot([p[0] for p in modelled], [p[1] for p in modelled], style, color=color, marker=marker,
                        markersize=3, fillstyle="none", label=text)
    if all(r > 0 for r in rate):
        ax.set_xscale("log")
    ax.set_xlabel("heating rate (K/s)")
    ax.set_ylabel("temperature (\u00b0C)")


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    data_path, out_path = argv[1], argv[2]
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        fail("matplotlib is missing (Debian: apt-get install python3-matplotlib)", 3)
    try:
        if data_path == "-":
            data = json.load(sys.stdin)
        else:
            with open(data_path, encoding="utf-8") as f:
                data = json.load(f)
        panels = data["panels"]
        before_label, after_label = data["before"], data["after"]
    except (OSError, ValueError, KeyError) as e:
        fail(data_path + ": " + str(e))
    if not panels:
        fail(data_path + ": no measurements to plot")
    columns = 1 if len(panels) == 1 else 2
    rows = math.ceil(len(panels) / columns)
    fig, axes = plt.subplots(rows, columns, figsize=(6.4 * columns, 4.6 * rows), squeeze=False)
    for k, panel in enumerate(panels):
        ax = axes[k // columns][k % columns]
        try:
            if panel["kind"] == "curve":
                curve_panel(ax, panel, before_label, after_label)
            else:
                temperatures_panel(ax, panel, before_label, after_label)
        except (KeyError, TypeError, ValueError) as e:
            fail(data_path + ": panel " + str(k + 1) + ": " + str(e))
        ax.set_title(os.path.basename(panel["name"]), fontsize=10)
        ax.grid(True, alpha=0.3)
        ax.legend(fontsize=7)
    for k in range(len(panels), rows * columns):
        axes[k // columns][k % columns].set_visible(False)
    fig.suptitle("RMS misfit: before %.4g, after %.4g" % (data["rms_before"], data["rms_after"]), fontsize=11)
    fig.tight_layout()
    try:
        save_png_whole(fig, out_path, 100, InputError)
    except InputError as e:
        fail(str(e))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
