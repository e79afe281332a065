// Equilibrium tables: their checks, linear interpolation in temperature, and
// the lever-rule table of a steel known by its Ac1 and Ac3.

#include "carbon/equilibrium.hpp"

#include "numtext/numtext.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace austenite {
namespace {

// A temperature or a content as messages show it: ten significant digits, so
// that a sub-step temperature such as 725.075 does not show its last bits.
std::string shown(double value) { return significant(value, 10); }

// Rows closer than this share of a step to Ac3 are left out of a lever-rule
// table in favour of the row at Ac3 itself.
constexpr double shortest_segment = 1.0e-6;
// More rows of a lever-rule table than any use needs (0.0001 K steps over 100 K).
constexpr double max_lever_rule_rows = 1.0e7;

void check_column(const std::vector<double>& column, std::size_t rows, const char* name) {
  if (!column.empty() && column.size() != rows) {
    throw EquilibriumTableError(EquilibriumTableError::whole_table,
                                std::string("the column ") + name + " has " + std::to_string(column.size()) +
                                    " values for " + std::to_string(rows) + " temperatures");
  }
}

void check_carbon(const std::vector<double>& column, const char* name) {
  for (std::size_t k = 0; k < column.size(); ++k) {
    const double c = column[k];
    if (!(c >= 0.0 && c <= cementite_carbon_wt)) {
      throw EquilibriumTableError(k, std::string(name) + " = " + shown(c) +
                                         " wt.%: a carbon content lies between 0 and " +
                                         shown(cementite_carbon_wt) + " wt.% (cementite)");
    }
  }
}

}  // namespace

double carbon_mole_fraction(double carbon_wt) {
  const double carbon_moles = carbon_wt / carbon_atomic_mass;
  const double iron_moles = (100.0 - carbon_wt) / iron_atomic_mass;
  return carbon_moles / (carbon_moles + iron_moles);
}

double carbon_weight_percent(double mole_fraction) {
  const double carbon_mass = mole_fraction * carbon_atomic_mass;
  const double iron_mass = (1.0 - mole_fraction) * iron_atomic_mass;
  return 100.0 * carbon_mass / (carbon_mass + iron_mass);
}

EquilibriumRangeError::EquilibriumRangeError(double temperature, double lowest, double highest)
    : std::domain_error("the run needs the equilibrium at " + shown(temperature) + " degC, outside the table (" +
                        shown(lowest) + " to " + shown(highest) + " degC)"),
      Error(ErrorKind::out_of_range),
      temperature_(temperature) {}

EquilibriumTable::EquilibriumTable(Columns columns) : columns_(std::move(columns)) {
  const auto& t = columns_.temperature_C;
  const auto& f = columns_.austenite_fraction;
  const std::size_t rows = t.size();
  if (rows < 2) {
    throw EquilibriumTableError(EquilibriumTableError::whole_table, "a table needs at least two rows to interpolate between; it has " +
                                          std::to_string(rows));
  }
  if (f.size() != rows) check_column(f, rows, "austenite_fraction");
  if (f.empty()) throw EquilibriumTableError(EquilibriumTableError::whole_table, "the column austenite_fraction is missing");
  check_column(columns_.c_gamma_alpha, rows, "c_gamma_alpha");
  check_column(columns_.c_gamma_theta, rows, "c_gamma_theta");
  check_column(columns_.c_alpha_gamma, rows, "c_alpha_gamma");
  check_column(columns_.c_gamma_ferrite_front, rows, "c_gamma_ferrite_front");
  for (std::size_t k = 0; k < rows; ++k) {
    if (!std::isfinite(t[k])) throw EquilibriumTableError(k, "temperature " + shown(t[k]) + " is not a number");
    if (k > 0 && !(t[k] > t[k - 1])) {
      throw EquilibriumTableError(k, "temperature " + shown(t[k]) + " degC does not exceed the " + shown(t[k - 1]) +
                                         " degC of the row before: temperatures must increase");
    }
    if (!(f[k] >= 0.0 && f[k] <= 1.0)) {
      throw EquilibriumTableError(k, "austenite_fraction = " + shown(f[k]) + " lies outside 0 to 1");
    }
  }
  check_carbon(columns_.c_gamma_alpha, "c_gamma_alpha");
  check_carbon(columns_.c_gamma_theta, "c_gamma_theta");
  check_carbon(columns_.c_alpha_gamma, "c_alpha_gamma");
  check_carbon(columns_.c_gamma_ferrite_front, "c_gamma_ferrite_front");
  if (!columns_.c_gamma_alpha.empty()) {
    for (std::size_t k = 0; k < rows; ++k) {
      // Without a column of its own the ferrite holds no carbon, as in getcomp.
      const double ferrite = columns_.c_alpha_gamma.empty() ? 0.0 : columns_.c_alpha_gamma[k];
      if (!(columns_.c_gamma_alpha[k] > ferrite)) {
        throw EquilibriumTableError(k, "c_gamma_alpha = " + shown(columns_.c_gamma_alpha[k]) +
                                           " wt.% is not above the ferrite's " + shown(ferrite) +
                                           " wt.%: austenite at the ferrite interface holds more carbon than "
                                           "the ferrite");
      }
    }
  } else if (!columns_.c_alpha_gamma.empty()) {
    // The ferrite's carbon at the interface is only meaningful against the
    // austenite's at the same interface, which the fit would otherwise give.
    throw EquilibriumTableError(EquilibriumTableError::whole_table, "the column c_alpha_gamma needs the column c_gamma_alpha beside it");
  }
  carbon_columns_ = !(columns_.c_gamma_alpha.empty() && columns_.c_gamma_theta.empty() &&
                       columns_.c_alpha_gamma.empty() && columns_.c_gamma_ferrite_front.empty());
}

