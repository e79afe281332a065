"""Bad values and bad files raise Python exceptions with the programs' messages."""

import math
import os
import pathlib
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest

import morvane
from conftest import EXAMPLES
from test_steel import C045

STEEL = morvane.Steel(**C045)


@pytest.mark.parametrize("changes, error, message", [
    (dict(ferrite_half_thickness=0.0), ValueError,
     "lalpha (ferrite half-thickness) = 0.0 m; every length of line 2 must be positive"),
    (dict(colony_diameter=-1e-5), ValueError,
     "lcol (pearlite colony diameter) = -1e-05 m; every length of line 2 must be positive"),
    (dict(C=1e-4), ValueError, "carbon content 1e-04 wt.% gives a carbon mole fraction of"),
    (dict(ac1=math.nan), ValueError, "ac1 = NaN degC is not a finite number"),
    (dict(Mn=math.inf), ValueError, "Mn = Inf wt.% is not a finite number"),
    (dict(ac1=None), TypeError, "Steel() needs ac1"),
    (dict(C="0.4"), TypeError, ""),
    # What every door but morvane without arguments refuses (before, a colony
    # of 20 m kept morvane.run busy for hours).
    (dict(colony_diameter=20.0), ValueError,
     "a colony diameter of 20 m over a pearlite spacing of 1.8e-07 m gives 1.11111e+08 lamellae per colony"),
    (dict(ac1=-300.0), ValueError, "Ac1 -300 degC is below absolute zero (-273.15 degC)"),
], ids=["zero_length", "negative_length", "too_little_carbon", "nan_ac1", "inf_manganese", "missing_ac1",
        "text_carbon", "colony_in_metres", "ac1_below_absolute_zero"])
def test_bad_steel_values(changes, error, message):
    values = {**C045, **changes}
    values = {k: v for k, v in values.items() if v is not None}
    with pytest.raises(error) as raised:
        morvane.Steel(**values)
    assert str(raised.value).startswith(message)


def run_in_worker(case):
    steel, network, resolution = case
    return morvane.run(steel, [0.0, 60.0, 70.0], [20.0, 760.0, 800.0], network=network, resolve=resolution).austenite


def test_networks_and_resolutions_are_handed_to_a_pool():
    import multiprocessing
    import pickle
    network = morvane.Network.from_files(EXAMPLES / "c045-medium" / "heat-1Ks" / "weightfile",
                                         EXAMPLES / "c045-medium" / "heat-1Ks" / "minmaxfile")
    resolution = morvane.Resolution(max_step_K=0.5, tol=0.01)
    assert repr(pickle.loads(pickle.dumps(network))) == repr(network)
    assert pickle.loads(pickle.dumps(resolution)) == resolution
    cases = [(STEEL, network, resolution), (STEEL, morvane.Network.default(), morvane.Resolution.default())]
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        there = pool.map(run_in_worker, cases)
    for got, case in zip(there, cases):
        assert np.array_equal(got, run_in_worker(case))  # the same bits
    state = network.__getstate__()
    with pytest.raises(ValueError, match="not the state of a Network"):
        morvane.Network.__new__(morvane.Network).__setstate__((state[0], state[1][:-1], *state[2:]))


def test_lever_rule_refuses_eutectoid_steel_as_kestrovan_does():
    with pytest.raises(ValueError, match=r"^carbon content = 0\.8 wt\.%: the model needs a hypoeutectoid steel "
                                         r"\(below the eutectoid 0\.77 wt\.%\)$"):
        morvane.Steel.from_lever_rule(C=0.8, ferrite_half_thickness=1e-5, spacing=2e-7, colony_diameter=1e-5,
                                      ac1=725.0)


@pytest.mark.parametrize("time, temperature, message", [
    ([0.0, 1.0], [20.0], "time has 2 points and temperature 1: a schedule needs one temperature per time"),
    ([], [], "the schedule is empty: a run needs at least one point"),
    ([0.0, -1.0], [20.0, 30.0], "time[1] = -1.0 s is negative: a schedule starts at 0 s"),
    ([0.0, 5.0, 2.0], [20.0, 30.0, 40.0],
     "time[2] = 2.0 s comes before time[1] = 5.0 s: the times of a schedule must not decrease"),
    ([0.0, math.nan], [20.0, 30.0], "time[1] = NaN s is not a finite number"),
    ([0.0, 1.0], [20.0, math.inf], "temperature[1] = Inf degC is not a finite number"),
    ([0.0, 1.0], [20.0, -280.0], "temperature[1] = -280.0 degC is below absolute zero (-273.0 degC)"),
    ([[0.0, 1.0]], [[20.0, 30.0]], "time must be one-dimensional, not of shape (1, 2)"),
    (["a"], [20.0], "time must be a sequence of numbers"),
], ids=["lengths", "empty", "negative_time", "decreasing_time", "nan_time", "inf_temperature", "below_absolute_zero",
        "two_dimensional",
        "text"])
