// Equilibrium table files over arbitrary bytes: the file is read or refused
// with an IoError naming it; the columns read make a table or are refused with
// an EquilibriumTableError naming a row that exists (or the whole table); a table gives fractions
// within 0 to 1 and finite interface carbon inside its range and an
// EquilibriumRangeError outside it.

#include "fuzz/fuzz_support.hpp"

#include "carbon/equilibrium.hpp"
#include "datafiles/equilibrium_csv.hpp"
#include "datafiles/io_error.hpp"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using austenite::fuzzing::finding;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  austenite::EquilibriumCsv file;
  try {
    file = austenite::read_equilibrium_csv(in, "eq.csv");
  } catch (const austenite::IoError& error) {
    if (error.file() != "eq.csv") finding("the error names '" + error.file() + "'");
    austenite::fuzzing::check_message(error.what());
    return 0;
  }
  austenite::EquilibriumTable::Columns columns{file.temperature_C, file.austenite_fraction, file.c_gamma_alpha,
                                               file.c_gamma_theta, file.c_alpha_gamma, file.c_gamma_ferrite_front};
  try {
    const austenite::EquilibriumTable table(columns);
    const double low = table.lowest_temperature(), high = table.highest_temperature();
    for (const double share : {0.0, 0.25, 0.5, 0.999, 1.0}) {
      const double temp = low + (high - low) * share;
      if (!(temp >= low && temp <= high)) continue;  // a span beyond the range of a double
      const double f = table.austenite_fraction(temp);
      if (!(f >= 0.0 && f <= 1.0)) finding("a fraction outside 0 to 1 inside the table");
      double causcem = 0.05, causfer = 0.03, cferinf = 0.0, caus = 0.0361;
      table.interface_carbon(temp, causcem, causfer, cferinf, caus);
      if (!std::isfinite(causcem) || !std::isfinite(causfer) || !std::isfinite(cferinf) || !std::isfinite(caus)) {
        finding("interface carbon not finite inside the table");
      }
    }
    try {
      table.austenite_fraction(std::nextafter(low, -INFINITY));
      finding("a temperature below the table was taken");
    } catch (const austenite::EquilibriumRangeError&) {
    }
  } catch (const austenite::EquilibriumTableError& error) {
    const std::size_t row = error.row();
    if (row != austenite::EquilibriumTableError::whole_table && row >= file.lines.size()) {
      finding("the refusal names a row beyond the table");
    }
  }
  return 0;
}
