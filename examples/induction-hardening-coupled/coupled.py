#!/usr/bin/python3
"""Induction hardening of a steel shaft, coupled both ways: DOLFINx solves the
transient heat equation of an axisymmetric slice of the shaft, and the step
function of the model (morvane.Model.step, every node's state a row of one
array) gives, at every node and every Newton iteration, the heat that the
transformations take up over the step and its derivative against the end
temperature; Newton's method on the heat equation sees both. The same case is
solved one way too (the heat equation without the latent heat, the nodes'
states stepped along the temperature field afterwards, as
examples/induction-hardening does with CalculiX and morvane-batch), and the
two answers are written side by side.

    coupled.py OUTDIR

The case is that of examples/induction-hardening (its shaft.py: the steel
c045-medium, a 20 mm shaft, 10.5 MW/m^2 for 1 s, a water film of 20 kW/m^2/K
at 20 degC for 3 s, the same properties, mesh and time increments).

Writes into OUTDIR: one-way.xdmf/.h5 and two-way.xdmf/.h5 (the temperature and
the austenite at every step, for ParaView), shaft.vtu (both answers' peak
temperatures, austenite at the peak, final fractions, latent heat, martensite
and hardness on the mesh), profile.csv (both against the depth), compare.csv
(the numbers side by side), energy.csv (heat put in, sensible, latent, lost,
for both), profiles.png, surface.png; prints the comparison and the energy
balance.

Units: m, s, degC (K for differences), J, W; the heat equation is written per
radian of the axisymmetric slice, the energies are reported per metre of shaft.
"""

import csv
import logging
import math
import pathlib
import sys

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / "examples" / "induction-hardening"))
import shaft  # noqa: E402  the one-way example: its case, mesh and depth reading

STEEL_FILE = ROOT / "examples" / "c045-medium" / "heat-1Ks" / "inputfile3"
NEWTON_TOL_K = 1e-4       # K, largest temperature correction of a converged Newton iteration
NEWTON_MAX = 40           # iterations before the step is cut back
MIN_STEP = 1e-5           # s, smallest time increment after cut-backs


# --------------------------------------------------------------------------
# The material at the nodes: what the heat equation needs from the model.
# --------------------------------------------------------------------------

class Uncoupled:
    """No latent heat in the heat equation; keeps the nodal temperature histories."""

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


class Stepped(Uncoupled):
    """The latent heat of the step and its derivative against the end
    temperature from the step function of the library: every node's state a
    row of doubles, stepped from the last converged increment at each Newton
    iteration (the step is pure: a rejected trial or a cut-back steps again
    from the same states). The cooling is followed, so the products formed on
    the quench release their heat too."""

    name = "two-way"
    fed_back = True

    def __init__(self, steel, n, point_model):
        super().__init__(steel, n)
        self.model = point_model
        self.states = point_model.initial_states(n)
        self.last = (0.0, np.full(n, shaft.SINK))
        self.records = []  # the step's arrays at every increment
        self._trial = None

    def _step(self, t1, T1):
        t0, T0 = self.last
        fields = self.model.step(t0, T0, t1, T1, self.states)
        out = fields["states"]
        self._trial = (t1, np.array(T1), out, fields)
        return out, fields

    def trial(self, t0, t1, T1):
        if not self.fed_back:
            return super().trial(t0, t1, T1)
        _, fields = self._step(t1, T1)
        return fields["latent_heat"], fields["dlatent_heat_dT1"]

    def commit(self, t1, T1):
        trial = self._trial
        if trial is not None and trial[0] == t1 and np.array_equal(trial[1], T1):
            out, fields = trial[2], trial[3]
        else:
            out, fields = self._step(t1, T1)
        self.states = out
        self.last = (t1, np.array(T1))
        self.records.append(fields)
        super().commit(t1, T1)

    def taken_up(self, until=math.inf):
        """J/m^3 at every node over the history up to `until` s: austenite formation less the cooling's
        products."""
        steps = [r["latent_heat"] for t, r in zip(self.time[1:], self.records) if t <= until]
        return np.sum(steps, axis=0) if steps else np.zeros(len(self.states))


class Followed(Stepped):
    """The one-way answer through the same step function: the states follow
    the temperature field, but the heat equation does not see their heat."""

    name = "one-way"
    fed_back = False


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

