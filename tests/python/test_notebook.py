"""The tutorial notebook examples/python/tutorial.ipynb (a steel by its grade) runs from top to bottom
on Debian's Jupyter kernel (python3-nbclient, python3-ipykernel) with the
build tree's module, and draws its four plots (a heating, the diagram, the batch, the fit)."""

import os
import pathlib
import re

import pytest

nbformat = pytest.importorskip("nbformat")
nbclient = pytest.importorskip("nbclient")
pytest.importorskip("ipykernel")

SOURCE = pathlib.Path(os.environ.get("AUS_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
NOTEBOOK = SOURCE / "examples" / "python" / "tutorial.ipynb"


def test_the_tutorial_runs_and_draws_its_plots(tmp_path):
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    assert not any(cell.get("outputs") for cell in notebook.cells if cell.cell_type == "code"), \
        "the notebook is stored with outputs: clear them"
    os.environ["PYDEVD_DISABLE_FILE_VALIDATION"] = "1"
    os.environ.pop("MPLBACKEND", None)  # the kernel draws inline, as in a notebook
    client = nbclient.NotebookClient(notebook, timeout=300, kernel_name="python3",
                                     resources={"metadata": {"path": str(NOTEBOOK.parent)}})
    client.execute()
    outputs = [output for cell in notebook.cells if cell.cell_type == "code" for output in cell.outputs]
    assert not [o for o in outputs if o.output_type == "error"]
    images = [o for o in outputs if "image/png" in o.get("data", {})]
    assert len(images) == 4
    text = "".join(o.get("text", "") for o in outputs if o.output_type == "stream")
    assert "final austenite fraction: 1.000000" in text, text
    # The fit finds the izero the measured curve was made with.
    found = re.search(r"fitted (\S+) \(range .*\), true (\S+)", text)
    assert found, text
    assert float(found.group(1)) == pytest.approx(float(found.group(2)), rel=0.02)


def test_the_documented_command_runs_it(tmp_path):
    """The command docs/python.md gives to run the notebook, as a user types it
    in the source tree (the build tree's module on PYTHONPATH)."""
    pytest.importorskip("nbconvert")
    import shlex
    import subprocess
    page = (SOURCE / "docs" / "python.md").read_text(encoding="utf-8")
    (line,) = [line for line in page.splitlines() if "-m nbconvert" in line and line.startswith("PYTHONPATH=")]
    words = shlex.split(line)
    assert words[0] == "PYTHONPATH=build/python"
    module_dir = os.environ.get("PYTHONPATH", "").split(os.pathsep)[0]
    command = [w.replace("out", str(tmp_path / "out")) if w == "out" else w for w in words[1:]]
    env = {**os.environ, "PYTHONPATH": module_dir, "PYDEVD_DISABLE_FILE_VALIDATION": "1"}
    env.pop("MPLBACKEND", None)
    done = subprocess.run(command, cwd=SOURCE, capture_output=True, text=True, env=env, timeout=600)
    assert done.returncode == 0, done.stderr[-4000:]
    ran = nbformat.read(tmp_path / "out" / "tutorial.ipynb", as_version=4)
    outputs = [o for cell in ran.cells if cell.cell_type == "code" for o in cell.outputs]
    assert not [o for o in outputs if o.output_type == "error"]
    assert len([o for o in outputs if "image/png" in o.get("data", {})]) == 4
