"""morvane.dilatometry: a record read as morvane-dilatometry reads it, from a
file or from arrays, and its refusals."""

import json
import os
import subprocess

import numpy as np
import pytest

import morvane


def record(peak=900.0, noise=1e-5, seed=5):
    """A heating at 1 K/s, 4 points per s: ferrite and pearlite, then
    austenite 2e-3 shorter at 750 degC, expanding faster."""
    rng = np.random.default_rng(seed)
    time = np.arange(0.0, peak - 20.0, 0.25)
    temperature = 20.0 + time
    formed = 0.4 / (1 + np.exp(-(temperature - 745) / 3)) + 0.6 / (1 + np.exp(-(temperature - 790) / 8))
    low = 1.4e-5 * temperature
    high = 1.05e-2 - 2e-3 + 2.2e-5 * (temperature - 750)
    strain = (1 - formed) * low + formed * high + noise * rng.standard_normal(time.size)
    return time, temperature, strain, formed


def test_a_file_reads_as_the_program_reads_it(tmp_path):
    time, temperature, strain, _ = record()
    raw = tmp_path / "raw.csv"
    with open(raw, "w") as f:
        f.write("time_s,temperature_C,dL_um\n")
        for t, T, e in zip(time, temperature, strain):
            f.write("%r,%r,%r\n" % (t, T, e * 1e4))
    report = tmp_path / "dil.json"
    subprocess.run([os.environ["MORVANE_DILATOMETRY_EXE"], str(raw), "--length-mm", "10", "--report", str(report)],
                   check=True, capture_output=True)
    r = morvane.dilatometry(raw, length_mm=10)
    assert r["report"] == json.loads(report.read_text())
    assert r["fraction"]["austenite"].shape == time.shape
    assert r["cooling_fraction"] is None
    np.testing.assert_array_equal(r["fraction"]["time"], time)


def test_arrays_read_as_a_file_does():
    time, temperature, strain, formed = record()
    r = morvane.dilatometry(time=time, temperature=temperature, change=strain)
    assert np.max(np.abs(r["fraction"]["austenite"] - formed)) < 0.02
    heating = r["report"]["heating"]
    assert heating["low_baseline"]["expansion_per_K"] == pytest.approx(1.4e-5, abs=2e-7)
    assert heating["high_baseline"]["expansion_per_K"] == pytest.approx(2.2e-5, abs=1e-6)
    given = morvane.dilatometry(time=time, temperature=temperature, change=strain, low=(100.0, 600.0))
    assert given["report"]["heating"]["low_baseline"]["window_C"] == [100.0, 600.0]
    assert given["report"]["heating"]["low_baseline"]["chosen"] is False


@pytest.mark.parametrize("kwargs, said", [
    (dict(peak=700.0), "never leaves its low-temperature"),
    (dict(noise=3e-4), "too noisy"),
])
def test_bad_records_raise_the_programs_message(kwargs, said):
    time, temperature, strain, _ = record(**kwargs)
    with pytest.raises(ValueError, match=said):
        morvane.dilatometry(time=time, temperature=temperature, change=strain)


def test_arguments_it_cannot_use(tmp_path):
    time, temperature, strain, _ = record()
    with pytest.raises(ValueError, match="one length"):
        morvane.dilatometry(time=time, temperature=temperature[:-1], change=strain)
    with pytest.raises(ValueError, match="no unit of a change in length"):
        morvane.dilatometry(time=time, temperature=temperature, change=strain, unit="furlong")
    with pytest.raises(ValueError, match="low end must lie below"):
        morvane.dilatometry(time=time, temperature=temperature, change=strain, low=(600.0, 100.0))
    with pytest.raises(FileNotFoundError):
        morvane.dilatometry(tmp_path / "none.csv")


def test_with_the_steel_the_fraction_is_carbon_aware():
    time, temperature, strain, _ = record()
    steel = morvane.Steel.from_file(os.path.join(os.environ["AUS_SOURCE_DIR"], "examples/c045-medium/heat-1Ks/inputfile3"))
    aware = morvane.dilatometry(time=time, temperature=temperature, change=strain, steel=steel)
    lever = morvane.dilatometry(time=time, temperature=temperature, change=strain)
    assert aware["report"]["method"] == "carbon-aware (the steel)"
    assert aware["report"]["heating"]["Ac1"] == lever["report"]["heating"]["Ac1"]
    # The first austenite holds more carbon, hence more volume, than the
    # lever rule supposes: the same contraction is more austenite.
    middle = (temperature > 740) & (temperature < 780)
    assert np.all(aware["fraction"]["austenite"][middle] >= lever["fraction"]["austenite"][middle])
