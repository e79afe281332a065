#!/usr/bin/env python3
"""Plot the phase fractions of a morvane run.

Usage: plot_results.py OUTPUTFILE2 TEMPERATURE OUT.png [--title T]

OUTPUTFILE2 is the results table of the run ("outputfile2"), TEMPERATURE the
schedule file the run read ("temperature"). The PNG has two panels: the
austenite, pearlite and ferrite volume fractions against temperature (degC)
and against time (s).

How the two files meet. The table has one row for the starting point
(0 s, -273 degC) and one for every schedule point before the first point with a
negative time, in order. A row shows the time and temperature of the start of
its interval together with the fractions reached at the end of that interval;
the last row shows the last point with the fractions recomputed there. So the
state at schedule point k (k = 1 .. N) is the row before it, and the state at
the last point is the last row; that is what is plotted, and the artificial
starting point at -273 degC never appears. Times are taken from the schedule,
since the table writes times of 1000 s and more as asterisks.

The schedule is read as morvane reads it: numbers separated by blanks, commas
or line ends; each point starts on a fresh line and takes the next two numbers
(going on to the following line if needed); the rest of its last line is
ignored.

Needs Python 3 and matplotlib (Agg backend, no display). Exit status 0 on
success, 1 on an error in the files, 2 on a bad command line, 3 when matplotlib
is missing.
"""

import argparse
import os
import re
import sys
import tempfile

NUMBER = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?\Z")
BLANKS = " \t\r\v\f"

# Columns of a results row, 0-based slices of the 66-character line.
COLUMNS = {
    "time": slice(1, 7),
    "temp": slice(10, 16),
    "vaus": slice(18, 24),
    "vper": slice(26, 32),
    "vffr": slice(34, 40),
}
ROW_LENGTH = 66
TIME_TOLERANCE = 0.005 + 1e-9  # half the last decimal of the time column, s
TEMP_TOLERANCE = 0.05 + 1e-9  # half the last decimal of the temperature column, degC


class InputError(Exception):
    """A problem with one of the input files; the message names the file."""


def parse_number(token, name, line_no):
    if not NUMBER.match(token):
        raise InputError(f"{name}: line {line_no}: '{token[:40]}' is not a number")
    value = float(token)
    mantissa = re.split(r"[eE]", token)[0]
    if value in (float("inf"), float("-inf")) or (value == 0.0 and re.search(r"[1-9]", mantissa)):
        raise InputError(f"{name}: line {line_no}: '{token[:40]}' lies outside the range of a double")
    return value


def read_lines(path):
    """The lines of a text file, CR and LF line ends alike."""
    try:
        with open(path, "r", encoding="utf-8", errors="replace", newline="") as f:
            return f.read().splitlines()
    except OSError as e:
        raise InputError(f"{path}: cannot be read: {e.strerror}") from None


def read_schedule(path):
    """Schedule points (time s, temperature degC) before the first negative time."""
    name = path
    lines = read_lines(path)

    points = []
    line_no = 0
    while True:
        values = []
        after_comma = False
        while len(values) < 2:
            if line_no == len(lines):
                if line_no == 0:
                    raise InputError(f"{name}: is empty; expected schedule points ending with a negative time")
                raise InputError(
                    f"{name}: ends after line {line_no} with {len(values)} of the 2 values of a point, "
                    "before a point with a negative time")
            line = lines[line_no]
            line_no += 1
            k = 0
            while len(values) < 2:
                while k < len(line) and line[k] in BLANKS:
                    k += 1
                if k == len(line):
                    break
                if line[k] == ",":
                    if after_comma or not values:
                        raise InputError(f"{name}: line {line_no}: empty value before a comma")
                    after_comma = True
                    k += 1
                    continue
                start = k
                while k < len(line) and line[k] not in BLANKS and line[k] != ",":
                    k += 1
                values.append(parse_number(line[start:k], name, line_no))
                after_comma = False
        if values[0] < 0.0:
            return points
        points.append((values[0], values[1], line_no))


def read_table(path):
    """Rows of the results table as dicts; the text of time and temp kept for checks."""
    name = path
    lines = read_lines(path)
    if not lines or "Time" not in lines[0] or "Vaus" not in lines[0]:
        raise InputError(f"{name}: line 1: not the header of a results table (expected 'Time /s ... Vaus ...')")
    while lines and not lines[-1].strip():
        lines.pop()
    rows = []
    for line_no, line in enumerate(lines[1:], start=2):
        if len(line) < ROW_LENGTH:
            raise InputError(f"{name}: line {line_no}: a row of {len(line)} characters, expected {ROW_LENGTH}")
        row = {"line": line_no}
        for key, columns in COLUMNS.items():
            field = line[columns].strip()
            if key in ("time", "temp") and set(field) == {"*"}:
                row[key] = None  # too wide for its column; the schedule has it
                continue
            if not NUMBER.match(field):
                raise InputError(f"{name}: line {line_no}: {key} field '{line[columns]}' is not a number")
            row[key] = float(field)
        rows.append(row)
    if not rows:
        raise InputError(f"{name}: holds only the header; no rows to plot")
    return rows


