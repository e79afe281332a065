#include "studies/fit.hpp"

#include "studies/fit_parts.hpp"
#include "carbon/equilibrium.hpp"
#include "numtext/numtext.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>

namespace austenite {
namespace fit_parts {

std::string number(double value) { return free_number(value); }

// A line of 0 or below stands for the measurement as a whole, and the name is then given alone.
std::string where(const std::string& name, long line) {
  return line > 0 ? name + ": line " + std::to_string(line) : name;
}

// The optimiser works on x: log10 of izero and of the lengths, Ac1 and Ac3 in
// deg C, q.
bool on_log_scale(Parameter p) { return p == Parameter::izero || p == Parameter::lalpha || p == Parameter::lcol; }
// On the log scale the value must be above 0, or log10 gives no finite coordinate. The default
// izero bounds 1e-4 to 10 become -4 to 1, so each decade gets an equal share of the search.
double to_x(Parameter p, double value) { return on_log_scale(p) ? std::log10(value) : value; }
double from_x(Parameter p, double x) { return on_log_scale(p) ? std::pow(10.0, x) : x; }

// Bounds of a multiplicative parameter when none are given: this factor
// either side of the starting value.
constexpr double default_length_factor = 4.0;
// K either side of the starting Ac1 and Ac3.
constexpr double default_temperature_margin = 40.0;

// Bounds come back in the parameter's own unit; fit_steel converts them with to_x. A factor of 4
// either side is symmetric in log10, about 0.6 each way.
Bounds bounds_of(Parameter p, const Steel& start, const FitOptions& options) {
  switch (p) {
    case Parameter::izero: return options.izero_bounds;
    case Parameter::ac1:
      return options.ac1_bounds.value_or(
          Bounds{start.ac1 - default_temperature_margin, start.ac1 + default_temperature_margin});
    case Parameter::q: return options.q_bounds;
    case Parameter::lalpha:
      return options.lalpha_bounds.value_or(
          Bounds{start.lalpha / default_length_factor, start.lalpha * default_length_factor});
    case Parameter::lcol:
      return options.lcol_bounds.value_or(
          Bounds{start.lcol / default_length_factor, start.lcol * default_length_factor});
    case Parameter::ac3: {
      // Tested first rather than through value_or, whose argument is evaluated even when bounds
      // are given: parameter_value throws for a steel with neither a starting Ac3 nor a usable
      // table.
      if (options.ac3_bounds) return *options.ac3_bounds;
      const double ac3 = parameter_value(start, p, options);
      return {ac3 - default_temperature_margin, ac3 + default_temperature_margin};
    }
  }
  return options.izero_bounds;
}

bool fitted(const FitOptions& options, Parameter p) {
  return std::find(options.parameters.begin(), options.parameters.end(), p) != options.parameters.end();
}

// Each call starts from a fresh copy of the starting steel, so nothing carries over between trial
// points and parameters that are not fitted keep their starting values.
Steel Objective::steel_at(const std::vector<double>& x) const {
  Steel steel = start_;
  // Ac3 last: its table is made at the steel's Ac1 and pearlite fraction.
  std::optional<double> ac3;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const Parameter p = options_.parameters[i];
    if (p == Parameter::ac3) {
      // Held back until the loop ends: with the parameters ordered ac3, ac1, a table made here
      // would still use the starting Ac1.
      ac3 = from_x(p, x[i]);
    } else {
      set_parameter(steel, p, from_x(p, x[i]));
    }
  }
  if (ac3) set_parameter(steel, Parameter::ac3, *ac3);
  return steel;
}

}  // namespace fit_parts

namespace {

// A figure for a reader: four significant digits.
std::string figure(double value) { return significant(value, 4); }

}  // namespace

using namespace fit_parts;

std::string_view parameter_name(Parameter parameter) {
  switch (parameter) {
    case Parameter::izero: return "izero";
    case Parameter::ac1: return "ac1";
    case Parameter::q: return "q";
    case Parameter::lalpha: return "lalpha";
    case Parameter::lcol: return "lcol";
    case Parameter::ac3: return "ac3";
  }
  return "izero";
}

// The match is exact, case included. A new Parameter must be added to this list as well, or its
// name is not recognised.
std::optional<Parameter> parameter_from_name(std::string_view name) {
  for (Parameter p : {Parameter::izero, Parameter::ac1, Parameter::q, Parameter::lalpha, Parameter::lcol,
                      Parameter::ac3}) {
    if (name == parameter_name(p)) return p;
  }
  return std::nullopt;
}

double parameter_value(const Steel& steel, Parameter parameter, const FitOptions& options) {
  switch (parameter) {
    case Parameter::izero: return steel.izero;
    case Parameter::ac1: return steel.ac1;
    case Parameter::q: return steel.q;
    case Parameter::lalpha: return steel.lalpha;
    case Parameter::lcol: return steel.lcol;
    case Parameter::ac3: {
      if (options.ac3_start) return *options.ac3_start;
      if (steel.equilibrium) {
        const EquilibriumTable::Columns& table = steel.equilibrium->columns();
        for (std::size_t k = 0; k < table.temperature_C.size(); ++k) {
          // The row's own temperature is returned, without interpolating from the row before, so
          // the result is only as fine as the table's spacing.
          if (table.austenite_fraction[k] >= 1.0) return table.temperature_C[k];
        }
        throw FitError("ac3: the starting steel's equilibrium table never reaches a fraction of 1; give the "
                       "starting Ac3");
      }
      throw FitError("ac3: the starting steel has no equilibrium table to take its Ac3 from; give the starting Ac3");
    }
  }
  return steel.izero;
}

