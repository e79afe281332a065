"""The two-way coupled induction-hardening example (DOLFINx and the step
function): its heat equation against the exact solution of a cylinder heated by
a constant surface flux, and the whole case end to end (about 10 s): the energy
balance closes, the latent heat fed back is that of the nodes' states, and the
two-way answer is the cooler and shallower one."""

import csv
import os
import pathlib
import re
import subprocess
import sys

import numpy as np
import pytest

import morvane
from conftest import SOURCE_DIR

EXAMPLE = SOURCE_DIR / "examples" / "induction-hardening-coupled"

try:
    import dolfinx  # noqa: F401
except ImportError:
    pytest.fail("python3-dolfinx is not installed (scripts/setup.sh installs it)", pytrace=False)


def bessel(order, x):
    """J_order(x) by Bessel's integral, (1/pi) int_0^pi cos(order t - x sin t) dt (the trapezoid rule is
    exact to rounding for this periodic integrand at a few thousand points)."""
    t = np.linspace(0.0, np.pi, 4001)
    return np.trapz(np.cos(order * t - np.multiply.outer(np.atleast_1d(x), np.sin(t))), t, axis=-1) / np.pi


def roots_of_j1(count):
    grid = np.arange(1.0, 4.0 * count + 10.0, 0.25)
    values = bessel(1, grid)
    roots = []
    for a, b, fa, fb in zip(grid, grid[1:], values, values[1:]):
        if fa * fb < 0.0:
            for _ in range(60):
                m = 0.5 * (a + b)
                fm = bessel(1, m)[0]
                a, b, fa = (a, m, fa) if fa * fm <= 0.0 else (m, b, fm)
            roots.append(0.5 * (a + b))
    return np.array(roots[:count])


def cylinder_under_flux(shaft, r, t):
    """degC at radius r and time t of a long solid cylinder from a uniform start, heated by a constant flux
    q at its surface: (T - T0) k / (q R) = 2 a t / R^2 + r^2 / (2 R^2) - 1/4
    - 2 sum_n exp(-a b_n^2 t / R^2) J0(b_n r / R) / (b_n^2 J0(b_n)), b_n the roots of J1."""
    R, k = shaft.RADIUS, shaft.CONDUCTIVITY
    a = k / (shaft.DENSITY * shaft.SPECIFIC_HEAT)
    total = sum(np.exp(-a * b * b * t / R**2) * bessel(0, b * r / R) / (b * b * bessel(0, b)[0])
                for b in roots_of_j1(60))
    return shaft.SINK + shaft.FLUX * R / k * (2 * a * t / R**2 + r**2 / (2 * R**2) - 0.25 - 2 * total)


def test_heat_equation_of_the_slice_is_the_cylinders(monkeypatch):
    monkeypatch.syspath_prepend(str(EXAMPLE))
    import coupled
    import shaft
    model = coupled.Slice()
    times, temperatures, balance = coupled.solve(model, coupled.Uncoupled(None, model.n), shaft.HEATING,
                                                 lambda line: None)
    exact = cylinder_under_flux(shaft, model.xy[:, 0], times[-1])
    rise = exact.max() - shaft.SINK
    # Backward Euler at 0.02 s and the lumped capacity on 0.1 mm: within 0.6 % of the surface's rise of
    # about 1000 K everywhere (a plane slab instead of the axisymmetric slice would be 130 K cooler).
    assert np.max(np.abs(temperatures[-1] - exact)) < 0.006 * rise
    # Heating only, nothing lost: all the heat is sensible.
    assert balance["lost"] == 0.0
    assert balance["sensible"] == pytest.approx(balance["heat_in"], rel=1e-9)


def read(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def test_case_closes_its_energy_and_the_latent_heat_cools_and_thins_the_hardened_layer(tmp_path):
    env = dict(os.environ, PYTHONPATH=str(pathlib.Path(morvane.__file__).resolve().parents[1]))
    done = subprocess.run([str(EXAMPLE / "run.sh"), str(tmp_path)], capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stderr
    for name in ("one-way.xdmf", "one-way.h5", "two-way.xdmf", "two-way.h5", "shaft.vtu", "profile.csv",
                 "compare.csv", "energy.csv"):
        assert (tmp_path / name).stat().st_size > 0, name
    for name in ("profiles.png", "surface.png"):
        assert (tmp_path / name).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"

    energy = {row["answer"]: {k: float(v) for k, v in row.items() if k != "answer"}
              for row in read(tmp_path / "energy.csv")}
    for e in energy.values():
        # The inductor's 10.5 MW/m^2 for 1 s over the circumference, per metre of shaft.
        assert e["heat_in_J_per_m"] == pytest.approx(1.05e7 * 2 * np.pi * 0.010, rel=1e-8)
        assert abs(e["sensible_J_per_m"] + e["latent_J_per_m"] + e["lost_J_per_m"] - e["heat_in_J_per_m"]) < \
            0.01 * e["heat_in_J_per_m"]
        assert e["lost_J_per_m"] > 0.5 * e["heat_in_J_per_m"]
    one, two = energy["one-way"], energy["two-way"]
    # One way, the heat equation sees no latent heat; two way, what was fed back step by step is
    # what the nodes' states took up over the whole history (austenite formation, less the heat the
    # martensite released on the quench), a few per cent of the heat put in.
    assert one["latent_J_per_m"] == 0.0
    assert two["latent_J_per_m"] == pytest.approx(two["latent_of_states_J_per_m"], rel=1e-9)
    for e in (one, two):
        assert 1e-3 < abs(e["latent_of_states_J_per_m"]) / e["heat_in_J_per_m"] < 0.05
        assert 0.01 < e["latent_of_heating_J_per_m"] / e["heat_in_J_per_m"] < 0.1
    # The cooler field of the two-way answer forms less austenite.
    assert two["latent_of_heating_J_per_m"] < one["latent_of_heating_J_per_m"]

    compare = {row["quantity"]: (float(row["one_way"]), float(row["two_way"])) for row in read(tmp_path / "compare.csv")}
    peak_one, peak_two = compare["surface_peak_C"]
    assert 10.0 < peak_one - peak_two < 80.0
    for depth in ("austenitised_50_mm", "effective_hardening_mm", "heated_above_ac1_mm"):
        one_way, two_way = compare[depth]
        assert 0.0 < two_way < one_way < 3.0, depth
    assert compare["surface_hardness_HV"][1] > 600.0

    vtu = (tmp_path / "shaft.vtu").read_text()
    for answer in ("one_way", "two_way"):
        for field in ("peak_temperature_C", "austenite_at_peak", "latent_heat_J_per_m3", "hardness_HV"):
            assert f'Name="{answer}_{field}"' in vtu
    # Time series of the temperature and the austenite for ParaView: the start and every increment (50
    # steps of heating and 60 of quench, and those a cut-back adds), each.
    increments = int(re.search(r"two-way: (\d+) increments", done.stdout).group(1))
    assert increments >= 110
    xdmf = (tmp_path / "two-way.xdmf").read_text()
    assert xdmf.count("<Time Value") == 2 * (increments + 1)
    assert 'Name="temperature_C"' in xdmf and 'Name="austenite"' in xdmf
    assert "Surface peak temperature" in done.stdout and "closes to" in done.stdout
