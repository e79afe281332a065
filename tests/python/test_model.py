"""morvane.Model: the states of many integration points as rows of one array,
the vectorised step, runs that copy and save, and the step against feeding a
run and against the C interface's step, to the bit."""

import ctypes
import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

import morvane
from conftest import EXAMPLES, read_schedule

pytestmark = pytest.mark.filterwarnings("ignore::morvane.InputWarning")

STEEL_FILE = EXAMPLES / "c045-medium" / "dip-below-ac1" / "inputfile3"
STEEL = morvane.Steel.from_file(STEEL_FILE)
NAMES = ("time", "temperature", "austenite", "pearlite", "ferrite", "austenite_carbon", "cooling_ferrite",
         "cooling_pearlite", "bainite", "martensite", "retained_austenite", "hardness_HV")


def chain(model, time, temperature, states, **options):
    """The states stepped along the points; the step results of each step."""
    steps = []
    for k in range(1, len(time)):
        steps.append(model.step(time[k - 1], temperature[k - 1], time[k], temperature[k], states, out=states,
                                **options))
    return steps


@pytest.mark.parametrize("resolve", [False, True], ids=["plain", "resolved"])
def test_steps_equal_the_run_and_a_fed_run(resolve):
    # A dip below Ac1 after austenite formed, then a cooling: every point but
    # the last (which a whole run finishes) is the step chain's, to the bit.
    time, temperature = read_schedule(EXAMPLES / "c045-medium" / "dip-below-ac1" / "temperature")
    time, temperature = time + [time[-1] + 200.0], temperature + [20.0]
    model = morvane.Model(STEEL, resolve=resolve)
    whole = morvane.run(STEEL, time, temperature, resolve=resolve)
    states = model.initial_states(1)
    fed = model.run()
    fed.feed(time[0], temperature[0])
    for k, step in enumerate(chain(model, time, temperature, states), start=1):
        values = fed.feed(time[k], temperature[k])
        for name in NAMES:
            assert np.array_equal(step[name][0], values[name], equal_nan=True), (k, name)
            if k < len(time) - 1:
                assert np.array_equal(step[name][0], getattr(whole, name)[k], equal_nan=True), (k, name)
        assert morvane.STAGES[step["stage"][0]] == values["stage"]
        if k < len(time) - 1:
            assert values["stage"] == whole.stage[k]
    if not resolve:
        # (A resolved run fed point by point keeps one value of its own
        # bookkeeping otherwise than a chain of steps loaded from its state;
        # its fractions are the same, above.)
        assert fed.state().tobytes() == states[0].tobytes()
    assert whole.martensite[-1] > 0.0  # the cooling is in it


def histories(n):
    """n points heated at their own rates to their own peaks, then cooled: one
    time axis, a temperature per point."""
    time = np.linspace(0.0, 60.0, 61)
    peaks = np.linspace(700.0, 950.0, n)
    heat = np.minimum(time / 30.0, 1.0)
    up = 20.0 + np.outer(heat, peaks - 20.0)
    down = np.where(time[:, None] > 30.0, -np.outer(np.maximum(time - 30.0, 0.0), (peaks - 20.0) / 40.0), 0.0)
    return time, up + down


def test_many_points_on_any_threads_in_place_or_not_are_each_alone():
    model = morvane.Model(STEEL, resolve=False)
    time, T = histories(24)
    together = model.initial_states(24)
    apart = model.initial_states(24)
    for k in range(1, len(time)):
        one = model.step(time[k - 1], T[k - 1], time[k], T[k], together, out=together, threads=4)
        new = model.step(time[k - 1], T[k - 1], time[k], T[k], apart, threads=1)
        assert new["states"].tobytes() == one["states"].tobytes()
        assert new["states"] is not apart
        apart = new["states"]
    alone = model.initial_states(1)
    for k in range(1, len(time)):
        last = model.step(time[k - 1], T[k - 1, 5], time[k], T[k, 5], alone, out=alone)
    assert alone[0].tobytes() == together[5].tobytes()
    assert last["martensite"][0] == model.read(together)["martensite"][5] > 0.0
    assert together.tobytes() != model.initial_states(24).tobytes()


