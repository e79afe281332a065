"""morvane-batch -o FILE.h5: the HDF5 table read with h5py holds the CSV's
numbers to the last bit and its texts, in the same rows; shards of tables
merge into the table of the whole study."""

import math
import os
import pathlib
import struct
import subprocess

import pytest

from conftest import EXAMPLES

h5py = pytest.importorskip("h5py")
pandas = pytest.importorskip("pandas")

BATCH = os.environ.get("MORVANE_BATCH_EXE")
pytestmark = pytest.mark.skipif(not BATCH, reason="MORVANE_BATCH_EXE is not set")
STEEL = EXAMPLES / "c045-medium" / "heat-1Ks" / "inputfile3"


def bits(x):
    return struct.pack("<d", x)


def write_histories(path):
    """Heatings that walk every stage, then many cold histories (so that the
    table passes its first chunk of rows), then an id longer than any before
    it, with a comma and a quote in it, that must widen the id column."""
    lines = ["id,time_s,temperature_C"]
    for k in range(12):
        rate = 0.5 + 3.0 * k
        peak = 700.0 + 25.0 * k
        t = 0.0
        temp = 20.0
        while temp < peak:
            lines.append(f"heat-{k},{t:.6g},{temp:.6f}")
            t += 10.0
            temp += rate * 10.0
        lines.append(f"heat-{k},{t:.6g},{peak}")
        lines.append(f"heat-{k},{t + 300:.6g},{peak}")
    for k in range(33000):
        lines.append(f"c{k},0,20")
        lines.append(f"c{k},1,25.5")
    long_id = 'node "deep", a longer id than any before it'
    quoted = '"' + long_id.replace('"', '""') + '"'
    lines += [f"{quoted},0,20", f"{quoted},50,800", f"{quoted},100,800"]
    path.write_text("\n".join(lines) + "\n")
    return long_id


def batch(*args, cwd):
    run = subprocess.run([BATCH, *map(str, args), "--steel", str(STEEL), "--network", "default", "--no-resolve"],
                         cwd=cwd, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return run


def table(path):
    with h5py.File(path, "r") as f:
        names = f.attrs["columns"].split(",")
        for name in names:
            assert f[name].compression == "gzip" and f[name].chunks is not None, name
        return names, {n: (f[n].asstr()[...] if f[n].dtype.kind in "OS" else f[n][...]) for n in names}


def assert_same_as_csv(h5, csv):
    names, columns = table(h5)
    text = pandas.read_csv(csv, float_precision="round_trip", dtype={"id": str, "stage": str}, keep_default_na=False,
                           na_values={n: [""] for n in names if n not in ("id", "stage")})
    assert names == list(text.columns)
    frame = pandas.DataFrame(columns)
    assert len(frame) == len(text) > 0
    for name in names:
        if name in ("id", "stage"):
            assert list(frame[name]) == list(text[name]), name
        else:
            got = [bits(x) for x in frame[name].to_numpy(dtype=float)]
            want = [bits(float(x)) for x in text[name]]
            # An empty CSV field (never reached) is NaN in the table.
            same = all(g == w or (math.isnan(struct.unpack("<d", g)[0]) and math.isnan(struct.unpack("<d", w)[0]))
                       for g, w in zip(got, want))
            assert same, name
    return columns


def test_tables_hold_the_csv_to_the_last_bit(tmp_path):
    histories = tmp_path / "h.csv"
    long_id = write_histories(histories)
    batch(histories, "-o", "points.csv", cwd=tmp_path)
    batch(histories, "-o", "points.h5", cwd=tmp_path)
    columns = assert_same_as_csv(tmp_path / "points.h5", tmp_path / "points.csv")
    assert columns["id"][-1] == long_id
    assert set(columns["stage"]) >= {"heating", "pearlite-colonies", "complete"}
    batch(histories, "-o", "final.csv", "--final", "--detail", "--quench", cwd=tmp_path)
    batch(histories, "-o", "final.h5", "--final", "--detail", "--quench", cwd=tmp_path)
    final = assert_same_as_csv(tmp_path / "final.h5", tmp_path / "final.csv")
    assert any(math.isnan(x) for x in final["T_50_C"]) and not all(math.isnan(x) for x in final["T_50_C"])


def test_shards_of_tables_merge_into_the_whole(tmp_path):
    histories = tmp_path / "h.csv"
    write_histories(histories)
    batch(histories, "-o", "whole.h5", cwd=tmp_path)
    for k in range(3):
        batch(histories, "-o", f"part-{k}.h5", "--shard", f"{k}/3", cwd=tmp_path)
        assert (tmp_path / f"part-{k}.h5.shard").exists()
    subprocess.run([BATCH, "merge", "merged.h5", "part-2.h5", "part-0.h5", "part-1.h5"], cwd=tmp_path, check=True)
    whole_names, whole = table(tmp_path / "whole.h5")
    merged_names, merged = table(tmp_path / "merged.h5")
    assert whole_names == merged_names
    for name in whole_names:
        if name in ("id", "stage"):
            assert list(whole[name]) == list(merged[name]), name
        else:
            assert whole[name].tobytes() == merged[name].tobytes(), name
    # A missing shard, or tables merged into a CSV, are refused and write nothing.
    for args in (["merge", "m.h5", "part-0.h5", "part-1.h5"], ["merge", "m.csv", "part-0.h5", "part-1.h5", "part-2.h5"]):
        run = subprocess.run([BATCH, *args], cwd=tmp_path, capture_output=True, text=True)
        assert run.returncode != 0 and "part-" in run.stderr
        assert not (tmp_path / args[1]).exists()
