"""Steels: built from keywords, from and to "inputfile3", and the lever rule of
the kestrovan dialogue."""

import os
import pathlib
import pickle
import subprocess
import warnings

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
    # The type stubs and the signatures of the documentation show the model's defaults.
    stub = pathlib.Path(morvane.__file__).with_name("_morvane.pyi").read_text()
    assert stub.count(f"izero: float = {plain.izero!r}") == 3 and stub.count(f"q: float = {plain.q!r}") == 3
    for doc in (morvane.Steel.__doc__, morvane.Steel.__init__.__doc__, morvane.Steel.from_grade.__doc__):
        assert f"izero={plain.izero!r}, q={plain.q!r}" in doc
    changed = plain.replace(izero=0.05, ac1=730)
    assert (changed.izero, changed.ac1, plain.izero) == (0.05, 730.0, 0.013)
    assert pickle.loads(pickle.dumps(changed)) == changed
    assert len({plain, changed, plain.replace()}) == 2
    with pytest.raises(AttributeError):
        plain.C = 0.3  # immutable


def test_ac3_given_travels_with_the_steel(tmp_path):
    plain = morvane.Steel(**C045)
    assert plain.ac3_source == "andrews"
    assert plain.ac3 == pytest.approx(910 - 203 * 0.45 ** 0.5 - 15.2 * 0.1 + 44.7 * 0.25 + 31.5 * 0.02, abs=1e-9)
    given = morvane.Steel(**C045, ac3=781.5)
    assert (given.ac3, given.ac3_source) == (781.5, "given")
    assert given != plain and given.replace(ac3=None) == plain and plain.replace(ac3_C=781.5) == given
    assert pickle.loads(pickle.dumps(given)) == given
    assert eval(repr(given), {"morvane": morvane}) == given
    for full in (False, True):
        given.to_file(tmp_path / "f", full_precision=full)
        assert (tmp_path / "f").read_text().splitlines()[4] == "781.5"
        assert morvane.Steel.from_file(tmp_path / "f") == given
    with pytest.raises(ValueError, match="Ac3 = 700.0 degC as given is not above Ac1 = 724.0 degC"):
        plain.replace(ac3=700)
    with pytest.raises(TypeError, match="two names of one number"):
        morvane.Steel(**C045, ac3=780, ac3_C=780)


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


def test_column_names_of_the_steels_csv_are_keywords_too():
    by_column = morvane.Steel(C=0.45, Si=0.25, Mn=0.7, Cr=0.2, Ni=0.1, Mo=0.02, ferrite_half_thickness_m=4.0e-6,
                              repeat_half_thickness_m=9.625e-6, pearlite_spacing_m=1.8e-7,
                              pearlite_half_thickness_m=5.625e-6, colony_diameter_m=1.5e-5, ac1_C=724.0)
    assert by_column == morvane.Steel(**C045)
    assert by_column.replace(ac1_C=730).ac1 == 730.0
    with pytest.raises(TypeError, match="two names of one number"):
        morvane.Steel(**C045, ac1_C=724.0)
    with pytest.raises(TypeError, match="unexpected keyword argument 'spacing_m'"):
        morvane.Steel(**{**C045, "spacing_m": 1.8e-7})
    with pytest.raises(TypeError, match="keyword arguments only"):
        morvane.Steel(0.45)


LENGTHS_UM = dict(ferrite_half_thickness_um=5, spacing_um=0.2, colony_diameter_um=20)


@pytest.mark.parametrize("grade", [g["grade"] for g in morvane.grades()])
def test_from_grade_is_the_program_file_and_completes(grade, tmp_path):
    # morvane-steel writes the same file, and a full heating ends at austenite 1.
    row = next(g for g in morvane.grades() if g["grade"] == grade)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        steel = morvane.Steel.from_grade(grade.lower(), **LENGTHS_UM)
    # One warning for each of Ac1 and Ac3 that Andrews' formula gives.
    said = [str(w.message) for w in caught]
    assert said == ([] if row["ac1"] is not None else [s for s in said if s.startswith("Steel.from_grade(): Ac1 = ")]) + \
        ([] if row["ac3"] is not None else [s for s in said if s.startswith("Steel.from_grade(): Ac3 = ")])
    assert all("Andrews' formula" in s for s in said)
    assert len(said) == (row["ac1"] is None) + (row["ac3"] is None)
    assert steel.ac3 == pytest.approx(row["ac3"] if row["ac3"] is not None else
                                      910 - 203 * row["C"] ** 0.5 + 44.7 * row["Si"] + 31.5 * row["Mo"] + 104 * row["V"],
                                      abs=1e-9)
    assert steel.ac3_source == ("given" if row["ac3"] is not None else "andrews")
    assert (steel.C, steel.Mn, steel.Cr, steel.Mo) == (row["C"], row["Mn"], row["Cr"], row["Mo"])
    assert steel.ferrite_half_thickness + steel.pearlite_half_thickness == steel.repeat_half_thickness
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert steel == morvane.Steel.from_grade(grade, ferrite_half_thickness=5e-6, spacing=2e-7,
                                                 colony_diameter=2e-5)
    steel.to_file(tmp_path / "py", full_precision=True)
    exe = os.environ.get("MORVANE_STEEL_EXE")
    if not exe:
        pytest.skip("MORVANE_STEEL_EXE is not set (run the tests through ctest)")
    subprocess.run([exe, "--grade", grade, "--ferrite-half-thickness-um", "5",
                    "--spacing-um", "0.2", "--colony-um", "20", "-o", str(tmp_path / "program")],
                   check=True, capture_output=True)
    assert (tmp_path / "py").read_bytes() == (tmp_path / "program").read_bytes()
    time = [0.0, 93.0, 700.0]
    result = morvane.run(steel, time, [20.0, 950.0, 950.0], network=morvane.Network.default(), cooling=False)
    assert abs(result.austenite[-1] - 1.0) <= 1e-9


def test_from_grade_refusals():
    with pytest.raises(ValueError, match="no grade 'C46'.*C45E"):
        morvane.Steel.from_grade("C46", **LENGTHS_UM)
    with pytest.raises(TypeError, match="needs spacing"):
        morvane.Steel.from_grade("C45E", ferrite_half_thickness_um=5, colony_diameter_um=20)
    with pytest.raises(TypeError, match="two names of one length"):
        morvane.Steel.from_grade("C45E", **LENGTHS_UM, spacing=2e-7)
    with pytest.raises(TypeError, match="unexpected keyword argument 'C'"):
        morvane.Steel.from_grade("C45E", **LENGTHS_UM, C=0.3)
    assert morvane.Steel.from_grade("1.1191", **LENGTHS_UM, ac1=740).ac1 == 740.0
