#pragma once
// The parts of the compiled module, each binding one kind of value.

#include "model/engine.hpp"

#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <vector>

namespace austenite::python {

// A driving-force network as Python holds it: the immutable network and where
// it came from (for its repr).
struct PyNetwork {
  std::shared_ptr<const Network> network;
  std::string origin;
};

// The built-in network, as the Python value that `network=None` stands for.
PyNetwork default_py_network();

// A steel's equilibrium table as plain Python data (None for the built-in
// fits), and back; tables equal in every column count as the same.
pybind11::object table_state(const std::shared_ptr<const EquilibriumTable>& table);
std::shared_ptr<const EquilibriumTable> table_from_state(const pybind11::object& state);
bool same_table(const std::shared_ptr<const EquilibriumTable>& a, const std::shared_ptr<const EquilibriumTable>& b);

// The states of a run as numpy arrays by name: "austenite", "pearlite",
// "ferrite" (float64) and "stage" (int8, an index into morvane.STAGES).
pybind11::dict state_arrays(const std::vector<State>& states);

void bind_steel(pybind11::module_& m);
void bind_equilibrium(pybind11::module_& m);
void bind_network(pybind11::module_& m);
void bind_runs(pybind11::module_& m);
void bind_cht(pybind11::module_& m);
void bind_cct(pybind11::module_& m);  // the diagrams on cooling
void bind_batch(pybind11::module_& m);
void bind_model(pybind11::module_& m);  // the FE way: a model, states as arrays, the step
void bind_fit(pybind11::module_& m);
void bind_schedule_text(pybind11::module_& m);
void bind_columns(pybind11::module_& m);
void bind_dilatometry(pybind11::module_& m);

}  // namespace austenite::python
