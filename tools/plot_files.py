"""What the plot scripts share: the CSV files of the programs read as the
programs read CSV files, and a PNG written whole or not at all, as the
programs write their files."""

import csv
import os
import signal
import stat
import sys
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


def _umask():
    mask = os.umask(0o022)
    os.umask(mask)
    return mask


def save_png_whole(fig, out_path, dpi, error):
    """Writes `fig` as a careful tool writes a file: a regular file (or none)
    is replaced by a new file written beside it and renamed over it only when
    it is complete, keeping the old file's mode (a new one gets 0666 less the
    umask), and a read-only one is refused; a symbolic link is followed and the
    file it names replaced; a character device or a FIFO is written into
    directly. A failure (an interrupt too) removes the partial file. A file
    that cannot be written raises `error` with a message naming `out_path`."""
    target = os.path.realpath(out_path)
    try:
        info = os.stat(target)
    except FileNotFoundError:
        info = None
    except OSError as e:
        raise error(f"{out_path}: cannot be written: {e.strerror}") from None
    if info is not None and (stat.S_ISCHR(info.st_mode) or stat.S_ISFIFO(info.st_mode)):
        try:
            with open(target, "wb") as f:
                fig.savefig(f, format="png", dpi=dpi)
        except OSError as e:
            raise error(f"{out_path}: cannot be written: {e.strerror}") from None
        return
    if info is not None and not stat.S_ISREG(info.st_mode):
        raise error(f"{out_path}: cannot be written: it is neither a regular file, a character device nor a FIFO")
    if info is not None and (not (info.st_mode & 0o222) or not os.access(target, os.W_OK)):
        raise error(f"{out_path}: is read-only (mode {stat.S_IMODE(info.st_mode):04o}): not replaced")
    directory = os.path.dirname(target)
    try:
        fd, partial = tempfile.mkstemp(prefix=".plot-", suffix=".png", dir=directory)
    except OSError as e:
        raise error(f"{out_path}: cannot be written: {e.strerror}") from None
    # SIGINT arrives as KeyboardInterrupt; SIGTERM and SIGHUP (a job
    # scheduler, a closed terminal, the program that started this script)
    # would end Python at once, leaving the partial file: while it exists they
    # raise too, and end the script with the same signal once it is removed.
    previous = {s: signal.signal(s, _stop) for s in (signal.SIGTERM, signal.SIGHUP)}
    try:
        if info is not None:
            try:
                os.fchown(fd, info.st_uid, info.st_gid)
            except OSError:
                pass
            os.fchmod(fd, stat.S_IMODE(info.st_mode))
        else:
            os.fchmod(fd, 0o666 & ~_umask())
        with os.fdopen(fd, "wb") as f:
            fig.savefig(f, format="png", dpi=dpi)
        os.replace(partial, target)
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


def read_text(path, error):
    """The text of PATH, or of standard input for '-', and the name to give it in messages.

    A file that cannot be opened raises ERROR naming it; bytes that are not UTF-8 are replaced,
    so that the reader of the lines reports the line they spoil."""
    if path == "-":
        return sys.stdin.read(), "standard input"
    try:
        with open(path, "r", encoding="utf-8", errors="replace") as f:
            return f.read(), path
    except OSError as e:
        raise error(f"{path}: cannot be read: {e.strerror}") from None


def draw_file(prog, path, error, draw, pip_hint=False):
    """The body of a plotting tool: DRAW(text, name) with the text of PATH ('-' standard input).

    Returns the exit status: 3, after saying how to install it, where matplotlib is missing;
    1 for an ERROR, said on standard error after PROG; 0 when drawn."""
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print(f"{prog}: matplotlib is not installed for {sys.executable}. Install it with\n"
              "  apt-get install python3-matplotlib   (Debian, for /usr/bin/python3)" +
              ("\nor\n  pip install matplotlib" if pip_hint else ""), file=sys.stderr)
        return 3
    try:
        draw(*read_text(path, error))
    except error as e:
        print(f"{prog}: error: {e}", file=sys.stderr)
        return 1
    return 0
