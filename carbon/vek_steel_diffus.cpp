// Diffusivity of carbon in austenite from a quasi-chemical model of the
// interstitial solution, with the activity of carbon and its derivative.

#include <cmath>

#include "carbon/carbon.hpp"

namespace austenite {

namespace {

// Smallest carbon mole fraction the activity model is evaluated at; below it
// the activity is held at this value.
constexpr double xbar_floor = 1e-10;  // mole fraction

// Temperature-dependent part of the chemical potential of carbon in austenite,
// (cg_enthalpy - cg_entropy T) / (R T).
constexpr double cg_enthalpy = 38575.0;  // J/mol
constexpr double cg_entropy = 13.48;     // J/(mol K)

// Jump frequency term: (kT/h) exp(-diffus_activation / T) exp(-diffus_entropy).
constexpr double diffus_activation = 21230.0;  // K
constexpr double diffus_entropy = 31.84;       // dimensionless

// Coordination number of the interstitial sites (octahedral sites in fcc).
constexpr int coordination = 12;

// Fraction of the carbon-carbon pairs' interaction that is unrelaxed at
// temperature tempk: 1 - exp(-wdiff / (r tempk)).
double interaction_sigma(const double& tempk, const double& wdiff, const double& r) {
  return 1 - std::exp(-wdiff / (r * tempk));
}

// Square-root term of the quasi-chemical expression.
double quasichemical_root(const double& xbar, const double& aj) {
  return std::sqrt(1 - 2 * (1 + 2 * aj) * xbar + (1 + 8 * aj) * (xbar * xbar));
}

// The activity of carbon (ln) with the interaction fraction aj = 1 - exp(-wdiff / (r tempk))
// and the term 5 ln((1 - 2 xbar) / xbar), which depends on xbar alone, given.
double activity_log(const double& xbar, const double& tempk, const double& wdiff, const double& r, double aj,
                    double five_log_ratio) {
  if (xbar <= xbar_floor) {
    return std::log(xbar_floor);
  }
  const double dg = quasichemical_root(xbar, aj);
  const double eg = five_log_ratio + 6 * wdiff / (r * tempk) + (cg_enthalpy - cg_entropy * tempk) / (r * tempk);
  return eg + 6 * std::log(((dg + 3 * xbar) - 1) / ((dg - 3 * xbar) + 1));
}

double five_log_ratio_of(const double& xbar) { return 5 * std::log((1 - 2 * xbar) / xbar); }

// What depends on xbar alone, formed once for a run: 5 ln((1 - 2 xbar) / xbar)
// (only for xbar above the floor), theta = xbar / (1 - xbar), and the part
// -(10 / (1 - 2 x) + 5 / x) of the slope, x = xbar held at the floor.
struct XbarTerms {
  double five_log_ratio = 0.0;
  double theta = 0.0;
  double slope_part = 0.0;
};

XbarTerms xbar_terms(const double& xbar) {
  const double a5 = 1.0;
  XbarTerms t;
  if (xbar > xbar_floor) t.five_log_ratio = five_log_ratio_of(xbar);
  t.theta = xbar / (a5 - xbar);
  double x = xbar;
  if (x <= xbar_floor) {
    x = xbar_floor;
  }
  t.slope_part = -(10 / (1 - 2 * x) + 5 / x);
  return t;
}

// Its derivative with aj given.
double activity_log_slope(const double& xbar, double aj, const XbarTerms& terms) {
  const double dg = quasichemical_root(xbar, aj);
  const double ddg = (0.5 / dg) * (-2 - 4 * aj + 2 * xbar + 16 * aj * xbar);
  double x = xbar;
  if (x <= xbar_floor) {
    x = xbar_floor;
  }
  return terms.slope_part + 6 * ((ddg + 3) / ((dg - 1) + 3 * x) - (ddg - 3) / ((dg + 1) - 3 * x));
}

// The factors of the diffusivity with the terms of xbar given; the
// interaction fraction is formed once and serves the activity, its slope and
// psi alike.
DiffusTerms diffus_terms(const double& xbar, const double& tempk, const double& wdiff, const double& r,
                         const double& boltz, const double& hh, const XbarTerms& terms) {
  const int iz = coordination;
  const double a5 = 1.0;
  const double aj = interaction_sigma(tempk, wdiff, r);
  DiffusTerms k;
  k.dash = ((boltz * tempk) / hh) * std::exp(-diffus_activation / tempk) * std::exp(-diffus_entropy);
  k.theta = terms.theta;
  k.activ = std::exp(activity_log(xbar, tempk, wdiff, r, aj, terms.five_log_ratio));
  k.dactiv = activity_log_slope(xbar, aj, terms) * k.activ / ((a5 + k.theta) * (a5 + k.theta));
  k.sigma = aj;
  // iz / 2 is the integer half of the coordination number, 6.
  k.psi = k.activ * (a5 + iz * (a5 + k.theta) /
                              (a5 - (a5 + iz / 2) * k.theta +
                               (iz / 2) * (a5 + iz / 2) * (a5 - k.sigma) * (k.theta * k.theta))) +
          (a5 + k.theta) * k.dactiv;
  return k;
}

}  // namespace

// vek_steel_cg: natural logarithm of the activity of carbon in austenite at
// carbon mole fraction xbar, temperature tempk (K), carbon-carbon interaction
// energy wdiff (J/mol) and gas constant r (J/(mol K)).
//
//   5 ln((1 - 2x)/x) + 6 wdiff/(r T) + (38575.0 - 13.48 T)/(r T)
//     + 6 ln((dg + 3x - 1)/(dg - 3x + 1)),
//   dg = sqrt(1 - 2(1 + 2 aj) x + (1 + 8 aj) x^2), aj = 1 - exp(-wdiff/(r T)).
//
// Domain: 1e-10 < xbar < 0.5, tempk > 0. At xbar <= 1e-10 the activity is held
// at 1e-10 and ln(1e-10) (about -23.0) is returned. For wdiff > 0 the square
// root is real for every xbar. Nothing is validated.
double vek_steel_cg(const double& xbar, const double& tempk, const double& wdiff, const double& r) {
  const double aj = interaction_sigma(tempk, wdiff, r);
  if (xbar <= xbar_floor) {
    return std::log(xbar_floor);
  }
  return activity_log(xbar, tempk, wdiff, r, aj, five_log_ratio_of(xbar));
}

// vek_steel_dcg: derivative of vek_steel_cg with respect to xbar (per unit
// mole fraction), same arguments and units.
//
// For xbar > 1e-10 this is the exact derivative of vek_steel_cg. At
// xbar <= 1e-10 the square-root term and its derivative are taken at xbar as
// given and the rest at 1e-10 (about -3.38e+10 at xbar = 0, 1073 K,
// wdiff = 8054 J/mol). The substitution is local: the caller's xbar is never
// changed. Nothing is validated.
double vek_steel_dcg(const double& xbar, const double& tempk, const double& wdiff, const double& r) {
  return activity_log_slope(xbar, interaction_sigma(tempk, wdiff, r), xbar_terms(xbar));
}

// vek_steel_diffus_terms: the factors of the carbon diffusivity, see DiffusTerms.
// Same arguments and domain as vek_steel_diffus.
DiffusTerms vek_steel_diffus_terms(const double& xbar, const double& tempk, const double& wdiff, const double& r,
                                   const double& boltz, const double& hh) {
  return diffus_terms(xbar, tempk, wdiff, r, boltz, hh, xbar_terms(xbar));
}

// vek_steel_diffus: diffusivity of carbon in austenite, diffcm (cm^2/s), at
// carbon mole fraction xbar, temperature tempk (K), interaction energy wdiff
// (J/mol), gas constant r (J/(mol K)), Boltzmann constant boltz (J/K) and
// Planck constant hh (J s): diffcm = dash * psi (see DiffusTerms).
//
// About 1.66e-08 cm^2/s at xbar = 0.0092, wdiff = 8054 J/mol, 1073 K. Domain
// as vek_steel_cg; at xbar <= 1e-10 (outside the model) the result is
// meaningless and may be negative (about -2.87e-09 cm^2/s at xbar = 0,
// 1073 K). Nothing is validated or reported.
void vek_steel_diffus(double& diffcm, const double& xbar, const double& tempk, const double& wdiff,
                      const double& r, const double& boltz, const double& hh) {
  const DiffusTerms k = vek_steel_diffus_terms(xbar, tempk, wdiff, r, boltz, hh);
  diffcm = k.dash * k.psi;
}

CarbonDiffusivity::CarbonDiffusivity(double xbar, double wdiff, double r, double boltz, double hh)
    : xbar_(xbar), wdiff_(wdiff), r_(r), boltz_(boltz), hh_(hh) {
  const XbarTerms terms = xbar_terms(xbar);
  five_log_ratio_ = terms.five_log_ratio;
  theta_ = terms.theta;
  slope_part_ = terms.slope_part;
}

double CarbonDiffusivity::at(double tempk) const {
  const DiffusTerms k = diffus_terms(xbar_, tempk, wdiff_, r_, boltz_, hh_, {five_log_ratio_, theta_, slope_part_});
  return k.dash * k.psi;
}

}  // namespace austenite
