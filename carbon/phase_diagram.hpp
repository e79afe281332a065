#pragma once
// The steel's own phase diagram: the interface carbon of austenite against
// ferrite and against cementite tied to the steel's critical temperatures, the
// lever rule on it, and Andrews' upper critical temperature.
//
// The fitted lines of getcomp depend on temperature alone: the austenite/
// cementite line gives the eutectoid carbon (0.77 wt.%) at about 728.1 degC and
// the austenite/ferrite line at about 706.3 degC, whatever the steel. The
// steel-tied diagram keeps the shape of each fit and moves it onto the steel:
//
//   austenite/cementite  causcem(T) = fit(T - Ac1 + T_cem), T_cem where the fit
//                        gives 0.77 wt.%: the fit shifted in temperature;
//   austenite/ferrite    causfer(T) = fit(T_fa + (T - Ac1) (T_fc - T_fa) /
//                        (Ac3 - Ac1)), T_fa and T_fc where the fit gives 0.77
//                        wt.% and the steel's carbon: mapped linearly in
//                        temperature, Ac1 to T_fa and Ac3 to T_fc, and extended
//                        beyond Ac3 by the same map; never below the fit's
//                        floor (0.0011) or the steel's own carbon, whichever is
//                        lower;
//   ferrite              cferinf = 0 (carbon-free ferrite, as the fits have it).
//
// At and below Ac1 both austenite lines are the eutectoid carbon exactly, so
// every front's drive is 0 there and rises from 0 just above. The equilibrium
// austenite fraction is the lever rule with carbon-free ferrite on the
// austenite/ferrite line, f(T) = C / causfer(T) in wt.%: the lever-rule
// pearlite fraction C / 0.77 at Ac1, 1 from Ac3 up, 0 below Ac1.
//
// The ferrite front is driven by the austenite that grows into the ferrite:
// under this diagram it holds the carbon of the austenite/cementite line
// (the 0.0361 mole fraction of the built-in fits is no line of the steel's),
// so that it too has no drive at Ac1.
//
// A run takes the diagram as a table (steel_diagram_table): the lines and the
// fraction at rows a kelvin apart, linear between, as any equilibrium table.
// Linear interpolation moves the lines by less than 1e-7 in mole fraction;
// what it buys is that the table written by morvane-eqtable and read back
// gives the very run of the diagram.
//
// Temperatures deg C; carbon at interfaces mole fractions, as the velocity
// laws take them, except where said; the steel's carbon wt.%. An immutable
// value.

#include "carbon/equilibrium.hpp"

#include <array>

namespace austenite {

// Andrews' (1965) linear Ac3 in its short form, deg C:
//   Ac3 = 910 - 203 sqrt(C) - 15.2 Ni + 44.7 Si + 104 V + 31.5 Mo + 13.1 W,
// wt.%, the composition's C, Si, Ni, Mo, V (the steel data carry no W).
// composition: C, Si, Mn, Cr, Ni, Mo, V. Fitted on steels of up to 0.6 C;
// good to about 15 K there. A negative carbon content gives NaN.
double andrews_ac3(const std::array<double, 7>& composition);

// The same formula at the carbon `carbon` (wt.%) with the composition's
// alloying: at ferrite_carbon, the temperature above which ferrite of the
// steel's alloying can no longer exist (its own Ae3).
double andrews_ac3_at(const std::array<double, 7>& composition, double carbon);

// wt.%, the carbon of ferrite at which the ferrite's own Ae3 is taken.
inline constexpr double ferrite_carbon = 0.02;

// The fits of getcomp and their inverses (tc deg C, x mole fraction): the
// austenite/ferrite line without its floor, a - b ln(tc), and the austenite/
// cementite line, k tc^n. Domain tc > 0, x > 0.
double causfer_fit(double tc);
double causfer_fit_temperature(double x);
double causcem_fit(double tc);
double causcem_fit_temperature(double x);

class SteelDiagram {
 public:
  // carbon in wt.% (0 < carbon < 0.77), ac1 < ac3 in deg C, all finite:
  // std::invalid_argument naming the value otherwise.
  SteelDiagram(double carbon, double ac1, double ac3);

  // The interface carbon at tc (deg C), mole fractions: austenite at the
  // cementite, austenite at the ferrite, ferrite at the austenite interface.
  void interface_carbon(double tc, double& causcem, double& causfer, double& cferinf) const;

  // The equilibrium austenite fraction at temp (deg C), the lever rule above.
  double austenite_fraction(double temp) const;

  // The austenite/ferrite line in wt.% at temp (deg C), as the fraction uses it.
  double austenite_ferrite_carbon(double temp) const;

  double carbon() const { return carbon_; }
  double ac1() const { return ac1_; }
  double ac3() const { return ac3_; }

 private:
  double causfer_at(double tc) const;  // mole fraction, above Ac1

  double carbon_ = 0.0;          // wt.%
  double ac1_ = 0.0, ac3_ = 0.0; // deg C
  double eutectoid_x_ = 0.0;     // mole fraction of 0.77 wt.%
  double cementite_origin_ = 0.0;  // deg C, where the austenite/cementite fit gives 0.77 wt.%
  double ferrite_origin_ = 0.0;    // deg C, where the austenite/ferrite fit gives 0.77 wt.%
  double ferrite_scale_ = 0.0;     // K of the fit per K of the steel
  double ferrite_floor_ = 0.0;     // mole fraction, the lowest the mapped line goes
};

// The diagram as a table: a row 1 K below Ac1 (the eutectoid carbon on both
// lines, no austenite), rows every `step` K from Ac1, one at Ac3 and on every
// `step` K to `top` (deg C; the last row at top), with every column: the
// fraction, c_gamma_alpha, c_gamma_theta, c_alpha_gamma (0) and
// c_gamma_ferrite_front (the austenite/cementite line) in wt.%, the line at
// the cementite held at most at cementite's carbon.
EquilibriumTable steel_diagram_table(const SteelDiagram& diagram, double step = 1.0, double top = 1500.0);

}  // namespace austenite
