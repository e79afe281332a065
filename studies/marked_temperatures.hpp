#pragma once
// The critical temperatures a diagram marks and a report states, with where
// each came from.

#include "model/engine.hpp"

#include <optional>
#include <string>

namespace austenite {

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
// `steel` as the run takes it (its table or diagram set); `steel_shown` is
// how messages name the steel ("inputfile3", "the steel"), `table_shown` its
// table, where it has one.
MarkedTemperatures marked_temperatures(const Steel& steel, const std::string& steel_shown,
                                       const std::string& table_shown);
// "Ac1 745.0 degC from inputfile3, Ac3 790.0 degC from inputfile3", to 0.1 K
// (Ac3 left out where there is none).
std::string critical_temperatures_text(const MarkedTemperatures& critical);

}  // namespace austenite
