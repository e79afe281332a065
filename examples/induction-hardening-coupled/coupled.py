#!/usr/bin/python3
"""Induction hardening of a steel shaft, coupled both ways: DOLFINx solves the
transient heat equation of an axisymmetric slice of the shaft, and the model
gives, at every node and every time step, the heat that austenite formation
takes up over the step and its derivative against the end temperature; Newton's
method on the heat equation sees both. The same case is solved one way too (the
heat equation without the latent heat, the model run afterwards on the nodal
histories, as examples/induction-hardening does with CalculiX), and the two
answers are written side by side.

    coupled.py OUTDIR [--short]

The case is that of examples/induction-hardening (its shaft.py: the steel
c045-medium, a 20 mm shaft, 10.5 MW/m^2 for 1 s, a water film of 20 kW/m^2/K
at 20 degC for 3 s, the same properties, mesh and time increments). --short
stops the quench after 0.5 s (for the test suite); the depths and the heated
layer are already set by then, the energy balance is that of the shorter run.

Writes into OUTDIR: one-way.xdmf/.h5 and two-way.xdmf/.h5 (the temperature and
the austenite at every step, for ParaView), shaft.vtu (both answers' peak
temperatures, austenite at the peak, final fractions, latent heat and hardness
on the mesh), profile.csv (both against the depth), compare.csv (the numbers
side by side), energy.csv (heat put in, sensible, latent, lost, for both),
profiles.png, surface.png; prints the comparison and the energy balance.

Units: m, s, degC (K for differences), J, W; the heat equation is written per
radian of the axisymmetric slice, the energies are reported per metre of shaft.
"""

import csv
import logging
import math
import pathlib
import sys
import warnings

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / "examples" / "induction-hardening"))
import shaft  # noqa: E402  the one-way example: its case, mesh and depth reading

STEEL_FILE = ROOT / "examples" / "c045-medium" / "heat-1Ks" / "inputfile3"
SHORT_QUENCH = 0.5        # s of quench in the short run
DERIVATIVE_STEP = 0.01    # K, the difference step of d(latent heat)/dT where the model gives no derivative
NEWTON_TOL_K = 1e-4       # K, largest temperature correction of a converged Newton iteration
NEWTON_MAX = 40           # iterations before the step is cut back
MIN_STEP = 1e-5           # s, smallest time increment after cut-backs


# --------------------------------------------------------------------------
# The material at the nodes: what the heat equation needs from the model.
# --------------------------------------------------------------------------

class Uncoupled:
    """No latent heat in the heat equation: the one-way answer. Keeps the nodal
    histories, from which the fractions are computed after the solve."""

    name = "one-way"

    def __init__(self, steel, n):
        self.steel = steel
        self.time = [0.0]
        self.temperature = [np.full(n, shaft.SINK)]

    def trial(self, t0, t1, T1):
        """J/m^3 taken up over the step from t0 to t1 ending at the nodal T1, and its derivative (J/m^3/K)."""
        zero = np.zeros_like(T1)
        return zero, zero

    def commit(self, t1, T1):
        self.time.append(t1)
        self.temperature.append(np.array(T1))

    def histories(self):
        temperature = np.array(self.temperature)
        return [(np.array(self.time), temperature[:, k]) for k in range(temperature.shape[1])]


