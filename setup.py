"""Builds the compiled part of the Python module, `morvane._morvane`, with the
project's own CMake (the target `_morvane`, Release, for the Python that runs
pip), and puts it beside the package's Python files. The package's metadata is
in pyproject.toml.

AUS_JOBS sets how many compile jobs run at once (default: every core)."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        tree = pathlib.Path(self.build_temp).resolve() / "cmake"
        tree.mkdir(parents=True, exist_ok=True)
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(tree), "-DCMAKE_BUILD_TYPE=Release", "-DAUS_TESTS=OFF",
                        f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        jobs = os.environ.get("AUS_JOBS", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(tree), "--target", "_morvane", "-j", jobs], check=True)
        built = sorted((tree / "python" / "morvane").glob("_morvane*.so"))
        if len(built) != 1:
            raise RuntimeError(f"the CMake build made {len(built)} compiled modules in {tree / 'python' / 'morvane'}")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


# The build's scratch files outside the CMake trees (build*/) of the source.
setup(ext_modules=[Extension("morvane._morvane", sources=[])], cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": ".pip-build"}})
