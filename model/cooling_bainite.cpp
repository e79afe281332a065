#include "model/cooling_bainite.hpp"

#include "model/cooling_kinetics.hpp"

#include <cmath>

namespace austenite {

double bainite_f(double c, double mn, double ni, double cr, double mo) {
  return std::exp(-10.23 + 10.18 * c + 0.85 * mn + 0.55 * ni + 0.90 * cr + 0.36 * mo);
}

double bainite_start(double c, double mn, double ni, double cr, double mo) {
  return 637.0 - 58.0 * c - 35.0 * mn - 15.0 * ni - 34.0 * cr - 41.0 * mo;
}

double bainite_start_of(const std::array<double, 7>& w) { return bainite_start(w[0], w[2], w[4], w[3], w[5]); }

double bainite_time(double x, const std::array<double, 7>& w, double grain_astm, double temperature_C) {
  return li_time(x, bainite_f(w[0], w[2], w[4], w[3], w[5]), bainite_n1, bainite_n2, grain_astm,
                 bainite_start_of(w) - temperature_C, temperature_C);
}

}  // namespace austenite
