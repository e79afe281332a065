"""What the plot scripts share: a PNG written whole or not at all."""

import os
import tempfile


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
    try:
        with os.fdopen(fd, "wb") as f:
            fig.savefig(f, format="png", dpi=dpi)
        os.replace(partial, out_path)
    except BaseException as e:
        if os.path.exists(partial):
            os.unlink(partial)
        if isinstance(e, OSError):
            raise error(f"{out_path}: cannot be written: {e.strerror}") from None
        raise