def answers(material, surface):
    """The answer at every node, from the step function's states along the
    history: the peak temperature, the fractions at the peak and at the end, the
    heat taken up, and what the followed cooling made of the austenite
    (martensite, hardness; the hardness is NaN where no austenite formed, as
    the state leaves it, for the cooling had nothing to change there)."""
    times = np.array(material.time)
    temperatures = np.array(material.temperature)
    records = material.records
    n = temperatures.shape[1]
    peak_index = np.argmax(temperatures, axis=0)
    T = temperatures[:, surface]
    rate = None
    for k in range(int(np.argmax(T)), len(T) - 1):
        if T[k] >= 700.0 > T[k + 1]:
            rate = (T[k] - T[k + 1]) / (times[k + 1] - times[k])
            break
    # Point k of the history is the state after increment k (none before the first).
    austenite = np.vstack([np.zeros(n)] + [r["austenite"] for r in records])
    return {
        "peak_temperature_C": temperatures.max(axis=0),
        "austenite_at_peak": austenite[peak_index, np.arange(n)],
        "austenite": records[-1]["austenite"],
        "pearlite": records[-1]["pearlite"],
        "ferrite": records[-1]["ferrite"],
        "latent_heat_J_per_m3": material.taken_up(),
        "martensite": records[-1]["martensite"],
        "hardness_HV": records[-1]["hardness_HV"],
        "austenite_history": austenite,
        "quench_rate": math.nan if rate is None else rate,
    }


def main(out):
    import morvane
    out.mkdir(parents=True, exist_ok=True)
    steel = morvane.Steel.from_file(STEEL_FILE)
    end = shaft.HEATING + shaft.QUENCH
    model = Slice()
    per_metre = 2 * math.pi / shaft.SLICE  # per radian of the slice -> per metre of shaft
    solved = {}
    # Resolved and following the cooling (the defaults); the latent heat's data those of the library.
    point_model = morvane.Model(steel)
    for material in (Followed(steel, model.n, point_model), Stepped(steel, model.n, point_model)):
        times, temperatures, balance = solve(model, material, end, print)
        result = answers(material, model.surface_node)
        # The heat of the nodes' states over the whole history: what the two-way answer
        # fed back step by step, and what the one-way answer leaves out.
        balance["latent_of_states"] = float(np.sum(model.mass * result["latent_heat_J_per_m3"]))
        balance["latent_of_heating"] = float(np.sum(model.mass * material.taken_up(shaft.HEATING)))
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
        # Where no austenite formed the state has no hardness of the cooling (NaN): the layer
        # hardened by the cooling ends there at the latest (-inf puts the crossing at the
        # last node that has one).
        hv_depth = [h if h == h else -math.inf for h in hv]
        rows[name] = {
            "surface_peak_C": a["peak_temperature_C"][line[0]],
            "austenitised_50_mm": 1000 * shaft.crossing(depth, [a["austenite_at_peak"][k] for k in line], 0.5),
            "austenitised_99_mm": 1000 * shaft.crossing(depth, [a["austenite_at_peak"][k] for k in line], 0.99),
            "heated_above_ac1_mm": 1000 * shaft.crossing(depth, [a["peak_temperature_C"][k] for k in line], steel.ac1),
            "surface_hardness_HV": hv[0],
            "effective_hardening_mm": 1000 * shaft.crossing(depth, hv_depth, limit),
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
                    "latent_of_states_J_per_m", "latent_of_heating_J_per_m"])
        for name in names:
            e = solved[name][2]
            closure = (e["sensible"] + e["latent"] + e["lost"]) / e["heat_in"] - 1
            w.writerow([name, f"{e['heat_in']:.9g}", f"{e['sensible']:.9g}", f"{e['latent']:.9g}",
                        f"{e['lost']:.9g}", f"{closure:.3e}", f"{e['latent_of_states']:.9g}",
                        f"{e['latent_of_heating']:.9g}"])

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
    ax3.set_ylabel("hardness after the cooling (HV)")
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
              "surface_hardness_HV": ("Surface hardness after the cooling", "HV"),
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
    print(f"The one-way answer leaves out the {e['latent_of_states']:.5g} J per metre "
          f"({100 * e['latent_of_states'] / e['heat_in']:.2f} % of the heat put in) that its states take up "
          f"(austenite formation less the products of the cooling)")
    for name in names:
        e = solved[name][2]
        print(f"{name}: austenite formation takes up {e['latent_of_heating']:.5g} J per metre "
              f"({100 * e['latent_of_heating'] / e['heat_in']:.2f} %) in the heating; the products of the cooling "
              f"release {e['latent_of_heating'] - e['latent_of_states']:.5g} J")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    main(pathlib.Path(sys.argv[1]))
