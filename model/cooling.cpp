#include "model/cooling.hpp"

#include "carbon/carbon.hpp"
#include "model/cooling_bainite.hpp"
#include "model/cooling_ferrite.hpp"
#include "model/cooling_kinetics.hpp"
#include "model/cooling_pearlite.hpp"
#include "model/hardness.hpp"
#include "numtext/numtext.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace austenite {
namespace {

// Indices of the composition: C, Si, Mn, Cr, Ni, Mo, V.
enum Element { C, Si, Mn, Cr, Ni, Mo, V };

double ferrite_f_of(const std::array<double, 7>& w) { return ferrite_f(w[C], w[Mn], w[Si], w[Ni], w[Cr], w[Mo]); }
double pearlite_f_of(const std::array<double, 7>& w) { return pearlite_f(w[C], w[Mn], w[Si], w[Ni], w[Cr], w[Mo]); }
double bainite_f_of(const std::array<double, 7>& w) { return bainite_f(w[C], w[Mn], w[Ni], w[Cr], w[Mo]); }
double ferrite_start(const CoolingSteel& s) { return s.ae3_C; }
double pearlite_start(const CoolingSteel& s) { return s.ae1_C; }
double bainite_start_row(const CoolingSteel& s) { return bainite_start_of(s.composition); }

// The sub-steps of one interval: at most this many (a bound on the work of a
// single interval whatever its length), and at most this share of S(1) added
// to a sum in one sub-step.
constexpr long most_substeps = 200000;
constexpr double sum_step_share = 0.02;

// Volume share below which a product's capped carbon goes unreported.
constexpr double capped_share_noticed = 1.0e-6;

double ms_of(MsFormula formula, const std::array<double, 7>& w, double c) {
  if (formula == MsFormula::andrews) return ms_andrews(c, w[Mn], w[Ni], w[Cr], w[Mo]);
  return ms_van_bohemen(c, w[Si], w[Mn], w[Cr], w[Ni], w[Mo]);
}

double alpha_of(MsFormula formula, const std::array<double, 7>& w, double c) {
  if (formula == MsFormula::andrews) return km_rate_per_K;
  return km_alpha_van_bohemen(c, w[Si], w[Mn], w[Cr], w[Ni], w[Mo]);
}

}  // namespace

const std::array<CoolingProduct, cooling_product_count> cooling_products{{
    {"ferrite", ferrite_n1, ferrite_n2, ferrite_f_of, ferrite_start},
    {"pearlite", pearlite_n1, pearlite_n2, pearlite_f_of, pearlite_start},
    {"bainite", bainite_n1, bainite_n2, bainite_f_of, bainite_start_row},
}};

double ac3_andrews(const std::array<double, 7>& w) {
  return 910.0 - 203.0 * std::sqrt(w[C]) - 15.2 * w[Ni] + 44.7 * w[Si] + 104.0 * w[V] + 31.5 * w[Mo];
}

void check_cooling_steel(const CoolingSteel& s) {
  auto refuse = [](const std::string& what, double value, const std::string& rule) {
    throw std::invalid_argument(what + " " + free_number(value) + ": " + rule);
  };
  if (!std::isfinite(s.grain_astm)) refuse("austenite grain size (ASTM)", s.grain_astm, "must be a finite number");
  if (!std::isfinite(s.ae1_C)) refuse("Ae1", s.ae1_C, "must be a finite temperature in degC");
  if (!std::isfinite(s.ae3_C) || !(s.ae3_C > s.ae1_C)) {
    refuse("Ae3", s.ae3_C, "must be a finite temperature above Ae1 = " + free_number(s.ae1_C) + " degC");
  }
  if (!(s.step_K > 0.0) || !std::isfinite(s.step_K)) refuse("cooling step", s.step_K, "must be positive, in K");
  if (s.prior_HV && !(*s.prior_HV > 0.0 && std::isfinite(*s.prior_HV))) {
    refuse("prior hardness", *s.prior_HV, "HV must be positive and finite");
  }
  if (!(s.retained_HV > 0.0) || !std::isfinite(s.retained_HV)) {
    refuse("retained austenite hardness", s.retained_HV, "HV must be positive and finite");
  }
}

double lever_rule_ferrite(double steel_carbon, double ae1_C, double ae3_C, double temperature_C) {
  if (!(steel_carbon < eutectoid_carbon) || temperature_C >= ae3_C) return 0.0;
  const double t = std::max(temperature_C, ae1_C);
  const double austenite_carbon = steel_carbon + (eutectoid_carbon - steel_carbon) * ((ae3_C - t) / (ae3_C - ae1_C));
  return 1.0 - steel_carbon / austenite_carbon;
}

double product_rate(const CoolingProduct& product, const CoolingSteel& steel, double temperature_C) {
  return li_rate(product.f(steel.composition), product.n1, product.n2, steel.grain_astm,
                 product.start_C(steel) - temperature_C, temperature_C);
}