class Replayed(Uncoupled):
    """The latent heat of the step from the runs the module has today: every
    node's history so far with the trial point at its end, run again at each
    Newton iteration (a history's state at its last point does not depend on
    what follows it), and once more DERIVATIVE_STEP warmer for the derivative.
    Nodes whose history and trial stay below Ac1 form no austenite and are not
    run."""

    name = "two-way"

    def __init__(self, steel, n, threads):
        super().__init__(steel, n)
        import morvane
        self.morvane = morvane
        self.threads = threads
        self.peak = np.full(n, shaft.SINK)
        self.pearlite = np.full(n, np.nan)  # at the last committed point, once a node has run
        self.ferrite = np.full(n, np.nan)
        start = morvane.run(steel, [0.0], [shaft.SINK])
        self.pearlite0, self.ferrite0 = float(start.pearlite[0]), float(start.ferrite[0])
        self.pearlite[:] = self.pearlite0
        self.ferrite[:] = self.ferrite0

    def _fractions(self, nodes, t1, temperatures):
        """Pearlite and ferrite at t1 of each node's history ended by each of `temperatures` (arrays over nodes)."""
        times = np.array(self.time + [t1])
        past = np.array(self.temperature)
        histories = [(times, np.append(past[:, k], T[j])) for T in temperatures for j, k in enumerate(nodes)]
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", self.morvane.InputWarning)  # said once, by the final runs
            results = self.morvane.batch(self.steel, histories, threads=self.threads)
        p = np.array([r.pearlite[-1] for r in results]).reshape(len(temperatures), len(nodes))
        f = np.array([r.ferrite[-1] for r in results]).reshape(len(temperatures), len(nodes))
        return p, f

    def _energy(self, nodes, p, f):
        return shaft.DENSITY * (shaft.PEARLITE_ENTHALPY * (self.pearlite[nodes] - p) +
                                shaft.FERRITE_ENTHALPY * (self.ferrite[nodes] - f))

    def trial(self, t0, t1, T1):
        energy, derivative = np.zeros_like(T1), np.zeros_like(T1)
        nodes = np.flatnonzero(np.maximum(self.peak, T1) >= self.steel.ac1)
        if len(nodes):
            h = DERIVATIVE_STEP
            p, f = self._fractions(nodes, t1, [T1[nodes], T1[nodes] + h])
            e = self._energy(nodes, p[0], f[0])
            energy[nodes] = e
            derivative[nodes] = (self._energy(nodes, p[1], f[1]) - e) / h
            self._last = (t1, np.array(T1), nodes, p[0], f[0])
        return energy, derivative

    def commit(self, t1, T1):
        nodes = np.flatnonzero(np.maximum(self.peak, T1) >= self.steel.ac1)
        last = getattr(self, "_last", None)
        if len(nodes):
            if last is not None and last[0] == t1 and np.array_equal(last[1], T1) and np.array_equal(last[2], nodes):
                p, f = last[3], last[4]
            else:
                p, f = (a[0] for a in self._fractions(nodes, t1, [T1[nodes]]))
            self.pearlite[nodes] = p
            self.ferrite[nodes] = f
        self.peak = np.maximum(self.peak, T1)
        super().commit(t1, T1)


# --------------------------------------------------------------------------
# The heat equation on the slice.
# --------------------------------------------------------------------------

class Slice:
    """The axisymmetric slice of shaft.py's mesh in DOLFINx: Q1 elements on
    (r, z), the heat equation weighted by r (per radian), the surface r = R
    heated by the flux and then cooled by the film, the faces z = 0 and
    z = SLICE insulated. Capacity and latent heat are lumped at the nodes (the
    row sums of the mass matrix), where the model's states are."""

    def __init__(self):
        from mpi4py import MPI
        import ufl
        from dolfinx import fem, mesh
        from dolfinx.fem.petsc import assemble_matrix, assemble_vector
        if MPI.COMM_WORLD.size != 1:
            raise SystemExit("coupled.py runs on one process (the slice has a few dozen nodes)")
        # The form compiler logs every compilation and routes warnings through the logger:
        # keep its warnings, drop its progress, and let warnings print as usual.
        logging.captureWarnings(False)
        for handler in logging.getLogger().handlers:
            handler.addFilter(lambda record: record.levelno >= logging.WARNING)
        self.fem, self.ufl = fem, ufl
        r = shaft.radii()
        n = len(r)
        points = np.array([[x, 0.0] for x in r] + [[x, shaft.SLICE] for x in r])
        # Quadrilaterals in the tensor-product order of the library: (r0,z0), (r1,z0), (r0,z1), (r1,z1).
        cells = np.array([[k, k + 1, n + k, n + k + 1] for k in range(n - 1)], dtype=np.int64)
        element = ufl.VectorElement("Lagrange", ufl.quadrilateral, 1)
        self.domain = mesh.create_mesh(MPI.COMM_WORLD, cells, points, ufl.Mesh(element))
        self.V = fem.FunctionSpace(self.domain, ("Lagrange", 1))
        self.xy = self.V.tabulate_dof_coordinates()[:, :2]
        self.n = len(self.xy)
        facets = mesh.locate_entities_boundary(self.domain, 1, lambda x: np.isclose(x[0], shaft.RADIUS))
        tags = mesh.meshtags(self.domain, 1, facets, np.full(len(facets), 1, dtype=np.int32))
        ds = ufl.Measure("ds", domain=self.domain, subdomain_data=tags)(1)
        u, v = ufl.TrialFunction(self.V), ufl.TestFunction(self.V)
        x = ufl.SpatialCoordinate(self.domain)
        rr = x[0]
        dx = ufl.dx(domain=self.domain)

        def vector(form):
            b = assemble_vector(fem.form(form))
            return np.array(b.array)

        def matrix(form):
            A = assemble_matrix(fem.form(form))
            A.assemble()
            return A

        self.conduction = matrix(shaft.CONDUCTIVITY * ufl.inner(ufl.grad(u), ufl.grad(v)) * rr * dx)
        self.film = matrix(shaft.FILM * u * v * rr * ds)
        self.mass = vector(v * rr * dx)                    # m^3 per radian at each node (lumped)
        self.surface = vector(v * rr * ds)                 # m^2 per radian at each node, on r = R
        self.capacity = shaft.DENSITY * shaft.SPECIFIC_HEAT * self.mass  # J/K per radian
        self.surface_node = int(np.flatnonzero(np.isclose(self.xy[:, 0], shaft.RADIUS) & np.isclose(self.xy[:, 1], 0.0))[0])

    def temperature_function(self, name):
        f = self.fem.Function(self.V)
        f.name = name
        return f


