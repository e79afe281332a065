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


def test_induction_example_prints_its_depth_and_a_falling_profile(tmp_path):
    script = SOURCE_DIR / "examples" / "python" / "induction_hardening.py"
    env = {k: v for k, v in os.environ.items() if k != "MPLBACKEND"}
    env["PYTHONPATH"] = str(pathlib.Path(morvane.__file__).resolve().parents[1])
    done = subprocess.run([sys.executable, str(script), "profile.png"], cwd=tmp_path, capture_output=True, text=True,
                          env=env)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    rows = [line.split() for line in lines[1:] if line.split() and line.split()[0][0].isdigit()]
    hardness = [float(row[4]) for row in rows]
    assert len(hardness) == 41
    # From the surface inward the hardness never rises, and falls from martensite to ferrite-pearlite.
    assert all(b <= a for a, b in zip(hardness, hardness[1:])), hardness
    assert hardness[0] > 600.0 and hardness[-1] < 250.0
    depth = [line for line in lines if line.startswith("effective hardening depth")]
    assert depth and 0.5 < float(depth[0].split()[3]) < 2.0, lines[-3:]
    assert (tmp_path / "profile.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
