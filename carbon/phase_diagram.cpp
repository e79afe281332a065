// The steel-tied diagram: getcomp's fits moved onto a steel's Ac1 and Ac3, the
// lever rule on them, and Andrews' Ac3.

#include "carbon/phase_diagram.hpp"

#include "carbon/carbon.hpp"
#include "carbon/equilibrium.hpp"
#include "numtext/numtext.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace austenite {
namespace {

// Lowest value of getcomp's austenite/ferrite fit (mole fraction).
constexpr double causfer_fit_floor = 0.0011;

std::string shown(double value) { return significant(value, 10); }

}  // namespace

double andrews_ac3_at(const std::array<double, 7>& composition, double carbon) {
  const double si = composition[1], ni = composition[4], mo = composition[5], v = composition[6];
  const double w = 0.0;  // tungsten: not among the steel's elements
  return 910.0 - 203.0 * std::sqrt(carbon) - 15.2 * ni + 44.7 * si + 104.0 * v + 31.5 * mo + 13.1 * w;
}

double andrews_ac3(const std::array<double, 7>& composition) { return andrews_ac3_at(composition, composition[0]); }

SteelDiagram::SteelDiagram(double carbon, double ac1, double ac3) : carbon_(carbon), ac1_(ac1), ac3_(ac3) {
  if (!(carbon > 0.0 && carbon < eutectoid_carbon)) {
    throw std::invalid_argument("carbon " + shown(carbon) + " wt.%: the steel's diagram is that of a hypoeutectoid "
                                "steel, above 0 and below " + shown(eutectoid_carbon) + " wt.%");
  }
  if (!std::isfinite(ac1) || !std::isfinite(ac3) || !(ac3 > ac1)) {
    throw std::invalid_argument("Ac1 = " + shown(ac1) + " degC and Ac3 = " + shown(ac3) +
                                " degC: the steel's diagram needs an Ac3 above its Ac1");
  }
  eutectoid_x_ = carbon_mole_fraction(eutectoid_carbon);
  const double steel_x = carbon_mole_fraction(carbon);
  cementite_origin_ = causcem_fit_temperature(eutectoid_x_);
  ferrite_origin_ = causfer_fit_temperature(eutectoid_x_);
  ferrite_scale_ = (causfer_fit_temperature(steel_x) - ferrite_origin_) / (ac3 - ac1);
  ferrite_floor_ = std::min(causfer_fit_floor, steel_x);
}

double SteelDiagram::causfer_at(double tc) const {
  const double fit = causfer_fit(ferrite_origin_ + (tc - ac1_) * ferrite_scale_);
  return std::max(fit, ferrite_floor_);
}

void SteelDiagram::interface_carbon(double tc, double& causcem, double& causfer, double& cferinf) const {
  cferinf = 0.0;
  if (!(tc > ac1_)) {
    // Eutectoid on both sides: no front has a drive at or below Ac1.
    causcem = eutectoid_x_;
    causfer = eutectoid_x_;
    return;
  }
  causcem = causcem_fit(tc - ac1_ + cementite_origin_);
  causfer = causfer_at(tc);
}

double SteelDiagram::austenite_ferrite_carbon(double temp) const {
  if (!(temp > ac1_)) return eutectoid_carbon;
  return carbon_weight_percent(causfer_at(temp));
}

double SteelDiagram::austenite_fraction(double temp) const {
  if (temp < ac1_) return 0.0;
  if (temp >= ac3_) return 1.0;
  return std::clamp(carbon_ / austenite_ferrite_carbon(temp), 0.0, 1.0);
}

EquilibriumTable steel_diagram_table(const SteelDiagram& diagram, double step, double top) {
  if (!(step > 0.0) || !std::isfinite(step)) throw std::invalid_argument("temperature step " + shown(step) + " K: it must be positive");
  if (!(top > diagram.ac3()) || !std::isfinite(top)) {
    throw std::invalid_argument("top temperature " + shown(top) + " degC: it must lie above Ac3 = " +
                                shown(diagram.ac3()) + " degC");
  }
  // A step below the spacing of doubles near Ac1 would never reach the top.
  if ((top - diagram.ac1()) / step > 1.0e7) {
    throw std::invalid_argument("temperature step " + shown(step) + " K: more than 1e7 rows from Ac1 to the top");
  }
  EquilibriumTable::Columns c;
  const auto row = [&](double temp) {
    double causcem = 0.0, causfer = 0.0, cferinf = 0.0;
    diagram.interface_carbon(temp, causcem, causfer, cferinf);
    const bool eutectoid = !(temp > diagram.ac1());
    const double alpha = eutectoid ? eutectoid_carbon : carbon_weight_percent(causfer);
    const double theta = eutectoid ? eutectoid_carbon : std::min(carbon_weight_percent(causcem), cementite_carbon_wt);
    c.temperature_C.push_back(temp);
    c.austenite_fraction.push_back(temp < diagram.ac1() ? 0.0 : diagram.austenite_fraction(temp));
    c.c_gamma_alpha.push_back(alpha);
    c.c_gamma_theta.push_back(theta);
    c.c_alpha_gamma.push_back(carbon_weight_percent(cferinf));
    c.c_gamma_ferrite_front.push_back(theta);
  };
  row(diagram.ac1() - 1.0);
  // Rows this close to Ac3 give way to the row at Ac3 itself.
  const double closest = 1.0e-6 * step;
  for (long k = 0;; ++k) {
    const double temp = diagram.ac1() + static_cast<double>(k) * step;
    if (k > 0 && !(temp < diagram.ac3() - closest)) break;
    row(temp);
  }
  row(diagram.ac3());
  for (long k = 1;; ++k) {
    const double temp = diagram.ac3() + static_cast<double>(k) * step;
    if (!(temp < top - closest)) break;
    row(temp);
  }
  row(top);
  return EquilibriumTable(std::move(c));
}

}  // namespace austenite