void set_parameter(Steel& steel, Parameter parameter, double value) {
  switch (parameter) {
    case Parameter::izero: steel.izero = value; return;
    case Parameter::ac1: steel.ac1 = value; return;
    case Parameter::q: steel.q = value; return;
    case Parameter::lalpha: {
      // The pearlite keeps its share of the repeat unit: pearlite over ferrite
      // half-thickness stays as it was.
      const double pearlite_per_ferrite = steel.lpearl / steel.lalpha;
      // The ratio had to be read before this overwrites lalpha. With lalpha 0.8 and lpearl 0.1,
      // setting 1.6 gives lpearl 0.2 and lhypo 1.8, and the pearlite share stays 1/9.
      steel.lalpha = value;
      steel.lpearl = value * pearlite_per_ferrite;
      steel.lhypo = steel.lalpha + steel.lpearl;
      return;
    }
    case Parameter::lcol: steel.lcol = value; return;
    case Parameter::ac3:
      try {
        // A new table replaces the pointer, so copies of the steel that share the old one keep it.
        // It is made from ac1, lpearl and lhypo as they are now and does not follow later changes
        // to them. If making it throws, the steel keeps its previous table.
        steel.equilibrium = std::make_shared<const EquilibriumTable>(
            lever_rule_table(steel.composition[0], steel.lpearl / steel.lhypo, CriticalTemperatures{steel.ac1, value},
                             ac3_table_step, ac3_table_top));
      } catch (const std::invalid_argument& e) {
        throw FitError("ac3 = " + number(value) + " degC: " + e.what());
      }
      return;
  }
}

// Judged from the misfit before the fit, so it is false until fit_steel has filled that in.
bool FitReport::both_kinds() const { return !before.curve_rms.empty() && !before.temperature_rms.empty(); }

FitReport fit_steel(const Steel& start, const std::shared_ptr<const Network>& network,
                    const Measurements& measurements, const FitOptions& options) {
  check_fit_input(start, measurements, options);
  if (!network) throw FitError("no driving-force network");
  Objective objective(start, network, measurements, options);
  const std::size_t n = options.parameters.size();
  std::vector<double> low(n);
  std::vector<double> high(n);
  std::vector<double> x0(n);
  FitReport report;
  for (std::size_t i = 0; i < n; ++i) {
    const Parameter p = options.parameters[i];
    const Bounds b = bounds_of(p, start, options);
    low[i] = to_x(p, b.low);
    high[i] = to_x(p, b.high);
    // A starting value outside its bounds moves to the nearer one: izero 1e-5 starts at 1e-4 under
    // the default bounds. The clamp needs low <= high, which check_fit_input has already ensured.
    double s = std::clamp(parameter_value(start, p, options), b.low, b.high);
    x0[i] = to_x(p, s);
    ParameterResult r;
    r.parameter = p;
    r.start = s;
    r.bounds = b;
    report.parameters.push_back(r);
  }
  // The new parameters change more than their own field (the lever-rule
  // lengths, the table of Ac3): the misfit before is that of the steel they
  // make at their starting values.
  Steel before = start;
  for (const ParameterResult& r : report.parameters) {
    if (r.parameter == Parameter::lalpha || r.parameter == Parameter::lcol) set_parameter(before, r.parameter, r.start);
  }
  // A second pass, so that the table is made with the lalpha set above, whatever the order of the
  // parameters.
  for (const ParameterResult& r : report.parameters) {
    if (r.parameter == Parameter::ac3) set_parameter(before, r.parameter, r.start);
  }
  report.predictions_before = predict(before, network, measurements, options);
  report.before = misfit(measurements, report.predictions_before, options);
  // Counted by hand, as this misfit is computed directly and not through the objective; the one
  // after the fit is counted the same way.
  ++objective.evaluations;

  const Search best = minimise(objective, x0, low, high, options);
  report.method = best.method;
  report.stop_reason = best.stop_reason;
  // The box and best.x are in optimiser coordinates. So far the report's rows hold only the
  // parameter, its start and its bounds; the fitted value, range and flags are left to this call.
  uncertainty_ranges(objective, best, Box{low, high}, options, report.parameters);
  report.fitted = objective.steel_at(best.x);
  report.predictions_after = predict(report.fitted, network, measurements, options);
  report.after = misfit(measurements, report.predictions_after, options);
  ++objective.evaluations;
  report.evaluations = objective.evaluations;
  return report;
}

// Collects every failing parameter before throwing, so one message names them all, joined by
// semicolons. It reads the flags and the final RMS, so it belongs after fit_steel: the flag is
// true by default, and an unfilled report would pass.
void require_identifiable(const FitReport& report, const FitOptions& options) {
  std::string text;
  for (const ParameterResult& r : report.parameters) {
    if (r.identifiable) continue;
    if (!text.empty()) text += "; ";
    // The tolerance is a fraction and is shown as a percentage: 0.10 reads as 10 %.
    text += std::string(parameter_name(r.parameter)) +
            " is not identifiable from these data: the RMS misfit stays within " + figure(options.tolerance * 100.0) +
            " % of its minimum (" + figure(report.after.rms) + ") over the whole range tried, " +
            figure(r.bounds.low) + " to " + figure(r.bounds.high);
  }
  if (!text.empty()) throw FitError(text);
}

}  // namespace austenite