Cooling::Cooling(CoolingSteel steel) : steel_(std::move(steel)) { check_cooling_steel(steel_); }

double Cooling::equilibrium_ferrite(double temperature_C) const {
  // Below Ae1 the ferrite stays at its value at Ae1.
  const double t = std::max(temperature_C, steel_.ae1_C);
  const double f = steel_.equilibrium_ferrite
                       ? steel_.equilibrium_ferrite(t)
                       : lever_rule_ferrite(steel_.composition[C], steel_.ae1_C, steel_.ae3_C, t);
  return std::clamp(f, 0.0, 1.0);
}

void Cooling::start(double time, double temperature_C, double austenite, double pearlite, double ferrite,
                    double austenite_carbon) {
  CoolingMemory m;
  m.started = true;
  m.start_time = m.last_time = time;
  m.start_temperature = m.last_temperature = temperature_C;
  m.prior_ferrite = ferrite;
  m.prior_pearlite = pearlite;
  m.start_austenite = m.austenite = std::max(austenite, 0.0);
  m.start_carbon = austenite_carbon;
  m.carbon = austenite_carbon * m.austenite;
  memory_ = m;
}

void Cooling::advance(double time, double temperature_C) {
  CoolingMemory& m = memory_;
  if (!m.started) throw std::logic_error("a cooling advances once it has started");
  const double dt = time - m.last_time;
  if (!(dt >= 0.0)) throw std::logic_error("a cooling's points go forward in time");
  const double t0 = m.last_temperature;
  if (m.rate_at_700 == 0.0 && t0 > hardness_rate_temperature_C && temperature_C <= hardness_rate_temperature_C &&
      dt > 0.0) {
    m.rate_at_700 = (t0 - temperature_C) / dt;
  }
  // Enough sub-steps that neither the temperature nor any open sum moves far in one.
  double steps = std::ceil(std::fabs(temperature_C - t0) / steel_.step_K);
  if (!m.martensite_begun) {
    const double sum_step = sum_step_share * li_s_of_one();
    for (int p = 0; p < cooling_product_count; ++p) {
      if (m.closed[p]) continue;
      const double k = std::max(product_rate(cooling_products[p], steel_, t0),
                                product_rate(cooling_products[p], steel_, temperature_C));
      steps = std::max(steps, std::ceil(k * dt / sum_step));
    }
  }
  const long n = static_cast<long>(std::clamp(steps, 1.0, static_cast<double>(most_substeps)));
  const double h = dt / static_cast<double>(n);
  for (long i = 1; i <= n; ++i) {
    const double end = i == n ? temperature_C : t0 + (temperature_C - t0) * (static_cast<double>(i) / n);
    const double middle = t0 + (temperature_C - t0) * ((static_cast<double>(i) - 0.5) / n);
    if (!m.martensite_begun) substep(h, middle);
    // The martensite: at the carbon of the austenite when it reaches Ms; its
    // share follows the temperature at the end of the sub-step.
    if (!m.martensite_begun && m.austenite > 0.0) {
      const double c = m.carbon / m.austenite;
      const double ms = ms_of(steel_.ms_formula, steel_.composition, c);
      if (end < ms) {
        m.martensite_begun = true;
        m.ms_C = ms;
        m.km_alpha = alpha_of(steel_.ms_formula, steel_.composition, c);
        m.martensite_room = m.austenite;
        m.martensite_carbon = c;
      }
    }
    if (m.martensite_begun) {
      const double martensite = m.martensite_room * martensite_share_km(m.ms_C, end, m.km_alpha);
      if (martensite > m.martensite) {
        m.martensite = martensite;
        m.austenite = m.martensite_room - martensite;
        m.carbon = m.martensite_carbon * m.austenite;
      }
    }
  }
  m.last_time = time;
  m.last_temperature = temperature_C;
}

double Cooling::ferrite_room(double temperature_C) const {
  return std::max(equilibrium_ferrite(temperature_C) - memory_.prior_ferrite, 0.0);
}

double Cooling::unclaimed_room(int product) const {
  // The austenite there is and what the product formed already; for the
  // pearlite less the ferrite still due by the lever rule at Ae1, which keeps
  // growing beside it.
  const CoolingMemory& m = memory_;
  double room = m.austenite + m.formed[product];
  if (product == cooling_pearlite && !m.closed[cooling_ferrite]) {
    room -= std::max(ferrite_room(steel_.ae1_C) - m.formed[cooling_ferrite], 0.0);
  }
  return std::max(room, 0.0);
}

