#!/usr/bin/env python3
"""Plot the phase fractions of a morvane run.

Usage: plot_results.py OUTPUTFILE2 TEMPERATURE OUT.png [--title T] [--full] [--ac1 DEGC | --steel INPUTFILE3]
       plot_results.py --csv RESULTS.csv OUT.png [--title T] [--full] [--ac1 DEGC | --steel INPUTFILE3]

OUTPUTFILE2 is the results table of the run ("outputfile2"), TEMPERATURE the
schedule file the run read ("temperature"); or RESULTS.csv the full-precision
results of morvane --csv (time_s,temperature_C,austenite,pearlite,ferrite,stage,
one row per schedule point; further columns are passed over). The PNG has two
panels: the austenite, pearlite and ferrite volume fractions against
temperature (degC) and against time (s).

The CSV of a resolved run written with --dense has a row for every state the
run computed and the column `inserted` (1 for a state the resolution inserted
between the schedule's points): the curves and the level marks then go through
every state, and the markers stand on the schedule's points. Without it the
rows of a coarse schedule are joined by straight lines, and the level marks
are interpolated on them.

By default both panels show the range where the fractions change, from a little
below Ac1 to a little past the last change, and a small inset shows the whole
schedule with that range shaded; --full shows the whole schedule on both axes.
Ac1 (dashed) and the temperatures and times of 50 % and 99 % austenite (dotted,
linear between the rows) are marked. Ac1 is taken from --ac1, from
the steel file given with --steel, or from the "inputfile3" in the directory of
the results when there is one; without it Ac1 is not marked.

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

Needs Python 3 and matplotlib (Agg backend, no display). The PNG is written
whole or not at all. Exit status 0 on success, 1 on an error in the files, 2 on
a bad command line, 3 when matplotlib is missing.
"""

import argparse
import os
import re
import sys

from plot_files import SAVE_HINT, csv_lines, same_columns, save_png_whole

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


def read_values(lines, line_no, count, name, what):
    """The next `count` numbers of a free-form read starting at line index
    `line_no`, and the index of the line after its last one."""
    values = []
    after_comma = False
    while len(values) < count:
        if line_no == len(lines):
            if line_no == 0:
                raise InputError(f"{name}: is empty; expected {what}")
            raise InputError(f"{name}: ends after line {line_no} with {len(values)} of the {count} values of "
                             f"{what}")
        line = lines[line_no]
        line_no += 1
        k = 0
        while len(values) < count:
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
    return values, line_no


def read_schedule(path):
    """Schedule points (time s, temperature degC, line) before the first negative time."""
    lines = read_lines(path)
    points = []
    line_no = 0
    while True:
        what = "a point, before a point with a negative time" if lines else \
            "schedule points ending with a negative time"
        values, line_no = read_values(lines, line_no, 2, path, what)
        if values[0] < 0.0:
            return points
        points.append((values[0], values[1], line_no))


def read_ac1(path):
    """Ac1 (degC) of a steel data file "inputfile3": the one value of its third read."""
    lines = read_lines(path)
    line_no = 0
    for count, what in ((7, "the composition"), (5, "the five lengths"), (1, "Ac1")):
        values, line_no = read_values(lines, line_no, count, path, what)
    return values[0]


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


CSV_HEADER = ["time_s", "temperature_C", "austenite", "pearlite", "ferrite", "stage"]
STAGES = {"heating", "pearlite-lamellae", "pearlite-colonies", "ferrite", "complete"}


