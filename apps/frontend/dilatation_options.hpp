#pragma once
// The predicted dilatation on the command line, as morvane and morvane-batch
// offer it: --dilatation adds the columns dilatation and transformation_strain
// (model/dilatation.hpp) and --expansion PHASE=ALPHA sets a phase's linear
// thermal expansion coefficient in place of its default.

#include "model/dilatation.hpp"

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace austenite {

struct DilatationFlags {
  bool dilatation = false;
  std::vector<std::string> expansion;  // the --expansion values as given
};

// Adds --dilatation (its help ending in `where`, the files that gain the
// columns) and --expansion, which needs --dilatation.
void add_dilatation_options(CLI::App& app, DilatationFlags& flags, const std::string& where);

// The values of --expansion: each "PHASE=ALPHA", or several such separated by
// commas ("ferrite=1.4e-5,austenite=2.2e-5"), ALPHA in 1/K. A UsageError
// naming the item for an unknown phase (the message lists the phases), a value
// that is not a number, a phase given twice, or a coefficient check_expansion
// refuses.
Expansion parse_expansion(const std::vector<std::string>& values);

// The coefficients of a run with --dilatation (the defaults unless
// --expansion gives some); none without it.
std::optional<Expansion> dilatation_choice(const DilatationFlags& flags);

}  // namespace austenite