def solve(model, material, end, log):
    """Backward Euler from 0 to `end` s: heating at the flux for HEATING s, then
    the film, at shaft.py's increments; each increment solved by Newton's
    method on the nodal residual

        R(T1) = K T1 + C (T1 - T0) / dt + M E(T1) / dt - Q

    (K conduction plus film, C the lumped capacity, M the lumped volume, E the
    latent heat of the step per unit volume, Q the flux or the film's sink
    term), cut back to half where it does not converge. Returns the times, the
    nodal temperatures at each, and the energy balance (J per radian)."""
    from petsc4py import PETSc
    n = model.n
    T0 = np.full(n, shaft.SINK)
    times, temperatures = [0.0], [T0.copy()]
    balance = {"heat_in": 0.0, "lost": 0.0, "latent": 0.0}
    ksp = PETSc.KSP().create()
    ksp.setType("preonly")
    ksp.getPC().setType("lu")
    stages = [(0.0, shaft.HEATING, shaft.HEATING_STEP, True),
              (shaft.HEATING, end, shaft.QUENCH_STEP, False)]
    newton_total = cutbacks = 0
    for start, stop, step, heating in stages:
        K = model.conduction.copy()
        if heating:
            Q = shaft.FLUX * model.surface
        else:
            K.axpy(1.0, model.film)
            Q = shaft.FILM * shaft.SINK * model.surface
        # The increments' ends on the stage's grid, start + k step, each the double nearest its
        # decimal value (as a deck would write it), not a sum of increments.
        count = round((stop - start) / step)
        k = 1
        t = start
        dt = step
        while k <= count:
            grid = round(start + k * step, 12)
            t1 = grid if t + dt >= grid - 1e-12 else t + dt
            dt = t1 - t
            T1 = T0.copy()
            converged = False
            for it in range(NEWTON_MAX):
                E, dE = material.trial(t, t1, T1)
                KT = K.createVecLeft()
                K.mult(PETSc.Vec().createWithArray(T1), KT)
                residual = KT.array + model.capacity * (T1 - T0) / dt + model.mass * E / dt - Q
                J = K.duplicate(copy=True)
                diagonal = PETSc.Vec().createWithArray((model.capacity + model.mass * dE) / dt)
                J.setDiagonal(diagonal, addv=PETSc.InsertMode.ADD_VALUES)
                J.assemble()
                ksp.setOperators(J)
                correction = J.createVecLeft()
                ksp.solve(PETSc.Vec().createWithArray(-residual), correction)
                dT = np.array(correction.array)
                # Damped where a correction would jump more than 50 K: the latent heat is steep
                # where pearlite dissolves, and a full step may overshoot the front.
                largest = np.max(np.abs(dT))
                if largest > 50.0:
                    dT *= 50.0 / largest
                T1 = T1 + dT
                newton_total += 1
                if largest < NEWTON_TOL_K:
                    converged = True
                    break
            if not converged:
                if dt / 2 < MIN_STEP:
                    raise SystemExit(f"{material.name}: Newton's method does not converge at t = {t:.6g} s "
                                     f"even with dt = {dt:.3g} s")
                dt /= 2
                cutbacks += 1
                continue
            E, _ = material.trial(t, t1, T1)
            material.commit(t1, T1)
            KT = K.createVecLeft()
            model.film.mult(PETSc.Vec().createWithArray(T1), KT)
            balance["heat_in"] += dt * float(np.sum(Q)) if heating else 0.0
            if not heating:
                # What the film takes away: h (T1 - T_sink) over the surface, in the backward Euler sense.
                balance["lost"] += dt * float(np.sum(KT.array) - np.sum(Q))
            balance["latent"] += float(np.sum(model.mass * E))
            T0 = T1
            t = t1
            times.append(t)
            temperatures.append(T1.copy())
            if t1 == grid:  # back to the stage's increment after a cut-back
                k += 1
                dt = step
    balance["sensible"] = float(np.sum(model.capacity * (T0 - shaft.SINK)))
    log(f"{material.name}: {len(times) - 1} increments, {newton_total} Newton iterations, {cutbacks} cut-backs")
    return np.array(times), np.array(temperatures), balance


