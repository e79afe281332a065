#include "model/equilibrium_ac3.hpp"

#include "carbon/carbon.hpp"

#include <algorithm>

namespace austenite {

std::optional<double> equilibrium_ac3(const Steel& steel) {
  if (steel.equilibrium) {
    const auto& c = steel.equilibrium->columns();
    // Fractions are at most 1, so the interpolation first reaches 1 at a row.
    for (std::size_t k = 0; k < c.temperature_C.size(); ++k) {
      if (c.austenite_fraction[k] >= 1.0) return c.temperature_C[k];
    }
    return std::nullopt;
  }
  // The diagram's fraction is 1 from the steel's Ac3 up, by construction.
  if (steel.diagram == Diagram::steel) return steel_ac3(steel).value;
  std::array<double, 8> comp{};
  for (std::size_t k = 0; k < steel.composition.size(); ++k) comp[k] = steel.composition[k];
  const auto full = [&](double temp) { return evaleqvaus(comp, temp, steel.ac1) >= 1.0; };
  // The fit is 1 at the latest from its vertex, about 927 deg C, up.
  double low = steel.ac1;
  double high = std::max(steel.ac1, 927.0) + 1.0;
  if (full(low)) return low;
  if (!full(high)) return std::nullopt;
  while (high - low > 1.0e-9) {
    const double mid = 0.5 * (low + high);
    (full(mid) ? high : low) = mid;
  }
  return high;
}

}  // namespace austenite
