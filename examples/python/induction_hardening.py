#!/usr/bin/env python3
"""Induction hardening of a 0.45 C steel: the hardness profile after the quench
and the effective hardening depth. A script to copy and change.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/induction_hardening.py [PNG]

The thermal histories stand in for those of a heat-transfer simulation: at
depth x the surface layer is heated in HEAT_S seconds to a peak that falls off
with depth, held HOLD_S seconds, and quenched in water. Each depth is one
history of a batch, which ends at its peak: the batch quenches it from there
at QUENCH_RATE through the cooling's models (ferrite, pearlite and bainite by
Li et al., Koistinen-Marburger martensite at the austenite's own carbon,
Maynier-Jungmann-Dollet hardness by phase: docs/cooling.md). The effective hardening depth is the depth at which the
hardness falls to 80 % of the surface's (minimum) hardness, as the hardening
standards define the limit hardness. Prints the profile and the depth; writes
PNG (default induction_hardening.png).
"""

import sys

import matplotlib

matplotlib.use("Agg")  # files only, no window
import matplotlib.pyplot as plt
import numpy as np

import morvane

steel = morvane.Steel.from_lever_rule(C=0.45, Si=0.25, Mn=0.70, Cr=0.20, Ni=0.10, Mo=0.02, V=0.0,
                                      ferrite_half_thickness=4.0e-6, spacing=1.8e-7, colony_diameter=1.5e-5,
                                      ac1=724.0)

SURFACE_PEAK_C = 1000.0  # degrees Celsius at the surface
DECAY_MM = 4.0           # depth over which the peak's rise above 20 degC falls by a factor e
HEAT_S, HOLD_S = 2.0, 0.5
DEPTHS_MM = np.round(np.arange(0.0, 2.01, 0.05), 2)
LIMIT_SHARE = 0.8        # of the surface hardness: the limit hardness
QUENCH_RATE = 300.0      # K/s at 700 degC, a water quench


def history(depth_mm):
    peak = 20.0 + (SURFACE_PEAK_C - 20.0) * np.exp(-depth_mm / DECAY_MM)
    time = np.concatenate([np.linspace(0.0, HEAT_S, 200), [HEAT_S + HOLD_S]])
    temperature = np.concatenate([20.0 + (peak - 20.0) * time[:-1] / HEAT_S, [peak]])
    return time, temperature


def effective_depth(depths, hardness):
    """mm where the hardness first falls below LIMIT_SHARE of the surface's, linear between depths; None if never."""
    limit = LIMIT_SHARE * hardness[0]
    for k in range(1, len(depths)):
        if hardness[k] < limit:
            share = (hardness[k - 1] - limit) / (hardness[k - 1] - hardness[k])
            return depths[k - 1] + share * (depths[k] - depths[k - 1]), limit
    return None, limit


def main(png):
    # Time steps of 0.01 s: the transformation of an induction pulse takes
    # fractions of a second, which the default 1 s steps resolve too coarsely
    # (the austenite then jumps from one depth to the next by 0.1).
    resolution = morvane.Resolution(max_step_s=0.01)
    results = morvane.batch(steel, {f"{d:.2f} mm": history(d) for d in DEPTHS_MM}, resolve=resolution,
                            quench_rate=QUENCH_RATE, quench_temperature=20.0)
    # The states after the quench: the last point of each history.
    hardness = np.array([r.hardness_HV[-1] for r in results.values()])
    depth, limit = effective_depth(DEPTHS_MM, hardness)
    print(" depth mm  peak degC  austenite  martensite  HV")
    for d, r in zip(DEPTHS_MM, results.values()):
        # The austenite formed by the heating is what the heating's ferrite
        # and pearlite left; the quench turned it into what the last point holds.
        austenitised = 1.0 - r.ferrite[-1] - r.pearlite[-1]
        print(f"{d:9.2f} {r.temperature.max():10.1f} {austenitised:10.3f} {r.martensite[-1]:11.3f} "
              f"{r.hardness_HV[-1]:5.0f}")
    print(f"surface hardness {hardness[0]:.0f} HV, limit hardness {limit:.0f} HV")
    print(f"effective hardening depth {depth:.2f} mm" if depth is not None else "effective hardening depth: beyond "
          f"{DEPTHS_MM[-1]:g} mm")

    fig, ax = plt.subplots(figsize=(7, 4.5))
    ax.plot(DEPTHS_MM, hardness, marker="o", markersize=3, color="black", label="after a water quench to 20 °C")
    ax.axhline(limit, color="tab:red", linestyle="--", linewidth=0.9, label=f"limit hardness {limit:.0f} HV")
    if depth is not None:
        ax.axvline(depth, color="tab:red", linestyle=":", linewidth=0.9,
                   label=f"effective hardening depth {depth:.2f} mm")
    ax.set_xlabel("Depth / mm")
    ax.set_ylabel("Hardness / HV")
    ax.set_title("Induction hardening of Fe–0.45C–0.25Si–0.7Mn–0.2Cr–0.1Ni–0.02Mo (wt.%)", fontsize=10)
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize=9)
    fig.tight_layout()
    fig.savefig(png, dpi=110)
    print(f"wrote {png}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "induction_hardening.png")