# --------------------------------------------------------------------------
# From the nodal histories to the answers.
# --------------------------------------------------------------------------

def answers(steel, times, temperatures, threads, surface):
    """Every node's run of its history (the fractions at the peak and at the end)
    and the final state quenched at the surface's cooling rate through 700 degC,
    as the one-way example computes them."""
    import morvane
    n = temperatures.shape[1]
    histories = [(times, temperatures[:, k]) for k in range(n)]
    results = morvane.batch(steel, histories, threads=threads)
    peak_index = np.argmax(temperatures, axis=0)
    T = temperatures[:, surface]
    top = int(np.argmax(T))
    rate = None
    for k in range(top, len(T) - 1):
        if T[k] >= 700.0 > T[k + 1]:
            rate = (T[k] - T[k + 1]) / (times[k + 1] - times[k])
            break
    if rate is None:
        raise SystemExit("the surface does not cool through 700 degC")
    out = {
        "peak_temperature_C": temperatures.max(axis=0),
        "austenite_at_peak": np.array([r.austenite[p] for r, p in zip(results, peak_index)]),
        "austenite": np.array([r.austenite[-1] for r in results]),
        "pearlite": np.array([r.pearlite[-1] for r in results]),
        "ferrite": np.array([r.ferrite[-1] for r in results]),
    }
    out["latent_heat_J_per_m3"] = shaft.DENSITY * (
        shaft.PEARLITE_ENTHALPY * np.array([r.pearlite[0] - r.pearlite[-1] for r in results]) +
        shaft.FERRITE_ENTHALPY * np.array([r.ferrite[0] - r.ferrite[-1] for r in results]))
    quenched = [r.quench(rate=rate) for r in results]
    out["martensite"] = np.array([q.martensite for q in quenched])
    out["hardness_HV"] = np.array([q.hardness_HV for q in quenched])
    out["quench_rate"] = rate
    out["austenite_history"] = np.column_stack([r.austenite for r in results])  # [time, node]
    return out


def main(out, short):
    import morvane
    out.mkdir(parents=True, exist_ok=True)
    steel = morvane.Steel.from_file(STEEL_FILE)
    threads = 4
    end = shaft.HEATING + (SHORT_QUENCH if short else shaft.QUENCH)
    model = Slice()
    per_metre = 2 * math.pi / shaft.SLICE  # per radian of the slice -> per metre of shaft
    solved = {}
    for material in (Uncoupled(steel, model.n), Replayed(steel, model.n, threads)):
        times, temperatures, balance = solve(model, material, end, print)
        result = answers(steel, times, temperatures, threads, model.surface_node)
        # The latent heat of the final runs of the nodal histories: what the two-way
        # answer fed back step by step, and what the one-way answer leaves out.
        balance["latent_of_runs"] = float(np.sum(model.mass * result["latent_heat_J_per_m3"]))
        solved[material.name] = (times, temperatures, {k: v * per_metre for k, v in balance.items()}, result)
    report(out, model, solved, steel)


