#include "studies/quench.hpp"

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

QuenchResult quench(const Steel& steel, const State& state, const QuenchSettings& settings) {
  if (!(settings.rate_K_per_h > 0.0) || !std::isfinite(settings.rate_K_per_h)) {
    throw std::invalid_argument("quench rate " + free_number(settings.rate_K_per_h / seconds_per_hour) +
                                " K/s: the cooling rate of the hardness formulas must be positive and finite");
  }
  if (!std::isfinite(settings.temperature_C)) {
    throw std::invalid_argument("quench temperature " + free_number(settings.temperature_C) + " degC is not finite");
  }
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
