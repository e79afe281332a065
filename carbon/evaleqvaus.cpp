// Equilibrium volume fraction of austenite by the lever rule with carbon-free
// ferrite.

#include "carbon/carbon.hpp"

namespace austenite {

namespace {

// Offset from degrees Celsius to kelvin (K), 273.0 exactly.
constexpr double evaleqvaus_zerokelvin = 273.0;

// Carbon content (wt.%) of austenite in equilibrium with ferrite, fitted as
// a3_sq t^2 - a3_lin t + a3_const with t in K: 0.71 wt.% at 1000 K.
constexpr double a3_sq = 1.831e-05;   // wt.% / K^2
constexpr double a3_lin = 0.04394;    // wt.% / K
constexpr double a3_const = 26.34;    // wt.%

// Vertex of that quadratic (K), about 1199.9 K = 926.9 deg C. The fit describes
// the A3 line only up to its lower root (about 1165.5 K = 892.5 deg C): between
// the roots it is negative, above the upper root (about 961 deg C) it rises
// again but no longer describes anything physical. Every t at or beyond the
// vertex is therefore past the lower root.
constexpr double a3_vertex = a3_lin / (2.0 * a3_sq);  // K

// Equilibrium fraction of a fully austenitic steel.
constexpr double fully_austenitic = 1.0;

}  // namespace

// evaleqvaus: equilibrium austenite volume fraction at temp (deg C) for a steel
// with carbon comp[0] (wt.%) and lower critical temperature ae1 (deg C).
//
//   temp < ae1:  0 (no austenite below Ac1; at temp == ae1 it is computed).
//   otherwise:   comp[0] / (1.831e-05 t^2 - 0.04394 t + 26.34), t = temp + 273.0
//                (K), cut to 1 where it exceeds 1.
//
// Out of the fit's range: at and above the lower root of the quadratic (about
// 892.5 deg C) the steel is past its A3 temperature and the result is 1. This is
// decided on the quadratic as evaluated (zero or negative gives 1) and, for the
// range above the upper root where the quadratic is positive again, on t at or
// beyond the vertex. Without this the lever-rule ratio would be infinite or
// negative up to about 961 deg C and wrongly below 1 above it, and growth would
// stop in a fully austenitic steel.
//
// Only comp[0] is read. No lower clamp: a negative carbon content gives a
// negative fraction. Inputs are not validated.
double evaleqvaus(const std::array<double, 8>& comp, const double& temp, const double& ae1) {
  const double xc = comp[0];
  const double t = temp + evaleqvaus_zerokelvin;
  if (temp < ae1) {
    return 0.0;
  }
  const double carbon_a3 = a3_sq * (t * t) - a3_lin * t + a3_const;  // wt.%
  if (carbon_a3 <= 0.0 || t >= a3_vertex) {
    return fully_austenitic;
  }
  const double fraction = xc / carbon_a3;
  if (fraction > 1.0) {
    return fully_austenitic;
  }
  return fraction;
}

}  // namespace austenite
