#pragma once
// The option `--equilibrium steel|builtin|FILE.csv` that every tool running the
// model offers (the choice itself and its table: equilibrium_choice.hpp).
//   add_equilibrium_option(app, choice)      the option and its help text,
//                                            parsed into `choice` (an empty
//                                            value is a usage error)

#include "datafiles/equilibrium_choice.hpp"

#include <CLI/CLI.hpp>

namespace austenite {

// Adds --equilibrium to `app`; a given value is parsed into `choice`, which
// keeps what it held when the option is not given.
CLI::Option* add_equilibrium_option(CLI::App& app, EquilibriumChoice& choice);

// Where the equilibrium of a choice comes from, for the title of a diagram:
// "built-in fits", "the steel's diagram" or the table's file name.
std::string equilibrium_source(const EquilibriumChoice& choice);

}  // namespace austenite
