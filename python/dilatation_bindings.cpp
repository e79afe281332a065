// The coefficients of the predicted dilatation as Python gives them: a dict
// of phase names and linear expansion coefficients in 1/K.

#include "python/bindings.hpp"

#include <stdexcept>
#include <string>

namespace py = pybind11;

namespace austenite::python {

Expansion expansion_of(const std::optional<py::dict>& given) {
  Expansion expansion;
  if (!given) return expansion;
  for (const auto& [key, value] : *given) {
    const std::string name = py::str(key);
    const std::optional<ExpansionPhase> phase = expansion_phase_named(name);
    if (!phase) {
      throw std::invalid_argument("expansion: " + std::string(py::repr(key)) + " is no phase; the phases are " +
                                  expansion_phase_list());
    }
    try {
      expansion[*phase] = value.cast<double>();
    } catch (const py::cast_error&) {
      throw std::invalid_argument("expansion: " + name + " = " + std::string(py::repr(value)) +
                                  " is not a number (a linear expansion coefficient in 1/K, e.g. 1.4e-5)");
    }
  }
  check_expansion(expansion);
  return expansion;
}

}  // namespace austenite::python
