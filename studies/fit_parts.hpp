#pragma once
// The pieces of the fit that its files share; callers use fit.hpp.
//   fit_checks.cpp       the checks of the measurements and the options
//   fit_predictions.cpp  the model's values at the measured points, and the misfit
//   fit_search.cpp       the search for the least misfit (NLopt)
//   fit_uncertainty.cpp  the range of each parameter about the fitted values
//   fit_sensitivity.cpp  how much each parameter moves the measured values
//   fit.cpp              the fit from start to end, the parameters' names and values

#include "studies/fit.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace austenite::fit_parts {

std::string number(double value);
// "NAME: line N", or NAME alone without a line.
std::string where(const std::string& name, long line);

// The optimiser works on x: log10 of izero and of the lengths, Ac1 and Ac3 in
// deg C, q.
bool on_log_scale(Parameter p);
double to_x(Parameter p, double value);
double from_x(Parameter p, double x);

// The bounds of `p` as given, or the defaults about the starting steel's
// values (fit.hpp).
Bounds bounds_of(Parameter p, const Steel& start, const FitOptions& options);
// Whether `p` is among the parameters fitted.
bool fitted(const FitOptions& options, Parameter p);

// The lever-rule table of a fitted Ac3: rows every 1 K from Ac1 and up to
// 1500 deg C, as morvane-eqtable makes them.
inline constexpr double ac3_table_step = 1.0;    // K
inline constexpr double ac3_table_top = 1500.0;  // deg C

// The misfit as a function of the optimiser's coordinates, counting its
// evaluations.
class Objective {
 public:
  Objective(const Steel& start, const std::shared_ptr<const Network>& network, const Measurements& measurements,
            const FitOptions& options)
      : start_(start), network_(network), measurements_(measurements), options_(options) {}

  // The starting steel with the parameters at x (set_parameter, Ac3 last).
  Steel steel_at(const std::vector<double>& x) const;

  // A misfit that is not a number (a model run gone non-finite) counts as
  // the worst there is, so neither the search nor the ranges settle on it.
  double operator()(const std::vector<double>& x) {
    ++evaluations;
    const double rms = misfit(measurements_, predict(steel_at(x), network_, measurements_, options_), options_).rms;
    return std::isfinite(rms) ? rms : HUGE_VAL;
  }

  int evaluations = 0;

 private:
  const Steel& start_;
  const std::shared_ptr<const Network>& network_;
  const Measurements& measurements_;
  const FitOptions& options_;
};

struct Search {
  std::vector<double> x;
  double rms = 0.0;
  std::string method;
  std::string stop_reason;
};

// The least misfit within the box low..high, from x0: a global stage, then
// local runs (fit.hpp says how).
Search minimise(Objective& objective, std::vector<double> x0, const std::vector<double>& low,
                const std::vector<double>& high, const FitOptions& options);

struct Box {
  std::vector<double> low;
  std::vector<double> high;
};

// The uncertainty range of every parameter about the best point found, into
// `parameters` (in the order of options.parameters): the fitted value, the
// range, whether each end is at a bound, whether the parameter is identifiable.
void uncertainty_ranges(Objective& objective, const Search& best, const Box& box, const FitOptions& options,
                        std::vector<ParameterResult>& parameters);

}  // namespace austenite::fit_parts
