#!/usr/bin/env python3
"""Austenite formation in a 0.45 C steel heated at three rates, and its
continuous-heating diagram: a script to copy and change.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/heating_rates.py [PNG]

Writes PNG (default heating_rates.png in the current directory): on the left
the austenite fraction against temperature at 1, 10 and 100 K/s, on the right
the temperatures of 1 %, 50 % and 99 % austenite against the heating rate.
"""

import sys

import matplotlib

matplotlib.use("Agg")  # files only, no window
import matplotlib.pyplot as plt
import numpy as np

import morvane

# The steel: composition in wt.%, the three lengths of its microstructure in
# metres (the pearlite and repeat-unit half-thicknesses follow from the carbon
# content by the lever rule, as the kestrovan dialogue derives them) and Ac1 in
# degrees Celsius.
steel = morvane.Steel.from_lever_rule(C=0.45, Si=0.25, Mn=0.70, Cr=0.20, Ni=0.10, Mo=0.02, V=0.0,
                                      ferrite_half_thickness=4.0e-6, spacing=1.8e-7, colony_diameter=1.5e-5,
                                      ac1=724.0)

START_C, PEAK_C = 20.0, 1000.0  # degrees Celsius
RATES = [1.0, 10.0, 100.0]      # K/s


def heating(rate, points=1000):
    """A schedule from START_C to PEAK_C at `rate` K/s: times (s), temperatures (degC)."""
    time = np.linspace(0.0, (PEAK_C - START_C) / rate, points)
    return time, START_C + rate * time


def main(png):
    # Every run is resolved (the default): the answer does not depend on how
    # finely the schedule is written.
    curves = {rate: morvane.run(steel, *heating(rate)) for rate in RATES}
    diagram = morvane.cht(steel, peak=PEAK_C, hold=60.0)  # 0.01 to 1000 K/s

    fig, (curve_ax, cht_ax) = plt.subplots(1, 2, figsize=(12, 4.8))
    for rate, result in curves.items():
        curve_ax.plot(result.temperature, result.austenite, label=f"{rate:g} K/s")
    curve_ax.axvline(steel.ac1, color="0.6", linestyle=":", label=f"Ac1 {steel.ac1:g} °C")
    curve_ax.set_xlim(steel.ac1 - 20.0, 900.0)
    curve_ax.set_xlabel("temperature (°C)")
    curve_ax.set_ylabel("austenite fraction")
    curve_ax.set_title("Continuous heating")
    curve_ax.legend()

    for temperatures, label in [(diagram.T_start, "1 % austenite"), (diagram.T_50, "50 %"),
                                (diagram.T_finish, "99 %")]:
        cht_ax.semilogx(diagram.rate, temperatures, marker="o", markersize=3, label=label)  # NaN: not reached
    cht_ax.axhline(steel.ac1, color="0.6", linestyle=":", label="Ac1")
    cht_ax.set_xlabel("heating rate (K/s)")
    cht_ax.set_ylabel("temperature (°C)")
    cht_ax.set_title(f"Continuous-heating diagram, to {PEAK_C:g} °C")
    cht_ax.legend()

    fig.suptitle(f"{steel.C:g} C, {steel.Si:g} Si, {steel.Mn:g} Mn, {steel.Cr:g} Cr, {steel.Ni:g} Ni, "
                 f"{steel.Mo:g} Mo (wt.%)")
    fig.tight_layout()
    fig.savefig(png, dpi=120)
    for rate, result in curves.items():
        at = np.searchsorted(result.austenite, 0.5)
        print(f"{rate:g} K/s: 50 % austenite near {result.temperature[at]:.1f} °C")
    print(f"wrote {png}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "heating_rates.png")
