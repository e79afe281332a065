#include "studies/quench.hpp"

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

QuenchResult quench(const Steel& steel, const State& state, const QuenchSettings& settings) {
  if (!(settings.rate_K_per_h > 0.0) || !std::isfinite(settings.rate_K_per_h)) {
    throw std::invalid_argument("quench rate " + free_number(settings.rate_K_per_h / seconds_per_hour) +
                                " K/s: the cooling rate of the hardness formulas must be positive and finite");
  }
  if (!std::isfinite(settings.temperature_C)) {
    throw std::invalid_argument("quench temperature " + free_number(settings.temperature_C) + " degC is not finite");
  }
  if (settings.prior_HV && !(*settings.prior_HV > 0.0 && std::isfinite(*settings.prior_HV))) {
    throw std::invalid_argument("prior hardness " + free_number(*settings.prior_HV) +
                                " HV: the hardness of the prior structure must be positive and finite");
  }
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
