"""morvane.run against the morvane program: the same numbers to the last bit."""

import math

import numpy as np
import pytest

import morvane
from conftest import CASES, EXAMPLES, read_results_csv, read_schedule

# The dip below Ac1 is a cooling after austenite formed, which run() warns of.
pytestmark = pytest.mark.filterwarnings("ignore::morvane.InputWarning")


COOLED = ("cooling_ferrite", "cooling_pearlite", "bainite", "martensite", "retained_austenite", "hardness_HV")


# The heating alone under the built-in fits is morvane without options; the
# defaults of run() (the steel's own diagram, the cooling followed) are
# morvane --equilibrium steel --cooling.
@pytest.mark.parametrize("cooling", [False, True], ids=["heating-builtin", "cooling-steel"])
@pytest.mark.parametrize("case", CASES)
def test_unresolved_run_equals_program_csv(case, cooling, run_program):
    options = ("--equilibrium", "steel", "--cooling") if cooling else ()
    work, done = run_program(case, *options, "--csv", "__WORK__/results.csv")
    assert done.returncode == 0, done.stderr
    rows = read_results_csv(work / "results.csv")

    folder = EXAMPLES / case
    steel = morvane.Steel.from_file(folder / "inputfile3", equilibrium=None if cooling else "builtin")
    network = morvane.Network.from_files(folder / "weightfile", folder / "minmaxfile")
    time, temperature = read_schedule(folder / "temperature")
    result = morvane.run(steel, time, temperature, network=network, resolve=False, cooling=cooling)

    assert len(result) == len(rows)
    columns = [("time_s", result.time), ("temperature_C", result.temperature), ("austenite", result.austenite),
               ("pearlite", result.pearlite), ("ferrite", result.ferrite)]
    if cooling:
        columns += [(name, getattr(result, name)) for name in COOLED]
    for name, column in columns:
        expected = np.array([float(r[name]) if r[name] != "" else math.nan for r in rows])
        # The CSV holds the shortest text of each double, so equal means bit for bit.
        mismatch = np.flatnonzero((column != expected) & ~(np.isnan(column) & np.isnan(expected)))
        assert mismatch.size == 0, f"{name} differs first at point {mismatch[0]}: {column[mismatch[0]]!r} " \
                                   f"against {expected[mismatch[0]]!r}"
    assert list(result.stage) == [r["stage"] for r in rows]

    # The console lines of the model itself, after the program's own lines
    # about its files, are the result's messages.
    console = (folder / "console.txt").read_text().splitlines() if not cooling else done.stdout.splitlines()
    start = console.index(" ... Heating to reaction temperature  ...") + 1
    assert result.messages == [line[1:] for line in console[start:]]


@pytest.mark.parametrize("case", ["c045-medium/heat-10Ks", "c020-lowalloy/intercritical-760C"])
def test_resolved_run_equals_program_csv(case, run_program):
    work, done = run_program(case, "--resolve", "--resolve-dT", "0.5", "--resolve-dt", "2", "--csv",
                             "__WORK__/results.csv")
    assert done.returncode == 0, done.stderr
    rows = read_results_csv(work / "results.csv")
    folder = EXAMPLES / case
    time, temperature = read_schedule(folder / "temperature")
    resolution = morvane.Resolution(max_step_K=0.5, max_step_s=2.0)
    assert resolution.substeps == morvane.Resolution.default().substeps
    # morvane's own defaults: the built-in fits, no cooling.
    result = morvane.run(morvane.Steel.from_file(folder / "inputfile3", equilibrium="builtin"), time, temperature,
                         resolve=resolution, cooling=False)
    assert np.array_equal(result.austenite, [float(r["austenite"]) for r in rows])
    assert np.array_equal(result.pearlite, [float(r["pearlite"]) for r in rows])
    assert list(result.stage) == [r["stage"] for r in rows]


