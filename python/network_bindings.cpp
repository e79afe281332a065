// morvane.Network: the driving-force network, loaded once and shared by every
// run on every thread.

#include "python/bindings.hpp"

#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"
#include "datafiles/default_network.hpp"
#include "datafiles/network_files.hpp"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <fstream>
#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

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
  // The values as the network holds them (the ranges, not the maxima, which
  // would give them back only to a rounding), so that a network handed to
  // another process (a multiprocessing pool) gives the same bits there.
  network.def(py::pickle(
      [](const PyNetwork& n) {
        const Network& net = *n.network;
        py::list weights, bias, huweights, minimum, range;
        for (const auto& row : net.weights)
          for (double w : row) weights.append(w);
        for (double b : net.bias) bias.append(b);
        for (double w : net.huweights) huweights.append(w);
        for (double v : net.minimum) minimum.append(v);
        for (double v : net.range) range.append(v);
        return py::make_tuple(n.origin, weights, bias, huweights, net.hubias, minimum, range);
      },
      [](const py::tuple& state) {
        const auto values = [&](int k, std::size_t count) {
          const auto list = state[static_cast<std::size_t>(k)].cast<std::vector<double>>();
          if (list.size() != count) throw std::invalid_argument("not the state of a Network");
          return list;
        };
        if (state.size() != 7) throw std::invalid_argument("not the state of a Network");
        const auto weights = values(1, Network::hidden_units * Network::inputs);
        const auto bias = values(2, Network::hidden_units);
        const auto huweights = values(3, Network::hidden_units);
        const auto minimum = values(5, Network::quantities);
        const auto range = values(6, Network::quantities);
        // A network of the right shape, then its values as they were held.
        std::array<double, Network::weight_count> placeholder{};
        std::array<std::array<double, 2>, Network::quantities> unit_ranges{};
        for (auto& r : unit_ranges) r = {0.0, 1.0};
        auto net = std::make_shared<Network>(placeholder, unit_ranges);
        for (int i = 0; i < Network::hidden_units; ++i) {
          for (int j = 0; j < Network::inputs; ++j) net->weights[i][j] = weights[static_cast<std::size_t>(i * Network::inputs + j)];
          net->bias[i] = bias[static_cast<std::size_t>(i)];
          net->huweights[i] = huweights[static_cast<std::size_t>(i)];
        }
        net->hubias = state[4].cast<double>();
        for (int k = 0; k < Network::quantities; ++k) {
          net->minimum[k] = minimum[static_cast<std::size_t>(k)];
          net->range[k] = range[static_cast<std::size_t>(k)];
          if (!(net->range[k] != 0.0)) throw std::invalid_argument("not the state of a Network: a range of zero");
        }
        return PyNetwork{std::move(net), state[0].cast<std::string>()};
      }));
}

}  // namespace austenite::python
