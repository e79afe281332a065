#pragma once
// What a fit reports: a text for the console, the JSON report, and the plot of
// measured against modelled values before and after the fit.

#include "studies/fit.hpp"

#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace austenite {

// {"izero": {"value": V, "low": L, "high": H}, ..., "rms_before": R0,
// "rms_after": R1}: one entry per fitted parameter in the order fitted, the
// parameter's own value (izero itself, Ac1 in deg C), numbers as the shortest
// text that reads back to the same double. With a sensitivity table, also
// "sensitivity": {"lalpha": {"value", "step", "identifiable", "changes":
// [{"measurement", "quantity", "rate", "change"}, ...]}, ...} after the misfit.
// With `equilibrium`, also "equilibrium": {"name", "option", "ac1_C",
// "ac1_source", "ac3_C", "ac3_source"}, last: what the fit ran under, as the
// caller (which knows the files) names it.
// Ends with a line feed.
struct FitEquilibrium {
  std::string name;        // "the steel's diagram"
  std::string option;      // the value of --equilibrium that gives it again
  double ac1 = 0.0;        // deg C, of the starting steel
  std::string ac1_source;
  std::optional<double> ac3;  // deg C
  std::string ac3_source;
};
std::string fit_report_json(const FitReport& report, const std::vector<ParameterSensitivity>* sensitivity = nullptr,
                            const FitEquilibrium* equilibrium = nullptr);

// The sensitivity table as JSON (the value of "sensitivity" above), and for
// the console.
std::string sensitivity_json(const std::vector<ParameterSensitivity>& table);
void write_sensitivity(std::ostream& out, const std::vector<ParameterSensitivity>& table);

// The console report: the measurements, how the model was run and the misfit
// formed, the optimiser and why it stopped, the parameters with their ranges
// (or "not identifiable"), and the misfit before and after for each
// measurement.
void write_fit_report(std::ostream& out, const FitReport& report, const Measurements& measurements,
                      const FitOptions& options);

// The values the plot script (tools/plot_fit.py) draws, as JSON: one panel per
// measurement, the measured values and the modelled ones before and after.
std::string fit_plot_data(const FitReport& report, const Measurements& measurements);

}  // namespace austenite
