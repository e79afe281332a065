#include "model/cooling_ferrite.hpp"

#include "model/cooling_kinetics.hpp"

#include <cmath>

namespace austenite {

double ferrite_f(double c, double mn, double si, double ni, double cr, double mo) {
  return std::exp(1.0 + 6.31 * c + 1.78 * mn + 0.31 * si + 1.12 * ni + 2.70 * cr + 4.06 * mo);
}

double ferrite_time(double x, const std::array<double, 7>& w, double grain_astm, double ae3_C, double temperature_C) {
  // w: C, Si, Mn, Cr, Ni, Mo, V
  return li_time(x, ferrite_f(w[0], w[2], w[1], w[4], w[3], w[5]), ferrite_n1, ferrite_n2, grain_astm,
                 ae3_C - temperature_C, temperature_C);
}

}  // namespace austenite
