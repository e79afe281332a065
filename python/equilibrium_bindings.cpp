// morvane.EquilibriumTable: the steel's own equilibrium (austenite fraction and,
// optionally, the interface carbon against temperature) in place of the
// built-in fits of carbon alone; immutable, shared by every run that uses it.

#include "python/bindings.hpp"

#include "carbon/equilibrium.hpp"
#include "datafiles/equilibrium_choice.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;

namespace austenite::python {
namespace {

using Column = std::optional<std::vector<double>>;

// Shared by the Python constructor and by table_from_state, so an unpickled table passes through
// the same EquilibriumTable constructor as a new one. An optional column that is not given stays
// an empty vector, and the rest of these bindings read an empty column as "not given".
std::shared_ptr<EquilibriumTable> make_table(std::vector<double> temperature_C, std::vector<double> austenite_fraction,
                                             Column c_gamma_alpha, Column c_gamma_theta, Column c_alpha_gamma) {
  EquilibriumTable::Columns columns;
  columns.temperature_C = std::move(temperature_C);
  columns.austenite_fraction = std::move(austenite_fraction);
  if (c_gamma_alpha) columns.c_gamma_alpha = std::move(*c_gamma_alpha);
  if (c_gamma_theta) columns.c_gamma_theta = std::move(*c_gamma_theta);
  if (c_alpha_gamma) columns.c_alpha_gamma = std::move(*c_alpha_gamma);
  // pybind11 turns std::invalid_argument into ValueError, which is what the class documentation
  // promises.
  try {
    return std::make_shared<EquilibriumTable>(std::move(columns));
  } catch (const EquilibriumTableError& e) {
    // A fault of the table as a whole, which has no row to name, carries the marker whole_table
    // instead of a row number. Printing that marker as a row would mislead, so the message then
    // goes out unchanged; otherwise it gets a prefix such as "row 3: ".
    if (e.row() == EquilibriumTableError::whole_table) throw std::invalid_argument(e.what());
    throw std::invalid_argument("row " + std::to_string(e.row()) + ": " + e.what());
  }
}

// OSError when the file cannot be opened or read; its content a ValueError (by the kinds).
std::shared_ptr<EquilibriumTable> read_table(const std::filesystem::path& path) {
  return std::const_pointer_cast<EquilibriumTable>(load_equilibrium(EquilibriumChoice{path}));
}

// Given no base object, py::array_t copies the values. Python may therefore write to the array it
// receives without altering the table, which runs may be sharing.
py::array_t<double> array_of(const std::vector<double>& values) { return py::array_t<double>(values.size(), values.data()); }

// Turns the empty column that make_table leaves for a missing argument back into None.
py::object column_or_none(const std::vector<double>& values) {
  if (values.empty()) return py::none();
  return array_of(values);
}

}  // namespace

// The position in the tuple is the format: 0 temperature, 1 austenite fraction, 2 to 4 the
// optional carbon columns. table_from_state reads by the same positions, so both must change
// together, and pickles already written depend on the order. A missing carbon column is stored as
// an empty list, not as None.
py::object table_state(const std::shared_ptr<const EquilibriumTable>& table) {
  if (!table) return py::none();
  const EquilibriumTable::Columns& c = table->columns();
  return py::make_tuple(c.temperature_C, c.austenite_fraction, c.c_gamma_alpha, c.c_gamma_theta, c.c_alpha_gamma);
}

// The inverse of table_state. None gives a null pointer, which stands for the built-in fits;
// anything else must cast to a tuple and is checked again by make_table.
std::shared_ptr<const EquilibriumTable> table_from_state(const py::object& state) {
  if (state.is_none()) return nullptr;
  const auto t = state.cast<py::tuple>();
  // Maps the empty list that table_state stores for a missing column back to "not given".
  const auto given = [&](int k) -> Column {
    auto v = t[k].cast<std::vector<double>>();
    if (v.empty()) return std::nullopt;
    return v;
  };
  return make_table(t[0].cast<std::vector<double>>(), t[1].cast<std::vector<double>>(), given(2), given(3), given(4));
}

// The pointer comparison settles two cases at once: the same table, and two null pointers, meaning
// built-in fits on both sides. After it a single null means different. The columns are then
// compared exactly, without a tolerance, so 727.0 and 727.0001 in one row make two tables unequal.
bool same_table(const std::shared_ptr<const EquilibriumTable>& a, const std::shared_ptr<const EquilibriumTable>& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  const EquilibriumTable::Columns& x = a->columns();
  const EquilibriumTable::Columns& y = b->columns();
  return x.temperature_C == y.temperature_C && x.austenite_fraction == y.austenite_fraction &&
         x.c_gamma_alpha == y.c_gamma_alpha && x.c_gamma_theta == y.c_gamma_theta && x.c_alpha_gamma == y.c_alpha_gamma;
}

void bind_equilibrium(py::module_& m) {
  // The shared_ptr holder lets a steel and the Python object own the same table, which lives until
  // the last owner lets go.
  py::class_<EquilibriumTable, std::shared_ptr<EquilibriumTable>> table(m, "EquilibriumTable", R"(A steel's own equilibrium against temperature, in place of the model's built-in
fits of carbon alone: the equilibrium austenite fraction (which caps the growth
of austenite) and, optionally, the carbon of austenite at the ferrite and at
the cementite interface and of ferrite at the austenite interface (wt.%), which
then replace the built-in interface carbon of the front velocities. Values are
interpolated linearly in temperature. Immutable; give it to a steel as
Steel(..., equilibrium=table) or steel.replace(equilibrium=table).

EquilibriumTable(temperature_C, austenite_fraction, c_gamma_alpha=None,
                 c_gamma_theta=None, c_alpha_gamma=None)

Raises ValueError naming the row and the value for temperatures that do not
increase, fractions outside 0 to 1, carbon outside 0 to 6.67 wt.%, columns of
other lengths, fewer than two rows. A run that needs a temperature the table
does not cover raises ValueError naming it.)");
  table.def(py::init(&make_table), py::arg("temperature_C"), py::arg("austenite_fraction"),
            py::arg("c_gamma_alpha") = py::none(), py::arg("c_gamma_theta") = py::none(),
            py::arg("c_alpha_gamma") = py::none());
  table.def_static("from_file", &read_table, py::arg("path"),
                   R"(The table of an equilibrium CSV file (temperature_C,austenite_fraction and,
optionally, c_gamma_alpha,c_gamma_theta,c_alpha_gamma), as morvane --equilibrium
reads it.

Raises OSError (FileNotFoundError) when the file cannot be opened, ValueError
naming the file, the line and the value for a table the model cannot use.)");
  table.def(
      "to_file",
      [](const EquilibriumTable& t, const std::filesystem::path& path) {
        // The path is passed a second time as text, the name under which the file is shown.
        write_equilibrium_table(path, t, path.string());
      },
      py::arg("path"), "Writes the table as an equilibrium CSV file, whole or not at all (OSError when it cannot).");
  table.def_static(
      "lever_rule",
      [](double C, double ac1, double ac3, double step, double top, std::optional<double> pearlite_fraction) {
        const CriticalTemperatures critical{ac1, ac3};
        // Sets where the A3 line starts. For C = 0.4 the default is 0.4 / 0.77 = 0.519, so the
        // line starts at an austenite carbon of 0.4 / 0.519 = 0.77 wt.%. A given fraction of 0.5
        // moves that start to 0.4 / 0.5 = 0.8 wt.%.
        const double at_ac1 = pearlite_fraction.value_or(lever_rule_pearlite_fraction(C));
        // Comes before the table is built, because the line's start divides by the pearlite
        // fraction. It does not receive step and top; those go to lever_rule_table alone.
        check_lever_rule(C, at_ac1, critical);
        return std::make_shared<EquilibriumTable>(lever_rule_table(C, at_ac1, critical, step, top));
      },
      py::kw_only(), py::arg("C"), py::arg("ac1"), py::arg("ac3"), py::arg("step") = 1.0, py::arg("top") = 1500.0,
      py::arg("pearlite_fraction") = py::none(),
      R"(The table of morvane-eqtable for a steel known by its carbon content C (wt.%)
and its Ac1 and Ac3 of slow heating (degC): the lever rule with carbon-free
ferrite, the austenite fraction C / c(T) with the austenite carbon c(T) on a
straight A3 line from (Ac1, C / pearlite_fraction) to (Ac3, C), rows every
`step` K from Ac1, one at Ac3 and one at `top`. At Ac1 the fraction is the
steel's pearlite fraction: give the steel's own (its pearlite half-thickness
over its repeat half-thickness); None takes C / 0.77, that of
Steel.from_lever_rule() and the kestrovan dialogue. An approximation: the real
A3 line is curved and the alloying elements open a three-phase field.
Fraction column only.

Raises ValueError unless 0 < C < 0.77, 0 < pearlite_fraction < 1 and
Ac1 < Ac3 < top, step > 0.)");
  // This getter and the four after it build a new array at every access, so a loop over rows does
  // better to keep the array in a variable.
  table.def_property_readonly("temperature_C", [](const EquilibriumTable& t) { return array_of(t.columns().temperature_C); },
                              "degC, the rows' temperatures");
  table.def_property_readonly("austenite_fraction",
                              [](const EquilibriumTable& t) { return array_of(t.columns().austenite_fraction); },
                              "equilibrium austenite fraction of each row");
  table.def_property_readonly("c_gamma_alpha", [](const EquilibriumTable& t) { return column_or_none(t.columns().c_gamma_alpha); },
                              "wt.%, austenite at the ferrite interface (None: not given)");
  table.def_property_readonly("c_gamma_theta", [](const EquilibriumTable& t) { return column_or_none(t.columns().c_gamma_theta); },
                              "wt.%, austenite at the cementite interface (None: not given)");
  table.def_property_readonly("c_alpha_gamma", [](const EquilibriumTable& t) { return column_or_none(t.columns().c_alpha_gamma); },
                              "wt.%, ferrite at the austenite interface (None: not given)");
  table.def("austenite_fraction_at", &EquilibriumTable::austenite_fraction, py::arg("temperature_C"),
            "The equilibrium austenite fraction at a temperature (degC), interpolated; ValueError outside the table.");
  table.def("__len__", [](const EquilibriumTable& t) { return t.columns().temperature_C.size(); });
  table.def("__repr__", [](const EquilibriumTable& t) {
    // The temperatures go through Python's own repr of a float, which gives 727.0 where
    // std::to_string would give 727.000000.
    return "<morvane.EquilibriumTable: " + std::to_string(t.columns().temperature_C.size()) + " rows, " +
           py::repr(py::float_(t.lowest_temperature())).cast<std::string>() + " to " +
           py::repr(py::float_(t.highest_temperature())).cast<std::string>() + " degC" +
           (t.has_interface_carbon() ? ", with interface carbon" : "") + ">";
  });
  // With is_operator, a comparison with an unrelated type returns NotImplemented instead of
  // raising TypeError, so Python falls back to its default and `table == 3` is False. None arrives
  // as a null pointer, which same_table reports as different.
  table.def("__eq__", [](const std::shared_ptr<EquilibriumTable>& a, const std::shared_ptr<EquilibriumTable>& b) {
    return same_table(a, b);
  }, py::is_operator());
  // Pickling lets a table travel to another process. The copy there is a separate object, yet
  // compares equal because same_table looks at the columns. The cast back to non-const is again
  // for the holder type.
  table.def(py::pickle([](const std::shared_ptr<EquilibriumTable>& t) { return table_state(t); },
                       [](const py::object& state) { return std::const_pointer_cast<EquilibriumTable>(table_from_state(state)); }));
}

}  // namespace austenite::python
