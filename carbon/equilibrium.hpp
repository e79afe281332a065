#pragma once
// The steel's own equilibrium, as a table over temperature, in place of the
// built-in fits of carbon alone.
//
// A run without a table takes the equilibrium austenite fraction from
// evaleqvaus and the interface carbon from getcomp. A run given an
// EquilibriumTable takes
//   - the equilibrium austenite fraction (the cap of the second and third
//     stages) from the table's austenite_fraction column, and
//   - the carbon of austenite at the ferrite interface (causfer), at the
//     cementite interface (causcem) and of ferrite at the austenite interface
//     (cferinf) from the columns c_gamma_alpha, c_gamma_theta and
//     c_alpha_gamma, each where the table has it; a column it lacks leaves
//     that value to getcomp, and
//   - the carbon of the austenite that grows into ferrite, which drives the
//     ferrite front (the fixed 0.0361 mole fraction otherwise), from the
//     column c_gamma_ferrite_front where the table has it.
// Values are interpolated linearly in temperature between rows. Temperatures
// are deg C; fractions 0 to 1; the carbon columns wt.%, converted to the mole
// fractions the model works in by carbon_mole_fraction() after interpolation.
//
// A table is an immutable value, shared by any number of runs on any number
// of threads.

#include "carbon/carbon.hpp"
#include "numtext/error.hpp"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace austenite {

// Atomic masses of the conversion (g/mol), those of the alloy routine.
inline constexpr double carbon_atomic_mass = 12.0115;
inline constexpr double iron_atomic_mass = 55.84;

// Carbon in a binary iron-carbon phase, wt.% to mole fraction:
//   x = (w / 12.0115) / (w / 12.0115 + (100 - w) / 55.84).
// The interface carbon of the fits is that of the binary system (it does not
// depend on the alloy content), so the alloying elements do not enter.
// Domain 0 <= w < 100.
double carbon_mole_fraction(double carbon_wt);
// The inverse: mole fraction to wt.%. Domain 0 <= x < 1.
double carbon_weight_percent(double mole_fraction);

// Carbon of cementite, Fe3C (wt.%): no austenite holds more.
inline constexpr double cementite_carbon_wt = 6.67;

// A table that cannot be used: row() is the 0-based index of the row at fault
// (the front end turns it into a line of its file), or whole_table for a fault
// of no one row (too few rows, a column missing or of the wrong length).
// Kind invalid: the table's values are an argument of its constructor (a file
// that holds such a table is malformed, see datafiles/equilibrium_choice.hpp).
class EquilibriumTableError : public std::invalid_argument, public Error {
 public:
  static constexpr std::size_t whole_table = static_cast<std::size_t>(-1);
  EquilibriumTableError(std::size_t row, const std::string& what)
      : std::invalid_argument(what), Error(ErrorKind::invalid), row_(row) {}
  std::size_t row() const noexcept { return row_; }

 private:
  std::size_t row_;
};

// A run needed the equilibrium at a temperature (deg C) outside the table.
class EquilibriumRangeError : public std::domain_error, public Error {
 public:
  EquilibriumRangeError(double temperature, double lowest, double highest);
  double temperature() const noexcept { return temperature_; }

 private:
  double temperature_;
};

class EquilibriumTable {
 public:
  struct Columns {
    std::vector<double> temperature_C;       // deg C, strictly increasing, at least two rows
    std::vector<double> austenite_fraction;  // 0 to 1
    // wt.%; empty: the column is not given and getcomp's fit stands.
    std::vector<double> c_gamma_alpha;  // austenite at the ferrite interface
    std::vector<double> c_gamma_theta;  // austenite at the cementite interface
    std::vector<double> c_alpha_gamma;  // ferrite at the austenite interface (only beside c_gamma_alpha)
    std::vector<double> c_gamma_ferrite_front;  // austenite growing into ferrite, the ferrite front's drive
  };

