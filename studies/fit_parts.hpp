#pragma once
// The pieces of the fit that its files share; callers use fit.hpp.
//   fit_checks.cpp       the checks of the measurements and the options
//   fit_predictions.cpp  the model's values at the measured points, and the misfit
//   fit_search.cpp       the search for the least misfit (NLopt)
//   fit_uncertainty.cpp  the range of each parameter about the fitted values
//   fit.cpp              the fit from start to end, and the parameters' names

#include "fit.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace austenite::fit_parts {

std::string number(double value);
// "NAME: line N", or NAME alone without a line.
std::string where(const std::string& name, long line);

// The optimiser works on x: log10(izero), Ac1 in deg C, q.
double to_x(Parameter p, double value);
double from_x(Parameter p, double x);

double& field_of(Steel& steel, Parameter p);
double value_of(const Steel& steel, Parameter p);
// The bounds of `p` as given, or those of Ac1 about the starting steel's.
Bounds bounds_of(Parameter p, const Steel& start, const FitOptions& options);

// The misfit as a function of the optimiser's coordinates, counting its
// evaluations.
class Objective {
 public:
  Objective(const Steel& start, const std::shared_ptr<const Network>& network, const Measurements& measurements,
            const FitOptions& options)
      : start_(start), network_(network), measurements_(measurements), options_(options) {}

  Steel steel_at(const std::vector<double>& x) const {
    Steel steel = start_;
    for (std::size_t i = 0; i < x.size(); ++i) {
      field_of(steel, options_.parameters[i]) = from_x(options_.parameters[i], x[i]);
    }
    return steel;
  }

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
