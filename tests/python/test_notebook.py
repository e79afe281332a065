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
