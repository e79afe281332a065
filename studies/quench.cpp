#include "studies/quench.hpp"

#include "model/plausibility.hpp"

#include "datafiles/csv.hpp"
#include "numtext/numtext.hpp"
#include "studies/columns.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace austenite {
namespace {

// Indices of the steel's composition: C, Si, Mn, Cr, Ni, Mo, V.
enum Element { C, Si, Mn, Cr, Ni, Mo, V };

}  // namespace

double austenitising_parameter(double temperature_C, double time_h) {
  const double kelvin = temperature_C + 273.15;
  return 1.0 / (1.0 / kelvin - (mjd_gas_constant / mjd_activation_J_per_mol) * std::log(time_h)) - 273.15;
}

double critical_rate_v1(double c, double mn, double ni, double cr, double mo, double pa_C) {
  return std::pow(10.0, 9.81 - (4.62 * c + 1.05 * mn + 0.54 * ni + 0.50 * cr + 0.66 * mo + 0.00183 * pa_C));
}

double prior_hardness(const Steel& steel, std::optional<double> given) {
  if (given) return *given;
  const auto& w = steel.composition;
  return hv_ferrite_pearlite(w[C], w[Si], w[Mn], w[Ni], w[Cr], w[Mo], w[V], normalising_rate_K_per_h);
}

void check_quench_settings(const QuenchSettings& settings) {
  const double rate = settings.rate_K_per_h / seconds_per_hour;
  if (!(settings.rate_K_per_h >= quench_rate_K_per_h(slowest_quench_K_per_s) &&
        settings.rate_K_per_h <= quench_rate_K_per_h(fastest_quench_K_per_s))) {
    throw std::invalid_argument("quench rate " + csv_number(rate) + " K/s: the hardness formulas take cooling rates at " +
                                "700 degC from " + csv_number(slowest_quench_K_per_s) + " to " +
                                csv_number(fastest_quench_K_per_s) + " K/s");
  }
  if (!std::isfinite(settings.temperature_C)) {
    throw std::invalid_argument("quench temperature " + csv_number(settings.temperature_C) + " degC is not finite");
  }
  if (settings.temperature_C < coldest_quench_C) {
    throw std::invalid_argument("quench temperature " + csv_number(settings.temperature_C) +
                                " degC is below absolute zero (" + csv_number(coldest_quench_C) + " degC)");
  }
  if (settings.prior_HV && !(*settings.prior_HV > 0.0 && std::isfinite(*settings.prior_HV))) {
    throw std::invalid_argument("prior hardness " + csv_number(*settings.prior_HV) +
                                " HV: the hardness of the prior structure must be positive and finite");
  }
  if (!(settings.retained_austenite_HV >= 0.0) || !std::isfinite(settings.retained_austenite_HV)) {
    throw std::invalid_argument("retained austenite hardness " + csv_number(settings.retained_austenite_HV) +
                                " HV: it must be a finite number of 0 or more");
  }
}

namespace {

// A run's fractions miss 0 and 1 by roundings, and by as much as a steel's
// lengths may miss adding up (the fractions keep the starting sum, within
// start_sum_tolerance of 1: kestrovan's four digits give 1.00008).
constexpr double quench_fraction_slack = start_sum_tolerance;

void check_quenched_state(const State& state) {
  for (const auto& [name, value] : {std::pair{"austenite", state.austenite}, std::pair{"pearlite", state.pearlite},
                                    std::pair{"ferrite", state.ferrite}}) {
    if (!(value >= -quench_fraction_slack && value <= 1.0 + quench_fraction_slack)) {
      throw std::invalid_argument(std::string("the ") + name + " fraction " + csv_number(value) +
                                  " of the state quenched lies outside 0 to 1");
    }
  }
  if (!(state.austenite_carbon >= 0.0) || !std::isfinite(state.austenite_carbon)) {
    throw std::invalid_argument("the austenite carbon " + csv_number(state.austenite_carbon) +
                                " wt.% of the state quenched is not a finite content of 0 or more");
  }
}

}  // namespace