def test_bad_schedules(time, temperature, message):
    with pytest.raises(ValueError) as raised:
        morvane.run(STEEL, time, temperature)
    assert str(raised.value).startswith(message)


def test_bad_arguments_of_run():
    with pytest.raises(ValueError, match=r"^the temperature step of a resolved run must be positive and finite"):
        morvane.Resolution(max_step_K=0.0)
    with pytest.raises(TypeError, match="resolve must be True, False or a morvane.Resolution"):
        morvane.run(STEEL, [0.0], [20.0], resolve="yes")
    with pytest.raises(TypeError, match="network must be a morvane.Network or None"):
        morvane.run(STEEL, [0.0], [20.0], network="default")
    with pytest.raises(TypeError, match="steel must be a morvane.Steel"):
        morvane.run(C045, [0.0], [20.0])


def program_error(morvane_exe, work):
    done = subprocess.run([morvane_exe], cwd=work, capture_output=True, text=True)
    assert done.returncode == 1
    prefix = "morvane: error: "
    errors = [line for line in done.stderr.splitlines() if line.startswith(prefix)]  # warnings may come first
    assert len(errors) == 1, done.stderr
    return errors[0][len(prefix):]


@pytest.mark.parametrize("line, replacement", [
    (1, "0.450 0.250 abc\n"),  # not a number
    (1, "0.450 0.250 0.700 0.200 0.100 0.020 0.000\n"
        "  0.0000E+00 0.9625E-05 0.1800E-06 0.5625E-05 0.1500E-04\n"),  # refused by the model
])
def test_bad_steel_file_message_is_the_programs(line, replacement, morvane_exe, tmp_path, monkeypatch):
    work = tmp_path / "run"
    shutil.copytree(EXAMPLES / "c045-medium" / "heat-1Ks", work)
    lines = (work / "inputfile3").read_text().splitlines(keepends=True)
    count = replacement.count("\n")
    lines[line - 1:line - 1 + count] = [replacement]
    (work / "inputfile3").write_text("".join(lines))
    expected = program_error(morvane_exe, work)
    monkeypatch.chdir(work)
    with pytest.raises(ValueError) as raised:
        morvane.Steel.from_file("inputfile3")
    assert str(raised.value) == expected


def test_missing_files_are_os_errors(tmp_path, monkeypatch):
    with pytest.raises(FileNotFoundError, match=r"nowhere/inputfile3: no such file$"):
        morvane.Steel.from_file(tmp_path / "nowhere" / "inputfile3")
    with pytest.raises(FileNotFoundError, match=r"/weightfile: no such file$"):
        morvane.Network.from_files(tmp_path / "weightfile", tmp_path / "minmaxfile")
    with pytest.raises(OSError, match=r"is a directory, not a file"):
        morvane.Steel.from_file(tmp_path)
    with pytest.raises(OSError, match=r"inputfile3: cannot be created in"):
        STEEL.to_file(tmp_path / "nowhere" / "inputfile3")


def test_bad_network_files_are_value_errors(tmp_path):
    folder = EXAMPLES / "c045-medium" / "heat-1Ks"
    weights = (folder / "weightfile").read_text().splitlines(keepends=True)
    (tmp_path / "weightfile").write_text("".join(weights[:100]))
    with pytest.raises(ValueError, match=r"weightfile: ends after 100 of the 131 values"):
        morvane.Network.from_files(tmp_path / "weightfile", folder / "minmaxfile")
    minmax = (folder / "minmaxfile").read_text().splitlines(keepends=True)
    minmax[8] = "1.0 1.0\n"
    (tmp_path / "minmaxfile").write_text("".join(minmax))
    with pytest.raises(ValueError, match=r"minmaxfile: line 9: "):
        morvane.Network.from_files(folder / "weightfile", tmp_path / "minmaxfile")


def test_value_the_file_layout_cannot_hold(tmp_path):
    target = tmp_path / "inputfile3"
    target.write_text("kept\n")
    with pytest.raises(ValueError, match=r"Ac1 = 1000.0 degC does not fit the 5-character field"):
        # (The built-in fits: the steel's own diagram refuses an Ac1 above its Ac3.)
        STEEL.replace(equilibrium="builtin", ac1=1000.0).to_file(target)
    assert target.read_text() == "kept\n"


