#include "model/martensite.hpp"

#include <cmath>

namespace austenite {

double ms_van_bohemen(double c, double si, double mn, double cr, double ni, double mo) {
  return 565.0 - (31.0 * mn + 13.0 * si + 10.0 * cr + 18.0 * ni + 12.0 * mo) - 600.0 * (1.0 - std::exp(-0.96 * c));
}

double km_alpha_van_bohemen(double c, double si, double mn, double cr, double ni, double mo) {
  return 1e-3 * (27.2 - (0.14 * mn + 0.21 * si + 0.11 * cr + 0.08 * ni + 0.05 * mo) - 19.8 * (1.0 - std::exp(-1.56 * c)));
}

double ms_andrews(double c, double mn, double ni, double cr, double mo) {
  return 539.0 - 423.0 * c - 30.4 * mn - 17.7 * ni - 12.1 * cr - 7.5 * mo;
}

double martensite_share_km(double ms_C, double t_C, double alpha_per_K) {
  if (!(t_C < ms_C)) return 0.0;
  return 1.0 - std::exp(-alpha_per_K * (ms_C - t_C));
}

}  // namespace austenite
