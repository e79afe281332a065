#pragma once
// Where a run takes the steel's equilibrium from: `builtin` is the model's
// built-in fits of carbon alone; `steel` the steel's own diagram on its Ac1
// and Ac3 (carbon/phase_diagram.hpp); a file is an equilibrium table
// (CSV with the columns temperature_C,austenite_fraction and, optionally,
// c_gamma_alpha, c_gamma_theta, c_alpha_gamma in wt.%), read and checked
// before the run. The programs' option `--equilibrium builtin|FILE.csv`
// (apps/frontend/equilibrium_option.hpp) and the steels files' column
// `equilibrium` give it.
//
//   parse_equilibrium_option(value)          "builtin" or a file
//   load_equilibrium(choice)                 the table (null for builtin), set as
//                                            Steel::equilibrium
//   uncovered_equilibrium(choice, error)     a table's EquilibriumRangeError
//                                            from a run, as an IoError naming
//                                            the file

#include "datafiles/atomic_file.hpp"
#include "carbon/equilibrium.hpp"
#include "model/engine.hpp"
#include "datafiles/io_error.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace austenite {

struct EquilibriumChoice {
  std::optional<std::filesystem::path> table;  // none: the built-in fits or the steel's diagram
  Diagram diagram = Diagram::builtin;          // without a table
  // The steel's own diagram: what every door but `morvane` takes unless told.
  static EquilibriumChoice steel_diagram() { return {std::nullopt, Diagram::steel}; }
};

// "builtin" is the built-in fits, "steel" the steel's diagram; anything else
// the path of a table (a file named builtin or steel: ./builtin, ./steel). An
// empty value is std::invalid_argument.
EquilibriumChoice parse_equilibrium_option(const std::string& value);

// Gives `steel` the equilibrium of `choice`: its table, read and checked now
// (as load_equilibrium), or none and the diagram chosen.
void apply_equilibrium(Steel& steel, const EquilibriumChoice& choice);

// How a diagram's title and a report name it: "built-in fits", "the steel's
// diagram" or "table FILE" (the file name alone).
std::string equilibrium_name(const EquilibriumChoice& choice);

// The choice as the option's value: "builtin", "steel" or the table's path.
std::string equilibrium_option_value(const EquilibriumChoice& choice);

// Whether two choices are the same equilibrium: the same diagram, or tables of
// the same file name (a fitted steel and its table travel together, so a
// table is known by its name wherever it is run from).
bool same_equilibrium(const EquilibriumChoice& a, const EquilibriumChoice& b);

// The table of a choice, read and checked now; null for builtin. Reading failures
// are IoErrors of the file; a table the model refuses is an IoError naming the
// file, the line and the value.
std::shared_ptr<const EquilibriumTable> load_equilibrium(const EquilibriumChoice& choice);

// Writes `table` as an equilibrium table file, atomically (IoError naming
// `shown` when it cannot be written).
// "-" is standard output where `dash` says so.
void write_equilibrium_table(const std::filesystem::path& file, const EquilibriumTable& table,
                             const std::string& shown, Dash dash = Dash::is_a_name);
// The text write_equilibrium_table writes.
std::string equilibrium_table_text(const EquilibriumTable& table);

// A table's refusal at run time, reported against its file; `where` (if not
// empty) is appended, e.g. the schedule point the run was heading for.
IoError uncovered_equilibrium(const EquilibriumChoice& choice, const EquilibriumRangeError& error,
                              const std::string& where = "");

}  // namespace austenite
