"""morvane.schedule: the points of a schedule in segments, the same to the bit
as the file morvane-schedule writes, and a ValueError naming the segment."""

import os
import subprocess

import numpy as np
import pytest

import morvane
from conftest import read_schedule

TEXT = "start at 25; heat 7.5 K/s to 850; hold 2 min; cool 20 K/min to 700; quench"


@pytest.fixture
def schedule_exe():
    exe = os.environ.get("MORVANE_SCHEDULE_EXE")
    if not exe:
        pytest.skip("MORVANE_SCHEDULE_EXE is not set (run the tests through ctest)")
    return exe


@pytest.mark.parametrize("options,kwargs", [((), {}),
                                            (("--step", "3 K, 7 s", "--quench-rate", "50", "--quench-temperature",
                                              "100"), dict(step_K=3, step_s=7, quench_rate=50,
                                                            quench_temperature=100))])
def test_points_are_those_of_the_written_file(schedule_exe, tmp_path, options, kwargs):
    path = tmp_path / "temperature"
    done = subprocess.run([schedule_exe, TEXT, "-o", str(path), *options], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert path.read_text().endswith("\n-1 0\n")
    time, temperature = morvane.schedule(TEXT, **kwargs)
    file_time, file_temperature = read_schedule(path)
    assert time.tolist() == file_time
    assert temperature.tolist() == file_temperature


def test_corners_and_spacing():
    time, temperature = morvane.schedule("heat 10 K/s to 850; hold 10 min")
    assert isinstance(time, np.ndarray) and time.dtype == np.float64
    assert len(time) == 1 + 830 + 600
    assert (time[0], temperature[0]) == (0.0, 20.0)
    assert (time[830], temperature[830]) == (83.0, 850.0)
    assert (time[-1], temperature[-1]) == (683.0, 850.0)
    assert np.all(np.diff(time) > 0)
    assert np.max(np.abs(np.diff(temperature))) <= 1.0


@pytest.mark.parametrize("text,words", [
    ("heat 0 K/s to 850", 'segment 1 ("heat 0 K/s to 850"): the rate 0 K/s is not above zero'),
    ("heat 5 K/s to 900; hold", 'segment 2 ("hold"): a hold needs its time'),
    ("heat 5 K/s to 900; simmer 3 min", "'simmer' is no word of a schedule"),
    ("heat 5 K/s to 900; cool 5 K/s to 950", "does not fall"),
])
def test_refusals_name_the_segment(text, words):
    with pytest.raises(ValueError, match=None) as caught:
        morvane.schedule(text)
    assert words in str(caught.value)