def match_rows(rows, points, table_name, schedule_name):
    """The state at each schedule point: (time, temp, vaus, vper, vffr)."""
    if len(rows) != len(points) + 1:
        raise InputError(
            f"{table_name}: {len(rows)} rows, but {schedule_name} has {len(points)} points before its "
            f"terminating one (expected {len(points) + 1} rows): are the two files from the same run?")
    labels = [(0.0, -273.0, None)] + points
    for row, (time, temp, _) in zip(rows, labels):
        if row["time"] is not None and abs(row["time"] - time) > TIME_TOLERANCE:
            raise InputError(
                f"{table_name}: line {row['line']}: time {row['time']:g} s, but the schedule point "
                f"it belongs to has {time:g} s: are the two files from the same run?")
        if row["temp"] is not None and abs(row["temp"] - temp) > TEMP_TOLERANCE:
            raise InputError(
                f"{table_name}: line {row['line']}: temperature {row['temp']:g} degC, but the schedule point "
                f"it belongs to has {temp:g} degC: are the two files from the same run?")
    if not points:
        raise InputError(f"{schedule_name}: no point before the terminating one; nothing to plot")
    states = rows[:len(points) - 1] + [rows[-1]]
    return [(t, c, s["vaus"], s["vper"], s["vffr"]) for (t, c, _), s in zip(points, states)]


def render(states, out_path, title):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    times = [s[0] for s in states]
    temps = [s[1] for s in states]
    phases = [("Austenite", 2, "tab:red"), ("Pearlite", 3, "tab:blue"), ("Ferrite", 4, "tab:green")]
    # Markers show the schedule points while they are few enough to tell apart.
    marker = "o" if len(states) <= 60 else None
    fig, (by_temp, by_time) = plt.subplots(1, 2, figsize=(11, 4.5))
    for label, index, colour in phases:
        values = [s[index] for s in states]
        by_temp.plot(temps, values, marker=marker, markersize=3, color=colour, label=label)
        by_time.plot(times, values, marker=marker, markersize=3, color=colour, label=label)
    by_temp.set_xlabel("Temperature / °C")
    by_time.set_xlabel("Time / s")
    for axes in (by_temp, by_time):
        axes.set_ylabel("Volume fraction")
        axes.set_ylim(-0.02, 1.02)
        axes.grid(True, alpha=0.3)
        axes.legend()
    if title:
        fig.suptitle(title)
    fig.tight_layout()

    directory = os.path.dirname(os.path.abspath(out_path))
    try:
        fd, partial = tempfile.mkstemp(prefix=".plot-", suffix=".png", dir=directory)
    except OSError as e:
        raise InputError(f"{out_path}: cannot be written: {e.strerror}") from None
    try:
        with os.fdopen(fd, "wb") as f:
            fig.savefig(f, format="png", dpi=100)
        os.replace(partial, out_path)
    except OSError as e:
        os.unlink(partial)
        raise InputError(f"{out_path}: cannot be written: {e.strerror}") from None
    finally:
        plt.close(fig)


def main(argv):
    parser = argparse.ArgumentParser(
        prog="plot_results.py", description="Plot the phase fractions of a morvane run from outputfile2 and "
        "the schedule file temperature.")
    parser.add_argument("outputfile2", help="results table of the run")
    parser.add_argument("temperature", help="schedule file of the run")
    parser.add_argument("out_png", help="PNG file to write")
    parser.add_argument("--title", default="", help="title over the two panels")
    args = parser.parse_args(argv)

    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print(f"plot_results.py: matplotlib is not installed for {sys.executable}. Install it with\n"
              "  apt-get install python3-matplotlib   (Debian, for /usr/bin/python3)\n"
              "or\n"
              "  pip install matplotlib", file=sys.stderr)
        return 3

    try:
        points = read_schedule(args.temperature)
        rows = read_table(args.outputfile2)
        states = match_rows(rows, points, args.outputfile2, args.temperature)
        render(states, args.out_png, args.title)
    except InputError as e:
        print(f"plot_results.py: error: {e}", file=sys.stderr)
        return 1
    print(f"wrote {args.out_png}: {len(states)} points")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
