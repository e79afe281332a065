#include "model/hardness.hpp"

#include <cmath>

namespace austenite {

double hv_martensite(double c, double si, double mn, double ni, double cr, double vr_K_per_h) {
  return 127.0 + 949.0 * c + 27.0 * si + 11.0 * mn + 8.0 * ni + 16.0 * cr + 21.0 * std::log10(vr_K_per_h);
}

double hv_bainite(double c, double si, double mn, double ni, double cr, double mo, double vr_K_per_h) {
  return -323.0 + 185.0 * c + 330.0 * si + 153.0 * mn + 65.0 * ni + 144.0 * cr + 191.0 * mo +
         (89.0 + 53.0 * c - 55.0 * si - 22.0 * mn - 10.0 * ni - 20.0 * cr - 33.0 * mo) * std::log10(vr_K_per_h);
}

double hv_ferrite_pearlite(double c, double si, double mn, double ni, double cr, double mo, double v,
                           double vr_K_per_h) {
  return 42.0 + 223.0 * c + 53.0 * si + 30.0 * mn + 12.6 * ni + 7.0 * cr + 19.0 * mo +
         (10.0 - 19.0 * si + 4.0 * ni + 8.0 * cr + 130.0 * v) * std::log10(vr_K_per_h);
}

}  // namespace austenite
