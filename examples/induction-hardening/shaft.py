#!/usr/bin/python3
"""Induction hardening of a steel shaft, one way: CalculiX computes the
temperature field of an axisymmetric slice of the shaft heated at its surface
and quenched; morvane-batch computes the phase fractions at every node from the
nodal histories, the heating and the cooling that follows it; this script
writes the deck, reads the results back, and writes the fractions and the
hardness on the mesh (.vtu), the austenitised and hardened depths (CSV, PNG)
and the latent heat the one-way coupling leaves out.

    shaft.py deck OUTDIR              writes OUTDIR/shaft.inp
    shaft.py histories OUTDIR         OUTDIR/shaft.dat -> OUTDIR/histories.csv (wide layout)
    shaft.py rate OUTDIR              prints the surface's cooling rate through 700 degC (K/s)
    shaft.py results OUTDIR AC1       OUTDIR/fractions.csv -> .vtu, depths.csv, profile.csv, depths.png,
                                      hardness.png (AC1, degC, of the steel: the heated layer is where the
                                      peak passes it)

Units: m, s, K (degC for temperatures), kg, W.
"""

import csv
import math
import pathlib
import sys

# The shaft and its heating.
RADIUS = 0.010          # m
SLICE = 0.0005          # m, axial height of the slice
FINE_DEPTH = 0.003      # m, below the surface, meshed at FINE_STEP
FINE_STEP = 0.0001      # m
COARSE_STEP = 0.001     # m, towards the axis
FLUX = 1.05e7           # W/m^2, the inductor's heat at the surface
HEATING = 1.0           # s
QUENCH = 3.0            # s, water spray after the heating
FILM = 2.0e4            # W/m^2/K, heat transfer coefficient of the spray
SINK = 20.0             # degC, the water and the start
HEATING_STEP = 0.02     # s, time increment of the heating
QUENCH_STEP = 0.05      # s, time increment of the quench
# Steel: one set of properties at all temperatures (a first look, not a
# calibrated study).
CONDUCTIVITY = 40.0     # W/m/K
SPECIFIC_HEAT = 600.0   # J/kg/K
DENSITY = 7800.0        # kg/m^3
# Latent heat of austenite formation, as the C interface documents it.
PEARLITE_ENTHALPY = 82000.0  # J/kg, pearlite to austenite
FERRITE_ENTHALPY = 16000.0   # J/kg, ferrite to austenite
LEVELS = (0.5, 0.99)         # austenite at the peak that defines a depth
# What formed on cooling, the columns of morvane-batch's rows after the heating's.
PRODUCTS = ("cooling_ferrite", "cooling_pearlite", "bainite", "martensite", "retained_austenite")
# The effective hardening depth: where the hardness falls to this share of the
# surface's (the limiting hardness of surface hardening, 80 % of the surface
# hardness).
LIMIT_SHARE = 0.8


def radii():
    """Node radii from the axis to the surface: coarse inside, fine near the surface."""
    inner = RADIUS - FINE_DEPTH
    n_coarse = round(inner / COARSE_STEP)
    n_fine = round(FINE_DEPTH / FINE_STEP)
    return [inner * k / n_coarse for k in range(n_coarse)] + [inner + FINE_DEPTH * k / n_fine for k in range(n_fine + 1)]


def mesh():
    """Nodes {id: (r, z)} and CAX4 elements [(id, n1, n2, n3, n4)], counter-clockwise;
    node k (from 1) at radius k on z = 0, node n + k above it."""
    r = radii()
    n = len(r)
    nodes = {k + 1: (r[k], 0.0) for k in range(n)}
    nodes.update({n + k + 1: (r[k], SLICE) for k in range(n)})
    elements = [(k + 1, k + 1, k + 2, n + k + 2, n + k + 1) for k in range(n - 1)]
    return nodes, elements


