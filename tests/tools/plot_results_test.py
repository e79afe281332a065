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

    sys.path.insert(0, os.path.dirname(os.path.abspath(script)))  # for what the plot scripts share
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

    # The zoom: from a little below Ac1 to a little past the last change of the
    # fractions; Ac1 from the steel file; 50 % and 99 % between the points.
    check(plot.changing_span(states) == (0, 3), f"changing span {plot.changing_span(states)}")
    check(plot.changing_span([(0, 20, 0, .3, .7), (1, 700, 0, .3, .7)]) is None, "a run with no change")
    run_states = [(0, 20, 0.0, 0.6, 0.4), (700, 720, 0.0, 0.6, 0.4), (710, 730, 0.2, 0.4, 0.4),
                  (720, 740, 0.6, 0.0, 0.4), (730, 750, 1.0, 0.0, 0.0), (790, 750, 1.0, 0.0, 0.0)]
    window = plot.zoom_window(run_states, 725.0)
    check(window == ((720 - 5.0, 750 + 5.0), (700 - 1.5, 730 + 1.5)), f"zoom window {window}")
    check(plot.zoom_window(run_states, 700.0)[0] == (700 - 5.0, 750 + 5.0), "zoom reaches below Ac1")
    check(plot.crossing(run_states, 0.5) == (737.5, 717.5), f"50 % at {plot.crossing(run_states, 0.5)}")
    check(plot.crossing(run_states[:4], 0.99) is None, "99 % of a run that stops at 60 %")
    steel = os.path.join(os.path.dirname(script), "..", "examples", "c045-medium", "heat-1Ks", "inputfile3")
    check(plot.read_ac1(steel) == 724.0, f"Ac1 of the example steel {plot.read_ac1(steel)}")

    results_csv = ("time_s,temperature_C,austenite,pearlite,ferrite,stage\n"
                   "0,20,0,0.6,0.4,heating\n700,720,0,0.6,0.4,heating\n"
                   "710,730,0.2,0.4,0.4,pearlite-colonies\n720,740,0.6,0,0.4,ferrite\n730,750,1,0,0,complete\n")

    with tempfile.TemporaryDirectory(prefix="aus-plot-") as work:
        def run(*args):
            return subprocess.run([sys.executable, script, *args], capture_output=True, text=True, cwd=work)

        out_png = os.path.join(work, "run.png")
        done = run(table, schedule, out_png, "--title", "Fixture run")
        check(done.returncode == 0, f"plot failed: {done.stderr}")
        with open(out_png, "rb") as f:
            check(f.read(8) == PNG_SIGNATURE, "the output does not start with the PNG signature")
        check(os.listdir(work) == ["run.png"], f"files left beside the plot: {os.listdir(work)}")

        # The full-precision CSV of morvane --csv, Ac1 from inputfile3 beside it;
        # the whole schedule with --full.
        csv_dir = os.path.join(work, "csvrun")
        os.mkdir(csv_dir)
        with open(os.path.join(csv_dir, "results.csv"), "w") as f:
            f.write(results_csv)
        shutil.copy(steel, os.path.join(csv_dir, "inputfile3"))
        check(plot.read_results_csv(os.path.join(csv_dir, "results.csv")) == run_states[:5], "states of the CSV")
        for extra in ([], ["--full"], ["--ac1", "700"]):
            done = run("--csv", os.path.join(csv_dir, "results.csv"), os.path.join(csv_dir, "csv.png"), *extra)
            check(done.returncode == 0, f"--csv {extra} failed: {done.stderr}")
        done = run(table, schedule, os.path.join(csv_dir, "full.png"), "--full", "--steel", steel)
        check(done.returncode == 0, f"--full --steel failed: {done.stderr}")
        check(sorted(os.listdir(csv_dir)) == ["csv.png", "full.png", "inputfile3", "results.csv"],
              f"files beside the CSV plots: {os.listdir(csv_dir)}")
        # Dense rows of a resolved run (--dense): the inserted states between the
        # two schedule points carry the curves and the 50 % mark; a carbon column
        # before `inserted` is passed over.
        dense = os.path.join(csv_dir, "dense.csv")
        with open(dense, "w") as f:
            f.write("time_s,temperature_C,austenite,pearlite,ferrite,stage,austenite_carbon_wt,inserted\n"
                    "0,20,0,0.6,0.4,heating,0.77,0\n700,720,0,0.6,0.4,heating,0.77,1\n"
                    "710,730,0.2,0.4,0.4,pearlite-colonies,0.7,1\n720,740,0.6,0,0.4,ferrite,0.5,1\n"
                    "730,750,1,0,0,complete,0.45,0\n")
        states_dense, inserted = plot.read_results(dense)
        check(states_dense == run_states[:5] and inserted == [False, True, True, True, False],
              f"dense rows {states_dense} {inserted}")
        check(plot.crossing(states_dense, 0.5) == (737.5, 717.5), "50 % from the inserted states")
        done = run("--csv", dense, os.path.join(csv_dir, "dense.png"))
        check(done.returncode == 0 and "2 points and 3 states the resolved run inserted" in done.stdout,
              f"dense plot: {done.stdout} {done.stderr}")
        shutil.rmtree(csv_dir)

        # A command line that does not fit either form is a usage error.
        for args in ([table, schedule], ["--csv", table, table, schedule, "x.png"],
                     [table, schedule, "x.png", "--ac1", "724", "--steel", steel]):
            failed = run(*args)
            check(failed.returncode == 2, f"{args}: exit status {failed.returncode}, expected 2")
            check(not os.path.exists(os.path.join(work, "x.png")), f"{args}: a PNG was written")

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
        bad_csv = os.path.join(work, "bad.csv")
        with open(bad_csv, "w") as f:
            f.write(results_csv.replace("0.2,0.4,0.4", "x,0.4,0.4"))
        bad_stage = os.path.join(work, "stage.csv")
        with open(bad_stage, "w") as f:
            f.write(results_csv.replace("0,20,0,0.6,0.4,heating", "0,20,0,0.6,0.4,melting"))
        bad_origin = os.path.join(work, "origin.csv")
        with open(bad_origin, "w") as f:
            f.write("time_s,temperature_C,austenite,pearlite,ferrite,stage,inserted\n0,20,0,0.6,0.4,heating,yes\n")
        cases = [
            ((table, os.path.join(work, "nosuch"), "x.png"), "nosuch: cannot be read"),
            ((table, short, "x.png"), "5 rows, but " + short + " has 2 points"),
            ((table, unterminated, "x.png"), "unterminated: ends after line 2 with 1 of the 2 values"),
            ((cut_row, schedule, "x.png"), "cut_row: line 7: a row of 24 characters, expected 66"),
            ((schedule, schedule, "x.png"), "temperature: line 1: not the header of a results table"),
            (("--csv", table, "x.png"), "outputfile2: line 1: not the header of morvane's results"),
            (("--csv", bad_csv, "x.png"), "bad.csv: line 4: column austenite: 'x' is not a number"),
            (("--csv", bad_stage, "x.png"), "stage.csv: line 2: column stage: 'melting' is not a stage"),
            (("--csv", bad_origin, "x.png"), "origin.csv: line 2: column inserted: 'yes' is not 0 or 1"),
            ((table, schedule, "x.png", "--steel", short), "short_schedule: ends after line 3 with 6 of the 7 values of the composition"),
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