  // Checks the columns and keeps them. EquilibriumTableError, naming the row
  // and the value, for: fewer than two rows; a column of another length than
  // the temperatures; a value that is not finite; a temperature that does not
  // exceed the one before; a fraction outside 0 to 1; a carbon content below 0
  // or above that of cementite; austenite at the ferrite interface not richer
  // in carbon than the ferrite (the velocity laws divide by the difference).
  explicit EquilibriumTable(Columns columns);

  // Equilibrium austenite fraction at temp (deg C), interpolated; exact at a
  // row's temperature. EquilibriumRangeError outside the table.
  double austenite_fraction(double temp) const;

  bool has_interface_carbon() const { return carbon_columns_; }

  // Replaces those of causcem, causfer, cferinf and caus (the austenite
  // growing into ferrite; mole fractions) that the table has columns for by
  // its values at tc (deg C); the others are left as they are.
  // EquilibriumRangeError outside the table, if it has any carbon column.
  void interface_carbon(double tc, double& causcem, double& causfer, double& cferinf, double& caus) const;

  double lowest_temperature() const { return columns_.temperature_C.front(); }
  double highest_temperature() const { return columns_.temperature_C.back(); }
  const Columns& columns() const { return columns_; }

 private:
  double interpolate(const std::vector<double>& values, double temp) const;

  Columns columns_;
  bool carbon_columns_ = false;
};

// The lever rule, with carbon-free ferrite: austenite of carbon content
// c_gamma in a steel of `carbon` wt.% takes the share carbon / c_gamma. At Ac1
// the austenite has the eutectoid carbon and its share is the steel's pearlite
// fraction, carbon / 0.77: the dialogue derives the pearlite half-thickness of
// a steel from it, and an equilibrium table made for a steel starts from it.
double lever_rule_pearlite_fraction(double carbon);

// The equilibrium of a steel known only by its carbon content, its pearlite
// fraction and its Ac1 and Ac3 measured on slow heating: the lever rule above
// on a straight A3 line from (ac1, carbon / pearlite_fraction) to (ac3, carbon):
//   c_gamma(T) = c1 + (carbon - c1) (T - ac1) / (ac3 - ac1),  c1 = carbon / pearlite_fraction   wt.%
//   f(T)       = carbon / c_gamma(T), limited to 0..1,
// 0 below ac1 and 1 from ac3 up. At ac1 it is the steel's pearlite fraction
// (its lpearl / lhypo; lever_rule_pearlite_fraction(carbon) for a steel whose
// lengths follow the lever rule, where c1 is the eutectoid 0.77 wt.%), at ac3
// one. An approximation: the real A3 line is curved, the alloying elements
// open a three-phase field (ferrite, austenite and carbide) and move the
// eutectoid point, and measured critical temperatures depend on the heating
// rate.
struct CriticalTemperatures {
  double ac1 = 0.0;  // deg C
  double ac3 = 0.0;  // deg C
};

// std::invalid_argument unless 0 < carbon < 0.77 (a hypoeutectoid steel),
// 0 < pearlite_fraction < 1 and ac1 < ac3, all finite.
void check_lever_rule(double carbon, double pearlite_fraction, const CriticalTemperatures& critical);
double lever_rule_fraction(double carbon, double pearlite_fraction, const CriticalTemperatures& critical,
                           double temp);

// The lever-rule table: rows from ac1 every `step` K below ac3, at ac3, and
// at `top` (deg C, above ac3; the fraction is 1 there). Fraction column only.
// std::invalid_argument for a step that is not positive or a top not above ac3.
EquilibriumTable lever_rule_table(double carbon, double pearlite_fraction, const CriticalTemperatures& critical,
                                  double step, double top);

// The lever-rule table the tools write unless told otherwise: a row every
// kelvin from Ac1, up to above any temperature a heat treatment of steel
// reaches in the solid state.
inline constexpr double lever_table_step = 1.0;     // K
inline constexpr double lever_table_top = 1500.0;   // deg C

}  // namespace austenite