def read_results(path):
    """States (time, temp, vaus, vper, vffr) of a morvane --csv file, and which
    of them a resolved run inserted between the schedule's points (the column
    `inserted` of --dense; None when the file has no such column). Columns after
    the first six (--csv-carbon, --cooling) are passed over."""
    lines = csv_lines("\n".join(read_lines(path)), path, InputError)
    if not lines:
        raise InputError(f"{path}: is empty; expected the header {','.join(CSV_HEADER)}")
    header = lines[0][1]
    if not same_columns(header[:len(CSV_HEADER)], CSV_HEADER):
        raise InputError(f"{path}: line 1: not the header of morvane's results (expected {','.join(CSV_HEADER)})")
    lowered = [h.lower() for h in header]
    origin = lowered.index("inserted") if "inserted" in lowered else None
    states = []
    inserted = [] if origin is not None else None
    for line_no, fields in lines[1:]:
        if len(fields) != len(header):
            hint = f" ({SAVE_HINT} if it has decimal commas)" if len(fields) > len(header) else ""
            raise InputError(f"{path}: line {line_no}: {len(fields)} fields where the header has {len(header)}"
                             + hint)
        values = []
        for column, field in zip(CSV_HEADER[:5], fields):
            if not NUMBER.match(field):
                raise InputError(f"{path}: line {line_no}: column {column}: '{field[:40]}' is not a number")
            values.append(parse_number(field, path, line_no))
        if fields[5] not in STAGES:
            raise InputError(f"{path}: line {line_no}: column stage: '{fields[5][:40]}' is not a stage "
                             f"({', '.join(sorted(STAGES))})")
        if origin is not None:
            if fields[origin] not in ("0", "1"):
                raise InputError(f"{path}: line {line_no}: column inserted: '{fields[origin][:40]}' is not 0 or 1")
            inserted.append(fields[origin] == "1")
        states.append(tuple(values))
    if not states:
        raise InputError(f"{path}: holds only the header; no points to plot")
    return states, inserted


def read_results_csv(path):
    """States (time, temp, vaus, vper, vffr) of a morvane --csv file, one per row."""
    return read_results(path)[0]


def crossing(states, level):
    """(temperature, time) at which the austenite fraction first reaches `level`,
    linearly between the two points around it; None when it never does."""
    for k, state in enumerate(states):
        if state[2] >= level:
            if k == 0:
                return state[1], state[0]
            before = states[k - 1]
            share = (level - before[2]) / (state[2] - before[2])
            return before[1] + (state[1] - before[1]) * share, before[0] + (state[0] - before[0]) * share
    return None


def changing_span(states):
    """Indices (first, last) of the points between which some fraction changes:
    `first` the point before the first change, `last` the point of the last;
    None when nothing changes."""
    changed = [k for k in range(1, len(states))
               if any(abs(states[k][i] - states[k - 1][i]) > 1e-9 for i in (2, 3, 4))]
    if not changed:
        return None
    return changed[0] - 1, changed[-1]


def zoom_window(states, ac1):
    """((T low, T high), (t low, t high)) on which the fractions change, from a
    little below Ac1 to a little past the last change; None when they never do."""
    span = changing_span(states)
    if span is None:
        return None
    first, last = span
    part = states[first:last + 1]
    t_low = min(s[1] for s in part)
    t_high = max(s[1] for s in part)
    if ac1 is not None:
        t_low = min(t_low, ac1)
    margin = max(5.0, 0.1 * (t_high - t_low))
    time_low, time_high = states[first][0], states[last][0]
    time_margin = 0.05 * (time_high - time_low) if time_high > time_low else 1.0
    return (t_low - margin, t_high + margin), (time_low - time_margin, time_high + time_margin)


