#include "model/cooling_pearlite.hpp"

#include "model/cooling_kinetics.hpp"

#include <cmath>

namespace austenite {

double pearlite_f(double c, double mn, double si, double ni, double cr, double mo) {
  return std::exp(-4.25 + 4.12 * c + 4.36 * mn + 0.44 * si + 1.71 * ni + 3.33 * cr + 5.19 * std::sqrt(mo));
}

double pearlite_time(double x, const std::array<double, 7>& w, double grain_astm, double ae1_C,
                     double temperature_C) {
  return li_time(x, pearlite_f(w[0], w[2], w[1], w[4], w[3], w[5]), pearlite_n1, pearlite_n2, grain_astm,
                 ae1_C - temperature_C, temperature_C);
}

}  // namespace austenite
