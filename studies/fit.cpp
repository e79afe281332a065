#include "fit.hpp"

#include "fit_parts.hpp"
#include "numtext.hpp"

#include <algorithm>
#include <cmath>

namespace austenite {
namespace fit_parts {

std::string number(double value) { return free_number(value); }

std::string where(const std::string& name, long line) {
  return line > 0 ? name + ": line " + std::to_string(line) : name;
}

// The optimiser works on x: log10(izero), Ac1 in deg C, q.
double to_x(Parameter p, double value) { return p == Parameter::izero ? std::log10(value) : value; }
double from_x(Parameter p, double x) { return p == Parameter::izero ? std::pow(10.0, x) : x; }

double& field_of(Steel& steel, Parameter p) {
  switch (p) {
    case Parameter::izero: return steel.izero;
    case Parameter::ac1: return steel.ac1;
    case Parameter::q: return steel.q;
  }
  return steel.izero;
}

double value_of(const Steel& steel, Parameter p) {
  Steel copy = steel;
  return field_of(copy, p);
}

Bounds bounds_of(Parameter p, const Steel& start, const FitOptions& options) {
  switch (p) {
    case Parameter::izero: return options.izero_bounds;
    case Parameter::ac1: return options.ac1_bounds.value_or(Bounds{start.ac1 - 40.0, start.ac1 + 40.0});
    case Parameter::q: return options.q_bounds;
  }
  return options.izero_bounds;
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
  }
  return "izero";
}

std::optional<Parameter> parameter_from_name(std::string_view name) {
  for (Parameter p : {Parameter::izero, Parameter::ac1, Parameter::q}) {
    if (name == parameter_name(p)) return p;
  }
  return std::nullopt;
}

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
    double s = std::clamp(value_of(start, p), b.low, b.high);
    x0[i] = to_x(p, s);
    ParameterResult r;
    r.parameter = p;
    r.start = s;
    r.bounds = b;
    report.parameters.push_back(r);
  }
  report.predictions_before = predict(start, network, measurements, options);
  report.before = misfit(measurements, report.predictions_before, options);
  ++objective.evaluations;

  const Search best = minimise(objective, x0, low, high, options);
  report.method = best.method;
  report.stop_reason = best.stop_reason;
  uncertainty_ranges(objective, best, Box{low, high}, options, report.parameters);
  report.fitted = objective.steel_at(best.x);
  report.predictions_after = predict(report.fitted, network, measurements, options);
  report.after = misfit(measurements, report.predictions_after, options);
  ++objective.evaluations;
  report.evaluations = objective.evaluations;
  return report;
}

void require_identifiable(const FitReport& report, const FitOptions& options) {
  std::string text;
  for (const ParameterResult& r : report.parameters) {
    if (r.identifiable) continue;
    if (!text.empty()) text += "; ";
    text += std::string(parameter_name(r.parameter)) +
            " is not identifiable from these data: the RMS misfit stays within " + figure(options.tolerance * 100.0) +
            " % of its minimum (" + figure(report.after.rms) + ") over the whole range tried, " +
            figure(r.bounds.low) + " to " + figure(r.bounds.high);
  }
  if (!text.empty()) throw FitError(text);
}

}  // namespace austenite
