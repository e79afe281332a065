// The compiled part of the Python module `morvane`: the steel, the network and
// the resolution as Python values, and whole runs over numpy arrays. The
// package's __init__.py builds the Pythonic result objects on top of it.
//
// Errors become Python exceptions with the programs' own messages: a file that
// cannot be opened, read or written is an OSError (FileNotFoundError when it is
// not there), a value the model cannot use -- in an argument or in a file's
// content -- a ValueError; threads the system refuses (a limit on processes or
// memory) a RuntimeError that names the `threads` argument.

#include "bindings.hpp"

#include "fit.hpp"
#include "io_error.hpp"
#include "parallel.hpp"
#include "version.hpp"

#include <pybind11/pybind11.h>

#include <string>

namespace py = pybind11;

namespace {

void set_os_error(PyObject* type, const austenite::IoError& e) { PyErr_SetString(type, e.what()); }

}  // namespace

PYBIND11_MODULE(_morvane, m) {
  m.doc() = "The compiled core of the morvane package (import morvane, not this).";
  m.attr("__version__") = austenite::project_version();

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const austenite::MissingFile& e) {
      set_os_error(PyExc_FileNotFoundError, e);
    } catch (const austenite::IoError& e) {
      set_os_error(PyExc_OSError, e);
    } catch (const austenite::FitError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());  // measurements or options that cannot be fitted
    } catch (const austenite::ThreadsRefused& e) {
      const std::string message = "threads: " + std::string(e.what()) + ": give fewer threads";
      PyErr_SetString(PyExc_RuntimeError, message.c_str());
    }
  });

  austenite::python::bind_equilibrium(m);
  austenite::python::bind_steel(m);
  austenite::python::bind_network(m);
  austenite::python::bind_runs(m);
  austenite::python::bind_cht(m);
  austenite::python::bind_batch(m);
  austenite::python::bind_fit(m);
  austenite::python::bind_schedule_text(m);
}
