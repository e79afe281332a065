"""What the plot scripts share: a PNG written whole or not at all."""

import os
import signal
import tempfile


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
