#!/usr/bin/env python3
"""Draw a length-change curve read by morvane-dilatometry.

Usage: plot_dilatometry.py DATA.json OUT.png

DATA.json ('-' reads it from standard input) is what morvane-dilatometry
--png hands over: its --report (the file, the offset, the heating's and, where
the record cools, the cooling's baselines with their windows and the critical
temperatures) with the points' temperatures and strains and the fractions:
"temperature", "strain", "fraction_temperature", "fraction",
"cooling_temperature", "cooling_fraction".

The PNG has three panels. Above: the strain (in 1e-3) against temperature,
the heating in black and the cooling in grey, each baseline drawn solid over
its window (shaded) and dashed where it is extended across the
transformation. In the middle the same closer, over the transformations'
temperatures, with Ac1 and Ac3 (and the cooling's start and finish) marked
where the curve leaves a line by the offset. Below: the austenite fraction
against temperature, on heating and on cooling, over the same temperatures.

Needs Python 3 and matplotlib (Agg backend, no display). The PNG is written
whole or not at all. Exit status 0 on success, 1 on an error in the data or
the output, 2 on a bad command line, 3 when matplotlib is missing.
"""

import json
import os
import sys

from plot_files import save_png_whole


class InputError(Exception):
    """A problem with the data or the output; the message names the file."""


def fail(message, status=1):
    print("plot_dilatometry.py: error: " + message, file=sys.stderr)
    sys.exit(status)


SEGMENTS = [  # key, its two baselines and marks, colours of the lines
    ("heating", ("low_baseline", "ferrite + pearlite", "tab:blue"), ("high_baseline", "austenite", "tab:red"),
     (("Ac1", "Ac1"), ("Ac3", "Ac3"))),
    ("cooling", ("austenite_baseline", "austenite (cooling)", "tab:orange"),
     ("product_baseline", "product (cooling)", "tab:green"), (("start", "start"), ("finish", "finish"))),
]


def draw_baseline(ax, line, label, colour, reach, legend):
    """The line solid over its window and dashed from there across `reach`
    (the temperatures of the transformation), in 1e-3 of strain."""
    a, b = line["intercept"], line["expansion_per_K"]
    low, high = line["window_C"]
    ax.plot([low, high], [1e3 * (a + b * low), 1e3 * (a + b * high)], "-", color=colour, linewidth=2.2,
            label=("%s: %.3g /K, window %.0f to %.0f \u00b0C" % (label, b, low, high)) if legend else None)
    span = [min(reach[0], high), max(reach[1], low)]
    ax.plot(span, [1e3 * (a + b * t) for t in span], "--", color=colour, linewidth=1.0)
    ax.axvspan(low, high, color=colour, alpha=0.06)


def transformation_span(segment):
    """The temperatures from where the curve leaves the first line to where it
    joins the second, widened by 40 K on each side."""
    marks = [segment[k]["temperature_C"] for k in ("Ac1", "Ac3", "start", "finish") if k in segment]
    return [min(marks) - 40.0, max(marks) + 40.0]


