// What the measurements can tell: how much each modelled value moves for a
// small change of each parameter.

#include "studies/fit.hpp"

#include "studies/fit_parts.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace austenite {

using namespace fit_parts;

std::vector<ParameterSensitivity> sensitivity(const Steel& start, const std::shared_ptr<const Network>& network,
                                              const Measurements& measurements, const FitOptions& options,
                                              const std::vector<Parameter>& parameters) {
  if (!network) throw FitError("no driving-force network");
  std::vector<ParameterSensitivity> out;
  std::optional<Predictions> start_predictions;
  // With ac3 among them, a steel of the built-in equilibrium is taken with the
  // lever-rule table of its starting Ac3, for every parameter alike.
  Steel base_steel = start;
  if (!start.equilibrium && std::find(parameters.begin(), parameters.end(), Parameter::ac3) != parameters.end()) {
    set_parameter(base_steel, Parameter::ac3, parameter_value(start, Parameter::ac3, options));
  }
  const Steel& start_steel = base_steel;
  for (Parameter p : parameters) {
    ParameterSensitivity entry;
    entry.parameter = p;
    entry.value = parameter_value(start_steel, p, options);
    const bool temperature = p == Parameter::ac1 || p == Parameter::ac3;
    entry.step = temperature ? sensitivity_kelvin : entry.value * sensitivity_share;
    // The steel at the parameter's own value is the starting steel, except
    // where setting it makes more than its field (the lever-rule lengths, the
    // table of Ac3).
    Predictions base;
    if (p == Parameter::lalpha || p == Parameter::ac3) {
      Steel at = start_steel;
      set_parameter(at, p, entry.value);
      base = predict(at, network, measurements, options);
    } else {
      if (!start_predictions) start_predictions = predict(start_steel, network, measurements, options);
      base = *start_predictions;
    }
    Steel moved = start_steel;
    set_parameter(moved, p, entry.value + entry.step);
    const Predictions after = predict(moved, network, measurements, options);
    bool moves = false;
    for (std::size_t c = 0; c < measurements.curves.size(); ++c) {
      double largest = 0.0;
      for (std::size_t k = 0; k < base.curves[c].austenite.size(); ++k) {
        const double d = after.curves[c].austenite[k] - base.curves[c].austenite[k];
        if (std::fabs(d) > std::fabs(largest)) largest = d;
      }
      moves = moves || std::fabs(largest) > sensitivity_floor_fraction;
      entry.entries.push_back({measurements.curves[c].name, "austenite", 0.0, largest});
    }
    for (std::size_t t = 0; t < measurements.temperatures.size(); ++t) {
      const TemperatureSet& set = measurements.temperatures[t];
      const Prediction& b = base.temperatures[t];
      const Prediction& a = after.temperatures[t];
      for (std::size_t r = 0; r < set.rows.size(); ++r) {
        const std::string name = where(set.name, set.rows[r].line);
        const std::pair<const char*, const std::vector<std::optional<double>>*> columns[] = {
            {"T_start_C", &b.start}, {"T_50_C", &b.half}, {"T_pearlite_gone_C", &b.pearlite_gone},
            {"T_finish_C", &b.finish}};
        const std::vector<std::optional<double>>* moved_columns[] = {&a.start, &a.half, &a.pearlite_gone,
                                                                     &a.finish};
        for (std::size_t c = 0; c < 4; ++c) {
          const std::optional<double>& before_value = (*columns[c].second)[r];
          if (!before_value) continue;
          const double d = *(*moved_columns[c])[r] - *before_value;
          moves = moves || std::fabs(d) > sensitivity_floor_kelvin;
          entry.entries.push_back({name, columns[c].first, set.rows[r].rate, d});
        }
      }
    }
    entry.identifiable = moves;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace austenite
