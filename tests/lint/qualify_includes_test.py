"""scripts/qualify_includes.py on small trees: what --fix rewrites to, what
--check refuses."""

import os
import pathlib
import subprocess
import sys

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "qualify_includes.py"


def tree(root, files):
    (root / "CMakeLists.txt").write_text("")
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


def run(root, *args):
    return subprocess.run([sys.executable, str(SCRIPT), *args, str(root)], capture_output=True, text=True)


LIBRARIES = {
    "model/engine.hpp": "#pragma once\n",
    "model/engine.cpp": '#include "engine.hpp"\n#include "clip.hpp"\n',
    "model/clip.hpp": "#pragma once\n",
    "studies/fit.hpp": "#pragma once\n",
    "studies/fit.cpp": '#include "fit.hpp"\n#include "engine.hpp"\n',
    "tools/fit.hpp": "#pragma once\n",
    "tools/fit_network.cpp": '#include "fit.hpp"\n',
    "apps/morvane-fit.cpp": '#include "fit.hpp"\n#include <vector>\n#include "CLI/CLI.hpp"\n#include "version.hpp"\n',
    "tests/tools/fit_test.cpp": '#include "fit.hpp"\n#include "support/scratch.hpp"\n',
    "tests/support/scratch.hpp": '#pragma once\n#include "fit.hpp"\n',
    "build/model/engine.hpp": "#pragma once\n",  # a build tree: not the project's
}


def test_fix_names_the_folder_the_compiler_found(tmp_path):
    root = tree(tmp_path, LIBRARIES)
    before = run(root, "--check")
    assert before.returncode == 1
    assert 'model/engine.cpp:1: #include "engine.hpp" -> "model/engine.hpp"' in before.stdout

    fixed = run(root, "--fix")
    assert fixed.returncode == 0, fixed.stderr
    text = lambda name: (root / name).read_text()
    assert text("model/engine.cpp") == '#include "model/engine.hpp"\n#include "model/clip.hpp"\n'
    # Two fit.hpp: the one of the including file's folder (tests/tools mirrors
    # tools), else the library's rather than the tools'.
    assert text("studies/fit.cpp") == '#include "studies/fit.hpp"\n#include "model/engine.hpp"\n'
    assert text("tools/fit_network.cpp") == '#include "tools/fit.hpp"\n'
    assert text("tests/tools/fit_test.cpp") == '#include "tools/fit.hpp"\n#include "tests/support/scratch.hpp"\n'
    assert text("tests/support/scratch.hpp") == '#pragma once\n#include "studies/fit.hpp"\n'
    # System and outside includes stay; the generated header is named by its folder.
    assert text("apps/morvane-fit.cpp") == ('#include "studies/fit.hpp"\n#include <vector>\n#include "CLI/CLI.hpp"\n'
                                            '#include "generated/version.hpp"\n')
    assert text("build/model/engine.hpp") == "#pragma once\n"
    assert run(root, "--check").returncode == 0


def test_an_include_that_cannot_be_told_is_left_and_reported(tmp_path):
    root = tree(tmp_path, {"model/fit.hpp": "", "studies/fit.hpp": "", "prep/dialogue.cpp": '#include "fit.hpp"\n'})
    fixed = run(root, "--fix")
    assert fixed.returncode == 1
    assert 'prep/dialogue.cpp:1: #include "fit.hpp" is ambiguous: model/fit.hpp, studies/fit.hpp' in fixed.stderr
    assert (root / "prep/dialogue.cpp").read_text() == '#include "fit.hpp"\n'
    assert run(root, "--check").returncode == 1


@pytest.mark.parametrize("source, include, fault", [
    ("model/engine.cpp", "studies/fit.hpp", "the library model does not link studies/"),
    ("model/engine.hpp", "tests/support/scratch.hpp", "the library model does not link tests/support/"),
    ("studies/fit.cpp", "model/clip.hpp", "is private to model/"),
    ("apps/morvane-fit.cpp", "model/clip.hpp", "is private to model/"),
])
def test_check_refuses_an_include_across_the_layers(tmp_path, source, include, fault):
    files = dict(LIBRARIES)
    files[source] = f'#include "{include}"\n'
    root = tree(tmp_path, files)
    run(root, "--fix")
    layers = ["--library", "model=model::model/engine.cpp", "--library", "studies=studies:model:studies/fit.cpp",
              "--private", "model/clip.hpp"]
    checked = run(root, "--check", *layers)
    assert checked.returncode == 1
    assert f'{source}:1: #include "{include}"' in checked.stderr and fault in checked.stderr


def test_check_lets_a_library_reach_what_it_links_and_its_tests_its_private_headers(tmp_path):
    files = dict(LIBRARIES)
    files["tests/model/clip_test.cpp"] = '#include "model/clip.hpp"\n'
    root = tree(tmp_path, files)
    run(root, "--fix")
    layers = ["--library", "model=model::model/engine.cpp", "--library", "studies=studies:model:studies/fit.cpp",
              "--library", "tools=tools::", "--private", "model/clip.hpp"]
    checked = run(root, "--check", *layers)
    assert checked.returncode == 0, checked.stderr
