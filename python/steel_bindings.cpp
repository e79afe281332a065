// morvane.Steel: what "inputfile3" holds, as an immutable Python value with
// keyword names for its fifteen numbers.

#include "bindings.hpp"

#include "plausibility.hpp"

#include "atomic_file.hpp"
#include "freeform.hpp"
#include "getdat.hpp"
#include "io_error.hpp"
#include "lever_rule.hpp"
#include "numtext.hpp"
#include "steel_files.hpp"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace py = pybind11;

namespace austenite::python {
namespace {

// The fifteen numbers in the order of the file and of the constructor, with
// the unit an error message shows.
struct FieldName {
  const char* name;
  const char* unit;
};
constexpr std::array<FieldName, 15> fields{{{"C", "wt.%"},
                                            {"Si", "wt.%"},
                                            {"Mn", "wt.%"},
                                            {"Cr", "wt.%"},
                                            {"Ni", "wt.%"},
                                            {"Mo", "wt.%"},
                                            {"V", "wt.%"},
                                            {"ferrite_half_thickness", "m"},
                                            {"repeat_half_thickness", "m"},
                                            {"spacing", "m"},
                                            {"pearlite_half_thickness", "m"},
                                            {"colony_diameter", "m"},
                                            {"ac1", "degC"},
                                            {"izero", ""},
                                            {"q", ""}}};
constexpr int first_length = 7;
constexpr int ac1_field = 12;

double& field(Steel& s, int k) {
  if (k < first_length) return s.composition[k];
  switch (k) {
    case 7: return s.lalpha;
    case 8: return s.lhypo;
    case 9: return s.leut;
    case 10: return s.lpearl;
    case 11: return s.lcol;
    case 12: return s.ac1;
    case 13: return s.izero;
    default: return s.q;
  }
}
double field(const Steel& s, int k) { return field(const_cast<Steel&>(s), k); }

int field_index(const std::string& name) {
  for (int k = 0; k < static_cast<int>(fields.size()); ++k) {
    if (name == fields[k].name) return k;
  }
  return -1;
}

// Every number finite, then the model's own checks.
void check_values(const Steel& steel) {
  for (int k = 0; k < static_cast<int>(fields.size()); ++k) {
    const double v = field(steel, k);
    if (!std::isfinite(v)) {
      std::string unit = fields[k].unit;
      throw std::invalid_argument(std::string(fields[k].name) + " = " + free_number(v) + (unit.empty() ? "" : " ") +
                                  unit + " is not a finite number");
    }
  }
  check_steel(steel);
  refuse_impossible_start(steel);
}

using Given = std::optional<double>;

// None: the built-in fits of carbon alone.
std::shared_ptr<const EquilibriumTable> equilibrium_of(const py::object& value, const char* caller) {
  if (value.is_none()) return nullptr;
  if (!py::isinstance<EquilibriumTable>(value)) {
    throw py::type_error(std::string(caller) + ": equilibrium must be a morvane.EquilibriumTable or None, not " +
                         std::string(py::str(py::type::of(value).attr("__name__"))));
  }
  return value.cast<std::shared_ptr<EquilibriumTable>>();
}

Steel make_steel(const std::array<Given, 15>& given, const py::object& equilibrium, const char* caller) {
  Steel steel;
  steel.equilibrium = equilibrium_of(equilibrium, caller);
  for (int k = 0; k < static_cast<int>(fields.size()); ++k) {
    if (given[k]) {
      field(steel, k) = *given[k];
    } else if (k == 0 || (k >= first_length && k <= ac1_field)) {
      throw py::type_error(std::string(caller) + " needs " + fields[k].name);
    } else if (k < first_length) {
      field(steel, k) = 0.0;  // an alloying element not given is not there
    }
    // izero and q keep the model's defaults.
  }
  check_values(steel);
  return steel;
}

py::tuple numbers_of(const Steel& s) {
  py::tuple t(fields.size());
  for (int k = 0; k < static_cast<int>(fields.size()); ++k) t[k] = field(s, k);
  return t;
}

std::string repr_of(const Steel& s) {
  std::string text = "morvane.Steel(";
  for (int k = 0; k < static_cast<int>(fields.size()); ++k) {
    if (k > 0) text += ", ";
    text += fields[k].name;
    text += '=';
    text += py::repr(py::float_(field(s, k))).cast<std::string>();
  }
  if (s.equilibrium) text += ", equilibrium=" + py::repr(py::cast(std::const_pointer_cast<EquilibriumTable>(s.equilibrium))).cast<std::string>();
  return text + ")";
}

Steel read_steel(const std::filesystem::path& path) {
  const std::string shown = path.string();
  std::ifstream in = open_input(path, shown);  // OSError when it cannot be opened
  Steel steel;
  try {
    std::array<double, 8> comp{};
    read_inputfile3(in, shown, comp, steel.lalpha, steel.lhypo, steel.leut, steel.lpearl, steel.lcol, steel.ac1,
                    steel.izero, steel.q);
    for (int k = 0; k < first_length; ++k) steel.composition[k] = comp[k];
  } catch (const IoError& e) {
    if (in.bad()) throw;  // the file, not its content
    throw std::invalid_argument(e.what());
  }
  try {
    check_steel(steel);
    refuse_impossible_start(steel);
  } catch (const SteelError& e) {
    throw std::invalid_argument(shown + ": " + e.what());
  }
  return steel;
}

void write_steel(const Steel& steel, const std::filesystem::path& path) {
  const std::string shown = path.string();
  std::string text;
  try {
    text = steel_file_text(steel, shown);
  } catch (const IoError& e) {
    throw std::invalid_argument(e.what());  // a value the layout cannot hold
  }
  replace_file_atomically(path, text, shown);
  // An "inputfile3" holds no equilibrium: say so rather than drop it unseen.
  if (steel.equilibrium) {
    const std::string message = shown +
                                ": the steel's equilibrium table is not part of an \"inputfile3\" and is not written "
                                "with it; write it with EquilibriumTable.to_file() and give it to morvane as "
                                "--equilibrium FILE.csv";
    if (PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 1) != 0) throw py::error_already_set();
  }
}

constexpr const char* steel_doc = R"(A hypoeutectoid ferrite-pearlite steel, as the model sees it.

Steel(*, C, Si=0, Mn=0, Cr=0, Ni=0, Mo=0, V=0, ferrite_half_thickness,
      repeat_half_thickness, spacing, pearlite_half_thickness, colony_diameter,
      ac1, izero=0.013, q=5.334, equilibrium=None)

Composition in wt.% (an element not given is 0), lengths of the
microstructure in metres, ac1 (the lower critical temperature) in degrees
Celsius, izero and q the two fitting parameters of the nucleation rate;
equilibrium a morvane.EquilibriumTable of the steel's own equilibrium, or None
for the model's built-in fits of carbon alone. All arguments are keywords. The value is immutable: replace() gives a changed copy.
Steel.from_lever_rule() derives the pearlite and repeat-unit half-thicknesses
from the carbon content as the kestrovan dialogue does.

Raises ValueError, with the model's message, for a number that is not finite
or a steel the model cannot run (a length that is not positive, more lamellae
per colony than a 32-bit count holds, too little carbon).)";

