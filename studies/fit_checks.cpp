// The checks of a fit's input before any model run (check_fit_input).
#include "studies/fit.hpp"

#include "studies/cht.hpp"
#include "carbon/equilibrium.hpp"
#include "studies/fit_parts.hpp"
#include "model/plausibility.hpp"
#include "model/schedule.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace austenite {
using namespace fit_parts;
namespace {

// q scales the barrier to a nucleus, gmol = q Vm dGv / 10 (J/mol): above 1e6
// the barrier exceeds 1 MJ/mol wherever the network's driving force exceeds
// 1.4 MJ/m^3 (from 1000 K up), where no austenite nucleates to the last digit.
// Wider bounds explore a flat misfit, and bounds of 1e200 overflow the
// search's own arithmetic (it hands the model a q of NaN).
constexpr double highest_fitted_q = 1e6;

void check_bounds(Parameter p, const Bounds& b, const Steel& start) {
  const std::string name(parameter_name(p));
  if (!std::isfinite(b.low) || !std::isfinite(b.high) || !(b.low < b.high)) {
    throw FitError("the bounds of " + name + " must be finite with low < high, not " + number(b.low) + " and " +
                   number(b.high));
  }
  if (on_log_scale(p) && !(b.low > 0.0)) {
    throw FitError("the bounds of " + name + " must be positive (it is fitted on a log scale), not " +
                   number(b.low));
  }
  // The model refuses a negative q (check_steel): a search there would fail midway.
  if (p == Parameter::q && !(b.low >= 0.0)) {
    throw FitError("the bounds of q must be 0 or more (the model refuses a negative q), not " + number(b.low));
  }
  if (p == Parameter::q && !(b.high <= highest_fitted_q)) {
    throw FitError("the bounds of q must lie within 0 to " + number(highest_fitted_q) +
                   " (a larger q stops nucleation altogether: the barrier q Vm dGv / 10 exceeds 1 MJ/mol), not " +
                   number(b.low) + " to " + number(b.high));
  }
  // Every steel the search may try must be one the model runs.
  if (p == Parameter::ac1) {
    if (const auto f = check_ac1_temperature(b.low)) throw FitError("the bounds of ac1: " + f->message);
  }
  if (p == Parameter::lcol) {
    if (const auto f = check_colony_work(start.leut, b.high)) throw FitError("the bounds of lcol: " + f->message);
  }
}

// The lowest Ac1 the fit may try: no austenite forms at or below it.
double lowest_ac1(const Steel& start, const FitOptions& options) {
  for (Parameter p : options.parameters) {
    if (p == Parameter::ac1) return bounds_of(p, start, options).low;
  }
  // Ac1 is not being fitted, so it stays at the starting steel's value at every point of the
  // search.
  return start.ac1;
}
// ... and the highest.
double highest_ac1(const Steel& start, const FitOptions& options) {
  for (Parameter p : options.parameters) {
    if (p == Parameter::ac1) return bounds_of(p, start, options).high;
  }
  return start.ac1;
}

// Refuses a curve that cannot guide the fit. `ac1` is the lowest Ac1 the fit may try, so the last
// test refuses only a curve that stays without austenite whatever Ac1 is tried.
void check_curve(const Curve& curve, double ac1) {
  if (curve.points.size() < 3) {
    throw FitError(curve.name + ": has " + std::to_string(curve.points.size()) +
                   " measured point(s); a curve needs at least 3");
  }
  std::vector<double> time;
  std::vector<double> temperature;
  for (const CurvePoint& p : curve.points) {
    time.push_back(p.time);
    temperature.push_back(p.temperature);
  }
  // A point is named by its line in the curve's file, or by its place.
  const auto place = [&](std::size_t k) {
    // A line of 0 or less means the point has no line. Its place is then counted from 1, so index
    // 2 reads "point 3".
    const long line = curve.points[k].line;
    return line > 0 ? "line " + std::to_string(line) : "point " + std::to_string(k + 1);
  };
  const auto name = [&](std::string_view quantity, std::size_t k, std::size_t at_fault) {
    if (k == at_fault) return "the " + std::string(quantity);
    return "the " + std::string(quantity) + (curve.points[k].line > 0 ? " on " : " of ") + place(k);
  };
  if (const std::optional<ScheduleFault> fault = check_schedule(time, temperature, name)) {
    throw FitError(curve.name + ": " + place(fault->point) + ": " + fault->message);
  }
  // The maximum starts from start_temperature_C and not from the first point, so the "hottest" in
  // the message below is at least that value even if the measured temperatures are all lower.
  double hottest = start_temperature_C;
  for (std::size_t k = 0; k < curve.points.size(); ++k) {
    const CurvePoint& p = curve.points[k];
    const std::string at = curve.name + ": " + place(k);
    if (!(p.austenite >= 0.0 && p.austenite <= 1.0)) {
      throw FitError(at + ": the austenite fraction " + number(p.austenite) + " is outside 0 to 1");
    }
    hottest = std::max(hottest, p.temperature);
  }
  // Equality is refused too: with Ac1 at 727 a curve that peaks at 727 fails, one that peaks at
  // 727.5 passes.
  if (hottest <= ac1) {
    throw FitError(curve.name + ": every temperature is at or below Ac1 (" + number(ac1) + " degC; the hottest is " +
                   number(hottest) + " degC): the model forms no austenite there, so the curve says nothing");
  }
}

// Checks each heating rate's row, then the set as a whole. It compares with options.peak_C, so
// check_fit_input must have checked the peak before calling it.
void check_temperatures(const TemperatureSet& set, double ac1, const FitOptions& options) {
  long values = 0;
  double hottest = start_temperature_C;
  for (const CharacteristicTemperature& row : set.rows) {
    const std::string at = where(set.name, row.line);
    if (!(row.rate > 0.0) || !std::isfinite(row.rate)) {
      throw FitError(at + ": the heating rate " + number(row.rate) + " K/s is not positive");
    }
    for (const auto& t : {row.start, row.finish, row.half, row.pearlite_gone}) {
      if (!t) continue;
      ++values;
      if (!std::isfinite(*t)) throw FitError(at + ": a temperature is not finite");
      // The heating is modelled only up to the peak, and an unreached fraction is given the peak
      // temperature (heating_temperatures), so no prediction could match a measured value above
      // it.
      if (*t > options.peak_C) {
        throw FitError(at + ": the temperature " + number(*t) + " degC is above the peak of the modelled heating (" +
                       number(options.peak_C) + " degC)");
      }
      hottest = std::max(hottest, *t);
    }
    // Compared only where both were measured; equal temperatures pass.
    if (row.start && row.finish && *row.start > *row.finish) {
      throw FitError(at + ": the start temperature " + number(*row.start) + " degC is above the finish temperature " +
                     number(*row.finish) + " degC");
    }
  }
  // The count runs over the whole set, not over each row: one rate with start, finish and half is
  // enough, and so are three rates with one temperature each.
  if (values < 3) {
    throw FitError(set.name + ": has " + std::to_string(values) + " measured temperature(s); at least 3 are needed");
  }
  if (hottest <= ac1) {
    throw FitError(set.name + ": every temperature is at or below Ac1 (" + number(ac1) + " degC; the hottest is " +
                   number(hottest) + " degC): the model forms no austenite there");
  }
}

}  // namespace

