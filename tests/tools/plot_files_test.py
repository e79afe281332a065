"""The PNG of the plot scripts is written whole or not at all: a picture
interrupted while it is being written (SIGINT, SIGTERM, SIGHUP) leaves the
earlier picture as it was and no partial file, and the script still ends by
the signal."""

import os
import signal
import subprocess
import sys

import pytest

TOOLS = os.path.join(os.environ["AUS_SOURCE_DIR"], "tools")

# A figure whose saving writes part of a picture and then is interrupted.
SCRIPT = """
import os, signal, sys, time
sys.path.insert(0, sys.argv[1])
from plot_files import save_png_whole

class Interrupted:
    def savefig(self, f, format, dpi):
        f.write(b"\\x89PNG partial")
        f.flush()
        os.kill(os.getpid(), int(sys.argv[3]))
        time.sleep(5)

class Error(Exception):
    pass

save_png_whole(Interrupted(), sys.argv[2], 100, Error)
"""


@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM, signal.SIGHUP])
def test_interrupted_picture_leaves_the_old_one(tmp_path, signal_number):
    target = tmp_path / "diagram.png"
    target.write_bytes(b"the picture of an earlier run")
    run = subprocess.run([sys.executable, "-c", SCRIPT, TOOLS, str(target), str(int(signal_number))],
                         capture_output=True, timeout=60)
    assert run.returncode == -signal_number, run.stderr
    assert sorted(os.listdir(tmp_path)) == ["diagram.png"]
    assert target.read_bytes() == b"the picture of an earlier run"


# The CSV files of the programs as the plot scripts read them: as a
# spreadsheet saves them (a byte-order mark, capitals, quotes, CRLF) they give
# what the plain file gives; semicolons are refused with the hint.
sys.path.insert(0, TOOLS)
import plot_cht  # noqa: E402
import plot_files  # noqa: E402
import plot_results  # noqa: E402


def as_spreadsheet_saves(plain):
    lines = plain.splitlines()
    lines[0] = lines[0].upper()
    return "\ufeff" + "".join(",".join(f'"{f}"' for f in line.split(",")) + "\r\n" for line in lines)


RESULTS = ("time_s,temperature_C,austenite,pearlite,ferrite,stage\n0,20,0,0.5,0.5,heating\n"
           "100,800.5,0.25,0.25,0.5,pearlite-colonies\n")
DIAGRAM = ("rate_K_per_s,T_start_C,T_50_C,T_pearlite_gone_C,T_finish_C,final_austenite\n"
           "1,740.5,760,770,,0.98\n10,750,775.25,780,800,1\n")


def test_spreadsheet_saved_files_read_as_the_plain_ones(tmp_path):
    plain, saved = tmp_path / "plain.csv", tmp_path / "saved.csv"
    plain.write_text(RESULTS)
    saved.write_bytes(as_spreadsheet_saves(RESULTS).encode("utf-8"))
    assert plot_results.read_results_csv(str(saved)) == plot_results.read_results_csv(str(plain))
    assert (plot_cht.read_diagram(as_spreadsheet_saves(DIAGRAM), "d.csv")
            == [dict(row) for row in plot_cht.read_diagram(DIAGRAM, "d.csv")])


@pytest.mark.parametrize("text, message", [
    ("a;b;c\n1;2,5;3\n", "d.csv: line 1: the header 'a;b;c' has its columns apart by semicolons, not commas: "
                         "save it comma-separated with a decimal point"),
    ('a,b\n1,"2\n', "d.csv: line 2: a quoted field is not closed on its line"),
])
def test_csv_lines_refusals(text, message):
    class Error(Exception):
        pass
    with pytest.raises(Error) as caught:
        plot_files.csv_lines(text, "d.csv", Error)
    assert str(caught.value) == message


def test_csv_lines_fields():
    assert plot_files.csv_lines('\ufeffA, "b, c" \r\n\r\n1,"say ""hi"""\r\n', "d.csv", ValueError) == [
        (1, ["A", "b, c"]), (3, ["1", 'say "hi"'])]
