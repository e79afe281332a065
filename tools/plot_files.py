"""What the plot scripts share: the CSV files of the programs read as the
programs read CSV files, and a PNG written whole or not at all."""

import csv
import os
import signal
import tempfile

SAVE_HINT = "save it comma-separated with a decimal point"


def csv_lines(text, name, error):
    """The non-blank lines of a CSV text as (line number, fields), the header
    first, as the programs' CSV reader takes them: a UTF-8 byte-order mark in
    front skipped, CR and LF line ends alike, fields quoted or not (a quoted
    field ends on its own line), blanks around a field dropped. A header with
    its columns apart by semicolons, and a quote not closed on its line, raise
    `error` naming `name` and the line. Compare column names with
    same_columns()."""
    if text.startswith("\ufeff"):
        text = text[1:]
    lines = []
    for line_no, line in enumerate(text.splitlines(), start=1):
        if not line.strip():
            continue
        # Quotes come in pairs (a quote inside a quoted field is doubled): an
        # odd one opens a field that the line does not close.
        if line.count('"') % 2 == 1:
            raise error(f"{name}: line {line_no}: a quoted field is not closed on its line")
        fields = [field.strip() for field in next(csv.reader([line], skipinitialspace=True))]
        if not lines and line.count(";") >= len(fields):
            raise error(f"{name}: line {line_no}: the header '{line[:40]}' has its columns apart by semicolons, "
                        f"not commas: {SAVE_HINT}")
        lines.append((line_no, fields))
    return lines


def same_columns(fields, names):
    """Whether a header names these columns, in this order, in any case."""
    return [f.lower() for f in fields] == [n.lower() for n in names]


class _Stopped(BaseException):
    """A SIGTERM or SIGHUP that arrived while the picture was being written."""


def _stop(signal_number, frame):
    raise _Stopped(signal_number)


def save_png_whole(fig, out_path, dpi, error):
    """Writes `fig` to a new file beside `out_path` and renames it over the
    target only when it is complete; a failure (an interrupt too) removes the
    partial file. A file that cannot be written raises `error` with a message
    naming `out_path`."""
    directory = os.path.dirname(os.path.abspath(out_path))
    try:
        fd, partial = tempfile.mkstemp(prefix=".plot-", suffix=".png", dir=directory)
    except OSError as e:
        raise error(f"{out_path}: cannot be written: {e.strerror}") from None
    # SIGINT arrives as KeyboardInterrupt; SIGTERM and SIGHUP (a job
    # scheduler, a closed terminal) would end Python at once, leaving the
    # partial file: while it exists they raise too, and end the script with
    # the same signal once it is removed.
    previous = {s: signal.signal(s, _stop) for s in (signal.SIGTERM, signal.SIGHUP)}
    try:
        with os.fdopen(fd, "wb") as f:
            fig.savefig(f, format="png", dpi=dpi)
        os.replace(partial, out_path)
    except BaseException as e:
        if os.path.exists(partial):
            os.unlink(partial)
        if isinstance(e, _Stopped):
            signal.signal(e.args[0], signal.SIG_DFL)
            os.kill(os.getpid(), e.args[0])
        if isinstance(e, OSError):
            raise error(f"{out_path}: cannot be written: {e.strerror}") from None
        raise
    finally:
        for s, handler in previous.items():
            signal.signal(s, handler)