def test_built_in_network_is_the_shipped_one():
    # The examples carry the project's default network as files.
    folder = EXAMPLES / CASES[0]
    steel = morvane.Steel.from_file(folder / "inputfile3")
    time, temperature = read_schedule(folder / "temperature")
    from_files = morvane.run(steel, time, temperature,
                             network=morvane.Network.from_files(folder / "weightfile", folder / "minmaxfile"),
                             resolve=False)
    built_in = morvane.run(steel, time, temperature, resolve=False)
    assert np.array_equal(from_files.austenite, built_in.austenite)


def test_arrays_and_sequences_give_the_same_run():
    folder = EXAMPLES / "c020-lowalloy" / "heat-10Ks"
    steel = morvane.Steel.from_file(folder / "inputfile3")
    time, temperature = read_schedule(folder / "temperature")
    as_lists = morvane.run(steel, time, temperature, resolve=False)
    as_arrays = morvane.run(steel, np.array(time), np.array(temperature, dtype=np.float32).astype(np.float64),
                            resolve=False)
    assert np.array_equal(as_lists.austenite, as_arrays.austenite)
    assert as_lists.time.dtype == np.float64 and as_lists.stage.dtype.kind == "U"


def test_resolved_run_is_repeatable_and_independent_of_point_spacing():
    steel = morvane.Steel.from_file(EXAMPLES / "c045-medium" / "heat-1Ks" / "inputfile3")
    # The same 10 K/s heating and hold written with 50 K points and with 0.5 K points.
    coarse_t = [0.0] + [58.0 + k * 5.0 for k in range(8)] + [123.0]
    coarse_T = [20.0] + [600.0 + k * 50.0 for k in range(8)] + [950.0]
    a = morvane.run(steel, coarse_t, coarse_T)
    b = morvane.run(steel, coarse_t, coarse_T)
    assert np.array_equal(a.austenite, b.austenite) and a.resolution == morvane.Resolution.default()
    fine_t = np.concatenate([[0.0], 58.0 + np.arange(0, 701) * 0.05, [123.0]])
    fine_T = np.concatenate([[20.0], 600.0 + np.arange(0, 701) * 0.5, [950.0]])
    fine = morvane.run(steel, fine_t, fine_T)
    common = np.searchsorted(fine_t, coarse_t)
    assert np.allclose(fine_t[common], coarse_t)
    assert np.max(np.abs(fine.austenite[common] - a.austenite)) < 0.02
    unresolved = morvane.run(steel, coarse_t, coarse_T, resolve=False)
    assert unresolved.resolution is None
    assert not np.array_equal(unresolved.austenite, a.austenite)


def test_to_pandas_has_the_program_columns():
    pd = pytest.importorskip("pandas")
    steel = morvane.Steel.from_file(EXAMPLES / "c045-medium" / "heat-1Ks" / "inputfile3")
    result = morvane.run(steel, [0.0, 800.0], [20.0, 800.0])
    frame = result.to_pandas()
    assert isinstance(frame, pd.DataFrame)
    assert list(frame.columns) == ["time_s", "temperature_C", "austenite", "pearlite", "ferrite", "stage"]
    assert frame["austenite"].iloc[-1] == result.austenite[-1]
    assert math.isclose(frame["pearlite"].iloc[0], 0.45 / 0.77, rel_tol=1e-3)


def test_runs_on_python_threads_give_the_serial_results():
    # run() lets go of the interpreter while the model works: runs on several
    # Python threads at once overlap and must not disturb one another.
    from concurrent.futures import ThreadPoolExecutor
    steel = morvane.Steel.from_file(EXAMPLES / "c020-lowalloy" / "heat-1Ks" / "inputfile3")
    schedules = [(np.linspace(0.0, 900.0 / rate, 60), 20.0 + rate * np.linspace(0.0, 900.0 / rate, 60))
                 for rate in (0.5, 2.0, 8.0, 32.0)]
    serial = [morvane.run(steel, t, T).austenite for t, T in schedules]
    with ThreadPoolExecutor(max_workers=4) as pool:
        parallel = list(pool.map(lambda s: morvane.run(steel, *s).austenite, schedules * 2))
    for k, austenite in enumerate(parallel):
        assert np.array_equal(austenite, serial[k % 4])


