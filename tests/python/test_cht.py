"""morvane.cht: the continuous-heating diagram of morvane-cht, to the last bit."""

import csv
import math
import os
import subprocess

import numpy as np
import pytest

import morvane
from conftest import EXAMPLES

STEEL_FILE = EXAMPLES / "c045-medium" / "heat-1Ks" / "inputfile3"
# The programs' diagrams compared here are those of --equilibrium builtin.
STEEL = morvane.Steel.from_file(STEEL_FILE, equilibrium="builtin")


def test_diagram_equals_the_program(tmp_path):
    exe = os.environ.get("MORVANE_CHT_EXE")
    if not exe:
        pytest.skip("MORVANE_CHT_EXE is not set (run the tests through ctest)")
    out = tmp_path / "cht.csv"
    done = subprocess.run([exe, "--equilibrium", "builtin", "--rates", "0.1,3,100,1000", "--peak", "900", "--hold", "5", "--network",
                           "default", "--csv", str(out), str(STEEL_FILE)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    with open(out, newline="") as f:
        rows = list(csv.DictReader(f))
    diagram = morvane.cht(STEEL, rates=[0.1, 3, 100, 1000], peak=900, hold=5, threads=3)
    frame_columns = ["rate_K_per_s", "T_start_C", "T_50_C", "T_pearlite_gone_C", "T_finish_C", "final_austenite"]
    arrays = [diagram.rate, diagram.T_start, diagram.T_50, diagram.T_pearlite_gone, diagram.T_finish,
              diagram.final_austenite]
    for name, values in zip(frame_columns, arrays):
        expected = np.array([float(r[name]) if r[name] else math.nan for r in rows])
        assert np.array_equal(values, expected, equal_nan=True), name
    pd = pytest.importorskip("pandas")
    assert list(diagram.to_pandas().columns) == frame_columns


def test_levels_not_reached_are_nan_and_trends_hold():
    diagram = morvane.cht(STEEL, rates=[1.0, 10.0, 100.0], peak=740.0, hold=0.0)
    assert np.all(np.isnan(diagram.T_finish))
    assert np.all(diagram.final_austenite < 0.99)
    full = morvane.cht(STEEL, rates=[0.1, 1.0, 10.0, 100.0])
    # Where the equilibrium alone sets a level (the finish at 0.1 and 1 K/s
    # under the steel's diagram: the austenite follows the cap) it is the same
    # temperature at both rates, but for the linear interpolation between the
    # processed states (some 0.001 K).
    for temperatures in (full.T_start, full.T_50, full.T_finish):
        assert np.all(np.diff(temperatures) >= -0.005)
    assert len(morvane.default_rates()) == 16 and morvane.default_rates()[0] == 0.01


@pytest.mark.parametrize("options, message", [
    (dict(rates=[1.0, -2.0]), "heating rate -2.0 K/s: a heating rate must be positive and finite"),
    (dict(rates=[]), "a diagram needs at least one heating rate"),
    (dict(resolve=False), "a diagram is made of resolved runs: resolve must be True or a morvane.Resolution"),
])
def test_bad_diagram_options(options, message):
    with pytest.raises(ValueError) as raised:
        morvane.cht(STEEL, **options)
    assert str(raised.value).startswith(message)


@pytest.mark.parametrize("peak, says", [(1273.0, r"^peak 1273: 1273 degC lies above Ac1 and outside"),
                                        (700.0, r"^peak 700: the peak 700 degC is not above Ac1")])
def test_the_peak_is_checked_as_the_program_does(peak, says):
    with pytest.warns(morvane.InputWarning, match=says):
        morvane.cht(STEEL, rates=[10.0], peak=peak, hold=0.0)


def test_a_spacing_at_the_fronts_seed_is_refused_not_a_diagram_of_nan():
    with pytest.raises(ValueError, match=r"1e-08 m is not above"):
        morvane.cht(STEEL.replace(spacing=1e-8), rates=[10.0])
