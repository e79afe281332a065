#pragma once
// The option `--equilibrium steel|builtin|FILE.csv` that every tool running the
// model offers (the choice itself and its table: equilibrium_choice.hpp).
//   add_equilibrium_option(app, choice)      the option and its help text,
//                                            parsed into `choice` (an empty
//                                            value is a usage error)

#include "datafiles/equilibrium_choice.hpp"

#include "model/engine.hpp"

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace austenite {

// Adds --equilibrium to `app`; a given value is parsed into `choice`, which
// keeps what it held when the option is not given.
CLI::Option* add_equilibrium_option(CLI::App& app, EquilibriumChoice& choice);

// Where the equilibrium of a choice comes from, for the title of a diagram:
// "built-in fits", "the steel's diagram" or the table's file name.
std::string equilibrium_source(const EquilibriumChoice& choice);

// The critical temperatures a diagram marks and a report states, each with
// where it came from, so that a reader can tell a datasheet's Ac3 from a
// formula's: Ac1 is always the steel's own ("from FILE"); Ac3 is the one the
// run's equilibrium reaches a fraction of 1 at, from the steel file's own
// value, a table, Andrews' formula or the built-in fits.
struct MarkedTemperatures {
  double ac1 = 0.0;                  // deg C
  std::string ac1_source;            // "from inputfile3"
  std::optional<double> ac3;         // deg C; none where a table never reaches 1
  std::string ac3_source;            // "from inputfile3", "Andrews' formula", ...
};
// `steel` as the run takes it (its table and diagram set from `choice`);
// `steel_shown` is how messages name the steel's file.
MarkedTemperatures critical_temperatures(const Steel& steel, const EquilibriumChoice& choice,
                                           const std::string& steel_shown);
// "Ac1 745.0 degC from inputfile3, Ac3 790.0 degC from inputfile3", to 0.1 K
// (Ac3 left out where there is none).
std::string critical_temperatures_text(const MarkedTemperatures& critical);
// The plot scripts' --ac1, --ac1-source, --ac3 and --ac3-source.
std::vector<std::string> critical_temperature_plot_args(const MarkedTemperatures& critical);

}  // namespace austenite
