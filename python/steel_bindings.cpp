// morvane.Steel: what "inputfile3" holds, as an immutable Python value with
// keyword names for its fifteen numbers.

#include "python/bindings.hpp"

#include "model/plausibility.hpp"

#include "datafiles/atomic_file.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/getdat.hpp"
#include "datafiles/io_error.hpp"
#include "prep/lever_rule.hpp"
#include "numtext/numtext.hpp"
#include "datafiles/steel_files.hpp"
#include "studies/steel_words.hpp"
#include "datafiles/steels.hpp"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace py = pybind11;

namespace austenite::python {
namespace {

// The fifteen numbers in the order of the file and of the constructor, each
// with its keyword (its name here) and the column name of a steels CSV, which
// is accepted as a keyword too.
const std::array<SteelNumber, 15>& fields = steel_numbers();
// Positions in `fields`: 0 to 6 are the composition with carbon first, 7 to 11 the lengths
// (ferrite, repeat unit, spacing, pearlite, colony), 12 is Ac1, 13 and 14 are izero and q. The
// code below tests ranges of these numbers and also uses 9 and 11 directly, so a change of order
// in steel_numbers() must be followed here.
constexpr int first_length = 7;
constexpr int ac1_field = 12;
constexpr int repeat_field = 8;
constexpr int pearlite_field = 10;

// Gives a reference into the steel, so an assignment through it changes the steel and skips the
// checks. Code that writes this way calls check_values() once all its values are in place.
double& field(Steel& s, int k) { return steel_number(s, fields[static_cast<std::size_t>(k)]); }
double field(const Steel& s, int k) { return steel_number(s, fields[static_cast<std::size_t>(k)]); }
const char* keyword(int k) { return fields[static_cast<std::size_t>(k)].keyword; }

// The field a keyword names: its own keyword or its column name in a steels
// CSV, as spelt; -1 for neither.
int field_index(const std::string& name) {
  // The comparison is exact, including upper and lower case. The index returned is the one that
  // field() and keyword() take.
  for (int k = 0; k < static_cast<int>(fields.size()); ++k) {
    if (name == fields[static_cast<std::size_t>(k)].keyword || name == fields[static_cast<std::size_t>(k)].column) {
      return k;
    }
  }
  return -1;
}

// The acceptance of every steel made but morvane's (datafiles/steel_files.hpp).
void check_values(const Steel& steel) { accept_steel(steel); }

using Given = std::optional<double>;

// What a steel's `equilibrium` says: a table of its own, or without one the
// diagram it runs under.
struct EquilibriumGiven {
  std::shared_ptr<const EquilibriumTable> table;
  Diagram diagram = Diagram::steel;
};

// A morvane.EquilibriumTable; None or 'steel': the steel's own diagram on its
// Ac1 and Ac3 (the default of every door but morvane's); 'builtin': the
// built-in fits of carbon alone.
EquilibriumGiven equilibrium_of(const py::object& value, const char* caller) {
  if (value.is_none()) return {};
  if (py::isinstance<py::str>(value)) {
    const std::string word = value.cast<std::string>();
    if (word == "steel") return {};
    if (word == "builtin") return {nullptr, Diagram::builtin};
    throw std::invalid_argument(std::string(caller) + ": equilibrium '" + word + "'" +
                                ": 'steel' (the steel's own diagram, the default), 'builtin' (the built-in fits) or "
                                "a morvane.EquilibriumTable (EquilibriumTable.from_file() reads a table file)");
  }
  if (!py::isinstance<EquilibriumTable>(value)) {
    throw py::type_error(std::string(caller) +
                         ": equilibrium must be a morvane.EquilibriumTable, 'steel', 'builtin' or None, not " +
                         std::string(py::str(py::type::of(value).attr("__name__"))));
  }
  return {value.cast<std::shared_ptr<EquilibriumTable>>(), Diagram::steel};
}

void set_equilibrium(Steel& steel, const EquilibriumGiven& given) {
  steel.equilibrium = given.table;
  steel.diagram = given.diagram;
}

// The word of a steel's equilibrium without a table.
const char* diagram_word(const Steel& s) { return s.diagram == Diagram::builtin ? "builtin" : "steel"; }

Steel make_steel(const std::array<Given, 15>& given, const py::object& equilibrium, const char* caller,
                 Given ac3 = std::nullopt) {
  Steel steel;
  set_equilibrium(steel, equilibrium_of(equilibrium, caller));
  steel.ac3 = ac3;
  for (int k = 0; k < static_cast<int>(fields.size()); ++k) {
    if (given[k]) {
      field(steel, k) = *given[k];
    } else if (k == 0 || (k >= first_length && k <= ac1_field)) {
      throw py::type_error(std::string(caller) + " needs " + keyword(k) + " (or " +
                           fields[static_cast<std::size_t>(k)].column + ")");
    } else if (k < first_length) {
      field(steel, k) = 0.0;  // an alloying element not given is not there
    }
    // izero and q keep the model's defaults.
  }
  check_values(steel);
  return steel;
}

// The fifteen doubles in field order. Both the hash and the pickled state are built from this
// tuple, so a change of its order or length also affects how steels already pickled are read back.
py::tuple numbers_of(const Steel& s) {
  py::tuple t(fields.size());
  for (int k = 0; k < static_cast<int>(fields.size()); ++k) t[k] = field(s, k);
  return t;
}

std::string repr_of(const Steel& s) {
  std::string text = "morvane.Steel(";
  for (int k = 0; k < static_cast<int>(fields.size()); ++k) {
    if (k > 0) text += ", ";
    text += keyword(k);
    text += '=';
    text += py::repr(py::float_(field(s, k))).cast<std::string>();
  }
  if (s.ac3) text += ", ac3=" + py::repr(py::float_(*s.ac3)).cast<std::string>();
  if (s.equilibrium) {
    text += ", equilibrium=" + py::repr(py::cast(std::const_pointer_cast<EquilibriumTable>(s.equilibrium))).cast<std::string>();
  } else if (s.diagram == Diagram::builtin) {
    text += ", equilibrium='builtin'";
  }
  return text + ")";
}

// The file path of every program: OSError when the file cannot be opened or
// read, ValueError for its content or a steel refused (by the kinds). The
// steel runs under its own diagram unless told otherwise.
Steel read_steel(const std::filesystem::path& path, const py::object& equilibrium) {
  Steel steel = read_steel_file(path, path.string());
  set_equilibrium(steel, equilibrium_of(equilibrium, "Steel.from_file()"));
  return steel;
}

void write_steel(const Steel& steel, const std::filesystem::path& path, bool full_precision) {
  const std::string shown = path.string();
  // A value the layout cannot hold is refused (a ValueError).
  const std::string text = full_precision ? steel_file_full_text(steel, shown) : steel_file_text(steel, shown);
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

// The keywords of Steel() and Steel.from_lever_rule(): each number by its
// keyword or its steels-CSV column name (not both), and `equilibrium`.
// `derived` numbers are not the caller's to give.
struct GivenSteel {
  std::array<Given, 15> numbers;
  Given ac3;
  py::object equilibrium = py::none();
};

// ac3 (or its steels-CSV column ac3_C): a number, or None for the table's or
// Andrews' value.
Given ac3_of(const py::handle& value, const std::string& name, const char* caller) {
  if (value.is_none()) return std::nullopt;
  try {
    return value.cast<double>();
  } catch (const py::cast_error&) {
    throw py::type_error(std::string(caller) + ": " + name + " must be a number or None, not " +
                         std::string(py::str(py::type::of(value).attr("__name__"))));
  }
}

GivenSteel given_of(const py::args& args, const py::kwargs& kwargs, const char* caller,
                    std::initializer_list<int> derived = {}) {
  if (!args.empty()) {
    throw py::type_error(std::string(caller) + " takes keyword arguments only (C=..., ferrite_half_thickness=..., ...)");
  }
  GivenSteel given;
  std::array<std::string, 15> spelt;
  std::string ac3_spelt;
  for (const auto& [key, value] : kwargs) {
    const std::string name = py::str(key);
    if (name == "equilibrium") {
      given.equilibrium = py::reinterpret_borrow<py::object>(value);
      continue;
    }
    if (name == ac3_keyword || name == ac3_column) {
      if (!ac3_spelt.empty()) {
        throw py::type_error(std::string(caller) + " got " + ac3_spelt + " and " + name + ", two names of one number");
      }
      ac3_spelt = name;
      given.ac3 = ac3_of(value, name, caller);
      continue;
    }
    const int k = field_index(name);
    if (k < 0 || std::find(derived.begin(), derived.end(), k) != derived.end()) {
      throw py::type_error(std::string(caller) + " got an unexpected keyword argument '" + name + "'");
    }
    if (!spelt[k].empty()) {
      throw py::type_error(std::string(caller) + " got " + spelt[k] + " and " + name + ", two names of one number");
    }
    spelt[k] = name;
    if (value.is_none()) continue;
    try {
      given.numbers[k] = value.cast<double>();
    } catch (const py::cast_error&) {
      throw py::type_error(std::string(caller) + ": " + name + " must be a number, not " +
                           std::string(py::str(py::type::of(value).attr("__name__"))));
    }
  }
  return given;
}

// A length of Steel.from_grade(): in metres by its keyword (or column name),
// or in micrometres by the keyword with _um, the decimal text of the number
// moved by six places (0.2 um is the double of 2e-7 m, as the program's
// --spacing-um gives it).
double length_of(const py::kwargs& kwargs, int k, const char* um_name) {
  // Looks the length up under its three possible names and returns metres. A value given in metres
  // is returned as it stands, without a test for a finite number; from_grade() makes that test
  // later for all its numbers together.
  const SteelNumber& number = fields[static_cast<std::size_t>(k)];
  std::optional<double> value;
  std::string given;
  for (const char* name : {number.keyword, number.column, um_name}) {
    // A None is passed over before the test for two names, so spacing=None with spacing_um=0.2 is
    // accepted and gives 2e-7 m.
    if (!kwargs.contains(name) || kwargs[name].is_none()) continue;
    if (!given.empty()) {
      throw py::type_error(std::string("Steel.from_grade() got ") + given + " and " + name + ", two names of one length");
    }
    given = name;
    const py::handle item = kwargs[name];
    double v = 0.0;
    try {
      v = item.cast<double>();
    } catch (const py::cast_error&) {
      throw py::type_error(std::string("Steel.from_grade(): ") + name + " must be a number, not " +
                           std::string(py::str(py::type::of(item).attr("__name__"))));
    }
    // The names are C strings, so one side is made a std::string to compare the text and not the
    // addresses.
    if (name == std::string(um_name)) {
      // This must come before the conversion, which shifts the decimal point in the number's text;
      // an infinity or a NaN has no digits to shift.
      if (!std::isfinite(v)) throw std::invalid_argument(std::string(name) + " = " + free_number(v) + " um is not a finite number");
      // For 0.2 the text is "0.2", which moved by six places reads as 2e-7 and is rounded to a
      // double once. Multiplying by 1e-6 would round again and could end one bit away from the
      // number the user means.
      value = micrometres_to_metres(py::repr(py::float_(v)).cast<std::string>());
    } else {
      value = v;
    }
  }
  if (!value) {
    throw py::type_error(std::string("Steel.from_grade() needs ") + number.keyword + " (m) or " + um_name + " (um)");
  }
  return *value;
}

// The defaults of the nucleation rate's fitting parameters as the signatures
// show them: "izero=0.013, q=5.334".
const std::string& nucleation_defaults() {
  static const std::string text = "izero=" + free_number(default_izero) + ", q=" + free_number(default_q);
  return text;
}

const std::string& grade_doc() {
  static const std::string text = R"(A steel of a grade of the project's table (morvane.grades()): its nominal
composition, the pearlite and repeat-unit half-thicknesses by the lever rule
as from_lever_rule() derives them, and Ac1 from `ac1` (a measured value, degC)
where given, else from the grade's datasheet, else from Andrews' formula (with
a UserWarning saying so, since it is good to a few tens of K), and Ac3 alike
from `ac3`, the datasheet or Andrews' short formula.

Steel.from_grade(grade, *, ferrite_half_thickness | ferrite_half_thickness_um,
                 spacing | spacing_um, colony_diameter | colony_diameter_um,
                 ac1=None, ac3=None, )" + nucleation_defaults() + R"(, equilibrium=None)

grade is a name or material number (C45E, 1.1191), in any case. The lengths
are in metres, or in micrometres with the keywords ending in _um.

Raises ValueError for a grade not in the table (naming those there are) and for
whatever Steel() refuses.)";
  return text;
}

const std::string& steel_doc() {
  static const std::string text = R"(A hypoeutectoid ferrite-pearlite steel, as the model sees it.

Steel(*, C, Si=0, Mn=0, Cr=0, Ni=0, Mo=0, V=0, ferrite_half_thickness,
      repeat_half_thickness, spacing, pearlite_half_thickness, colony_diameter,
      ac1, ac3=None, )" + nucleation_defaults() + R"(, equilibrium=None)

Composition in wt.% (an element not given is 0), lengths of the
microstructure in metres, ac1 (the lower critical temperature) in degrees
Celsius, ac3 (the upper one on slow heating, degC; None: the equilibrium
table's, else Andrews' formula), izero and q the two fitting parameters of the nucleation rate;
equilibrium None (or 'steel': the steel's own diagram, its interface carbons
tied to its Ac1 and Ac3, the default), 'builtin' (the model's built-in fits of
carbon alone, as the morvane program runs without --equilibrium) or a
morvane.EquilibriumTable of the steel's own equilibrium. All arguments are keywords;
each number may also be given by its column name in a steels CSV
(ferrite_half_thickness_m, repeat_half_thickness_m, pearlite_spacing_m,
pearlite_half_thickness_m, colony_diameter_m, ac1_C, ac3_C), though not by both. The value is immutable: replace() gives a changed copy.
Steel.from_lever_rule() derives the pearlite and repeat-unit half-thicknesses
from the carbon content as the kestrovan dialogue does.

Raises ValueError, with the model's message, for a number that is not finite
or a steel the model cannot run (a length that is not positive, more lamellae
per colony than a 32-bit count holds, too little carbon).)";
  return text;
}

constexpr const char* lever_doc = R"(A steel whose pearlite and repeat-unit half-thicknesses follow from its
carbon content by the lever rule, as the kestrovan dialogue derives them:
pearlite_half_thickness = ferrite_half_thickness / (0.77 / C - 1) and
repeat_half_thickness = ferrite_half_thickness + pearlite_half_thickness.

Raises ValueError for a carbon content of 0.77 wt.% or more (no
ferrite-pearlite cell exists) and for whatever Steel() refuses.)";

}  // namespace