void Cooling::substep(double h, double temperature_C) {
  CoolingMemory& m = memory_;
  for (int p = 0; p < cooling_product_count; ++p) {
    if (m.closed[p] || !(m.austenite > 0.0)) continue;
    const double k = product_rate(cooling_products[p], steel_, temperature_C);
    if (!(k > 0.0)) continue;
    if (p == cooling_ferrite && m.sum[p] == 0.0 && m.prior_ferrite > cooling_surviving_ferrite) {
      m.sum[p] = li_s(cooling_start_level);
    }
    m.sum[p] += k * h;
    const double x = li_s_inverse(m.sum[p]);
    const double room = p == cooling_ferrite ? ferrite_room(temperature_C)
                        : m.begun[p]         ? m.room[p]
                                             : unclaimed_room(p);
    const double grown = std::clamp(x * room - m.formed[p], 0.0, m.austenite);
    const double c = m.carbon / m.austenite;
    m.formed[p] += grown;
    m.austenite -= grown;
    // The ferrite takes no carbon; pearlite and bainite that of the austenite.
    if (p != cooling_ferrite) m.carbon = std::max(m.carbon - grown * c, 0.0);
    if (p == cooling_bainite) m.bainite_carbon += grown * c;
    if (!m.begun[p] && x >= cooling_start_level) {
      m.begun[p] = true;
      if (p != cooling_ferrite) m.room[p] = unclaimed_room(p);
      // The bainite ends the growth of the ferrite and the pearlite.
      if (p == cooling_bainite) m.closed[cooling_ferrite] = m.closed[cooling_pearlite] = true;
    }
  }
  if (m.austenite < 0.0) m.austenite = 0.0;
}

CooledFractions Cooling::fractions() const {
  const CoolingMemory& m = memory_;
  CooledFractions f;
  f.ferrite = m.formed[cooling_ferrite];
  f.pearlite = m.formed[cooling_pearlite];
  f.bainite = m.formed[cooling_bainite];
  f.martensite = m.martensite;
  f.austenite = m.austenite;
  f.austenite_carbon = m.austenite > 0.0 ? m.carbon / m.austenite : m.start_carbon;
  return f;
}

double Cooling::ms_now() const {
  const CoolingMemory& m = memory_;
  if (m.martensite_begun) return m.ms_C;
  return ms_of(steel_.ms_formula, steel_.composition, fractions().austenite_carbon);
}

CooledHardness Cooling::hardness() const {
  const CoolingMemory& m = memory_;
  const auto& w = steel_.composition;
  CooledHardness result;
  if (!m.started) {
    result.hv = std::numeric_limits<double>::quiet_NaN();
    return result;
  }
  double rate = m.rate_at_700;
  if (!(rate > 0.0) && m.last_time > m.start_time) {
    rate = (m.start_temperature - m.last_temperature) / (m.last_time - m.start_time);
  }
  result.rate_K_per_h = rate * 3600.0;
  const double prior = steel_.prior_HV ? *steel_.prior_HV
                                       : hv_ferrite_pearlite(w[C], w[Si], w[Mn], w[Ni], w[Cr], w[Mo], w[V],
                                                             normalising_rate_K_per_h);
  const double ferrite_pearlite = m.formed[cooling_ferrite] + m.formed[cooling_pearlite];
  const double bainite = m.formed[cooling_bainite];
  double hv = m.austenite * steel_.retained_HV + (m.prior_ferrite + m.prior_pearlite) * prior;
  if (ferrite_pearlite > 0.0 || bainite > 0.0 || m.martensite > 0.0) {
    if (!(rate > 0.0)) {
      result.hv = std::numeric_limits<double>::quiet_NaN();
      return result;
    }
    const double vr = result.rate_K_per_h;
    // A product of a volume share below capped_share_noticed (the rounding
    // left of a product that did not form) counts for less than a
    // thousandth of an HV: its carbon is capped, but it is not reported.
    auto capped = [&result](double c, double share) {
      if (share >= capped_share_noticed) {
        result.highest_carbon = std::max(result.highest_carbon, c);
        if (c > hardness_carbon_cap) result.carbon_capped = true;
      }
      return std::min(c, hardness_carbon_cap);
    };
    if (ferrite_pearlite > 0.0) {
      hv += ferrite_pearlite *
            hv_ferrite_pearlite(capped(m.start_carbon, ferrite_pearlite), w[Si], w[Mn], w[Ni], w[Cr], w[Mo], w[V], vr);
    }
    if (bainite > 0.0) {
      hv += bainite * hv_bainite(capped(m.bainite_carbon / bainite, bainite), w[Si], w[Mn], w[Ni], w[Cr], w[Mo], vr);
    }
    if (m.martensite > 0.0) {
      hv += m.martensite * hv_martensite(capped(m.martensite_carbon, m.martensite), w[Si], w[Mn], w[Ni], w[Cr], vr);
    }
  }
  result.hv = hv;
  return result;
}

}  // namespace austenite