def deck(out):
    nodes, elements = mesh()
    outer = elements[-1][0]  # its face S2 (nodes 2-3) is the surface
    lines = ["*HEADING", "Induction hardening of a shaft: axisymmetric slice, surface heating, spray quench",
             "*NODE, NSET=NALL"]
    lines += [f"{k}, {r:.9e}, {z:.9e}, 0.0" for k, (r, z) in nodes.items()]
    lines += ["*ELEMENT, TYPE=CAX4, ELSET=EALL"]
    lines += [", ".join(str(v) for v in e) for e in elements]
    lines += ["*MATERIAL, NAME=STEEL", "*CONDUCTIVITY", f"{CONDUCTIVITY}", "*SPECIFIC HEAT", f"{SPECIFIC_HEAT}",
              "*DENSITY", f"{DENSITY}", "*SOLID SECTION, ELSET=EALL, MATERIAL=STEEL",
              "*INITIAL CONDITIONS, TYPE=TEMPERATURE", f"NALL, {SINK}",
              f"*STEP, INC={round(HEATING / HEATING_STEP) + 10}", "*HEAT TRANSFER, DIRECT", f"{HEATING_STEP}, {HEATING}",
              "*DFLUX", f"{outer}, S2, {FLUX}",
              "*NODE PRINT, NSET=NALL", "NT", "*END STEP",
              f"*STEP, INC={round(QUENCH / QUENCH_STEP) + 10}", "*HEAT TRANSFER, DIRECT", f"{QUENCH_STEP}, {QUENCH}",
              "*DFLUX, OP=NEW", "*FILM", f"{outer}, F2, {SINK}, {FILM}",
              "*NODE PRINT, NSET=NALL", "NT", "*END STEP"]
    (out / "shaft.inp").write_text("\n".join(lines) + "\n")


def read_dat(path):
    """The nodal temperatures of every increment of CalculiX's .dat file: [(time, {node: T})]."""
    blocks = []
    current = None
    for line in path.read_text().splitlines():
        words = line.split()
        if line.strip().startswith("temperatures for set"):
            current = {}
            blocks.append((float(words[-1]), current))
        elif current is not None and len(words) == 2:
            try:
                current[int(words[0])] = float(words[1])
            except ValueError:
                current = None
        elif current is not None and words:
            current = None
    if not blocks:
        raise SystemExit(f"{path}: no nodal temperatures (is *NODE PRINT with NT in the deck?)")
    return blocks