double EquilibriumTable::interpolate(const std::vector<double>& values, double temp) const {
  const auto& t = columns_.temperature_C;
  if (!(temp >= t.front() && temp <= t.back())) throw EquilibriumRangeError(temp, t.front(), t.back());
  if (temp == t.back()) return values.back();
  // The row at or below temp and the one after it.
  const std::size_t k = static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), temp) - t.begin()) - 1;
  const double share = (temp - t[k]) / (t[k + 1] - t[k]);
  return values[k] + (values[k + 1] - values[k]) * share;
}

double EquilibriumTable::austenite_fraction(double temp) const {
  return interpolate(columns_.austenite_fraction, temp);
}

void EquilibriumTable::interface_carbon(double tc, double& causcem, double& causfer, double& cferinf,
                                        double& caus) const {
  if (!carbon_columns_) return;
  if (!columns_.c_gamma_ferrite_front.empty()) {
    caus = carbon_mole_fraction(interpolate(columns_.c_gamma_ferrite_front, tc));
  }
  if (!columns_.c_gamma_theta.empty()) causcem = carbon_mole_fraction(interpolate(columns_.c_gamma_theta, tc));
  if (!columns_.c_gamma_alpha.empty()) causfer = carbon_mole_fraction(interpolate(columns_.c_gamma_alpha, tc));
  if (!columns_.c_alpha_gamma.empty()) cferinf = carbon_mole_fraction(interpolate(columns_.c_alpha_gamma, tc));
}

double lever_rule_pearlite_fraction(double carbon) { return carbon / eutectoid_carbon; }

void check_lever_rule(double carbon, double pearlite_fraction, const CriticalTemperatures& critical) {
  if (!(carbon > 0.0 && carbon < eutectoid_carbon)) {
    throw std::invalid_argument("carbon " + shown(carbon) + " wt.%: the lever rule on the A3 line needs a "
                                "hypoeutectoid steel, above 0 and below " + shown(eutectoid_carbon) +
                                " wt.% carbon");
  }
  if (!(pearlite_fraction > 0.0 && pearlite_fraction < 1.0)) {
    throw std::invalid_argument("pearlite fraction " + shown(pearlite_fraction) +
                                ": the lever rule needs a steel of ferrite and pearlite, a fraction above 0 and "
                                "below 1");
  }
  if (!std::isfinite(critical.ac1) || !std::isfinite(critical.ac3) || !(critical.ac1 < critical.ac3)) {
    throw std::invalid_argument("Ac1 = " + shown(critical.ac1) + " degC and Ac3 = " + shown(critical.ac3) +
                                " degC: Ac3 must lie above Ac1");
  }
}

double lever_rule_fraction(double carbon, double pearlite_fraction, const CriticalTemperatures& critical,
                           double temp) {
  if (temp < critical.ac1) return 0.0;
  if (temp >= critical.ac3) return 1.0;
  const double at_ac1 = carbon / pearlite_fraction;  // wt.%, carbon of the austenite at Ac1
  const double a3_carbon = at_ac1 + (carbon - at_ac1) * ((temp - critical.ac1) / (critical.ac3 - critical.ac1));
  return std::clamp(carbon / a3_carbon, 0.0, 1.0);
}

EquilibriumTable lever_rule_table(double carbon, double pearlite_fraction, const CriticalTemperatures& critical,
                                  double step, double top) {
  check_lever_rule(carbon, pearlite_fraction, critical);
  if (!(step > 0.0) || !std::isfinite(step)) {
    throw std::invalid_argument("temperature step " + shown(step) + " K: it must be positive");
  }
  if (!(top > critical.ac3) || !std::isfinite(top)) {
    throw std::invalid_argument("top temperature " + shown(top) + " degC: it must lie above Ac3 = " +
                                shown(critical.ac3) + " degC");
  }
  // A step below the spacing of doubles near Ac1 would never reach Ac3.
  if ((critical.ac3 - critical.ac1) / step > max_lever_rule_rows) {
    throw std::invalid_argument("temperature step " + shown(step) + " K: more than " + shown(max_lever_rule_rows) +
                                " rows from Ac1 to Ac3");
  }
  EquilibriumTable::Columns columns;
  for (long k = 0;; ++k) {
    const double temp = critical.ac1 + static_cast<double>(k) * step;
    // The Ac1 row always stands, however close Ac3 is: the model needs the
    // fraction from Ac1 up.
    if (k > 0 && !(temp < critical.ac3 - shortest_segment * step)) break;
    columns.temperature_C.push_back(temp);
    columns.austenite_fraction.push_back(lever_rule_fraction(carbon, pearlite_fraction, critical, temp));
  }
  columns.temperature_C.push_back(critical.ac3);
  columns.austenite_fraction.push_back(1.0);
  columns.temperature_C.push_back(top);
  columns.austenite_fraction.push_back(1.0);
  return EquilibriumTable(std::move(columns));
}

}  // namespace austenite
