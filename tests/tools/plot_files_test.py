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