void bind_steel(py::module_& m) {
  py::class_<Steel> steel(m, "Steel", steel_doc().c_str());
  steel.def(py::init([](const py::args& args, const py::kwargs& kwargs) {
              const GivenSteel given = given_of(args, kwargs, "Steel()");
              return make_steel(given.numbers, given.equilibrium, "Steel()", given.ac3);
            }),
            (std::string("Steel(*, C, Si=0, Mn=0, Cr=0, Ni=0, Mo=0, V=0, ferrite_half_thickness, repeat_half_thickness, "
                         "spacing, pearlite_half_thickness, colony_diameter, ac1, ac3=None, ") +
             nucleation_defaults() + ", equilibrium=None)")
                .c_str());

  steel.def_static(
      "from_lever_rule",
      [](const py::args& args, const py::kwargs& kwargs) {
        GivenSteel given = given_of(args, kwargs, "Steel.from_lever_rule()", {repeat_field, pearlite_field});
        auto& n = given.numbers;
        if (!n[0]) throw py::type_error("Steel.from_lever_rule() needs C");
        if (!n[first_length]) throw py::type_error("Steel.from_lever_rule() needs ferrite_half_thickness");
        if (const std::string problem = hypoeutectoid_problem(*n[0]); !problem.empty()) {
          throw std::invalid_argument(problem);
        }
        const CellHalfThicknesses cell = lever_rule_half_thicknesses(*n[0], *n[first_length]);
        n[repeat_field] = cell.lhypo;
        n[pearlite_field] = cell.lpearl;
        return make_steel(n, given.equilibrium, "Steel.from_lever_rule()", given.ac3);
      },
      lever_doc);

  steel.def_static(
      "from_grade",
      [](const std::string& grade_name, const py::kwargs& kwargs) {
        const Grade& grade = builtin_grade(grade_name);  // ValueError naming the grades there are
        static const std::vector<std::string> allowed{
            "ferrite_half_thickness", "ferrite_half_thickness_m", "ferrite_half_thickness_um", "spacing",
            "pearlite_spacing_m", "spacing_um", "colony_diameter", "colony_diameter_m", "colony_diameter_um",
            "ac1", "ac1_C", "ac3", "ac3_C", "izero", "q", "equilibrium"};
        for (const auto& [key, value] : kwargs) {
          const std::string name = py::str(key);
          if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            throw py::type_error("Steel.from_grade() got an unexpected keyword argument '" + name + "'");
          }
        }
        SteelInWords words;
        words.grade = &grade;
        words.composition = grade.composition;
        words.lalpha = length_of(kwargs, first_length, "ferrite_half_thickness_um");
        words.leut = length_of(kwargs, 9, "spacing_um");
        words.lcol = length_of(kwargs, 11, "colony_diameter_um");
        const auto number = [&](const char* a, const char* b) -> std::optional<double> {
          if (kwargs.contains(a) && kwargs.contains(b)) {
            throw py::type_error(std::string("Steel.from_grade() got ") + a + " and " + b + ", two names of one number");
          }
          for (const char* name : {a, b}) {
            if (!kwargs.contains(name) || kwargs[name].is_none()) continue;
            try {
              return kwargs[name].cast<double>();
            } catch (const py::cast_error&) {
              throw py::type_error(std::string("Steel.from_grade(): ") + name + " must be a number, not " +
                                   std::string(py::str(py::type::of(kwargs[name]).attr("__name__"))));
            }
          }
          return std::nullopt;
        };
        words.ac1 = number("ac1", "ac1_C");
        words.ac3 = number("ac3", "ac3_C");
        if (const auto v = number("izero", "izero")) words.izero = *v;
        if (const auto v = number("q", "q")) words.q = *v;
        const py::object equilibrium = kwargs.contains("equilibrium")
                                           ? py::reinterpret_borrow<py::object>(kwargs["equilibrium"])
                                           : py::none();
        for (const double v : {words.lalpha, words.leut, words.lcol, words.ac1.value_or(0.0), words.ac3.value_or(0.0),
                               words.izero, words.q}) {
          if (!std::isfinite(v)) throw std::invalid_argument("Steel.from_grade(): " + free_number(v) + " is not a finite number");
        }
        const SteelFromWords made = steel_from_words(words);
        Steel steel = made.steel;
        set_equilibrium(steel, equilibrium_of(equilibrium, "Steel.from_grade()"));
        for (const auto& [estimated, note] : {std::pair{made.ac1_estimated, ac1_note(made, "ac1=")},
                                              std::pair{made.ac3_estimated, ac3_note(made, "ac3=")}}) {
          if (!estimated) continue;
          const std::string message = "Steel.from_grade(): " + note;
          if (PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 1) != 0) throw py::error_already_set();
        }
        check_values(steel);
        return steel;
      },
      grade_doc().c_str(), py::arg("grade"));

  steel.def_static("from_file", &read_steel, py::arg("path"), py::kw_only(), py::arg("equilibrium") = py::none(),
                   R"(The steel of an "inputfile3" (as kestrovan writes it and morvane reads it),
with `equilibrium` as for Steel() (the file holds none: by default the
steel's own diagram on its Ac1 and Ac3, the fifth line's or Andrews').

Raises OSError (FileNotFoundError) when the file cannot be opened or read,
ValueError naming the file, the line and the value when its content is not
a steel the model can run.)");
  steel.def("to_file", &write_steel, py::arg("path"), py::kw_only(), py::arg("full_precision") = false,
            R"(Writes the steel as an "inputfile3" in kestrovan's layout, replacing the
file in one step (an existing file is never half-written). The layout keeps
four significant digits of the lengths and fitting parameters, three decimals
of the composition and one of Ac1. With full_precision=True every value is
written as the shortest text that reads back to the same number (as
morvane-steel writes it): the repeat unit then stays ferrite plus pearlite
to the last bit, which four digits do not keep.

Raises ValueError for a value its field cannot hold, OSError when the file
cannot be written. A steel with an equilibrium table is written all the same,
with a UserWarning: the layout has no place for the table (write it with
EquilibriumTable.to_file() and give it to morvane as --equilibrium).)");

  for (int k = 0; k < static_cast<int>(fields.size()); ++k) {
    const std::string unit = fields[static_cast<std::size_t>(k)].unit;
    steel.def_property_readonly(
        keyword(k), [k](const Steel& s) { return field(s, k); },
        (std::string(keyword(k)) + (unit.empty() ? "" : " (" + unit + ")")).c_str());
  }

  steel.def(
      "replace",
      [](const Steel& s, const py::kwargs& changes) {
        Steel changed = s;
        for (const auto& [key, value] : changes) {
          const std::string name = py::str(key);
          if (name == "equilibrium") {
            set_equilibrium(changed, equilibrium_of(py::reinterpret_borrow<py::object>(value), "Steel.replace()"));
            continue;
          }
          if (name == ac3_keyword || name == ac3_column) {
            changed.ac3 = ac3_of(value, name, "Steel.replace()");
            continue;
          }
          const int k = field_index(name);  // its keyword or its column name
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
        for (int k = 0; k < static_cast<int>(fields.size()); ++k) d[keyword(k)] = field(s, k);
        return d;
      },
      "The fifteen numbers by their keyword names, in the order of the file (the equilibrium table is not a number:\n"
      "see the equilibrium property).");
  steel.def_property_readonly(
      "ac3", [](const Steel& s) { return steel_ac3(s).value; },
      "ac3 (degC): the steel's upper critical temperature on slow heating, as given, else its equilibrium table's, "
      "else Andrews' formula (ac3_source says which)");
  steel.def_property_readonly(
      "ac3_source",
      [](const Steel& s) {
        switch (steel_ac3(s).source) {
          case Ac3Source::given: return "given";
          case Ac3Source::table: return "table";
          case Ac3Source::andrews: break;
        }
        return "andrews";
      },
      "Where ac3 comes from: 'given' (a keyword, a datasheet, a file's fifth line), 'table' (the first temperature "
      "at which the equilibrium table's austenite fraction is 1) or 'andrews' (Andrews' short formula, 910 - 203 "
      "sqrt(C) - 15.2 Ni + 44.7 Si + 104 V + 31.5 Mo + 13.1 W)");
  steel.def_property_readonly(
      "equilibrium",
      [](const Steel& s) -> py::object {
        if (s.equilibrium) return py::cast(std::const_pointer_cast<EquilibriumTable>(s.equilibrium));
        if (s.diagram == Diagram::builtin) return py::str("builtin");
        return py::none();
      },
      "The steel's equilibrium as given: a morvane.EquilibriumTable of its own, 'builtin' for the model's built-in "
      "fits of carbon alone, or None for the steel's own diagram on its Ac1 and Ac3 (the default). Not part of "
      "\"inputfile3\": to_file() writes the numbers only.");
  steel.def_property_readonly(
      "diagram", [](const Steel& s) { return s.equilibrium ? "table" : diagram_word(s); },
      "What the steel's interface carbons and equilibrium fraction come from: 'steel' (its own diagram on its Ac1 "
      "and Ac3, the default), 'builtin' (the fits of carbon alone, as morvane without --equilibrium) or 'table' "
      "(its equilibrium table).");
  steel.def("__repr__", &repr_of);
  steel.def("__eq__", [](const Steel& a, const py::object& other) -> py::object {
    if (!py::isinstance<Steel>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
    const Steel& b = other.cast<const Steel&>();
    for (int k = 0; k < static_cast<int>(fields.size()); ++k) {
      if (!(field(a, k) == field(b, k))) return py::bool_(false);
    }
    return py::bool_(a.ac3 == b.ac3 && same_table(a.equilibrium, b.equilibrium) && a.diagram == b.diagram);
  });
  steel.def("__hash__", [](const Steel& s) { return py::hash(numbers_of(s)); });
  steel.def(py::pickle([](const Steel& s) {
                         return py::make_tuple(numbers_of(s), table_state(s.equilibrium),
                                               s.ac3 ? py::object(py::float_(*s.ac3)) : py::object(py::none()),
                                               diagram_word(s));
                       },
                       [](const py::tuple& state) {
                         // Two items: a state pickled before steels carried an Ac3; two or
                         // three: before they carried their diagram, when a steel without
                         // a table ran under the built-in fits.
                         if (state.size() < 2 || state.size() > 4) throw std::invalid_argument("not the state of a Steel");
                         const auto numbers = state[0].cast<py::tuple>();
                         if (numbers.size() != fields.size()) throw std::invalid_argument("not the state of a Steel");
                         Steel s;
                         for (int k = 0; k < static_cast<int>(fields.size()); ++k) {
                           field(s, k) = numbers[k].cast<double>();
                         }
                         s.equilibrium = table_from_state(state[1]);
                         if (state.size() >= 3) s.ac3 = ac3_of(state[2], "ac3", "Steel");
                         s.diagram = state.size() == 4 && state[3].cast<std::string>() == "steel" ? Diagram::steel
                                                                                                 : Diagram::builtin;
                         check_values(s);
                         return s;
                       }));

  m.def(
      "grades",
      [] {
        py::list rows;
        for (const Grade& grade : builtin_grades()) {
          py::dict row;
          row["grade"] = grade.name;
          row["number"] = grade.number;
          for (int k = 0; k < first_length; ++k) row[keyword(k)] = grade.composition[static_cast<std::size_t>(k)];
          row["ac1"] = grade.ac1 ? py::object(py::float_(*grade.ac1)) : py::object(py::none());
          row["ac3"] = grade.ac3 ? py::object(py::float_(*grade.ac3)) : py::object(py::none());
          row["composition_source"] = grade.composition_source;
          row["critical_temperatures_source"] = grade.critical_source;
          rows.append(row);
        }
        return rows;
      },
      R"(The project's table of steel grades (data/grades.csv), one dict per grade:
grade, number, C, Si, Mn, Cr, Ni, Mo, V (wt.%), ac1 and ac3 (degC on slow
heating, None where no source gives them) and the two sources.)");
}

}  // namespace austenite::python
