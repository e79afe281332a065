"""morvane.batch: many histories on the engine's threads, each the same to the
last bit as morvane.run on it alone."""

import numpy as np
import pytest

import morvane
from conftest import EXAMPLES, read_schedule

# The dip below Ac1 is a cooling after austenite formed, which run() warns of.
pytestmark = pytest.mark.filterwarnings("ignore::morvane.InputWarning")

C020 = morvane.Steel.from_file(EXAMPLES / "c020-lowalloy" / "heat-1Ks" / "inputfile3")
C045 = morvane.Steel.from_file(EXAMPLES / "c045-medium" / "heat-1Ks" / "inputfile3")


def heating(rate, peak=950.0, hold=20.0, points=40):
    t_peak = (peak - 20.0) / rate
    time = np.concatenate([np.linspace(0.0, t_peak, points), [t_peak + hold]])
    return time, np.concatenate([20.0 + rate * time[:-1], [peak]])


HISTORIES = [heating(rate) for rate in (0.3, 1.0, 3.0, 10.0, 30.0, 100.0)] + \
            [read_schedule(EXAMPLES / "c045-medium" / "dip-below-ac1" / "temperature")]
STEELS = [C020, C045] * 3 + [C045]


ARRAYS = ("time", "temperature", "austenite", "pearlite", "ferrite", "stage", "austenite_carbon", "ferrite_massive",
          "cooling_ferrite", "cooling_pearlite", "bainite", "martensite", "retained_austenite", "hardness_HV")


def same(a, b):
    return all(np.array_equal(getattr(a, n), getattr(b, n), equal_nan=n == "hardness_HV") for n in ARRAYS)


@pytest.mark.parametrize("resolve", [True, False], ids=["resolved", "unresolved"])
def test_batch_on_four_threads_equals_a_loop_of_run(resolve):
    loop = [morvane.run(s, t, T, resolve=resolve) for s, (t, T) in zip(STEELS, HISTORIES)]
    results = morvane.batch(STEELS, HISTORIES, resolve=resolve, threads=4)
    assert isinstance(results, list) and len(results) == len(loop)
    for k, (one, many) in enumerate(zip(loop, results)):
        assert same(one, many), f"history {k}"
        assert many.messages is None and many.resolution == one.resolution
    assert all(same(a, b) for a, b in zip(results, morvane.batch(STEELS, HISTORIES, resolve=resolve, threads=1)))


def test_ids_one_steel_and_a_failed_history():
    histories = {"node-1": HISTORIES[0], "node-2": ([0.0, 5.0, 2.0], [20.0, 30.0, 40.0]), "node-3": HISTORIES[3]}
    with pytest.raises(morvane.BatchError) as raised:
        morvane.batch(C045, histories, threads=4)
    error = raised.value
    with pytest.raises(ValueError) as alone:
        morvane.run(C045, *histories["node-2"])
    assert error.errors == {"node-2": str(alone.value)}
    assert str(error) == f"1 of 3 histories failed; history 'node-2': {alone.value}"
    assert list(error.results) == ["node-1", "node-2", "node-3"] and error.results["node-2"] is None
    assert same(error.results["node-3"], morvane.run(C045, *HISTORIES[3]))


def test_a_table_of_histories_as_morvane_batch_reads_it():
    pd = pytest.importorskip("pandas")
    ids = {"a": 0, "b": 3, "c": 5}
    table = pd.concat([pd.DataFrame({"id": key, "time_s": HISTORIES[k][0], "temperature_C": HISTORIES[k][1]})
                       for key, k in ids.items()], ignore_index=True)
    steels = {"a": C020, "b": C045, "c": C020}
    results = morvane.batch(steels, table, resolve=False)
    assert list(results) == ["a", "b", "c"]
    for key, k in ids.items():
        assert same(results[key], morvane.run(steels[key], *HISTORIES[k], resolve=False))
    with pytest.raises(ValueError, match=r"^the rows of history 'a' do not stand together"):
        morvane.batch(C045, pd.concat([table, table.iloc[:2]], ignore_index=True))
    with pytest.raises(ValueError, match=r"^no steel for history 'c'"):
        morvane.batch({"a": C020, "b": C045}, table)


def test_cooling_inputs_per_history_and_for_all():
    # A grain size per history (by id) is each history's run with that grain
    # size; the others of the cooling for all; cooling=False the heating alone.
    histories = {"fine": HISTORIES[6], "coarse": HISTORIES[6], "peak": HISTORIES[2]}
    options = dict(ms="andrews", quench_rate=50.0, quench_temperature=40.0)
    results = morvane.batch(C045, histories, grain_size_astm={"fine": 10, "coarse": 4, "peak": 8}, **options)
    for key, grain in (("fine", 10), ("coarse", 4), ("peak", 8)):
        assert same(results[key], morvane.run(C045, *histories[key], grain_size_astm=grain, **options)), key
    assert not same(results["fine"], results["coarse"])
    assert results["peak"].cooling.quench_rate == 50.0
    heating_only = morvane.batch(C045, histories, cooling=False)
    assert same(heating_only["peak"], morvane.run(C045, *histories["peak"], cooling=False))
    assert heating_only["peak"].cooling is None and not heating_only["peak"].martensite.any()


@pytest.mark.parametrize("call, error, message", [
    (lambda: morvane.batch([C020, C045], HISTORIES), ValueError,
     "2 steels for 7 histories: give one steel, or one per history"),
    (lambda: morvane.batch(C045, HISTORIES, threads=0), ValueError,
     "threads = 0: a positive whole number, or None for every core"),
    (lambda: morvane.batch(C045, [([0.0, 1.0],)]), TypeError, "history 0 must be a (time, temperature) pair"),
    (lambda: morvane.batch(C045, HISTORIES, grain_size_astm=[8, 9]), ValueError,
     "2 grain sizes for 7 histories: give one, or one per history"),
    (lambda: morvane.batch(C045, HISTORIES[:2], grain_size_astm=[8, 25]), ValueError,
     "grain_size_astm of history 1 = 25: an ASTM grain size number from -5 to 20"),
])
def test_bad_batch_arguments(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value) == message
