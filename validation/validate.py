#!/usr/bin/env python3
"""The model's slow-heating critical temperatures against published ones.

    validation/validate.py BUILD_DIR [--rate K/s] [--plot FILE.png] [--csv FILE]

For every steel of critical_temperatures.csv: writes its "inputfile3" with
kestrovan (the composition, the measured Ac1, and the microstructure of the
shipped medium-carbon example), heats it from 600 degC at --rate (0.1 K/s, a
point every kelvin) to 950 degC with morvane and the built-in equilibrium
(--equilibrium builtin), and reads from the full-precision results the
temperatures at which the austenite fraction first reaches 1 % and 99 %. The
same run with the lever-rule table of the measured Ac1 and Ac3
(morvane-eqtable) is shown beside it. Andrews' (1965) empirical formulas
(wt.%, degC):

    Ac1 = 723 - 10.7 Mn - 16.9 Ni + 29.1 Si + 16.9 Cr
    Ac3 = 910 - 203 sqrt(C) - 15.2 Ni + 44.7 Si + 104 V + 31.5 Mo - 30 Mn - 11 Cr

Prints a table of the figures and their deviations from the measurement; with
--plot also the austenite fraction against temperature with the measured and
Andrews' temperatures marked. BUILD_DIR holds apps/morvane, apps/kestrovan and
apps/morvane-eqtable.

The model's Ac1 is one of its inputs (here the measured one): austenite starts
just above it whatever the equilibrium. What the model predicts is where the
transformation ends, which on slow heating the equilibrium decides."""

import argparse
import csv
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# Ferrite half-thickness, pearlite spacing and colony diameter (m) of the
# shipped medium-carbon example, and the accepted fitting parameter.
MICROSTRUCTURE = ["4.0e-6", "1.8e-7", "1.5e-5"]
START_C, END_C = 600.0, 950.0


def andrews(s):
    ac1 = 723 - 10.7 * s["Mn"] - 16.9 * s["Ni"] + 29.1 * s["Si"] + 16.9 * s["Cr"]
    ac3 = (910 - 203 * math.sqrt(s["C"]) - 15.2 * s["Ni"] + 44.7 * s["Si"] + 104 * s["V"] + 31.5 * s["Mo"]
           - 30 * s["Mn"] - 11 * s["Cr"])
    return ac1, ac3


def read_steels(path):
    steels = []
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            s = {k: float(row[k]) for k in ("C", "Si", "Mn", "Cr", "Ni", "Mo", "V", "ac1_C", "ac3_C")}
            s["steel"] = row["steel"]
            s["source"] = row["source"]
            steels.append(s)
    return steels


def schedule(rate):
    """0 s at 20 degC, then from 600 to 950 degC at `rate`, a point every kelvin."""
    lines = ["0 20"]
    t0 = 100.0
    for k in range(int(END_C - START_C) + 1):
        lines.append("%.10g %.10g" % (t0 + k / rate, START_C + k))
    lines.append("-1 0")
    return "\n".join(lines) + "\n"


def crossing(rows, level):
    """First schedule temperature at which the austenite fraction reaches `level`."""
    for temp, austenite in rows:
        if austenite >= level:
            return temp
    return float("nan")


def run(build, case, steel, equilibrium):
    args = [os.path.join(build, "apps", "morvane"), "--dir", case, "--network", "default",
            "--equilibrium", equilibrium, "--csv", os.path.join(case, "results.csv")]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    rows = []
    with open(os.path.join(case, "results.csv"), newline="") as f:
        for row in csv.DictReader(f):
            if float(row["temperature_C"]) >= START_C:
                rows.append((float(row["temperature_C"]), float(row["austenite"])))
    return rows


