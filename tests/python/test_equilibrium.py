"""Equilibrium tables from Python: the same runs as morvane --equilibrium, the
same table as morvane-eqtable, and clear errors for tables that cannot be used."""

import os
import subprocess

import numpy as np
import pytest

import morvane
from conftest import EXAMPLES, read_results_csv, read_schedule

CASE = "c045-medium/intercritical-760C"
STEEL = morvane.Steel.from_file(EXAMPLES / CASE / "inputfile3")
LEVER = morvane.EquilibriumTable.lever_rule(C=0.45, ac1=724.0, ac3=798.0)


def test_lever_rule_table_is_the_programs(tmp_path):
    exe = os.environ.get("MORVANE_EQTABLE_EXE")
    if not exe:
        pytest.skip("MORVANE_EQTABLE_EXE is not set (run the tests through ctest)")
    done = subprocess.run([exe, "--equilibrium", "builtin", "--ac1", "724", "--ac3", "798", str(EXAMPLES / CASE / "inputfile3"), "-o",
                           str(tmp_path / "program.csv")], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    LEVER.to_file(tmp_path / "module.csv")
    assert (tmp_path / "module.csv").read_bytes() == (tmp_path / "program.csv").read_bytes()
    assert morvane.EquilibriumTable.from_file(tmp_path / "program.csv") == LEVER


def test_run_with_a_table_equals_the_program(run_program, tmp_path):
    table_file = tmp_path / "lever.csv"
    LEVER.to_file(table_file)
    work, done = run_program(CASE, "--equilibrium", str(table_file), "--csv", "__WORK__/results.csv")
    assert done.returncode == 0, done.stderr
    rows = read_results_csv(work / "results.csv")
    time, temperature = read_schedule(EXAMPLES / CASE / "temperature")
    steel = STEEL.replace(equilibrium=LEVER)
    result = morvane.run(steel, time, temperature, resolve=False, cooling=False)
    assert np.array_equal(result.austenite, [float(r["austenite"]) for r in rows])
    assert np.array_equal(result.ferrite, [float(r["ferrite"]) for r in rows])
    # The lever rule at the 760 degC hold: (0.45 - 0.02) / (c(760) - 0.02), well below the built-in fits.
    c760 = 0.77 + (0.45 - 0.77) * (760.0 - 724.0) / (798.0 - 724.0)
    assert result.austenite[-1] == pytest.approx((0.45 - 0.02) / (c760 - 0.02), abs=0.01)
    builtin = STEEL.replace(equilibrium="builtin")
    assert morvane.run(builtin, time, temperature, resolve=False, cooling=False).austenite[-1] > \
        result.austenite[-1] + 0.1


def test_steel_keeps_its_table():
    steel = STEEL.replace(equilibrium=LEVER)
    assert steel.equilibrium == LEVER and STEEL.equilibrium is None
    assert steel != STEEL and steel.replace(equilibrium=None) == STEEL
    import pickle
    assert pickle.loads(pickle.dumps(steel)) == steel
    # Without a table: the steel's own diagram (None, the default) or the built-in fits, by name.
    builtin = STEEL.replace(equilibrium="builtin")
    assert (STEEL.diagram, builtin.diagram, steel.diagram) == ("steel", "builtin", "table")
    assert builtin.equilibrium == "builtin" and builtin != STEEL and builtin.replace(equilibrium="steel") == STEEL
    assert pickle.loads(pickle.dumps(builtin)) == builtin and repr(builtin).endswith(", equilibrium='builtin')")
    with pytest.raises(ValueError, match=r"equilibrium 'lever.csv': 'steel' \(the steel's own diagram, the default\), "
                                         r"'builtin'"):
        STEEL.replace(equilibrium="lever.csv")
    with pytest.raises(TypeError, match=r"equilibrium must be a morvane.EquilibriumTable, 'steel', 'builtin' or None, "
                                        r"not int"):
        STEEL.replace(equilibrium=3)


def test_to_file_says_the_table_is_not_written(tmp_path):
    import warnings
    with pytest.warns(UserWarning, match=r"inputfile3: the steel's equilibrium table is not part of"):
        STEEL.replace(equilibrium=LEVER).to_file(tmp_path / "inputfile3")
    assert morvane.Steel.from_file(tmp_path / "inputfile3") == STEEL  # the numbers are written
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        STEEL.to_file(tmp_path / "plain")  # nothing to say without a table


@pytest.mark.parametrize("columns, message", [
    (dict(temperature_C=[700.0, 690.0], austenite_fraction=[0.0, 1.0]),
     "row 1: temperature 690 degC does not exceed the 700 degC of the row before"),
    (dict(temperature_C=[700.0, 800.0], austenite_fraction=[0.0, 1.5]),
     "row 1: austenite_fraction = 1.5 lies outside 0 to 1"),
    (dict(temperature_C=[700.0], austenite_fraction=[0.0]), "a table needs at least two rows"),
], ids=["decreasing", "fraction_above_one", "one_row"])
def test_bad_tables(columns, message):
    with pytest.raises(ValueError) as raised:
        morvane.EquilibriumTable(**columns)
    assert str(raised.value).startswith(message)


def test_bad_table_files_and_uncovered_runs(tmp_path):
    bad = tmp_path / "bad.csv"
    bad.write_text("temperature_C,austenite_fraction\n700,0\n800,2\n")
    with pytest.raises(ValueError, match=r"bad.csv: line 3: austenite_fraction = 2 lies outside 0 to 1"):
        morvane.EquilibriumTable.from_file(bad)
    with pytest.raises(FileNotFoundError):
        morvane.EquilibriumTable.from_file(tmp_path / "none.csv")
    short = STEEL.replace(equilibrium=morvane.EquilibriumTable([724.0, 750.0], [0.5, 0.9]))
    with pytest.raises(ValueError, match=r"the run needs the equilibrium at .* degC, outside the table \(724 to 750"):
        morvane.run(short, [0.0, 700.0, 800.0], [20.0, 720.0, 800.0])
    with pytest.raises(ValueError, match=r"^Ac1 = 800 degC and Ac3 = 724 degC: Ac3 must lie above Ac1$"):
        morvane.EquilibriumTable.lever_rule(C=0.45, ac1=800.0, ac3=724.0)
