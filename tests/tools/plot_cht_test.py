"""tools/plot_cht.py: the diagram CSV read with its empty fields, the title, the
picture written whole, and the errors that name the file and write nothing.

Run with pytest on /usr/bin/python3; AUS_SOURCE_DIR is the source tree.
"""

import importlib.util
import os
import subprocess
import sys

import pytest

SOURCE = os.environ.get("AUS_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(SOURCE, "tools", "plot_cht.py")
SHIPPED = os.path.join(SOURCE, "examples", "c045-medium", "cht", "cht.csv")
HEADER = "rate_K_per_s,T_start_C,T_50_C,T_pearlite_gone_C,T_finish_C,final_austenite\n"

pytest.importorskip("matplotlib")

sys.path.insert(0, os.path.dirname(SCRIPT))  # for what the plot scripts share
spec = importlib.util.spec_from_file_location("plot_cht", SCRIPT)
plot = importlib.util.module_from_spec(spec)
spec.loader.exec_module(plot)


def run(*args, stdin=None, cwd=None):
    return subprocess.run([sys.executable, SCRIPT, *args], input=stdin, capture_output=True, text=True, cwd=cwd)


def test_reads_the_shipped_diagram_and_empty_fields():
    with open(SHIPPED) as f:
        rows = plot.read_diagram(f.read(), SHIPPED)
    assert len(rows) == 16
    assert rows[0]["rate_K_per_s"] == 0.01 and rows[-1]["rate_K_per_s"] == 1000.0
    rows = plot.read_diagram(HEADER + "10,735.5,,,,0.42\r\n\n", "x.csv")
    assert rows == [{"line": 2, "rate_K_per_s": 10.0, "T_start_C": 735.5, "T_50_C": None,
                     "T_pearlite_gone_C": None, "T_finish_C": None, "final_austenite": 0.42}]


def test_title_names_the_alloying_elements_present():
    assert plot.composition_title([0.45, 0.25, 0.7, 0.2, 0.1, 0.02, 0.0]) == "Fe–0.45C–0.25Si–0.7Mn–0.2Cr–0.1Ni–0.02Mo (wt.%)"


def test_draws_from_a_file_and_from_standard_input(tmp_path):
    with open(SHIPPED) as f:
        text = f.read()
    marks = ["--ac1", "724", "--composition", "0.45,0.25,0.7,0.2,0.1,0.02,0", "--peak", "1000", "--hold", "60"]
    done = run(SHIPPED, str(tmp_path / "file.png"), *marks)
    assert done.returncode == 0, done.stderr
    # A diagram with levels missing and reached in the hold: still drawn.
    partial = HEADER + "1,724.5,727,729,760,1\n100,740,760,760,,0.8\n1000,760,,,,0.3\n"
    done = run("-", str(tmp_path / "stdin.png"), "--peak", "760", stdin=partial)
    assert done.returncode == 0, done.stderr
    for name in ("file.png", "stdin.png"):
        with open(tmp_path / name, "rb") as f:
            assert f.read(8) == b"\x89PNG\r\n\x1a\n"
    assert sorted(os.listdir(tmp_path)) == ["file.png", "stdin.png"]


def test_time_form_equilibrium_and_hardness_are_drawn(tmp_path):
    # What morvane-cht --png-time --hardness passes: the equilibrium Ac3 and
    # source, and the table with the hardness after the quench appended.
    table = (HEADER.rstrip("\n") + ",hardness_HV\n" + "1,724.5,727,729,766,1,683\n100,740,760,762,840,1,683\n"
             "1000,760,790,800,,0.9,650\n")
    done = run("-", str(tmp_path / "time.png"), "--ac1", "724", "--ac3", "766.4", "--equilibrium", "built-in fits",
               "--peak", "900", "--time-form", stdin=table)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "time.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    rows = plot.read_diagram(table, "x.csv")
    assert [row["hardness_HV"] for row in rows] == [683.0, 683.0, 650.0]
    # The labels name the curves as metallurgists do.
    assert [label for _, label, _ in plot.CURVES] == ["Ac1b (1 % austenite)", "50 % austenite", "Ac3 (99 % austenite)"]


@pytest.mark.parametrize("content, message", [
    ("", "is empty"),
    ("rate,T\n1,2\n", "line 1: the header must be"),
    (HEADER, "holds only the header"),
    (HEADER + "1,724,725,726\n", "line 2: 4 fields where the header has 6"),
    (HEADER + "1,724,abc,726,760,1\n", "line 2: column T_50_C: 'abc' is not a number"),
    (HEADER + "1,724,nan,726,760,1\n", "column T_50_C: 'nan' is not a number"),
    (HEADER + "0,724,725,726,760,1\n", "line 2: heating rate 0 K/s"),
    (HEADER + ",724,725,726,760,1\n", "column rate_K_per_s: '' is not a number"),
])
def test_bad_diagram_names_the_file_and_writes_nothing(tmp_path, content, message):
    diagram = tmp_path / "bad.csv"
    diagram.write_text(content)
    failed = run(str(diagram), str(tmp_path / "out.png"))
    assert failed.returncode == 1
    assert f"plot_cht.py: error: {diagram}: " in failed.stderr
    assert message in failed.stderr
    assert sorted(os.listdir(tmp_path)) == ["bad.csv"]


def test_unreadable_input_and_unwritable_output(tmp_path):
    failed = run(str(tmp_path / "nosuch.csv"), str(tmp_path / "out.png"))
    assert failed.returncode == 1 and "nosuch.csv: cannot be read" in failed.stderr
    failed = run(SHIPPED, str(tmp_path / "nosuch" / "out.png"))
    assert failed.returncode == 1 and "out.png: cannot be written" in failed.stderr


def test_bad_command_line_is_a_usage_error(tmp_path):
    for args in ([SHIPPED], [SHIPPED, "x.png", "--composition", "1,2"], [SHIPPED, "x.png", "--ac1", "hot"]):
        failed = run(*args, cwd=tmp_path)
        assert failed.returncode == 2, args
    assert os.listdir(tmp_path) == []
