// Carbon contents at the moving interfaces of austenite growth, as fitted
// functions of temperature alone.

#include <cmath>

#include "carbon/carbon.hpp"
#include "carbon/phase_diagram.hpp"

namespace austenite {

namespace {

// Offset from degrees Celsius to kelvin used throughout the model (K), 273.0
// exactly so that tempk - 273.0 gives the driver's Celsius temperature back.
constexpr double getcomp_zerokelvin = 273.0;

// Austenite in contact with ferrite: causfer = a - b ln(tc), tc in deg C.
constexpr double causfer_const = 1.00124020384;  // mole fraction
constexpr double causfer_log = 0.14731818505;    // mole fraction per unit of ln(deg C)
// Lowest value of the fit; reached from about 888.0 deg C upwards (mole fraction).
constexpr double causfer_floor = 0.0011;

// Austenite in contact with cementite: causcem = a tc^n, tc in deg C.
constexpr double causcem_coef = 2.60127e-08;      // mole fraction per (deg C)^n
constexpr double causcem_power = 2.14054207323;  // dimensionless

// Ferrite in contact with austenite holds no carbon in this model (mole fraction).
constexpr double cferinf_value = 0.0;

}  // namespace

// getcomp: carbon mole fractions at the interfaces at temperature tempk (K).
//
//   causcem  austenite at the austenite/cementite interface,
//            2.60127e-08 tc^2.14054207323, tc = tempk - 273.0 (deg C);
//            rises with temperature without bound.
//   causfer  austenite at the austenite/ferrite interface,
//            1.00124020384 - 0.14731818505 ln(tc), held at 0.0011 from about
//            888 deg C upwards (0.0306 at 727 deg C, 0.0165 at 800 deg C).
//   cferinf  ferrite at the austenite/ferrite interface, always 0.
//
// The alloy content does not enter. Domain: tc > 0 deg C; at or below 0 deg C
// the logarithm and the real power are undefined (NaN or -inf come out, nothing
// is reported). The driver calls it only above the lower critical temperature.
void getcomp(const double& tempk, double& causcem, double& causfer, double& cferinf) {
  const double tc = tempk - getcomp_zerokelvin;
  // Results go to locals first so that no output can alias tempk mid-way.
  const double ferrite = cferinf_value;
  double austenite_ferrite = causfer_const - causfer_log * std::log(tc);
  if (austenite_ferrite <= causfer_floor) {
    austenite_ferrite = causfer_floor;
  }
  const double austenite_cementite = causcem_coef * std::pow(tc, causcem_power);
  cferinf = ferrite;
  causfer = austenite_ferrite;
  causcem = austenite_cementite;
}

// The two fits alone, for the steel-tied diagram (phase_diagram.hpp), which
// moves them onto a steel's critical temperatures; getcomp above keeps its own
// order of operations.
double causfer_fit(double tc) { return causfer_const - causfer_log * std::log(tc); }
double causfer_fit_temperature(double x) { return std::exp((causfer_const - x) / causfer_log); }
double causcem_fit(double tc) { return causcem_coef * std::pow(tc, causcem_power); }
double causcem_fit_temperature(double x) { return std::pow(x / causcem_coef, 1.0 / causcem_power); }

}  // namespace austenite