void check_fit_input(const Steel& start, const Measurements& measurements, const FitOptions& options) {
  try {
    check_steel(start);
    refuse_impossible_start(start);
  } catch (const SteelError& e) {
    throw FitError(std::string("the starting steel: ") + e.what());
  }
  if (options.parameters.empty()) throw FitError("no parameter to fit");
  for (std::size_t i = 0; i < options.parameters.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (options.parameters[i] == options.parameters[j]) {
        throw FitError(std::string(parameter_name(options.parameters[i])) + " is named twice among the parameters");
      }
    }
    check_bounds(options.parameters[i], bounds_of(options.parameters[i], start, options), start);
  }
  if (fitted(options, Parameter::ac3)) {
    const Bounds b = bounds_of(Parameter::ac3, start, options);
    const double ac1 = highest_ac1(start, options);
    if (!(b.low > ac1)) {
      throw FitError("the bounds of ac3 must lie above Ac1 (" + number(ac1) + " degC, the highest tried), not " +
                     number(b.low) + " to " + number(b.high));
    }
    if (!(b.high < ac3_table_top)) {
      throw FitError("the bounds of ac3 must lie below " + number(ac3_table_top) + " degC, not " + number(b.high));
    }
    try {
      check_lever_rule(start.composition[0], start.lpearl / start.lhypo, CriticalTemperatures{ac1, b.low});
    } catch (const std::invalid_argument& e) {
      throw FitError(std::string("ac3: ") + e.what());
    }
  }
  if (!(options.start_fraction > 0.0 && options.start_fraction < options.finish_fraction &&
        options.finish_fraction < 1.0)) {
    throw FitError("the start and finish fractions must satisfy 0 < start < finish < 1, not " +
                   number(options.start_fraction) + " and " + number(options.finish_fraction));
  }
  if (!(options.tolerance > 0.0) || !std::isfinite(options.tolerance)) {
    throw FitError("the tolerance of the uncertainty range must be positive, not " + number(options.tolerance));
  }
  if (!(options.kelvin_per_fraction > 0.0) || !std::isfinite(options.kelvin_per_fraction)) {
    throw FitError("the weighting of temperatures must be a positive number of kelvin per unit fraction, not " +
                   number(options.kelvin_per_fraction));
  }
  if (!std::isfinite(options.peak_C) || !(options.peak_C > cht_start_C)) {
    throw FitError("the peak of the modelled heatings (" + number(options.peak_C) +
                   " degC) must be above its start (" + number(cht_start_C) + " degC)");
  }
  if (options.max_evaluations < 1) throw FitError("the optimiser needs at least 1 evaluation");
  if (measurements.curves.empty() && measurements.temperatures.empty()) {
    throw FitError("no measurements: give at least one curve or one set of temperatures");
  }
  const double ac1 = lowest_ac1(start, options);
  for (const Curve& curve : measurements.curves) check_curve(curve, ac1);
  for (const TemperatureSet& set : measurements.temperatures) check_temperatures(set, ac1, options);
  if (options.peak_C <= ac1) {
    throw FitError("the peak of the modelled heatings (" + number(options.peak_C) + " degC) is not above Ac1 (" +
                   number(ac1) + " degC)");
  }
}

}  // namespace austenite