def test_warnings_are_the_programs(run_program):
    from conftest import read_schedule
    case = "c045-medium/dip-below-ac1"
    work, done = run_program(case)
    prefix = "morvane: warning: temperature: line "
    program = [line[len(prefix):].split(": ", 1) for line in done.stderr.splitlines() if line.startswith(prefix)]
    assert len(program) == 1  # the cooling after austenite formed
    # The program's defaults: the built-in fits, the cooling not followed.
    steel = morvane.Steel.from_file(EXAMPLES / case / "inputfile3", equilibrium="builtin")
    with pytest.warns(morvane.InputWarning) as caught:
        morvane.run(steel, *read_schedule(EXAMPLES / case / "temperature"), resolve=False, cooling=False)
    (line, message), = program
    # The program counts lines of its file from 1, the module points from 0.
    assert [str(w.message) for w in caught] == [f"point {int(line) - 1}: {message}"]
    with pytest.warns(morvane.InputWarning, match=r"^lengths are in metres: a pearlite colony diameter of 0.004 m "):
        morvane.run(STEEL.replace(colony_diameter=0.004), [0.0, 100.0], [20.0, 700.0])
    # Two lengths in micrometres: one warning, the other counted as a length, not as a point.
    with pytest.warns(morvane.InputWarning) as caught:
        morvane.run(STEEL.replace(colony_diameter=4.0, spacing=0.2), [0.0, 100.0], [20.0, 700.0])
    metres = [str(w.message) for w in caught if str(w.message).startswith("lengths are in metres")]
    assert len(metres) == 1 and metres[0].endswith("(and 1 more like it)"), metres


def test_a_kind_of_warning_is_said_once_with_its_count():
    # A schedule in kelvin: 4 points above the melting point of iron, one warning.
    time = [10.0 * k for k in range(14)]
    temperature = [293.0] + [1000.0 + 273.0 + 30.0 * k for k in range(13)]
    with pytest.warns(morvane.InputWarning) as caught:
        morvane.run(STEEL, time, temperature, resolve=False)
    melting = [str(w.message) for w in caught if "melting point of iron" in str(w.message)]
    assert len(melting) == 1, [str(w.message) for w in caught]
    assert melting[0].endswith("more points)")
    # The batch: one warning per kind for all its histories, with their count.
    with pytest.warns(morvane.InputWarning) as caught:
        morvane.batch(STEEL, {"a": (time, temperature), "b": (time, temperature)}, resolve=False)
    melting = [str(w.message) for w in caught if "melting point of iron" in str(w.message)]
    assert len(melting) == 1 and melting[0].startswith("2 histories ('a', 'b'); history 'a': point 10: 1543 degC lies above"), melting


@pytest.mark.parametrize("change, says", [
    ({"ferrite_half_thickness": 4.0}, r"starting ferrite fraction .* is 415584, outside 0 to 1"),
    ({"spacing": 1e-8}, r"pearlite interlamellar spacing\) = 1e-08 m is not above"),
    ({"izero": -0.013}, r"izero .* = -0.013"),
    ({"repeat_half_thickness": 1e-320}, r"not finite"),
])
def test_steels_the_model_cannot_use_are_refused(change, says):
    with pytest.raises(ValueError, match=says):
        STEEL.replace(**change)


def test_lengths_that_do_not_add_up_warn():
    # Repeat half-thickness 20 um for 4 + 5.625 um: the fractions start at 0.48.
    steel = STEEL.replace(ferrite_half_thickness=4e-6, repeat_half_thickness=20e-6, spacing=1.8e-7,
                          pearlite_half_thickness=5.625e-6, colony_diameter=1.5e-5)
    with pytest.warns(morvane.InputWarning, match=r"is not the ferrite half-thickness plus the pearlite"):
        morvane.run(steel, [0.0, 100.0], [20.0, 700.0])


@pytest.mark.parametrize("call, message", [
    (lambda: morvane.batch(STEEL, [([0.0, 1.0], [20.0, 30.0])], threads=10**5), "threads = 100000: at most 4096"),
    (lambda: morvane.batch(STEEL, [([0.0, 1.0], [20.0, 30.0])], threads=2**70), "threads = 1180591620717411303424"),
    (lambda: morvane.cht(STEEL, threads=10**5), "threads = 100000: at most 4096"),
    (lambda: morvane.tta(STEEL, [760.0], rate=1e-300), "heating rate 1e-300 K/s: the slowest a diagram takes is 1e-04"),
    (lambda: morvane.tta(STEEL, [5001.0]), "hold temperature 5001.0 degC: above 5000.0 degC"),
    (lambda: morvane.fit(STEEL, curves=[([0.0, 1000.0], [20.0, 1020.0], [0.0, 1.0])], max_evaluations=10**12),
     "max_evaluations = 1000000000000: a whole number from 1 to 2147483647"),
], ids=["batch_threads", "batch_threads_huge", "cht_threads", "tta_rate", "tta_hold", "fit_evaluations"])
def test_limits_are_value_errors_naming_the_argument(call, message):
    with pytest.raises(ValueError, match="^" + message.replace("(", r"\(")):
        call()


