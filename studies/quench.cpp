#include "studies/quench.hpp"

#include "model/plausibility.hpp"

#include "datafiles/csv.hpp"
#include "numtext/numtext.hpp"
#include "studies/columns.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace austenite {
namespace {

// Indices of the steel's composition: C, Si, Mn, Cr, Ni, Mo, V.
enum Element { C, Si, Mn, Cr, Ni, Mo, V };

}  // namespace

double martensite_share_km(double ms_C, double tq_C) {
  if (!(tq_C < ms_C)) return 0.0;
  return 1.0 - std::exp(-km_rate_per_K * (ms_C - tq_C));
}

double ms_andrews(double c, double mn, double ni, double cr, double mo) {
  return 539.0 - 423.0 * c - 30.4 * mn - 17.7 * ni - 12.1 * cr - 7.5 * mo;
}

double austenitising_parameter(double temperature_K, double time_h) {
  return 1.0 / (1.0 / temperature_K - (mjd_gas_constant / mjd_activation_J_per_mol) * std::log(time_h));
}

double critical_rate_v1(double c, double mn, double ni, double cr, double mo, double pa_K) {
  return std::pow(10.0, 9.81 - (4.62 * c + 1.05 * mn + 0.54 * ni + 0.50 * cr + 0.66 * mo + 0.00183 * pa_K));
}

double hv_martensite(double c, double si, double mn, double ni, double cr, double vr_K_per_h) {
  return 127.0 + 949.0 * c + 27.0 * si + 11.0 * mn + 8.0 * ni + 16.0 * cr + 21.0 * std::log10(vr_K_per_h);
}

double hv_ferrite_pearlite(double c, double si, double mn, double ni, double cr, double mo, double v,
                           double vr_K_per_h) {
  return 42.0 + 223.0 * c + 53.0 * si + 30.0 * mn + 12.6 * ni + 7.0 * cr + 19.0 * mo +
         (10.0 - 19.0 * si + 4.0 * ni + 8.0 * cr + 130.0 * v) * std::log10(vr_K_per_h);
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
  r.ms_C = ms_andrews(r.austenite_carbon, w[Mn], w[Ni], w[Cr], w[Mo]);
  r.martensite = state.austenite * martensite_share_km(r.ms_C, settings.temperature_C);
  r.retained_austenite = state.austenite - r.martensite;
  r.ferrite = state.ferrite;
  r.pearlite = state.pearlite;
  const double vr = settings.rate_K_per_h;
  const double martensite_hv = hv_martensite(r.austenite_carbon, w[Si], w[Mn], w[Ni], w[Cr], vr);
  const double ferrite_pearlite_hv = hv_ferrite_pearlite(w[C], w[Si], w[Mn], w[Ni], w[Cr], w[Mo], w[V], vr);
  r.hardness_HV = r.martensite * martensite_hv + r.retained_austenite * settings.retained_austenite_HV +
                  (r.ferrite + r.pearlite) * ferrite_pearlite_hv;
  return r;
}

double critical_rate_for(const Steel& steel, double peak_C, double time_above_ac1_s) {
  const auto& w = steel.composition;
  const double hours = std::max(time_above_ac1_s, 1.0) / seconds_per_hour;
  const double pa = austenitising_parameter(peak_C + 273.0, hours);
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
      above_ += dt * ((hot - ac1_) / (hot - cold));
    }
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