QuenchResult quench(const Steel& steel, const State& state, const QuenchSettings& settings) {
  check_quench_settings(settings);
  check_quenched_state(state);
  const auto& w = steel.composition;
  QuenchResult r;
  r.austenite_carbon = state.austenite_carbon;
  const double c = r.austenite_carbon;
  double alpha = km_rate_per_K;
  if (settings.ms_formula == MsFormula::andrews) {
    r.ms_C = ms_andrews(c, w[Mn], w[Ni], w[Cr], w[Mo]);
  } else {
    r.ms_C = ms_van_bohemen(c, w[Si], w[Mn], w[Cr], w[Ni], w[Mo]);
    alpha = km_alpha_van_bohemen(c, w[Si], w[Mn], w[Cr], w[Ni], w[Mo]);
  }
  r.martensite = state.austenite * martensite_share_km(r.ms_C, settings.temperature_C, alpha);
  r.retained_austenite = state.austenite - r.martensite;
  r.ferrite = state.ferrite;
  r.pearlite = state.pearlite;
  const double vr = settings.rate_K_per_h;
  r.carbon_capped = r.martensite > 0.0 && c > hardness_carbon_cap;
  const double martensite_hv = hv_martensite(std::min(c, hardness_carbon_cap), w[Si], w[Mn], w[Ni], w[Cr], vr);
  r.hardness_HV = r.martensite * martensite_hv + r.retained_austenite * settings.retained_austenite_HV +
                  (r.ferrite + r.pearlite) * prior_hardness(steel, settings.prior_HV);
  return r;
}

QuenchResult cooled_quench_result(const Steel& steel, const State& state, const CoolingOptions& options) {
  const auto& w = steel.composition;
  QuenchResult r;
  r.austenite_carbon = state.austenite_carbon;
  r.ms_C = options.ms_formula == MsFormula::andrews
               ? ms_andrews(state.austenite_carbon, w[Mn], w[Ni], w[Cr], w[Mo])
               : ms_van_bohemen(state.austenite_carbon, w[Si], w[Mn], w[Cr], w[Ni], w[Mo]);
  r.martensite = state.martensite;
  r.retained_austenite = state.austenite;
  r.ferrite = state.ferrite + state.cooling_ferrite;
  r.pearlite = state.pearlite + state.cooling_pearlite;
  r.hardness_HV = state.hardness_HV.value_or(std::numeric_limits<double>::quiet_NaN());
  r.carbon_capped = state.hardness_carbon_capped;
  return r;
}

double critical_rate_for(const Steel& steel, double peak_C, double time_above_ac1_s) {
  const auto& w = steel.composition;
  const double hours = std::max(time_above_ac1_s, 1.0) / seconds_per_hour;
  const double pa = austenitising_parameter(peak_C, hours);
  return critical_rate_v1(w[C], w[Mn], w[Ni], w[Cr], w[Mo], pa);
}

void ThermalSummary::see(double time_s, double temperature_C) {
  if (last_) {
    const auto [t0, temp0] = *last_;
    const double dt = time_s - t0;
    // The share of the interval above Ac1, the temperature linear in time.
    if (temp0 > ac1_ && temperature_C > ac1_) {
      above_ += dt;
    } else if (temp0 > ac1_ || temperature_C > ac1_) {
      const double hot = temp0 > ac1_ ? temp0 : temperature_C;
      const double cold = temp0 > ac1_ ? temperature_C : temp0;
      // From 700 to 760 in 10 s with Ac1 at 730 adds 10 * 30 / 60 = 5 s. One end is above Ac1 and
      // the other is not, so hot - cold is never zero.
      above_ += dt * ((hot - ac1_) / (hot - cold));
    }
    // Only the first downward crossing sets the rate, as the mean over the interval that contains
    // it; later reheating and cooling leave it alone.
    if (!cooling_ && peak_ > mjd_rate_temperature_C && temp0 > mjd_rate_temperature_C &&
        temperature_C <= mjd_rate_temperature_C && dt > 0.0) {
      cooling_ = (temp0 - temperature_C) / dt;
    }
  }
  peak_ = std::max(peak_, temperature_C);
  last_ = std::pair{time_s, temperature_C};
}

std::string quench_csv_header() { return header_of(quench_columns(), column_set::quench_csv); }

std::string quench_csv_row(const QuenchResult& r) { return csv_row(quench_columns(), column_set::quench_csv, r); }

}  // namespace austenite