def model(build, steel, rate, work):
    case = os.path.join(work, steel["steel"].replace(" ", "_"))
    os.makedirs(case)
    answers = ["%g" % steel[k] for k in ("C", "Si", "Mn", "Cr", "Ni", "Mo", "V")]
    answers += MICROSTRUCTURE + ["%g" % steel["ac1_C"], "y"]
    subprocess.run([os.path.join(build, "apps", "kestrovan")], cwd=case, input="\n".join(answers) + "\n",
                   text=True, check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(case, "temperature"), "w") as f:
        f.write(schedule(rate))
    builtin = run(build, case, steel, "builtin")
    table = os.path.join(case, "lever.csv")
    subprocess.run([os.path.join(build, "apps", "morvane-eqtable"), "--ac1", "%g" % steel["ac1_C"],
                    "--ac3", "%g" % steel["ac3_C"], os.path.join(case, "inputfile3"), "-o", table],
                   check=True, stdout=subprocess.DEVNULL)
    lever = run(build, case, steel, table)
    return builtin, lever


def fmt(x):
    return "%.1f" % x if not math.isnan(x) else "-"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--rate", type=float, default=0.1, help="heating rate, K/s (default 0.1)")
    parser.add_argument("--plot", help="write the plot to this file (needs matplotlib)")
    parser.add_argument("--csv", help="write the table of figures to this file")
    args = parser.parse_args()
    if not args.rate > 0:
        parser.error("--rate must be positive")
    steels = read_steels(os.path.join(HERE, "critical_temperatures.csv"))

    results = []
    with tempfile.TemporaryDirectory(prefix="aus-validation-") as work:
        for s in steels:
            builtin, lever = model(os.path.abspath(args.build), s, args.rate, work)
            a1, a3 = andrews(s)
            results.append({
                "steel": s["steel"], "ac1": s["ac1_C"], "ac3": s["ac3_C"], "andrews_ac1": a1, "andrews_ac3": a3,
                "start": crossing(builtin, 0.01), "finish": crossing(builtin, 0.99),
                "lever_finish": crossing(lever, 0.99), "builtin": builtin, "lever": lever})

    header = ["steel", "Ac1 meas.", "Ac3 meas.", "Andrews Ac1", "Andrews Ac3", "model 1 %", "model 99 %",
              "Andrews Ac1 - meas.", "Andrews Ac3 - meas.", "model 99 % - Ac3", "lever table 99 %"]
    table = []
    for r in results:
        table.append([r["steel"], fmt(r["ac1"]), fmt(r["ac3"]), fmt(r["andrews_ac1"]), fmt(r["andrews_ac3"]),
                      fmt(r["start"]), fmt(r["finish"]), "%+.1f" % (r["andrews_ac1"] - r["ac1"]),
                      "%+.1f" % (r["andrews_ac3"] - r["ac3"]), "%+.1f" % (r["finish"] - r["ac3"]),
                      fmt(r["lever_finish"])])
    print("Slow heating at %g K/s, degC; model: --equilibrium builtin, Ac1 of the input = Ac1 measured" % args.rate)
    widths = [max(len(row[k]) for row in [header] + table) for k in range(len(header))]
    for row in [header] + table:
        print("  ".join(cell.rjust(w) if k else cell.ljust(w) for k, (cell, w) in enumerate(zip(row, widths))))
    if args.csv:
        with open(args.csv, "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(header)
            w.writerows(table)

    if args.plot:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        fig, axes = plt.subplots(1, len(results), figsize=(4.5 * len(results), 4), sharey=True)
        for ax, r in zip(axes if len(results) > 1 else [axes], results):
            ax.plot(*zip(*r["builtin"]), label="model, built-in equilibrium")
            ax.plot(*zip(*r["lever"]), "--", label="model, lever-rule table")
            for x, style, label in ((r["ac1"], "k-", "measured"), (r["ac3"], "k-", None),
                                    (r["andrews_ac1"], "k:", "Andrews (1965)"), (r["andrews_ac3"], "k:", None)):
                ax.axvline(x, color="k", linestyle=style[1:], linewidth=0.8, label=label)
            ax.set_xlim(700, 860)
            ax.set_title("%s (%g C)" % (r["steel"], next(s["C"] for s in steels if s["steel"] == r["steel"])))
            ax.set_xlabel("temperature, degC")
        axes[0].set_ylabel("austenite fraction")
        axes[0].legend(loc="lower right", fontsize=8)
        fig.suptitle("Slow heating at %g K/s: model against measured and empirical Ac1, Ac3" % args.rate)
        fig.tight_layout()
        fig.savefig(args.plot, dpi=120)
    return 0


if __name__ == "__main__":
    sys.exit(main())