def write_xdmf(path, model, times, temperatures, austenite):
    """The temperature and the austenite at every node and every increment, a time series for ParaView."""
    from mpi4py import MPI
    from dolfinx import io
    T = model.temperature_function("temperature_C")
    a = model.temperature_function("austenite")
    with io.XDMFFile(MPI.COMM_WORLD, str(path), "w") as xdmf:
        xdmf.write_mesh(model.domain)
        for t, values, fractions in zip(times, temperatures, austenite):
            T.x.array[:] = values
            a.x.array[:] = fractions
            xdmf.write_function(T, t)
            xdmf.write_function(a, t)


def report(out, model, solved, steel):
    import meshio
    names = list(solved)
    for name in names:
        times, temperatures, _, result = solved[name]
        write_xdmf(out / f"{name}.xdmf", model, times, temperatures, result["austenite_history"])
    # The mesh with both answers for ParaView, in the one-way example's layout.
    cells = model.domain.geometry.dofmap.array.reshape(-1, 4)
    # The geometry's and the space's node numbers agree for Q1 in serial; checked here.
    geometry = model.domain.geometry.x[:, :2]
    if not np.allclose(geometry, model.xy):
        raise SystemExit("the mesh's nodes and the temperature's do not line up")
    points = np.column_stack([model.xy, np.zeros(model.n)])
    quads = cells[:, [0, 1, 3, 2]]  # tensor-product order -> counter-clockwise
    data = {}
    for name in names:
        a = solved[name][3]
        for key in ("peak_temperature_C", "austenite_at_peak", "austenite", "pearlite", "ferrite",
                    "latent_heat_J_per_m3", "martensite", "hardness_HV"):
            data[f"{name.replace('-', '_')}_{key}"] = a[key]
    meshio.write(out / "shaft.vtu", meshio.Mesh(points, [("quad", quads)], point_data=data))

    # Profiles along z = 0 from the surface inwards.
    line = sorted(np.flatnonzero(np.isclose(model.xy[:, 1], 0.0)), key=lambda k: -model.xy[k, 0])
    depth = [shaft.RADIUS - model.xy[k, 0] for k in line]
    rows = {}
    for name in names:
        a = solved[name][3]
        hv = [a["hardness_HV"][k] for k in line]
        limit = shaft.LIMIT_SHARE * hv[0]
        rows[name] = {
            "surface_peak_C": a["peak_temperature_C"][line[0]],
            "austenitised_50_mm": 1000 * shaft.crossing(depth, [a["austenite_at_peak"][k] for k in line], 0.5),
            "austenitised_99_mm": 1000 * shaft.crossing(depth, [a["austenite_at_peak"][k] for k in line], 0.99),
            "heated_above_ac1_mm": 1000 * shaft.crossing(depth, [a["peak_temperature_C"][k] for k in line], steel.ac1),
            "surface_hardness_HV": hv[0],
            "effective_hardening_mm": 1000 * shaft.crossing(depth, hv, limit),
            "quench_rate_K_per_s": a["quench_rate"],
        }
    with open(out / "profile.csv", "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        keys = ("peak_temperature_C", "austenite_at_peak", "austenite", "martensite", "hardness_HV")
        w.writerow(["depth_mm"] + [f"{name.replace('-', '_')}_{key}" for name in names for key in keys])
        for k, d in zip(line, depth):
            w.writerow([f"{1000 * d:.4f}"] + [f"{solved[name][3][key][k]:.6g}" for name in names for key in keys])
    with open(out / "compare.csv", "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["quantity"] + [name.replace("-", "_") for name in names] + ["change"])
        for key in rows[names[0]]:
            a, b = rows[names[0]][key], rows[names[1]][key]
            w.writerow([key, f"{a:.6g}", f"{b:.6g}", f"{b - a:.6g}"])
    with open(out / "energy.csv", "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["answer", "heat_in_J_per_m", "sensible_J_per_m", "latent_J_per_m", "lost_J_per_m", "closure",
                    "latent_of_runs_J_per_m"])
        for name in names:
            e = solved[name][2]
            closure = (e["sensible"] + e["latent"] + e["lost"]) / e["heat_in"] - 1
            w.writerow([name, f"{e['heat_in']:.9g}", f"{e['sensible']:.9g}", f"{e['latent']:.9g}",
                        f"{e['lost']:.9g}", f"{closure:.3e}", f"{e['latent_of_runs']:.9g}"])

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    mm = [1000 * d for d in depth]
    styles = {"one-way": dict(color="tab:blue", ls="--"), "two-way": dict(color="tab:red", ls="-")}
    fig, (ax1, ax2, ax3) = plt.subplots(1, 3, figsize=(13, 4.2))
    for name in names:
        a = solved[name][3]
        ax1.plot(mm, [a["peak_temperature_C"][k] for k in line], label=name, **styles[name])
        ax2.plot(mm, [a["austenite_at_peak"][k] for k in line], label=name, **styles[name])
        ax3.plot(mm, [a["hardness_HV"][k] for k in line], label=f"{name}: {rows[name]['effective_hardening_mm']:.3f} mm",
                 **styles[name])
        ax3.axvline(rows[name]["effective_hardening_mm"], lw=0.8, **styles[name])
    ax1.axhline(steel.ac1, color="grey", lw=0.8, ls=":")
    ax1.set_ylabel("peak temperature (°C)")
    ax2.set_ylabel("austenite at the peak")
    ax3.set_ylabel("hardness after the quench (HV)")
    ax3.legend(title="effective hardening depth", fontsize=8)
    for ax in (ax1, ax2, ax3):
        ax.set_xlim(0, 1000 * shaft.FINE_DEPTH)
        ax.set_xlabel("depth below the surface (mm)")
    ax1.legend(fontsize=8)
    fig.suptitle("Induction hardening, one-way and two-way coupled (latent heat fed back)")
    fig.tight_layout()
    fig.savefig(out / "profiles.png", dpi=110)
    fig, ax = plt.subplots(figsize=(7, 4.2))
    for name in names:
        times, temperatures, _, _ = solved[name]
        for k, label in ((line[0], "surface"), (line[10], f"{mm[10]:.1f} mm deep")):
            ax.plot(times, temperatures[:, k], label=f"{name}, {label}", **styles[name],
                    lw=1.5 if label == "surface" else 0.8)
    ax.axhline(steel.ac1, color="grey", lw=0.8, ls=":")
    ax.set_xlabel("time (s)")
    ax.set_ylabel("temperature (°C)")
    ax.legend(fontsize=8)
    ax.set_title("Temperature at the surface and below it")
    fig.tight_layout()
    fig.savefig(out / "surface.png", dpi=110)

    labels = {"surface_peak_C": ("Surface peak temperature", "degC"),
              "austenitised_50_mm": ("Austenitised depth (50 % austenite at the peak)", "mm"),
              "austenitised_99_mm": ("Austenitised depth (99 % austenite at the peak)", "mm"),
              "heated_above_ac1_mm": (f"Heated layer (peak above Ac1 = {steel.ac1:g} degC)", "mm"),
              "surface_hardness_HV": ("Surface hardness after the quench", "HV"),
              "effective_hardening_mm": ("Effective hardening depth (80 % of the surface's hardness)", "mm"),
              "quench_rate_K_per_s": ("Surface cooling rate through 700 degC", "K/s")}
    print(f"{'':58s} {'one-way':>10s} {'two-way':>10s} {'change':>10s}")
    for key, (text, unit) in labels.items():
        a, b = rows["one-way"][key], rows["two-way"][key]
        print(f"{text + ' (' + unit + ')':58s} {a:10.3f} {b:10.3f} {b - a:+10.3f}")
    for name in names:
        e = solved[name][2]
        closure = (e["sensible"] + e["latent"] + e["lost"]) / e["heat_in"] - 1
        print(f"Energy, {name}: heat put in {e['heat_in']:.5g} J per metre of shaft = sensible {e['sensible']:.5g} "
              f"+ latent {e['latent']:.5g} ({100 * e['latent'] / e['heat_in']:.2f} %) + lost to the water "
              f"{e['lost']:.5g}; closes to {100 * closure:+.2e} %")
    e = solved["one-way"][2]
    print(f"The one-way answer leaves out the {e['latent_of_runs']:.5g} J per metre "
          f"({100 * e['latent_of_runs'] / e['heat_in']:.2f} % of the heat put in) that austenite formation takes up "
          f"on its histories")


if __name__ == "__main__":
    args = sys.argv[1:]
    short = "--short" in args
    args = [a for a in args if a != "--short"]
    if len(args) != 1:
        raise SystemExit(__doc__)
    main(pathlib.Path(args[0]), short)