# Threads the system refuses (here an address space that holds only a few
# more thread stacks, as `ulimit -v` sets one): a RuntimeError that names the
# argument and how many threads could not be started.
THREAD_LIMIT = """
import resource
import morvane
steel = morvane.Steel(**{steel!r})
with open("/proc/self/statm") as f:
    pages = int(f.read().split()[0])
limit = pages * resource.getpagesize() + (64 << 20)
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    morvane.cht(steel, rates=[1.0 + k for k in range(1000)], threads=1000)
except RuntimeError as e:
    print(e)
"""


def test_threads_the_system_refuses_are_a_runtime_error_naming_the_argument():
    done = subprocess.run([sys.executable, "-c", THREAD_LIMIT.format(steel=C045)], capture_output=True, text=True,
                          timeout=60)
    assert re.match(r"^threads: \d+ of the 1000 threads could not be started \(.+\): give fewer threads$",
                    done.stdout.strip()), done.stdout + done.stderr


# Ctrl-C while the engine works, within one call: a KeyboardInterrupt within
# half a second, not when the whole computation has ended (each call runs far longer than the
# second before the interrupt).
INTERRUPTED = """
import os, signal, sys, threading, time
import morvane
steel = morvane.Steel(**{steel!r})
heating = (list(range(0, 2000)), [20.0 + 0.5 * k for k in range(2000)])
calls = {{
    "run": lambda: morvane.run(steel, *heating, resolve=morvane.Resolution(max_step_K=1e-6)),
    "batch": lambda: morvane.batch(steel, [heating] * 200, threads=2,
                                   resolve=morvane.Resolution(max_step_K=1e-4)),
    "cht": lambda: morvane.cht(steel, rates=[0.1 * (k + 1) for k in range(2000)], threads=2,
                               resolve=morvane.Resolution(max_step_K=0.001)),
    # Holds near Ac1 in steps of 1e-4 s take seconds each.
    "tta": lambda: morvane.tta(steel, [725.0 + 0.25 * k for k in range(200)], threads=2, longest_hold=4000.0,
                               resolve=morvane.Resolution(max_step_s=1e-4)),
    "fit": lambda: morvane.fit(steel, curves=[(heating[0], heating[1],
                                               [min(1.0, max(0.0, (T - 730.0) / 60.0)) for T in heating[1]])],
                               max_evaluations=10**6, threads=2, resolve=morvane.Resolution(max_step_K=1e-4)),
}}
sent = []
def interrupt():
    sent.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)
threading.Timer(1.0, interrupt).start()
try:
    calls[sys.argv[1]]()
    print("finished")
except KeyboardInterrupt:
    print("interrupted %.3f s after the signal" % (time.monotonic() - sent[0]))
"""


@pytest.mark.parametrize("call", ["run", "batch", "cht", "tta", "fit"])
def test_ctrl_c_stops_the_engine_at_once(call):
    script = INTERRUPTED.format(steel=C045)
    done = subprocess.run([sys.executable, "-c", script, call], capture_output=True, text=True, timeout=120)
    assert done.stdout.startswith("interrupted"), done.stdout + done.stderr
    # The interrupt came at 1 s; the computation would take far longer. The
    # engine looks for it at every processed state, not only at the caller's
    # points (a resolved run took 3 s to stop).
    assert float(done.stdout.split()[1]) < 0.5, done.stdout


def test_point_far_above_anything_physical_is_refused_at_once():
    with pytest.raises(ValueError, match=r"^temperature\[1\] = 1e\+200 degC is above 5000"):
        morvane.run(STEEL, [0.0, 10.0], [20.0, 1e200])


def test_file_without_line_ends_is_bounded():
    with pytest.raises(ValueError, match=r"^/dev/zero: line 1: longer than 16 MiB"):
        morvane.Steel.from_file("/dev/zero")


def test_the_namespace_shows_only_the_packages_own_names():
    shown = [name for name in dir(morvane) if not name.startswith("__")]
    assert shown == sorted(name for name in morvane.__all__ if not name.startswith("__"))
    for name in morvane.__all__:
        assert hasattr(morvane, name), name
    for borrowed in ("np", "os", "json", "List", "Optional", "warnings"):
        assert borrowed not in dir(morvane)
