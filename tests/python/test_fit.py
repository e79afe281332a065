"""morvane.fit: the fit of morvane-fit from Python, to the last bit."""

import csv
import json
import os
import subprocess

import pytest

import morvane
from conftest import EXAMPLES

FIT = EXAMPLES / "c045-medium" / "fit"
# The fits compared with the program here are those of --equilibrium builtin.
STEEL = morvane.Steel.from_file(FIT / "inputfile3", equilibrium="builtin")
CURVES = [FIT / "heat-10Ks.csv", FIT / "heat-100Ks.csv"]
TEMPERATURES = [FIT / "start-finish.csv"]


def columns(path, names):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    return tuple([float(r[n]) if r[n] else None for r in rows] for n in names)


def test_fit_equals_the_program(tmp_path):
    exe = os.environ.get("MORVANE_FIT_EXE")
    if not exe:
        pytest.skip("MORVANE_FIT_EXE is not set (run the tests through ctest)")
    done = subprocess.run([exe, str(FIT / "inputfile3"), "--equilibrium", "builtin", "--curve", str(CURVES[0]), "--curve", str(CURVES[1]),
                           "--temperatures", str(TEMPERATURES[0]), "--fit", "izero,ac1", "--network", "default",
                           "-o", str(tmp_path / "fitted"), "--report", str(tmp_path / "report.json")],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    fitted, report = morvane.fit(STEEL, curves=[str(c) for c in CURVES], temperatures=TEMPERATURES,
                                 parameters=["izero", "ac1"])
    ours, program = report.to_dict(), json.loads((tmp_path / "report.json").read_text())
    # The equilibrium the fit ran under: the same, though here the steel has
    # no file to name as the source of its Ac1.
    under, program_under = ours.pop("equilibrium"), program.pop("equilibrium")
    assert ours == program
    for key in ("name", "option", "ac1_C", "ac3_C", "ac3_source"):
        assert under[key] == program_under[key], key
    assert under["ac1_source"] == "from the steel"
    assert program_under["ac1_source"] == "from " + str(FIT / "inputfile3")
    fitted.to_file(tmp_path / "from-python")
    # The program's fitted file names the equilibrium after izero and q; the
    # steel itself is the same to the byte.
    assert (tmp_path / "fitted").read_bytes().replace(b"  fitted under --equilibrium builtin", b"") == \
        (tmp_path / "from-python").read_bytes()
    assert report.text in done.stdout
    assert list(report.parameters) == ["izero", "ac1"]
    izero = report.parameters["izero"]
    assert izero.low <= izero.value <= izero.high and izero.identifiable
    assert fitted == STEEL.replace(izero=izero.value, ac1=report.parameters["ac1"].value)
    assert report.rms_after < report.rms_before


def test_arrays_give_the_fit_of_the_files_whatever_the_threads():
    from_files = morvane.fit(STEEL, curves=CURVES, temperatures=TEMPERATURES, threads=1)[1]
    curves = [columns(c, ("time_s", "temperature_C", "austenite")) for c in CURVES]
    temperatures = [columns(TEMPERATURES[0], ("rate_K_per_s", "T_start_C", "T_finish_C"))]
    from_arrays = morvane.fit(STEEL, curves=curves, temperatures=temperatures, threads=4)[1]
    assert from_arrays.to_dict() == from_files.to_dict()


@pytest.mark.parametrize("call, message", [
    (lambda: morvane.fit(STEEL, curves=[([0.0, 70.0], [20.0, 720.0], [0.0, 0.0])]),
     "curve 0: has 2 measured point(s); a curve needs at least 3"),
    (lambda: morvane.fit(STEEL, curves=[([0.0, 70.0, 80.0], [20.0, 720.0, 820.0], [0.0, 0.5, 1.5])]),
     "curve 0: point 3: the austenite fraction 1.5 is outside 0 to 1"),
    (lambda: morvane.fit(STEEL), "no measurements: give at least one curve or one set of temperatures"),
    (lambda: morvane.fit(STEEL, curves=CURVES, parameters=["izero", "n"]),
     "'n' is not a parameter; the parameters are izero, ac1, q, lalpha, lcol and ac3"),
], ids=["two_points", "fraction_above_one", "no_measurements", "unknown_parameter"])
def test_measurements_that_cannot_be_fitted(call, message):
    with pytest.raises(ValueError) as raised:
        call()
    assert str(raised.value).startswith(message)


def test_q_alone_is_not_identifiable():
    with pytest.raises(ValueError, match="not identifiable"):
        morvane.fit(STEEL, curves=CURVES, parameters="q")


LENGTHS = EXAMPLES / "c035-fit-lengths"


def test_half_thickness_and_sensitivity_as_the_program_has_them():
    # The worked example: the diagram of a 0.35 C steel with lalpha = 6 um,
    # fitted from 9 um; Python gives the program's report, and its
    # sensitivity table as a DataFrame.
    pd = pytest.importorskip("pandas")
    # The shipped report is the program's under --equilibrium builtin.
    start = morvane.Steel.from_file(LENGTHS / "inputfile3", equilibrium="builtin")
    fitted, report = morvane.fit(start, temperatures=[LENGTHS / "measured.csv"], parameters=("izero", "lalpha"))
    expected = json.loads((LENGTHS / "report.json").read_text())
    del expected["sensitivity"]
    ours = report.to_dict()
    # Here the steel has no file to name as the source of its Ac1.
    assert ours["equilibrium"].pop("ac1_source") == "from the steel"
    assert expected["equilibrium"].pop("ac1_source") == "from inputfile3"
    assert ours == expected
    assert fitted.ferrite_half_thickness == pytest.approx(6.0e-6, rel=0.05)
    assert fitted.repeat_half_thickness == fitted.ferrite_half_thickness + fitted.pearlite_half_thickness
    table = morvane.sensitivity(start, temperatures=[LENGTHS / "measured.csv"])
    assert isinstance(table, pd.DataFrame)
    assert list(table.columns) == list(morvane.SENSITIVITY_COLUMNS)
    program = json.loads((LENGTHS / "report.json").read_text())["sensitivity"]
    for name, entry in program.items():
        rows = table[table.parameter == name]
        assert list(rows.change) == [c["change"] for c in entry["changes"]]
        assert set(rows.identifiable) == {entry["identifiable"]}
    finish_300 = table[(table.quantity == "T_finish_C") & (table.rate_K_per_s == 300.0)]
    assert finish_300.set_index("parameter").change["lalpha"] > 2.0
    assert not table[table.parameter == "q"].identifiable.any()
