"""The example script of examples/python runs as a user would run it and
writes its plot."""

import os
import pathlib
import subprocess
import sys

import morvane
from conftest import SOURCE_DIR


def test_example_script_writes_its_plot(tmp_path):
    script = SOURCE_DIR / "examples" / "python" / "heating_rates.py"
    # The package as this test imports it; no backend chosen for the script (it takes Agg itself).
    env = {k: v for k, v in os.environ.items() if k != "MPLBACKEND"}
    env["PYTHONPATH"] = str(pathlib.Path(morvane.__file__).resolve().parents[1])
    done = subprocess.run([sys.executable, str(script)], cwd=tmp_path, capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stderr
    png = tmp_path / "heating_rates.png"
    assert done.stdout.splitlines()[-1] == "wrote heating_rates.png"
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n" and png.stat().st_size > 20000
