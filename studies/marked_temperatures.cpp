#include "studies/marked_temperatures.hpp"

#include "model/equilibrium_ac3.hpp"

#include <array>
#include <cstdio>

namespace austenite {

MarkedTemperatures marked_temperatures(const Steel& steel, const std::string& steel_shown,
                                       const std::string& table_shown) {
  MarkedTemperatures critical;
  critical.ac1 = steel.ac1;
  critical.ac1_source = "from " + steel_shown;
  critical.ac3 = equilibrium_ac3(steel);
  if (steel.equilibrium) {
    critical.ac3_source = "from the table " + table_shown;
  } else if (steel.diagram == Diagram::builtin) {
    critical.ac3_source = "of the built-in fits";
  } else {
    switch (steel_ac3(steel).source) {
      case Ac3Source::given: critical.ac3_source = "from " + steel_shown; break;
      case Ac3Source::table: critical.ac3_source = "from the equilibrium table"; break;
      case Ac3Source::andrews: critical.ac3_source = "by Andrews' formula"; break;
    }
  }
  return critical;
}

namespace {

// A critical temperature as a report states it: to 0.1 K, as a steel file
// holds Ac1 (a formula's Ac3 carries digits no measurement has).
std::string tenths(double temperature_C) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.1f", temperature_C);
  return text.data();
}

}  // namespace

std::string critical_temperatures_text(const MarkedTemperatures& critical) {
  std::string text = "Ac1 " + tenths(critical.ac1) + " degC " + critical.ac1_source;
  if (critical.ac3) text += ", Ac3 " + tenths(*critical.ac3) + " degC " + critical.ac3_source;
  return text;
}

}  // namespace austenite
