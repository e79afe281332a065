#pragma once
// The parts of the compiled module, each binding one kind of value.

#include "engine.hpp"

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

namespace austenite::python {

// A driving-force network as Python holds it: the immutable network and where
// it came from (for its repr).
struct PyNetwork {
  std::shared_ptr<const Network> network;
  std::string origin;
};

// The built-in network, as the Python value that `network=None` stands for.
PyNetwork default_py_network();

void bind_steel(pybind11::module_& m);
void bind_network(pybind11::module_& m);
void bind_runs(pybind11::module_& m);

}  // namespace austenite::python
