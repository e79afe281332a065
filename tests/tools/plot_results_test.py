"""Tests of tools/plot_results.py on the fixture run in fixtures/plot.

Usage: plot_results_test.py PLOT_SCRIPT FIXTURE_DIR
Exit status 0 when all pass, 1 on a failure, 77 (skipped) without matplotlib.
"""

import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def main(script, fixtures):
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print(f"SKIP: matplotlib is not installed for {sys.executable} "
              "(apt-get install python3-matplotlib or pip install matplotlib)")
        return 77

    module_location = importlib.util.spec_from_file_location("plot_results", script)
    plot = importlib.util.module_from_spec(module_location)
    module_location.loader.exec_module(plot)
    table = os.path.join(fixtures, "outputfile2")
    schedule = os.path.join(fixtures, "temperature")
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    # Each row carries the fractions reached at the end of its interval, so the
    # state at schedule point k is row k - 1, and at the last point the last row.
    # The schedule has a comma, a point split over two lines and trailing text;
    # its last time (1200 s) is asterisks in the table.
    points = plot.read_schedule(schedule)
    check([p[:2] for p in points] == [(0.0, 20.0), (78.0, 800.0), (500.0, 800.0), (1200.0, 800.0)],
          f"schedule points {points}")
    states = plot.match_rows(plot.read_table(table), points, table, schedule)
    check(states == [(0.0, 20.0, 0.0, 0.3, 0.7), (78.0, 800.0, 0.35, 0.0, 0.65),
                     (500.0, 800.0, 0.8, 0.0, 0.2), (1200.0, 800.0, 1.0, 0.0, 0.0)], f"states {states}")

    with tempfile.TemporaryDirectory(prefix="aus-plot-") as work:
        def run(*args):
            return subprocess.run([sys.executable, script, *args], capture_output=True, text=True, cwd=work)

        out_png = os.path.join(work, "run.png")
        done = run(table, schedule, out_png, "--title", "Fixture run")
        check(done.returncode == 0, f"plot failed: {done.stderr}")
        with open(out_png, "rb") as f:
            check(f.read(8) == PNG_SIGNATURE, "the output does not start with the PNG signature")
        check(os.listdir(work) == ["run.png"], f"files left beside the plot: {os.listdir(work)}")

        # Failures name the file at fault and write no PNG.
        short = os.path.join(work, "short_schedule")
        with open(short, "w") as f:
            f.write("0 20\n78 800\n-1 0\n")
        unterminated = os.path.join(work, "unterminated")
        with open(unterminated, "w") as f:
            f.write("0 20\n78\n")
        cut_row = os.path.join(work, "cut_row")
        shutil.copy(table, cut_row)
        with open(cut_row, "a") as f:
            f.write("   1.00    800.0  1.0000\n")
        cases = [
            ((table, os.path.join(work, "nosuch"), "x.png"), "nosuch: cannot be read"),
            ((table, short, "x.png"), "5 rows, but " + short + " has 2 points"),
            ((table, unterminated, "x.png"), "unterminated: ends after line 2 with 1 of the 2 values"),
            ((cut_row, schedule, "x.png"), "cut_row: line 7: a row of 24 characters, expected 66"),
            ((schedule, schedule, "x.png"), "temperature: line 1: not the header of a results table"),
        ]
        for args, expected in cases:
            failed = run(*args)
            check(failed.returncode == 1, f"{args}: exit status {failed.returncode}, expected 1")
            check(expected in failed.stderr, f"{args}: message {failed.stderr!r} lacks {expected!r}")
            check(not os.path.exists(os.path.join(work, "x.png")), f"{args}: a PNG was written")

    for failure in failures:
        print("FAIL:", failure)
    print(f"plot_results: {'failed' if failures else 'passed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
