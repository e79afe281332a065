// The compiled part of the Python module `morvane`: the steel, the network and
// the resolution as Python values, and whole runs over numpy arrays. The
// package's __init__.py builds the Pythonic result objects on top of it.
//
// Errors become Python exceptions with the programs' own messages, by their
// kind (numtext/error.hpp), in the one table below: a file that is not there
// is a FileNotFoundError, one that cannot be opened, read or written an
// OSError, a value the model cannot use -- in an argument or in a file's
// content -- a ValueError; threads the system refuses (a limit on processes or
// memory) a RuntimeError that names the `threads` argument.

#include "python/bindings.hpp"

#include "numtext/error.hpp"
#include "generated/version.hpp"

#include <pybind11/pybind11.h>

#include <string>

namespace py = pybind11;

namespace {

using austenite::ErrorKind;

// The one table of the module from an error's kind to its Python exception.
PyObject* exception_of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::missing: return PyExc_FileNotFoundError;
    case ErrorKind::unreadable: return PyExc_OSError;
    case ErrorKind::malformed:
    case ErrorKind::refused:
    case ErrorKind::out_of_range:
    case ErrorKind::damaged:
    case ErrorKind::invalid:
    case ErrorKind::usage: return PyExc_ValueError;
    case ErrorKind::out_of_order:
    case ErrorKind::stopped:
    case ErrorKind::threads: return PyExc_RuntimeError;
  }
  return PyExc_RuntimeError;
}

}  // namespace

PYBIND11_MODULE(_morvane, m) {
  m.doc() = "The compiled core of the morvane package (import morvane, not this).";
  m.attr("__version__") = austenite::project_version();

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const austenite::Error& e) {
      std::string message = e.message();
      if (e.kind() == ErrorKind::threads) message = "threads: " + message + ": give fewer threads";
      PyErr_SetString(exception_of(e.kind()), message.c_str());
    }
  });

  austenite::python::bind_equilibrium(m);
  austenite::python::bind_steel(m);
  austenite::python::bind_network(m);
  austenite::python::bind_runs(m);
  austenite::python::bind_cht(m);
  austenite::python::bind_cct(m);
  austenite::python::bind_batch(m);
  austenite::python::bind_model(m);
  austenite::python::bind_fit(m);
  austenite::python::bind_schedule_text(m);
  austenite::python::bind_columns(m);
  austenite::python::bind_dilatometry(m);
}
