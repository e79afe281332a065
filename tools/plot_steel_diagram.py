#!/usr/bin/env python3
"""The figure of docs/equilibrium.md: the fitted interface-carbon lines and the
steel's diagram made from them.

    tools/plot_steel_diagram.py TABLE.csv --ac1 DEGC --ac3 DEGC --carbon WT -o FILE.png

TABLE.csv is the steel's diagram as morvane-eqtable writes it (its columns
c_gamma_alpha and c_gamma_theta, wt.%); the fits (getcomp's, mole fractions
converted to wt.% as the model converts) are drawn beside it, with the
eutectoid carbon, the steel's carbon, Ac1 and Ac3 marked."""

import argparse
import csv
import math

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def weight_percent(x):
    return 100.0 * x * 12.0115 / (x * 12.0115 + (1.0 - x) * 55.84)


def fits(tc):
    causfer = max(1.00124020384 - 0.14731818505 * math.log(tc), 0.0011)
    causcem = 2.60127e-08 * tc ** 2.14054207323
    return weight_percent(causfer), weight_percent(causcem)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("table")
    p.add_argument("--ac1", type=float, required=True)
    p.add_argument("--ac3", type=float, required=True)
    p.add_argument("--carbon", type=float, required=True)
    p.add_argument("-o", "--output", required=True)
    a = p.parse_args()
    with open(a.table, newline="") as f:
        rows = [r for r in csv.DictReader(f) if float(r["temperature_C"]) <= a.ac3 + 80]
    t = [float(r["temperature_C"]) for r in rows]
    fig, ax = plt.subplots(figsize=(6.4, 4.4))
    ax.plot(t, [float(r["c_gamma_alpha"]) for r in rows], "tab:blue", label="austenite/ferrite, steel's diagram")
    ax.plot(t, [float(r["c_gamma_theta"]) for r in rows], "tab:red", label="austenite/cementite, steel's diagram")
    tf = [680 + 0.5 * k for k in range(int((a.ac3 + 80 - 680) / 0.5))]
    ax.plot(tf, [fits(x)[0] for x in tf], "tab:blue", ls="--", lw=0.9, label="austenite/ferrite fit")
    ax.plot(tf, [fits(x)[1] for x in tf], "tab:red", ls="--", lw=0.9, label="austenite/cementite fit")
    ax.axhline(0.77, color="grey", lw=0.6)
    ax.axhline(a.carbon, color="grey", lw=0.6, ls=":")
    for x, name in [(a.ac1, "Ac1"), (a.ac3, "Ac3"), (706.3, "706.3"), (728.1, "728.1")]:
        ax.axvline(x, color="grey", lw=0.6, ls="-" if name.startswith("Ac") else ":")
        ax.text(x, 1.22, name, fontsize=7, ha="center")
    ax.set_ylim(0.2, 1.25)
    ax.set_xlabel("temperature, °C")
    ax.set_ylabel("carbon of austenite at the interface, wt.%")
    ax.legend(fontsize=7, loc="lower left")
    fig.tight_layout()
    fig.savefig(a.output, dpi=120)


if __name__ == "__main__":
    main()