def test_a_schedule_starting_at_room_temperature_in_kelvin_is_warned_of():
    steel = morvane.Steel.from_file(EXAMPLES / "c045-medium" / "heat-10Ks" / "inputfile3")
    with pytest.warns(morvane.InputWarning, match="starts at 293 degC, room temperature in kelvin"):
        result = morvane.run(steel, [0.0, 100.0, 700.0], [293.0, 1013.0, 1013.0], cooling=False)
    assert result.austenite[-1] == pytest.approx(1.0)  # run as given


# The cooling's inputs are the program's options: a heating that ends at its
# peak (quenched as told) and a dip that cools on its own.
@pytest.mark.parametrize("case", ["c045-medium/heat-10Ks", "c020-lowalloy/dip-below-ac1"])
def test_cooling_inputs_are_the_programs_options(case, run_program):
    work, done = run_program(case, "--equilibrium", "steel", "--cooling", "--grain-size-astm", "4", "--ms-andrews",
                             "--prior-hardness", "180", "--quench-temperature", "60", "--quench-rate", "40",
                             "--csv", "__WORK__/results.csv")
    assert done.returncode == 0, done.stderr
    rows = read_results_csv(work / "results.csv")
    folder = EXAMPLES / case
    steel = morvane.Steel.from_file(folder / "inputfile3")
    time, temperature = read_schedule(folder / "temperature")
    result = morvane.run(steel, time, temperature, resolve=False, grain_size_astm=4, ms="andrews",
                         prior_hardness=180, quench_temperature=60, quench_rate=40)
    assert result.cooling.grain_size_astm == 4.0 and result.cooling.ms == "andrews"
    for name in ("austenite",) + COOLED:
        expected = np.array([float(r[name]) if r[name] != "" else math.nan for r in rows])
        assert np.array_equal(getattr(result, name), expected, equal_nan=True), name
    default = morvane.run(steel, time, temperature, resolve=False)
    assert default.hardness_HV[-1] != result.hardness_HV[-1]
    with pytest.raises(ValueError, match=r"this run followed its cooling"):
        result.quench()


def test_ferrite_that_turns_without_diffusion_is_readable():
    # A coarse 0.2 C steel heated at 1000 K/s: under its own diagram the last
    # ferrite turns massively; the built-in fits know no such way.
    steel = morvane.Steel.from_lever_rule(C=0.2, Mn=0.5, ferrite_half_thickness=20e-6, spacing=2e-7,
                                          colony_diameter=2e-5, ac1=725.0)
    time, temperature = [0.0, 1.2, 2.0], [20.0, 1220.0, 1220.0]
    own = morvane.run(steel, time, temperature, cooling=False)
    builtin = morvane.run(steel.replace(equilibrium="builtin"), time, temperature, cooling=False)
    assert own.ferrite_massive.dtype == bool
    assert list(own.ferrite_massive) == [False, True, True] and not builtin.ferrite_massive.any()


@pytest.mark.parametrize("given, error, message", [
    (dict(grain_size_astm=30), ValueError, r"grain_size_astm = 30: an ASTM grain size number from -5 to 20"),
    (dict(ms="kelvin"), ValueError, r"ms = 'kelvin': 'van_bohemen' \(the default\) or 'andrews'"),
    (dict(cooling="yes"), TypeError, r"cooling must be True or False, not str"),
    (dict(quench_rate=-1.0), ValueError, r"quench rate -1.0 K/s: it must be positive and finite"),
    (dict(prior_hardness=0.0), ValueError, r"prior hardness 0.0 HV: it must be positive and finite"),
])
def test_cooling_inputs_refused(given, error, message):
    steel = morvane.Steel.from_file(EXAMPLES / "c045-medium" / "heat-1Ks" / "inputfile3")
    with pytest.raises(error, match=message):
        morvane.run(steel, [0.0, 80.0], [20.0, 820.0], **given)