constexpr const char* lever_doc = R"(A steel whose pearlite and repeat-unit half-thicknesses follow from its
carbon content by the lever rule, as the kestrovan dialogue derives them:
pearlite_half_thickness = ferrite_half_thickness / (0.77 / C - 1) and
repeat_half_thickness = ferrite_half_thickness + pearlite_half_thickness.

Raises ValueError for a carbon content of 0.77 wt.% or more (no
ferrite-pearlite cell exists) and for whatever Steel() refuses.)";

}  // namespace

void bind_steel(py::module_& m) {
  py::class_<Steel> steel(m, "Steel", steel_doc);
  steel.def(py::init([](Given C, Given Si, Given Mn, Given Cr, Given Ni, Given Mo, Given V, Given lalpha,
                        Given lhypo, Given leut, Given lpearl, Given lcol, Given ac1, Given izero, Given q,
                        const py::object& equilibrium) {
              return make_steel({C, Si, Mn, Cr, Ni, Mo, V, lalpha, lhypo, leut, lpearl, lcol, ac1, izero, q},
                                equilibrium, "Steel()");
            }),
            py::kw_only(), py::arg("C") = py::none(), py::arg("Si") = py::none(), py::arg("Mn") = py::none(),
            py::arg("Cr") = py::none(), py::arg("Ni") = py::none(), py::arg("Mo") = py::none(),
            py::arg("V") = py::none(), py::arg("ferrite_half_thickness") = py::none(),
            py::arg("repeat_half_thickness") = py::none(), py::arg("spacing") = py::none(),
            py::arg("pearlite_half_thickness") = py::none(), py::arg("colony_diameter") = py::none(),
            py::arg("ac1") = py::none(), py::arg("izero") = py::none(), py::arg("q") = py::none(),
            py::arg("equilibrium") = py::none());

  steel.def_static(
      "from_lever_rule",
      [](Given C, Given Si, Given Mn, Given Cr, Given Ni, Given Mo, Given V, Given lalpha, Given leut, Given lcol,
         Given ac1, Given izero, Given q, const py::object& equilibrium) {
        if (!C) throw py::type_error("Steel.from_lever_rule() needs C");
        if (!lalpha) throw py::type_error("Steel.from_lever_rule() needs ferrite_half_thickness");
        if (const std::string problem = hypoeutectoid_problem(*C); !problem.empty()) {
          throw std::invalid_argument(problem);
        }
        const CellHalfThicknesses cell = lever_rule_half_thicknesses(*C, *lalpha);
        return make_steel({C, Si, Mn, Cr, Ni, Mo, V, lalpha, cell.lhypo, leut, cell.lpearl, lcol, ac1, izero, q},
                          equilibrium, "Steel.from_lever_rule()");
      },
      lever_doc, py::kw_only(), py::arg("C") = py::none(), py::arg("Si") = py::none(), py::arg("Mn") = py::none(),
      py::arg("Cr") = py::none(), py::arg("Ni") = py::none(), py::arg("Mo") = py::none(), py::arg("V") = py::none(),
      py::arg("ferrite_half_thickness") = py::none(), py::arg("spacing") = py::none(),
      py::arg("colony_diameter") = py::none(), py::arg("ac1") = py::none(), py::arg("izero") = py::none(),
      py::arg("q") = py::none(), py::arg("equilibrium") = py::none());

  steel.def_static("from_file", &read_steel, py::arg("path"),
                   R"(The steel of an "inputfile3" (as kestrovan writes it and morvane reads it).

Raises OSError (FileNotFoundError) when the file cannot be opened or read,
ValueError naming the file, the line and the value when its content is not
a steel the model can run.)");
  steel.def("to_file", &write_steel, py::arg("path"),
            R"(Writes the steel as an "inputfile3" in kestrovan's layout, replacing the
file in one step (an existing file is never half-written). The layout keeps
four significant digits of the lengths and fitting parameters, three decimals
of the composition and one of Ac1.

Raises ValueError for a value its field cannot hold, OSError when the file
cannot be written. A steel with an equilibrium table is written all the same,
with a UserWarning: the layout has no place for the table (write it with
EquilibriumTable.to_file() and give it to morvane as --equilibrium).)");

  for (int k = 0; k < static_cast<int>(fields.size()); ++k) {
    const std::string unit = fields[k].unit;
    steel.def_property_readonly(
        fields[k].name, [k](const Steel& s) { return field(s, k); },
        (std::string(fields[k].name) + (unit.empty() ? "" : " (" + unit + ")")).c_str());
  }

  steel.def(
      "replace",
      [](const Steel& s, const py::kwargs& changes) {
        Steel changed = s;
        for (const auto& [key, value] : changes) {
          const std::string name = py::str(key);
          if (name == "equilibrium") {
            changed.equilibrium = equilibrium_of(py::reinterpret_borrow<py::object>(value), "Steel.replace()");
            continue;
          }
          const int k = field_index(name);
          if (k < 0) throw py::type_error("Steel.replace() got an unexpected keyword argument '" + name + "'");
          try {
            field(changed, k) = value.cast<double>();
          } catch (const py::cast_error&) {
            throw py::type_error("Steel.replace(): " + name + " must be a number, not " +
                                 std::string(py::str(py::type::of(value).attr("__name__"))));
          }
        }
        check_values(changed);
        return changed;
      },
      "A copy with the given numbers changed (keywords as for Steel()), checked as Steel() checks.");
  steel.def(
      "to_dict",
      [](const Steel& s) {
        py::dict d;
        for (int k = 0; k < static_cast<int>(fields.size()); ++k) d[fields[k].name] = field(s, k);
        return d;
      },
      "The fifteen numbers by their keyword names, in the order of the file (the equilibrium table is not a number:\n"
      "see the equilibrium property).");
  steel.def_property_readonly(
      "equilibrium",
      [](const Steel& s) -> py::object {
        if (!s.equilibrium) return py::none();
        return py::cast(std::const_pointer_cast<EquilibriumTable>(s.equilibrium));
      },
      "The steel's own equilibrium (a morvane.EquilibriumTable), or None for the model's built-in fits of carbon "
      "alone. Not part of \"inputfile3\": from_file() gives None and to_file() writes the numbers only.");
  steel.def("__repr__", &repr_of);
  steel.def("__eq__", [](const Steel& a, const py::object& other) -> py::object {
    if (!py::isinstance<Steel>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
    const Steel& b = other.cast<const Steel&>();
    for (int k = 0; k < static_cast<int>(fields.size()); ++k) {
      if (!(field(a, k) == field(b, k))) return py::bool_(false);
    }
    return py::bool_(same_table(a.equilibrium, b.equilibrium));
  });
  steel.def("__hash__", [](const Steel& s) { return py::hash(numbers_of(s)); });
  steel.def(py::pickle([](const Steel& s) { return py::make_tuple(numbers_of(s), table_state(s.equilibrium)); },
                       [](const py::tuple& state) {
                         if (state.size() != 2) throw std::invalid_argument("not the state of a Steel");
                         const auto numbers = state[0].cast<py::tuple>();
                         if (numbers.size() != fields.size()) throw std::invalid_argument("not the state of a Steel");
                         Steel s;
                         for (int k = 0; k < static_cast<int>(fields.size()); ++k) {
                           field(s, k) = numbers[k].cast<double>();
                         }
                         s.equilibrium = table_from_state(state[1]);
                         check_values(s);
                         return s;
                       }));
}

}  // namespace austenite::python
