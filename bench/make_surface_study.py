#!/usr/bin/env python3
"""Writes a study of surface-hardening histories for morvane-batch.

Each history is a node at its own depth below a surface heated by induction:
156 points, 0.05 s apart while the surface heats, then coarser during the
hold and the quench. The nearer the surface, the faster and the hotter the
heating (up to 1050 degC at 1000 K/s at the surface, a few hundred K/s deeper
down), so the nodes walk every stage of the model, and the deepest stay below
Ac1. The numbers are written with six decimals, as a heat-transfer program's
export would be.

  bench/make_surface_study.py NODES > study.csv
"""
import sys


def main():
    nodes = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    out = sys.stdout
    out.write("id,time_s,temperature_C\n")
    for k in range(nodes):
        depth = k / max(nodes - 1, 1)  # 0 at the surface, 1 deepest
        peak = 1050.0 - 420.0 * depth
        rate = 1000.0 - 800.0 * depth
        times = []
        # 100 heating points at 0.01 s, 36 of the hold at 0.1 s, 20 of the quench at 0.25 s.
        for i in range(100):
            times.append(i * 0.01)
        for i in range(36):
            times.append(1.0 + i * 0.1)
        for i in range(20):
            times.append(4.6 + i * 0.25)
        lines = []
        for t in times:
            if t < 1.0:
                temp = min(20.0 + rate * t, peak)
            elif t < 4.6:
                temp = peak - 5.0 * (t - 1.0)
            else:
                temp = max(20.0, peak - 18.0 - 400.0 * (t - 4.6))
            lines.append("node-%05d,%.6f,%.6f\n" % (k, t, temp))
        out.write("".join(lines))


if __name__ == "__main__":
    main()
