#pragma once
// The option `--equilibrium steel|builtin|FILE.csv` that every tool running the
// model offers (the choice itself and its table: equilibrium_choice.hpp).
//   add_equilibrium_option(app, choice)      the option and its help text,
//                                            parsed into `choice` (an empty
//                                            value is a usage error)

#include "datafiles/equilibrium_choice.hpp"

#include "model/engine.hpp"
#include "studies/marked_temperatures.hpp"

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

// The marked critical temperatures (studies/marked_temperatures.hpp) of a run
// under `choice`: a table is named by its file name.
MarkedTemperatures critical_temperatures(const Steel& steel, const EquilibriumChoice& choice,
                                         const std::string& steel_shown);
// The plot scripts' --ac1, --ac1-source, --ac3 and --ac3-source.
std::vector<std::string> critical_temperature_plot_args(const MarkedTemperatures& critical);

}  // namespace austenite