def render(states, out_path, title, ac1=None, full=False, inserted=None):
    """The picture of `states`; `inserted` (one flag per state, or None) marks
    the states a resolved run inserted between the schedule's points: the
    curves and the level marks go through every state, the markers stand on the
    schedule's points only."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    times = [s[0] for s in states]
    temps = [s[1] for s in states]
    window = None if full else zoom_window(states, ac1)
    phases = [("Austenite", 2, "tab:red"), ("Pearlite", 3, "tab:blue"), ("Ferrite", 4, "tab:green")]
    at_points = [k for k in range(len(states)) if inserted is None or not inserted[k]]
    # Markers show the schedule points while they are few enough to tell apart.
    shown = len(at_points)
    if window is not None:
        shown = sum(1 for k in at_points if window[0][0] <= states[k][1] <= window[0][1])
    marker = "o" if shown <= 60 else None
    fig, (by_temp, by_time) = plt.subplots(1, 2, figsize=(11, 5))
    for label, index, colour in phases:
        values = [s[index] for s in states]
        by_temp.plot(temps, values, marker=marker, markevery=at_points, markersize=3, color=colour, label=label)
        by_time.plot(times, values, marker=marker, markevery=at_points, markersize=3, color=colour, label=label)

    # Ac1 and the temperatures (and times) of 50 % and 99 % austenite.
    if ac1 is not None:
        by_temp.axvline(ac1, color="black", linestyle="--", linewidth=1.0, label=f"Ac1 {ac1:g} °C")
    for level, colour in ((0.5, "tab:orange"), (0.99, "tab:purple")):
        found = crossing(states, level)
        if found is not None:
            by_temp.axvline(found[0], color=colour, linestyle=":", linewidth=1.2,
                            label=f"{level * 100:g} % austenite: {found[0]:.1f} °C, {found[1]:.4g} s")
            by_time.axvline(found[1], color=colour, linestyle=":", linewidth=1.2)

    by_temp.set_xlabel("Temperature / °C")
    by_time.set_xlabel("Time / s")
    for axes in (by_temp, by_time):
        axes.set_ylabel("Volume fraction")
        axes.set_ylim(-0.02, 1.02)
        axes.grid(True, alpha=0.3)
    # One legend for both panels, under them, clear of the curves.
    handles, labels = by_temp.get_legend_handles_labels()
    fig.legend(handles, labels, loc="lower center", ncol=min(len(labels), 6), fontsize=8, frameon=False)
    if window is not None:
        by_temp.set_xlim(*window[0])
        by_time.set_xlim(*window[1])
        # The whole schedule, and the part shown, in a small inset.
        inset = by_time.inset_axes([0.64, 0.3, 0.33, 0.26])
        inset.plot(times, temps, color="black", linewidth=1.0)
        inset.axvspan(*window[1], color="tab:orange", alpha=0.3, linewidth=0)
        inset.set_title("whole schedule, °C against s", fontsize=7)
        inset.tick_params(labelsize=6)
    if title:
        fig.suptitle(title)
    fig.tight_layout(rect=(0, 0.07, 1, 1))

    try:
        save_png_whole(fig, out_path, 100, InputError)
    finally:
        plt.close(fig)


def main(argv):
    parser = argparse.ArgumentParser(
        prog="plot_results.py",
        usage="%(prog)s OUTPUTFILE2 TEMPERATURE OUT.png [options]\n       %(prog)s --csv RESULTS.csv OUT.png [options]",
        description="Plot the phase fractions of a morvane run: from the results table outputfile2 and the "
        "schedule file temperature, or from the full-precision results of morvane --csv.")
    parser.add_argument("files", nargs="+", metavar="FILE",
                        help="OUTPUTFILE2 TEMPERATURE OUT.png, or with --csv only OUT.png")
    parser.add_argument("--csv", metavar="RESULTS.csv", help="results of morvane --csv in place of the two files")
    parser.add_argument("--title", default="", help="title over the two panels")
    parser.add_argument("--full", action="store_true",
                        help="the whole schedule on both axes (default: the range where the fractions change)")
    parser.add_argument("--ac1", type=float, metavar="DEGC", help="Ac1 in degC (default: from inputfile3 beside the "
                        "results, when there is one)")
    parser.add_argument("--steel", metavar="INPUTFILE3", help="the steel data file to take Ac1 from")
    args = parser.parse_args(argv)
    expected = 1 if args.csv else 3
    if len(args.files) != expected:
        parser.error(f"expected {'OUT.png after --csv RESULTS.csv' if args.csv else 'OUTPUTFILE2 TEMPERATURE OUT.png'}"
                     f", got {len(args.files)} file name{'s' if len(args.files) != 1 else ''}")
    if args.ac1 is not None and args.steel:
        parser.error("give Ac1 either with --ac1 or with --steel, not both")
    out_png = args.files[-1]

    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print(f"plot_results.py: matplotlib is not installed for {sys.executable}. Install it with\n"
              "  apt-get install python3-matplotlib   (Debian, for /usr/bin/python3)\n"
              "or\n"
              "  pip install matplotlib", file=sys.stderr)
        return 3

    try:
        inserted = None
        if args.csv:
            states, inserted = read_results(args.csv)
            results = args.csv
        else:
            points = read_schedule(args.files[1])
            rows = read_table(args.files[0])
            states = match_rows(rows, points, args.files[0], args.files[1])
            results = args.files[0]
        ac1 = args.ac1
        if args.steel:
            ac1 = read_ac1(args.steel)
        elif ac1 is None:
            beside = os.path.join(os.path.dirname(os.path.abspath(results)), "inputfile3")
            if os.path.isfile(beside):
                ac1 = read_ac1(beside)
        render(states, out_png, args.title, ac1, args.full, inserted)
    except InputError as e:
        print(f"plot_results.py: error: {e}", file=sys.stderr)
        return 1
    if inserted is not None and any(inserted):
        added = sum(inserted)
        print(f"wrote {out_png}: {len(states) - added} points and {added} states the resolved run inserted")
    else:
        print(f"wrote {out_png}: {len(states)} points")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