def draw(data, out_path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    temperature, strain = data["temperature"], data["strain"]
    heating = data["heating"]
    cooling = data.get("cooling")
    fig, (whole, near, bottom) = plt.subplots(3, 1, figsize=(8.0, 11.0),
                                              gridspec_kw={"height_ratios": [3, 3, 2]})
    # The points of the heating and hold, then those of the cooling.
    hold_end = len(data["fraction"])
    spans = []
    for ax in (whole, near):
        ax.plot(temperature[:hold_end], [1e3 * e for e in strain[:hold_end]], "-", color="black", linewidth=0.6,
                label="measured, heating")
        if hold_end < len(temperature):
            ax.plot(temperature[hold_end:], [1e3 * e for e in strain[hold_end:]], "-", color="0.55",
                    linewidth=0.6, label="measured, cooling")
    for key, first, second, marks in SEGMENTS:
        segment = data.get(key)
        if not segment:
            continue
        reach = transformation_span(segment)
        spans.append(reach)
        for ax, legend in ((whole, True), (near, False)):
            for name, label, colour in (first, second):
                draw_baseline(ax, segment[name], label, colour, reach, legend)
        for name, shown in marks:
            t = segment[name]["temperature_C"]
            for ax in (near, bottom):
                ax.axvline(t, color="0.3", linewidth=0.8, linestyle=":")
            near.annotate("%s %.1f \u00b0C" % (shown, t), xy=(t, 0.03 if key == "heating" else 0.97),
                          xycoords=("data", "axes fraction"), xytext=(-3, 0), textcoords="offset points",
                          fontsize=8, rotation=90, ha="right", va="bottom" if key == "heating" else "top")
    low = min(s[0] for s in spans)
    high = max(s[1] for s in spans)
    # The zoom: the strain of the points within the transformations' span.
    inside = [1e3 * e for T, e in zip(temperature, strain) if low <= T <= high]
    if inside:
        pad = 0.08 * (max(inside) - min(inside) or 1.0)
        near.set_ylim(min(inside) - pad, max(inside) + pad)
    for ax in (near, bottom):
        ax.set_xlim(low, high)
    for ax in (whole, near):
        ax.set_ylabel("strain \u0394L/L0 (10\u207b\u00b3)")
        ax.grid(True, alpha=0.3)
    whole.legend(fontsize=7, loc="upper left")
    whole.set_xlabel("temperature (\u00b0C)")
    near.set_title("the transformations, closer", fontsize=9)
    title = "%s: offset %.3g, %s" % (os.path.basename(data["file"]), data["offset"], data["method"])
    if heating:
        title += "\nAc1 %.1f \u00b0C, Ac3 %.1f \u00b0C, transformation strain %.3g" % (
            heating["Ac1"]["temperature_C"], heating["Ac3"]["temperature_C"], heating["transformation_strain"])
    if cooling:
        title += "; cooling: start %.1f \u00b0C, finish %.1f \u00b0C" % (
            cooling["start"]["temperature_C"], cooling["finish"]["temperature_C"])
    whole.set_title(title, fontsize=10)

    bottom.plot(data["fraction_temperature"], data["fraction"], "-", color="tab:red", linewidth=1.2,
                label="austenite, heating")
    if data["cooling_fraction"]:
        bottom.plot(data["cooling_temperature"], data["cooling_fraction"], "-", color="tab:orange", linewidth=1.2,
                    label="austenite, cooling")
    bottom.set_ylim(-0.03, 1.03)
    bottom.set_xlabel("temperature (\u00b0C)")
    bottom.set_ylabel("austenite fraction")
    bottom.grid(True, alpha=0.3)
    bottom.legend(fontsize=8, loc="center left")
    if cooling is None and data.get("cooling_note"):
        bottom.text(0.01, 0.02, "cooling: " + data["cooling_note"], transform=bottom.transAxes, fontsize=6,
                    color="0.3", wrap=True)
    fig.tight_layout()
    save_png_whole(fig, out_path, 100, InputError)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    data_path, out_path = argv[1], argv[2]
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        fail("matplotlib is missing (Debian: apt-get install python3-matplotlib)", 3)
    try:
        if data_path == "-":
            data = json.load(sys.stdin)
        else:
            with open(data_path, encoding="utf-8") as f:
                data = json.load(f)
        for key in ("file", "temperature", "strain", "heating", "fraction", "fraction_temperature"):
            if key not in data:
                raise KeyError("no " + repr(key))
        if len(data["temperature"]) != len(data["strain"]):
            raise ValueError("as many temperatures as strains are needed")
    except (OSError, ValueError, KeyError) as e:
        fail(data_path + ": " + str(e))
    try:
        draw(data, out_path)
    except InputError as e:
        fail(str(e))
    except (KeyError, TypeError, ValueError) as e:
        fail(data_path + ": " + str(e))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