def histories(out):
    """The nodal histories in the wide layout: time_s,<node>,<node>,... from 0 s at the start temperature."""
    blocks = read_dat(out / "shaft.dat")
    nodes = sorted(blocks[0][1])
    with open(out / "histories.csv", "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["time_s"] + nodes)
        w.writerow([0.0] + [SINK] * len(nodes))
        for time, temperatures in blocks:
            w.writerow([repr(time)] + [repr(temperatures[n]) for n in nodes])


def surface_cooling_rate(out):
    """K/s, the surface node's cooling through 700 degC after its peak, from histories.csv."""
    nodes, _ = mesh()
    surface = max((n for n in nodes if nodes[n][1] == 0.0), key=lambda n: nodes[n][0])
    with open(out / "histories.csv", newline="") as f:
        rows = [(float(r["time_s"]), float(r[str(surface)])) for r in csv.DictReader(f)]
    peak = max(range(len(rows)), key=lambda k: rows[k][1])
    for (t0, T0), (t1, T1) in zip(rows[peak:], rows[peak + 1:]):
        if T0 >= 700.0 > T1:
            return (T0 - T1) / (t1 - t0)
    raise SystemExit("the surface does not cool through 700 degC")


def crossing(depths, values, level):
    """The depth, from the surface inwards, where `values` fall below `level`,
    interpolated linearly between nodes; 0 if the surface itself is below it."""
    if values[0] < level:
        return 0.0
    for k in range(1, len(depths)):
        if values[k] < level:
            share = (values[k - 1] - level) / (values[k - 1] - values[k])
            return depths[k - 1] + share * (depths[k] - depths[k - 1])
    return depths[-1]


def results(out, ac1):
    import meshio
    nodes, elements = mesh()
    rows = {}
    with open(out / "fractions.csv", newline="") as f:
        for row in csv.DictReader(f):
            rows.setdefault(int(row["id"]), []).append(row)
    ids = sorted(nodes)
    peak_T, at_peak, final, latent, cooled, hardness = {}, {}, {}, {}, {}, {}
    for n in ids:
        history = rows[n]
        top = max(history, key=lambda r: float(r["temperature_C"]))
        first, last = history[0], history[-1]
        peak_T[n] = float(top["temperature_C"])
        at_peak[n] = float(top["austenite"])
        # The state after the spray: the heating's ferrite and pearlite left,
        # the austenite left, and what the cooling formed.
        final[n] = (float(last["austenite"]), float(last["pearlite"]), float(last["ferrite"]))
        cooled[n] = {name: float(last[name]) for name in PRODUCTS}
        # Every node is cooled and so has its hardness; an empty field is one that never cooled.
        hardness[n] = float(last["hardness_HV"]) if last["hardness_HV"] else math.nan
        # J/m^3 taken up by austenite formation over the heating (the ferrite
        # and pearlite the heating consumed).
        latent[n] = DENSITY * (PEARLITE_ENTHALPY * (float(first["pearlite"]) - float(last["pearlite"])) +
                               FERRITE_ENTHALPY * (float(first["ferrite"]) - float(last["ferrite"])))
    martensite = {n: cooled[n]["martensite"] for n in ids}
    quenched = True

    points = [[r, z, 0.0] for r, z in (nodes[n] for n in ids)]
    index = {n: k for k, n in enumerate(ids)}
    cells = [("quad", [[index[v] for v in e[1:]] for e in elements])]
    data = {"peak_temperature_C": [peak_T[n] for n in ids], "austenite_at_peak": [at_peak[n] for n in ids],
            "austenite": [final[n][0] for n in ids], "pearlite": [final[n][1] for n in ids],
            "ferrite": [final[n][2] for n in ids], "latent_heat_J_per_m3": [latent[n] for n in ids]}
    for name in PRODUCTS:
        data[name] = [cooled[n][name] for n in ids]
    data["hardness_HV"] = [hardness[n] for n in ids]
    meshio.write(out / "shaft.vtu", meshio.Mesh(points, cells, point_data=data))

    # The profile along the bottom edge, from the surface inwards.
    line = sorted((n for n in ids if nodes[n][1] == 0.0), key=lambda n: -nodes[n][0])
    depth = [RADIUS - nodes[n][0] for n in line]
    with open(out / "profile.csv", "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["depth_mm", "peak_temperature_C", "austenite_at_peak", "austenite", "pearlite", "ferrite"] +
                   list(PRODUCTS) + ["hardness_HV"])
        for n, d in zip(line, depth):
            w.writerow([f"{1000 * d:.4f}", f"{peak_T[n]:.2f}", f"{at_peak[n]:.6f}"] + [f"{v:.6f}" for v in final[n]] +
                       [f"{cooled[n][name]:.6f}" for name in PRODUCTS] + [f"{hardness[n]:.1f}"])
    depths = {level: crossing(depth, [at_peak[n] for n in line], level) for level in LEVELS}
    any_austenite = crossing(depth, [at_peak[n] for n in line], 1e-6)
    heated = crossing(depth, [peak_T[n] for n in line], ac1)
    with open(out / "depths.csv", "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["what", "depth_mm"])
        for level in LEVELS:
            w.writerow([f"austenite_at_peak_{level:g}", f"{1000 * depths[level]:.4f}"])
        w.writerow(["any_austenite", f"{1000 * any_austenite:.4f}"])
        w.writerow(["peak_above_ac1", f"{1000 * heated:.4f}"])
        if quenched:
            limit = LIMIT_SHARE * hardness[line[0]]
            effective = crossing(depth, [hardness[n] for n in line], limit)
            w.writerow(["effective_hardening", f"{1000 * effective:.4f}"])

    # Heat: what the inductor put in against what the transformation took up,
    # per unit height of the shaft (the slice is axisymmetric: dV = 2 pi r dr dz).
    heat_in = FLUX * 2 * math.pi * RADIUS * HEATING
    radius = [nodes[n][0] for n in line]
    e = [latent[n] for n in line]
    taken = sum(math.pi * abs(radius[k] ** 2 - radius[k + 1] ** 2) * (e[k] + e[k + 1]) / 2 for k in range(len(line) - 1))

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(figsize=(7, 4.5))
    mm = [1000 * d for d in depth]
    ax.plot(mm, [at_peak[n] for n in line], "o-", ms=3, label="austenite at the peak")
    ax.plot(mm, [martensite[n] for n in line], "--", label="martensite at the end")
    for level, style in zip(LEVELS, (":", "-.")):
        ax.axvline(1000 * depths[level], color="grey", ls=style,
                   label=f"{100 * level:g} % austenite: {1000 * depths[level]:.2f} mm")
    ax.set_xlim(0, 1000 * FINE_DEPTH)
    ax.set_xlabel("depth below the surface (mm)")
    ax.set_ylabel("austenite fraction")
    twin = ax.twinx()
    twin.plot(mm, [peak_T[n] for n in line], color="tab:red", lw=1, label="peak temperature")
    twin.set_ylabel("peak temperature (°C)", color="tab:red")
    ax.legend(loc="center right", fontsize=8)
    ax.set_title(f"Induction hardening: {FLUX / 1e6:g} MW/m² for {HEATING:g} s, spray quench")
    fig.tight_layout()
    fig.savefig(out / "depths.png", dpi=120)
    if quenched:
        fig, ax = plt.subplots(figsize=(7, 4.5))
        ax.plot(mm, [hardness[n] for n in line], "o-", ms=3, color="tab:purple")
        ax.axhline(limit, color="grey", ls=":", label=f"{100 * LIMIT_SHARE:g} % of the surface: {limit:.0f} HV")
        ax.axvline(1000 * effective, color="grey", ls="-.",
                   label=f"effective hardening depth: {1000 * effective:.2f} mm")
        ax.set_xlim(0, 1000 * FINE_DEPTH)
        ax.set_xlabel("depth below the surface (mm)")
        ax.set_ylabel("hardness after the spray (HV)")
        ax.legend(fontsize=8)
        ax.set_title("Hardness profile after the spray, by phase")
        fig.tight_layout()
        fig.savefig(out / "hardness.png", dpi=120)

    print(f"Surface peak temperature: {peak_T[line[0]]:.1f} degC")
    for level in LEVELS:
        print(f"Austenitised depth ({100 * level:g} % austenite at the peak): {1000 * depths[level]:.3f} mm")
    print(f"Depth reached by any austenite: {1000 * any_austenite:.3f} mm")
    print(f"Heated layer (peak above Ac1 = {ac1:g} degC): {1000 * heated:.3f} mm")
    if quenched:
        s = line[0]
        print(f"At the surface after the spray: martensite {cooled[s]['martensite']:.3f}, bainite "
              f"{cooled[s]['bainite']:.3f}, ferrite and pearlite formed on cooling "
              f"{cooled[s]['cooling_ferrite'] + cooled[s]['cooling_pearlite']:.3f}, retained austenite "
              f"{cooled[s]['retained_austenite']:.3f}")
        print(f"Hardness after the spray: {hardness[line[0]]:.0f} HV at the surface, {hardness[line[-1]]:.0f} HV at the "
              f"axis; effective hardening depth ({100 * LIMIT_SHARE:g} % of the surface's, {limit:.0f} HV): "
              f"{1000 * effective:.3f} mm")
    print(f"Heat put in: {heat_in:.4g} J per metre of shaft; taken up by austenite formation: {taken:.4g} J "
          f"({100 * taken / heat_in:.2f} %), which this one-way coupling leaves out of the temperature field")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] in ("deck", "histories"):
        {"deck": deck, "histories": histories}[sys.argv[1]](pathlib.Path(sys.argv[2]))
    elif len(sys.argv) == 3 and sys.argv[1] == "rate":
        print(f"{surface_cooling_rate(pathlib.Path(sys.argv[2])):.6g}")
    elif len(sys.argv) == 4 and sys.argv[1] == "results":
        results(pathlib.Path(sys.argv[2]), float(sys.argv[3]))
    else:
        raise SystemExit(__doc__)
