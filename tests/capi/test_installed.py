"""The C interface as a user gets it: `cmake --install` of the library into a
scratch prefix, a C and a Fortran program built against it by
find_package(morvane), one by pkg-config, each run from there.

The C test program compares runs fed through the interface with `morvane --cooling
--csv --csv-carbon` (plain and --resolve, the built-in fits and the steel's
diagram) on every shipped example, to the bit, and checks copies, restarts,
refused buffers, the latent heat, the errors and the flat state's steps; the
Fortran example steps the flat state with cut-backs and a restart, and checks
itself; a Fortran program checks the module's other bindings."""

import os
import pathlib
import re
import shutil
import subprocess

import pytest

SOURCE = pathlib.Path(os.environ.get("AUS_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
BUILD = os.environ.get("AUS_BUILD_DIR")
MORVANE = os.environ.get("MORVANE_EXE")
CASES = sorted(p.parent for p in (SOURCE / "examples").glob("*/*/temperature"))


def run(command, **kwargs):
    done = subprocess.run(command, capture_output=True, text=True, **kwargs)
    assert done.returncode == 0, f"{command}:\n{done.stdout}\n{done.stderr}"
    return done


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    if not BUILD or not MORVANE:
        pytest.skip("AUS_BUILD_DIR and MORVANE_EXE are not set (run the tests through ctest)")
    if shutil.which("gfortran") is None:
        pytest.skip("no gfortran (scripts/setup.sh installs it)")
    root = tmp_path_factory.mktemp("capi")
    prefix = root / "prefix"
    run(["cmake", "--install", BUILD, "--prefix", str(prefix), "--component", "capi"])
    consumer = root / "consumer"
    run(["cmake", "-S", str(SOURCE / "tests" / "capi" / "consumer"), "-B", str(consumer),
         f"-DCMAKE_PREFIX_PATH={prefix}", f"-DCAPI_TEST_SOURCE={SOURCE / 'tests' / 'capi' / 'capi_test.c'}",
         f"-DCAPI_FORTRAN_TEST_SOURCE={SOURCE / 'tests' / 'capi' / 'bytes_test.f90'}",
         f"-DCAPI_FORTRAN_BINDINGS_SOURCE={SOURCE / 'tests' / 'capi' / 'bindings_test.f90'}"])
    run(["cmake", "--build", str(consumer), "-j2"])
    return prefix, consumer


def test_the_package_has_a_versioned_soname_and_exports_only_the_interface(installed):
    prefix, _ = installed
    version = (SOURCE / "VERSION").read_text().split()[0]
    major, minor, patch = version.split(".")
    libs = [p for p in prefix.rglob("libmorvane.so*")]
    names = {p.name for p in libs}
    assert {"libmorvane.so", f"libmorvane.so.{major}", f"libmorvane.so.{version}"} <= names
    real = next(p for p in libs if p.name == f"libmorvane.so.{version}")
    dynamic = run(["objdump", "-p", str(real)]).stdout
    assert f"SONAME               libmorvane.so.{major}" in dynamic
    # The header's version is the project's VERSION, in the header installed beside morvane.h.
    (header,) = prefix.rglob("morvane_version.h")
    assert (header.parent / "morvane.h").exists()
    macros = dict(re.findall(r"^#define (MORVANE_VERSION\w*) (.+)$", header.read_text(), re.MULTILINE))
    assert macros == {"MORVANE_VERSION_MAJOR": major, "MORVANE_VERSION_MINOR": minor, "MORVANE_VERSION_PATCH": patch,
                      "MORVANE_VERSION": f'"{version}"'}
    symbols = run(["nm", "-D", "--defined-only", str(real)]).stdout.split()
    exported = [s for s in symbols if "@@" in s]
    assert exported and all(s.startswith("morvane_") for s in exported), exported


# The interface's runs follow the cooling (as morvane --cooling); the steels
# are given the built-in fits (morvane's default) but in the -steel modes,
# which take the interface's default, the steel's own diagram.
@pytest.mark.parametrize("case", CASES, ids=lambda p: f"{p.parent.name}/{p.name}")
@pytest.mark.parametrize("mode", ["plain", "resolved", "resolved-0.02", "plain-steel", "resolved-steel"])
def test_runs_through_the_interface_give_the_bits_of_morvane_csv(installed, case, mode, tmp_path):
    _, consumer = installed
    work = tmp_path / "case"
    shutil.copytree(case, work)
    csv = tmp_path / "results.csv"
    options = {"plain": [], "resolved": ["--resolve"], "resolved-0.02": ["--resolve", "--resolve-tol", "0.02"],
               "plain-steel": ["--equilibrium", "steel"], "resolved-steel": ["--resolve", "--equilibrium", "steel"]}[mode]
    tolerance = ["0.02"] if mode == "resolved-0.02" else []
    run([MORVANE, "--dir", str(work), "--cooling", "--csv", str(csv), "--csv-carbon", *options])
    run([str(consumer / "capi_test"), "bits", str(work), str(csv), mode.replace("-0.02", ""), *tolerance])


@pytest.mark.parametrize("case", CASES, ids=lambda p: f"{p.parent.name}/{p.name}")
def test_the_quench_through_the_interface_gives_the_bits_of_morvane_quench_csv(installed, case, tmp_path):
    _, consumer = installed
    work = tmp_path / "case"
    shutil.copytree(case, work)
    quenched = tmp_path / "quench.csv"
    run([MORVANE, "--dir", str(work), "--quench-csv", str(quenched)])
    run([str(consumer / "capi_test"), "quench", str(work), str(quenched)])


# A case rich in warnings: a steel with a negative silicon and an Ac1 far from
# Andrews', a schedule that rises above the melting point, is written coarsely
# above Ac1 and cools after austenite formed, which the interface follows, as
# morvane --cooling (the interface refuses a time that goes back, which
# morvane only warns of).
WARNED_STEEL = ("0.450 -0.10  0.700  0.200  0.100  0.020  0.000\n"
                ".4000E-05  .9625E-05  .1800E-06  .5625E-05  .1500E-04\n650.0\n.1300E-01  .5334E+01\n")
WARNED_SCHEDULE = "0 20\n10 300\n700 720\n760 780\n820 1600\n900 920\n1000 700\n1100 650\n-1 0\n"


@pytest.mark.parametrize("mode", ["plain", "resolved"])
def test_the_interface_reports_the_warnings_morvane_prints(installed, mode, tmp_path):
    _, consumer = installed
    work = tmp_path / "case"
    work.mkdir()
    (work / "inputfile3").write_text(WARNED_STEEL)
    (work / "temperature").write_text(WARNED_SCHEDULE)
    for name in ("weightfile", "minmaxfile"):
        shutil.copy(SOURCE / "tools" / "default_network" / name, work / name)
    options = ["--resolve"] if mode == "resolved" else []
    printed = run([MORVANE, "--dir", str(work), "--cooling", *options]).stderr
    # morvane's: "morvane: warning: FILE: line N: TEXT"; the interface's "point K: TEXT".
    # Its notes (the sparse rows of a resolved run) are about its files, not findings.
    theirs = [re.sub(r"^morvane: warning: [^:]+(: lines? [0-9-]+)?: ", "", line) for line in printed.splitlines()
              if not line.startswith("morvane: note: ")]
    said = run([str(consumer / "capi_test"), "warnings", str(work), mode]).stdout.splitlines()
    ours = [re.sub(r"^point [0-9]+: ", "", line.split("\t", 1)[1]) for line in said]
    strip = lambda text: re.sub(r" \(and [0-9]+ more (points?|lines?|like it)[^)]*\)", "", text)
    # The interface's wording of a coarse schedule is its own (run resolved).
    strip_hint = lambda text: text.split(", or run ")[0]
    assert sorted(strip_hint(strip(t)) for t in ours) == sorted(strip_hint(strip(t)) for t in theirs)
    assert len(ours) >= (3 if mode == "resolved" else 4), said
    codes = {int(line.split("\t")[0]) for line in said}
    # The cooling is followed: a cooling after austenite formed is no finding.
    assert {3, 5, 6} <= codes and 9 not in codes and (10 in codes) == (mode == "plain"), said


def test_copies_restarts_latent_heat_and_errors(installed):
    _, consumer = installed
    run([str(consumer / "capi_test"), "runs", str(SOURCE / "examples" / "c045-medium" / "heat-10Ks")])


def test_the_flat_state_steps_as_the_run_and_continues_in_another_process(installed):
    _, consumer = installed
    run([str(consumer / "capi_test"), "fe", str(SOURCE / "examples" / "c045-medium" / "heat-10Ks")])


def test_a_schedule_in_segments_gives_its_points(installed):
    _, consumer = installed
    run([str(consumer / "capi_test"), "schedule"])


def test_a_steel_by_its_grade_is_morvane_steels(installed, tmp_path):
    _, consumer = installed
    exe = os.environ.get("MORVANE_STEEL_EXE")
    if not exe:
        pytest.skip("MORVANE_STEEL_EXE is not set (run the tests through ctest)")
    steel = tmp_path / "inputfile3"
    run([exe, "--grade", "42CrMo4", "--ferrite-half-thickness-um", "5", "--spacing-um", "0.2", "--colony-um", "10",
         "-o", str(steel)])
    run([str(consumer / "capi_test"), "grade", str(steel)])


def test_a_run_saved_in_the_older_format_is_refused_as_such(installed):
    _, consumer = installed
    run([str(consumer / "capi_test"), "older", str(SOURCE / "tests" / "fixtures" / "saved-runs" / "interface-v1.bin")])


def test_the_fortran_example_serves_cut_backs_and_a_restart(installed):
    _, consumer = installed
    done = run([str(consumer / "fe_point_fortran"), str(SOURCE / "examples" / "c045-medium" / "heat-10Ks" / "inputfile3")])
    assert "the same bits as the uninterrupted runs" in done.stdout, done.stdout
    assert "point 2: latent heat taken up" in done.stdout


def test_a_fortran_run_loads_from_an_array_section_that_is_not_one_block(installed):
    _, consumer = installed
    done = run([str(consumer / "bytes_test_fortran"), str(SOURCE / "examples" / "c045-medium" / "heat-10Ks" / "inputfile3")])
    assert "the run loaded from a section continues to the same bits" in done.stdout, done.stdout


def test_the_fortran_module_binds_the_rest_and_steps_on_array_sections(installed):
    _, consumer = installed
    done = run([str(consumer / "bindings_test_fortran")])
    assert "the bindings hold" in done.stdout, done.stdout


def test_a_c_program_builds_by_pkg_config(installed, tmp_path):
    prefix, _ = installed
    if shutil.which("pkg-config") is None:
        pytest.skip("no pkg-config")
    pc = next(prefix.rglob("morvane.pc")).parent
    env = {**os.environ, "PKG_CONFIG_PATH": str(pc)}
    flags = run(["pkg-config", "--cflags", "--libs", "morvane"], env=env).stdout.split()
    example = next(prefix.rglob("examples/fe_point.c"))
    program = tmp_path / "fe_point"
    run(["cc", "-std=c99", "-Wall", str(example), "-o", str(program), *flags])
    libdir = next(p[2:] for p in flags if p.startswith("-L"))
    done = run([str(program), str(SOURCE / "examples" / "c045-medium" / "heat-10Ks" / "inputfile3")],
               env={**os.environ, "LD_LIBRARY_PATH": libdir})
    lines = done.stdout.splitlines()
    assert lines[0].startswith("time_s,temperature_C,austenite")
    assert lines[-1].startswith("latent heat taken up:")
    assert float(lines[-2].split(",")[2]) > 0.99  # all austenite at 950 degC