def test_a_state_saved_continues_in_another_process_and_a_copy_on_its_own(tmp_path):
    model = morvane.Model(STEEL, resolve=False)
    run = model.run()
    for t, T in ((0.0, 20.0), (80.0, 820.0), (100.0, 820.0)):
        run.feed(t, T)
    copy = run.copy()
    np.save(tmp_path / "state.npy", run.state())
    here = [run.feed(200.0, 300.0)["hardness_HV"], run.feed(300.0, 20.0)["hardness_HV"]]
    assert [copy.feed(200.0, 300.0)["hardness_HV"], copy.feed(300.0, 20.0)["hardness_HV"]] == here
    assert copy.points == run.points == 5
    script = (f"import numpy as np, morvane\n"
              f"m = morvane.Model(morvane.Steel.from_file({str(STEEL_FILE)!r}), resolve=False)\n"
              f"r = m.run(np.load({str(tmp_path / 'state.npy')!r}))\n"
              f"print(repr(r.feed(200.0, 300.0)['hardness_HV']), repr(r.feed(300.0, 20.0)['hardness_HV']))\n"
              f"np.save({str(tmp_path / 'there.npy')!r}, r.state())\n")
    env = dict(os.environ, PYTHONPATH=str(pathlib.Path(morvane.__file__).resolve().parents[1]))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stderr
    assert [float(v) for v in done.stdout.split()] == here
    assert np.load(tmp_path / "there.npy").tobytes() == run.state().tobytes()


def c_library():
    build = os.environ.get("AUS_BUILD_DIR")
    path = pathlib.Path(build) / "capi" / "libmorvane.so" if build else None
    if path is None or not path.exists():
        pytest.skip("the C library is not in AUS_BUILD_DIR (run the tests through ctest)")
    return ctypes.CDLL(str(path))


def test_the_step_is_the_c_interfaces_to_the_bit():
    # The C model's defaults (plain, the cooling followed, the steel's own
    # diagram) are Model(steel, resolve=False)'s: the same states, byte for byte.
    lib = c_library()
    steel, network, c_model = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_void_p()
    assert lib.morvane_steel_from_file(str(STEEL_FILE).encode(), ctypes.byref(steel)) == 0
    assert lib.morvane_network_default(ctypes.byref(network)) == 0
    assert lib.morvane_model_new(steel, network, None, ctypes.byref(c_model)) == 0
    size = ctypes.c_size_t()
    assert lib.morvane_state_size(c_model, ctypes.byref(size)) == 0
    model = morvane.Model(STEEL, resolve=False)
    assert size.value == model.state_size
    c_state = np.zeros(size.value)
    pointer = c_state.ctypes.data_as(ctypes.POINTER(ctypes.c_double))
    assert lib.morvane_state_init(c_model, pointer) == 0
    states = model.initial_states(1)
    assert c_state.tobytes() == states[0].tobytes()
    time, T = histories(3)
    lib.morvane_step.argtypes = [ctypes.c_void_p] + [ctypes.c_double] * 4 + [ctypes.POINTER(ctypes.c_double)] * 2 + \
        [ctypes.c_void_p]
    for k in range(1, len(time)):
        assert lib.morvane_step(c_model, time[k - 1], T[k - 1, 2], time[k], T[k, 2], pointer, pointer, None) == 0
        step = model.step(time[k - 1], T[k - 1, 2], time[k], T[k, 2], states, out=states)
        assert c_state.tobytes() == states[0].tobytes(), k
    assert step["martensite"][0] > 0.0
    lib.morvane_model_free(c_model)
    lib.morvane_network_free(network)
    lib.morvane_steel_free(steel)


def test_refusals_name_the_point_and_leave_its_state():
    model = morvane.Model(STEEL, resolve=False)
    states = model.initial_states(3)
    model.step(0.0, 20.0, 10.0, 300.0, states, out=states)
    before = states.copy()
    with pytest.raises(ValueError, match=r"^point 1: .*\(the other points were stepped; this one's state is as it was\)"):
        model.step(10.0, 300.0, np.array([20.0, 5.0, 20.0]), 400.0, states, out=states)
    assert states[1].tobytes() == before[1].tobytes() and states[0].tobytes() != before[0].tobytes()
    other = morvane.Model(STEEL.replace(equilibrium="builtin"), resolve=False)
    with pytest.raises(ValueError, match=r"^point 0: "):
        other.step(20.0, 400.0, 30.0, 500.0, states[:1].copy())
    with pytest.raises(ValueError, match=r"states must be of shape \(points, %d\)" % model.state_size):
        model.step(0.0, 20.0, 1.0, 30.0, np.zeros((2, 3)))
    with pytest.raises(ValueError, match=r"T1: one value, or one per point \(3\)"):
        model.step(20.0, 400.0, 30.0, [1.0, 2.0], states)
