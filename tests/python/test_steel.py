"""Steels: built from keywords, from and to "inputfile3", and the lever rule of
the kestrovan dialogue."""

import pickle

import pytest

import morvane
from conftest import EXAMPLES, STEEL_FILES

C045 = dict(C=0.45, Si=0.25, Mn=0.7, Cr=0.2, Ni=0.1, Mo=0.02, V=0.0, ferrite_half_thickness=4.0e-6,
            repeat_half_thickness=9.625e-6, spacing=1.8e-7, pearlite_half_thickness=5.625e-6,
            colony_diameter=1.5e-5, ac1=724.0, izero=0.013, q=5.334)


@pytest.mark.parametrize("path", STEEL_FILES, ids=lambda p: p.parent.relative_to(EXAMPLES).as_posix())
def test_file_round_trip_is_byte_for_byte(path, tmp_path):
    steel = morvane.Steel.from_file(path)
    out = tmp_path / "inputfile3"
    steel.to_file(out)
    assert out.read_bytes() == path.read_bytes()
    assert morvane.Steel.from_file(out) == steel
    assert list(tmp_path.iterdir()) == [out]  # no temporary left beside it


def test_keywords_are_the_file_values():
    from_file = morvane.Steel.from_file(EXAMPLES / "c045-medium" / "heat-1Ks" / "inputfile3")
    assert morvane.Steel(**C045) == from_file
    assert from_file.to_dict() == C045
    assert list(from_file.to_dict()) == list(C045)  # the order of the file
    assert eval(repr(from_file), {"morvane": morvane}) == from_file


def test_defaults_and_replace():
    plain = morvane.Steel(C=0.2, ferrite_half_thickness=1e-5, repeat_half_thickness=1.5e-5, spacing=2e-7,
                          pearlite_half_thickness=5e-6, colony_diameter=1e-5, ac1=725.0)
    assert (plain.Si, plain.V, plain.izero, plain.q) == (0.0, 0.0, 0.013, 5.334)
    changed = plain.replace(izero=0.05, ac1=730)
    assert (changed.izero, changed.ac1, plain.izero) == (0.05, 730.0, 0.013)
    assert pickle.loads(pickle.dumps(changed)) == changed
    assert len({plain, changed, plain.replace()}) == 2
    with pytest.raises(AttributeError):
        plain.C = 0.3  # immutable


@pytest.mark.parametrize("steel_folder", ["c020-lowalloy", "c045-medium"])
def test_lever_rule_gives_the_dialogue_file(steel_folder, tmp_path):
    # The examples' files were written by kestrovan from these answers
    # (examples/generate.py).
    answers = {"c020-lowalloy": dict(C=0.20, Si=0.25, Mn=0.80, Cr=0.15, Ni=0.10, Mo=0.03, V=0.0,
                                     ferrite_half_thickness=1.0e-5, spacing=2.5e-7, colony_diameter=1.0e-5,
                                     ac1=725.0),
               "c045-medium": dict(C=0.45, Si=0.25, Mn=0.70, Cr=0.20, Ni=0.10, Mo=0.02, V=0.0,
                                   ferrite_half_thickness=4.0e-6, spacing=1.8e-7, colony_diameter=1.5e-5,
                                   ac1=724.0)}[steel_folder]
    steel = morvane.Steel.from_lever_rule(**answers)
    lalpha, C = answers["ferrite_half_thickness"], answers["C"]
    assert steel.pearlite_half_thickness == lalpha / ((0.77 / C) + (-1.0))
    assert steel.repeat_half_thickness == lalpha + steel.pearlite_half_thickness
    steel.to_file(tmp_path / "inputfile3")
    shipped = EXAMPLES / steel_folder / "heat-1Ks" / "inputfile3"
    assert (tmp_path / "inputfile3").read_bytes() == shipped.read_bytes()
