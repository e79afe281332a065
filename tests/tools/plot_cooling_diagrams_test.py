"""tools/plot_cct.py and tools/plot_ttt.py: the diagram CSVs read with their
empty fields, the pictures drawn from the programs' CSVs (a start on only some
rates, a curve broken at a gap), and the errors that name the file and line and
write nothing.

Run with pytest on /usr/bin/python3; AUS_SOURCE_DIR is the source tree.
"""

import os
import subprocess
import sys

import pytest

SOURCE = os.environ.get("AUS_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
CCT = os.path.join(SOURCE, "tools", "plot_cct.py")
TTT = os.path.join(SOURCE, "tools", "plot_ttt.py")
CCT_HEADER = ("cooling_rate_K_per_s,ferrite_start_C,pearlite_start_C,bainite_start_C,martensite_start_C,ferrite,"
              "pearlite,bainite,martensite,retained_austenite,hardness_HV\n")
TTT_HEADER = "hold_C,ferrite_start_s,ferrite_finish_s,pearlite_start_s,pearlite_finish_s,bainite_start_s,bainite_finish_s\n"
# C45E as morvane-cct and morvane-ttt give it, a few rows.
CCT_ROWS = ("0.1,754.0,724.4,,,0.4156,0.5844,0,0,0,188.5\n"
            "10,679.8,699.0,548.0,284.1,0.0987,0.5844,0.2481,0.0676,0.0012,285.1\n"
            "1000,,564.0,,330.5,0.0001,0.0194,0.0003,0.9753,0.0049,693.7\n")
TTT_ROWS = ("320,,,,,,\n"
            "400,,,0.69,,3.07,57.2\n"
            "600,2.25,42.0,0.095,1.78,,\n"
            "700,5.03,94.0,1.07,20.0,,\n"
            "760,141,2632,,,,\n")

pytest.importorskip("matplotlib")


def run(script, *args, stdin=None):
    return subprocess.run([sys.executable, script, *args], input=stdin, capture_output=True, text=True)


@pytest.mark.parametrize("script,text,args", [
    (CCT, CCT_HEADER + CCT_ROWS, ["--from", "830", "--hold", "300", "--grain-size-astm", "8", "--ae3", "780",
                                   "--ae1", "735", "--bs", "588", "--ms", "331",
                                   "--composition", "0.45,0.25,0.65,0,0,0,0"]),
    (TTT, TTT_HEADER + TTT_ROWS, ["--ae3", "780", "--ae1", "735", "--bs", "588", "--ms", "331", "--alpha",
                                   "0.0174", "--composition", "0.45,0.25,0.65,0,0,0,0"]),
])
def test_draws_the_diagram(tmp_path, script, text, args):
    out = tmp_path / "d.png"
    done = run(script, "-", str(out), *args, stdin=text)
    assert done.returncode == 0, done.stderr
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert [p.name for p in tmp_path.iterdir()] == ["d.png"]


@pytest.mark.parametrize("script,text,args,message", [
    (CCT, "rate,ferrite_start_C\n1,700\n", ["--from", "830"], "line 1: the header must be cooling_rate_K_per_s,"),
    (CCT, CCT_HEADER + "10,abc,,,,0,1,0,0,0,200\n", ["--from", "830"], "line 2: column ferrite_start_C: 'abc'"),
    (CCT, CCT_HEADER + "0,,,,,0,1,0,0,0,200\n", ["--from", "830"], "line 2: column cooling_rate_K_per_s"),
    (CCT, CCT_HEADER + "10,700\n", ["--from", "830"], "line 2: 2 fields where the header has 11"),
    (CCT, CCT_HEADER, ["--from", "830"], "no cooling rates"),
    (TTT, TTT_HEADER + "500,1,2,,,,-3\n", [], "line 2: column bainite_finish_s: a time after an instant quench"),
    (TTT, "", [], "is empty"),
])
def test_errors_name_the_file_and_write_nothing(tmp_path, script, text, args, message):
    out = tmp_path / "d.png"
    done = run(script, "-", str(out), *args, stdin=text)
    assert done.returncode == 1, done.stderr
    assert message in done.stderr, done.stderr
    assert not out.exists()


def test_cct_needs_where_the_coolings_start(tmp_path):
    done = run(CCT, "-", str(tmp_path / "d.png"), stdin=CCT_HEADER + CCT_ROWS)
    assert done.returncode == 2
    assert "--from" in done.stderr
