// morvane.Network: the driving-force network, loaded once and shared by every
// run on every thread.

#include "python/bindings.hpp"

#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"
#include "datafiles/default_network.hpp"
#include "datafiles/network_files.hpp"

#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace py = pybind11;

namespace austenite::python {
namespace {

PyNetwork read_files(const std::filesystem::path& weightfile, const std::filesystem::path& minmaxfile) {
  const std::string weights_shown = weightfile.string();
  const std::string minmax_shown = minmaxfile.string();
  // A file that cannot be opened is an OSError; what is in them a ValueError.
  std::ifstream weights = open_input(weightfile, weights_shown);
  std::ifstream minmax = open_input(minmaxfile, minmax_shown);
  const NetworkValues values = read_network_streams(weights, weights_shown, minmax, minmax_shown, nullptr);
  // A network the values cannot make is a fault of the minmaxfile (malformed).
  return {network_from_values(values, minmax_shown),
          "Network.from_files(" + py::repr(py::str(weights_shown)).cast<std::string>() + ", " +
              py::repr(py::str(minmax_shown)).cast<std::string>() + ")"};
}

}  // namespace

PyNetwork default_py_network() { return {default_network(), "Network.default()"}; }

void bind_network(py::module_& m) {
  py::class_<PyNetwork> network(m, "Network", R"(The driving-force network of the nucleation rate: an 8-13-1 feed-forward
network with the trained range of each input and of its output. Immutable;
one network serves any number of runs, on any number of threads.

Network.default() is the project's own network, built in; Network.from_files()
reads a "weightfile" and "minmaxfile" pair.)");
  network.def_static("default", &default_py_network, "The project's default network, built into the module.");
  network.def_static("from_files", &read_files, py::arg("weightfile"), py::arg("minmaxfile"),
                     R"(A network read from its two files: 131 weights, one per line, and nine
lines of minimum and maximum.

Raises OSError (FileNotFoundError) when a file cannot be opened or read,
ValueError naming the file and the line when its content is not a network.)");
  network.def("__repr__", [](const PyNetwork& n) { return "morvane." + n.origin; });
}

}  // namespace austenite::python
