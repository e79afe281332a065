#include "fit.hpp"

#include "plausibility.hpp"

#include "cht.hpp"
#include "numtext.hpp"
#include "schedule.hpp"

#include <nlopt.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <thread>

namespace austenite {
namespace {

std::string number(double value) { return free_number(value); }

// A figure for a reader: four significant digits.
std::string figure(double value) { return significant(value, 4); }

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

void check_bounds(Parameter p, const Bounds& b) {
  const std::string name(parameter_name(p));
  if (!std::isfinite(b.low) || !std::isfinite(b.high) || !(b.low < b.high)) {
    throw FitError("the bounds of " + name + " must be finite with low < high, not " + number(b.low) + " and " +
                   number(b.high));
  }
  if (p == Parameter::izero && !(b.low > 0.0)) {
    throw FitError("the bounds of izero must be positive (it is fitted on a log scale), not " + number(b.low));
  }
  // The model refuses a negative q (check_steel): a search there would fail midway.
  if (p == Parameter::q && !(b.low >= 0.0)) {
    throw FitError("the bounds of q must be 0 or more (the model refuses a negative q), not " + number(b.low));
  }
}

// The lowest Ac1 the fit may try: no austenite forms at or below it.
double lowest_ac1(const Steel& start, const FitOptions& options) {
  for (Parameter p : options.parameters) {
    if (p == Parameter::ac1) return bounds_of(p, start, options).low;
  }
  return start.ac1;
}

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
  double hottest = start_temperature_C;
  for (std::size_t k = 0; k < curve.points.size(); ++k) {
    const CurvePoint& p = curve.points[k];
    const std::string at = curve.name + ": " + place(k);
    if (!(p.austenite >= 0.0 && p.austenite <= 1.0)) {
      throw FitError(at + ": the austenite fraction " + number(p.austenite) + " is outside 0 to 1");
    }
    hottest = std::max(hottest, p.temperature);
  }
  if (hottest <= ac1) {
    throw FitError(curve.name + ": every temperature is at or below Ac1 (" + number(ac1) + " degC; the hottest is " +
                   number(hottest) + " degC): the model forms no austenite there, so the curve says nothing");
  }
}

void check_temperatures(const TemperatureSet& set, double ac1, const FitOptions& options) {
  long values = 0;
  double hottest = start_temperature_C;
  for (const CharacteristicTemperature& row : set.rows) {
    const std::string at = where(set.name, row.line);
    if (!(row.rate > 0.0) || !std::isfinite(row.rate)) {
      throw FitError(at + ": the heating rate " + number(row.rate) + " K/s is not positive");
    }
    for (const auto& t : {row.start, row.finish}) {
      if (!t) continue;
      ++values;
      if (!std::isfinite(*t)) throw FitError(at + ": a temperature is not finite");
      if (*t > options.peak_C) {
        throw FitError(at + ": the temperature " + number(*t) + " degC is above the peak of the modelled heating (" +
                       number(options.peak_C) + " degC)");
      }
      hottest = std::max(hottest, *t);
    }
    if (row.start && row.finish && *row.start > *row.finish) {
      throw FitError(at + ": the start temperature " + number(*row.start) + " degC is above the finish temperature " +
                     number(*row.finish) + " degC");
    }
  }
  if (values < 3) {
    throw FitError(set.name + ": has " + std::to_string(values) + " measured temperature(s); at least 3 are needed");
  }
  if (hottest <= ac1) {
    throw FitError(set.name + ": every temperature is at or below Ac1 (" + number(ac1) + " degC; the hottest is " +
                   number(hottest) + " degC): the model forms no austenite there");
  }
}

// One piece of work of a misfit evaluation: a curve, or one heating rate of a
// temperature set.
struct Task {
  int set = 0;   // index into curves or temperature sets
  int row = -1;  // -1: a curve; else the row of the temperature set
};

std::vector<Task> tasks_of(const Measurements& m) {
  std::vector<Task> tasks;
  for (std::size_t c = 0; c < m.curves.size(); ++c) tasks.push_back({static_cast<int>(c), -1});
  for (std::size_t s = 0; s < m.temperatures.size(); ++s) {
    for (std::size_t r = 0; r < m.temperatures[s].rows.size(); ++r) {
      tasks.push_back({static_cast<int>(s), static_cast<int>(r)});
    }
  }
  return tasks;
}

// Runs body(k) for k in 0..count-1 on up to `threads` threads; each k writes
// only its own slot, so the outcome does not depend on the scheduling. The
// first failure in index order is rethrown.
void run_all(int count, int threads, const std::function<void(int)>& body) {
  std::vector<std::exception_ptr> failures(count);
  std::atomic<int> next{0};
  auto work = [&] {
    for (int k = next++; k < count; k = next++) {
      try {
        body(k);
      } catch (...) {
        failures[k] = std::current_exception();
      }
    }
  };
  const int helpers = std::max(0, std::min(threads, count) - 1);
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  for (int t = 0; t < helpers; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

std::vector<double> curve_fractions(const Steel& steel, const std::shared_ptr<const Network>& network,
                                    const Curve& curve, const FitOptions& options) {
  std::vector<SchedulePoint> schedule;
  schedule.reserve(curve.points.size());
  for (const CurvePoint& p : curve.points) schedule.push_back({p.time, p.temperature});
  ScheduleOptions walk;
  walk.resolution = options.resolution;
  const ScheduleOutcome run = walk_schedule(steel, NetworkSource(network), walk, schedule);
  std::vector<double> fractions;
  fractions.reserve(run.points.size());
  for (const State& s : run.points) fractions.push_back(s.austenite);
  return fractions;
}

double squared(double v) { return v * v; }

}  // namespace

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
    check_bounds(options.parameters[i], bounds_of(options.parameters[i], start, options));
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

HeatingTemperatures heating_temperatures(const Steel& steel, const std::shared_ptr<const Network>& network,
                                         double rate, const FitOptions& options) {
  // The heating of a continuous-heating diagram with no hold, at the fit's own
  // fractions.
  const std::vector<std::optional<double>> found = cht_level_temperatures(
      steel, network, rate, options.peak_C, 0.0, {options.start_fraction, options.finish_fraction},
      options.resolution);
  HeatingTemperatures out;
  out.start_reached = found[0].has_value();
  out.finish_reached = found[1].has_value();
  out.start = found[0].value_or(options.peak_C);
  out.finish = found[1].value_or(options.peak_C);
  return out;
}

Predictions predict(const Steel& steel, const std::shared_ptr<const Network>& network,
                    const Measurements& measurements, const FitOptions& options) {
  const std::vector<Task> tasks = tasks_of(measurements);
  std::vector<std::vector<double>> curve_results(measurements.curves.size());
  std::vector<HeatingTemperatures> heating_results(tasks.size());
  run_all(static_cast<int>(tasks.size()), options.threads, [&](int k) {
    const Task& task = tasks[k];
    try {
      if (task.row < 0) {
        curve_results[task.set] = curve_fractions(steel, network, measurements.curves[task.set], options);
      } else {
        const TemperatureSet& set = measurements.temperatures[task.set];
        heating_results[k] = heating_temperatures(steel, network, set.rows[task.row].rate, options);
      }
    } catch (const EquilibriumRangeError&) {
      throw;  // a fault of the steel's equilibrium table, which the caller names
    } catch (const std::exception& e) {
      const std::string name = task.row < 0 ? measurements.curves[task.set].name
                                            : where(measurements.temperatures[task.set].name,
                                                    measurements.temperatures[task.set].rows[task.row].line);
      throw FitError(name + ": the model run failed: " + e.what());
    }
  });
  Predictions out;
  for (std::vector<double>& fractions : curve_results) {
    Prediction p;
    p.austenite = std::move(fractions);
    out.curves.push_back(std::move(p));
  }
  std::size_t k = measurements.curves.size();
  for (const TemperatureSet& set : measurements.temperatures) {
    Prediction p;
    for (const CharacteristicTemperature& row : set.rows) {
      const HeatingTemperatures& h = heating_results[k++];
      p.start.push_back(row.start ? std::optional<double>(h.start) : std::nullopt);
      p.finish.push_back(row.finish ? std::optional<double>(h.finish) : std::nullopt);
      p.start_reached.push_back(h.start_reached);
      p.finish_reached.push_back(h.finish_reached);
    }
    out.temperatures.push_back(std::move(p));
  }
  return out;
}

Misfit misfit(const Measurements& measurements, const Predictions& predictions, const FitOptions& options) {
  Misfit m;
  double sum_fraction = 0.0;
  long n_fraction = 0;
  for (std::size_t c = 0; c < measurements.curves.size(); ++c) {
    const Curve& curve = measurements.curves[c];
    double sum = 0.0;
    for (std::size_t k = 0; k < curve.points.size(); ++k) {
      sum += squared(predictions.curves[c].austenite[k] - curve.points[k].austenite);
    }
    m.curve_rms.push_back(std::sqrt(sum / static_cast<double>(curve.points.size())));
    sum_fraction += sum;
    n_fraction += static_cast<long>(curve.points.size());
  }
  double sum_kelvin = 0.0;
  long n_kelvin = 0;
  for (std::size_t s = 0; s < measurements.temperatures.size(); ++s) {
    const TemperatureSet& set = measurements.temperatures[s];
    const Prediction& p = predictions.temperatures[s];
    double sum = 0.0;
    long n = 0;
    for (std::size_t r = 0; r < set.rows.size(); ++r) {
      if (set.rows[r].start) {
        sum += squared(*p.start[r] - *set.rows[r].start);
        ++n;
      }
      if (set.rows[r].finish) {
        sum += squared(*p.finish[r] - *set.rows[r].finish);
        ++n;
      }
    }
    m.temperature_rms.push_back(n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0);
    sum_kelvin += sum;
    n_kelvin += n;
  }
  m.values = n_fraction + n_kelvin;
  if (n_fraction > 0) m.rms_fraction = std::sqrt(sum_fraction / static_cast<double>(n_fraction));
  if (n_kelvin > 0) m.rms_kelvin = std::sqrt(sum_kelvin / static_cast<double>(n_kelvin));
  if (n_kelvin == 0) {
    m.rms = m.rms_fraction;
  } else if (n_fraction == 0) {
    m.rms = m.rms_kelvin;
  } else {
    const double scale = options.kelvin_per_fraction * options.kelvin_per_fraction;
    m.rms = std::sqrt((sum_fraction + sum_kelvin / scale) / static_cast<double>(m.values));
  }
  return m;
}

namespace {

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

std::string stop_reason_text(nlopt::result r) {
  switch (r) {
    case nlopt::SUCCESS: return "converged";
    case nlopt::STOPVAL_REACHED: return "misfit at its floor";
    case nlopt::FTOL_REACHED: return "misfit converged";
    case nlopt::XTOL_REACHED: return "parameters converged";
    case nlopt::MAXEVAL_REACHED: return "evaluation limit reached";
    case nlopt::MAXTIME_REACHED: return "time limit reached";
    default: return "stopped";
  }
}

// Fixed grid of the scan of the first parameter (points over its bounds), and
// the optimiser's stopping rules: steps of the coordinates below which it
// stops (log10 izero, K, q) and the initial step as a share of each range.
constexpr int global_evaluations_per_parameter = 40;
constexpr double izero_xtol = 1.0e-4;  // in log10(izero): 0.023 % of izero
constexpr double ac1_xtol = 0.01;      // K
constexpr double q_xtol = 1.0e-3;
constexpr double initial_step_share = 0.0625;

double xtol_of(Parameter p) {
  switch (p) {
    case Parameter::izero: return izero_xtol;
    case Parameter::ac1: return ac1_xtol;
    case Parameter::q: return q_xtol;
  }
  return izero_xtol;
}

// One NLopt run from x, within the box, with the objective's failures passed
// through. Returns the best point it found and why it stopped.
struct Outcome {
  std::vector<double> x;
  double f = HUGE_VAL;
  nlopt::result result = nlopt::FAILURE;
};

Outcome run_nlopt(Objective& objective, nlopt::algorithm algorithm, const std::vector<double>& start,
                  const std::vector<double>& low, const std::vector<double>& high, const std::vector<double>* step,
                  const std::vector<double>* xtol, int max_evaluations) {
  nlopt::opt opt(algorithm, static_cast<unsigned>(start.size()));
  opt.set_lower_bounds(low);
  opt.set_upper_bounds(high);
  if (step) opt.set_initial_step(*step);
  if (xtol) opt.set_xtol_abs(*xtol);
  opt.set_maxeval(max_evaluations);
  std::exception_ptr failure;
  struct Data {
    Objective* objective;
    std::exception_ptr* failure;
  } data{&objective, &failure};
  opt.set_min_objective(
      [](unsigned dims, const double* x, double*, void* raw) -> double {
        auto* d = static_cast<Data*>(raw);
        try {
          return (*d->objective)(std::vector<double>(x, x + dims));
        } catch (...) {
          *d->failure = std::current_exception();
          throw nlopt::forced_stop();
        }
      },
      &data);
  Outcome out;
  out.x = start;
  try {
    out.result = opt.optimize(out.x, out.f);
  } catch (const nlopt::roundoff_limited&) {
    out.result = nlopt::SUCCESS;  // as good as the arithmetic allows: the best point stands
  } catch (const std::exception&) {
    if (failure) std::rethrow_exception(failure);
    throw;
  }
  if (failure) std::rethrow_exception(failure);
  return out;
}

// Local runs after the first start afresh from the best point with steps of
// 1/64 of each range (a staircase stalls a local method once its steps are
// smaller than the stairs; a fresh start sees over them), as long as each
// lowers the misfit by more than this share, at most this many times.
constexpr double restart_step_share = 1.0 / 64.0;
constexpr double restart_gain = 1.0e-6;
constexpr int most_restarts = 4;

Search minimise(Objective& objective, std::vector<double> x0, const std::vector<double>& low,
                const std::vector<double>& high, const FitOptions& options) {
  const std::size_t n = x0.size();
  // The global stage: the misfit is a staircase in Ac1 (the model enters its
  // stages only at the points of a run, so Ac1 counts only through which
  // points lie above it) and a local method can stall on a step far from the
  // minimum. DIRECT-L (deterministic) samples the whole box first.
  double best = objective(x0);
  std::vector<double> best_x = x0;
  const Outcome global = run_nlopt(objective, nlopt::GN_DIRECT_L, x0, low, high, nullptr, nullptr,
                                   global_evaluations_per_parameter * static_cast<int>(n));
  if (global.f < best) {
    best = global.f;
    best_x = global.x;
  }
  // The local stage. BOBYQA needs two coordinates at least; a single one goes
  // to COBYLA.
  const bool bobyqa = n >= 2;
  std::vector<double> xtol(n);
  for (std::size_t i = 0; i < n; ++i) xtol[i] = xtol_of(options.parameters[i]);
  nlopt::result last = nlopt::FAILURE;
  int left = options.max_evaluations;
  for (int run = 0; run <= most_restarts && left > 0; ++run) {
    std::vector<double> step(n);
    for (std::size_t i = 0; i < n; ++i) {
      step[i] = (high[i] - low[i]) * (run == 0 ? initial_step_share : restart_step_share);
    }
    const int before = objective.evaluations;
    const Outcome local = run_nlopt(objective, bobyqa ? nlopt::LN_BOBYQA : nlopt::LN_COBYLA, best_x, low, high,
                                    &step, &xtol, left);
    left -= objective.evaluations - before;
    last = local.result;
    const bool gained = local.f < best * (1.0 - restart_gain);
    if (local.f < best) {
      best = local.f;
      best_x = local.x;
    }
    if (!gained && run > 0) break;
  }
  Search s;
  s.x = best_x;
  s.rms = best;
  s.method = bobyqa ? "BOBYQA" : "COBYLA";
  s.stop_reason = stop_reason_text(last);
  return s;
}

// The edge, on one side, of the range of coordinate i over which the
// objective stays at or below `limit`, along the line x* + t * direction
// (direction[i] = 1; the other coordinates kept within their bounds): stepping
// out from x* towards the bound of coordinate i by doubling steps, the first
// 1/64 of the way, then bisecting the last step 7 times.
struct Side {
  double edge = 0.0;
  bool at_bound = false;
};

constexpr double profile_first_share = 1.0 / 64.0;
constexpr int profile_bisections = 7;

struct Box {
  std::vector<double> low;
  std::vector<double> high;
};

Side profile_side(Objective& objective, const std::vector<double>& best, const std::vector<double>& direction,
                  std::size_t i, double bound, const Box& box, double limit) {
  const double range = bound - best[i];
  if (range == 0.0) return {bound, true};
  auto point = [&](double t) {
    std::vector<double> x(best.size());
    for (std::size_t j = 0; j < x.size(); ++j) x[j] = std::clamp(best[j] + t * direction[j], box.low[j], box.high[j]);
    x[i] = best[i] + t == bound ? bound : std::clamp(best[i] + t, box.low[i], box.high[i]);
    return x;
  };
  double inside = 0.0;
  double step = range * profile_first_share;
  double outside = 0.0;
  for (;;) {
    const double trial = std::fabs(inside + step) >= std::fabs(range) ? range : inside + step;
    if (objective(point(trial)) > limit) {
      outside = trial;
      break;
    }
    inside = trial;
    if (trial == range) return {bound, true};
    step *= 2.0;
  }
  for (int k = 0; k < profile_bisections; ++k) {
    const double mid = 0.5 * (inside + outside);
    if (objective(point(mid)) > limit) {
      outside = mid;
    } else {
      inside = mid;
    }
  }
  return {best[i] + inside, false};
}

// The direction of the valley of the misfit through x* along coordinate i:
// how the other coordinates move with it where the misfit is least, from a
// quadratic model of the squared misfit. Its diagonal comes from the widths of
// the ranges along each axis (the squared misfit rises by limit^2 - min^2 at
// their edges), the cross terms from four points around x* at half those
// widths. Coordinates whose axis range spans all of their bounds, or a model
// that is not positive definite in the others, keep the others fixed.
std::vector<std::vector<double>> valley_directions(Objective& objective, const std::vector<double>& best,
                                                   double rms_min, double limit,
                                                   const std::vector<double>& half_width,
                                                   const std::vector<bool>& usable, const Box& box) {
  const std::size_t n = best.size();  // at most the three parameters
  std::vector<std::vector<double>> directions;
  directions.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double> axis(n, 0.0);
    axis[i] = 1.0;
    directions.push_back(std::move(axis));
  }
  const double rise = limit * limit - rms_min * rms_min;
  if (n < 2 || n > 3 || !(rise > 0.0)) return directions;
  std::array<std::array<double, 3>, 3> h{};
  for (std::size_t i = 0; i < n; ++i) {
    if (usable[i]) h[i][i] = rise / (half_width[i] * half_width[i]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (!usable[i] || !usable[j]) continue;
      const double ai = 0.5 * half_width[i];
      const double aj = 0.5 * half_width[j];
      double corner[4];
      bool inside_box = true;
      const double signs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
      for (int c = 0; c < 4; ++c) {
        std::vector<double> x = best;
        x[i] += signs[c][0] * ai;
        x[j] += signs[c][1] * aj;
        inside_box = inside_box && x[i] >= box.low[i] && x[i] <= box.high[i] && x[j] >= box.low[j] &&
                     x[j] <= box.high[j];
        if (!inside_box) break;
        const double f = objective(x);
        corner[c] = f * f;
      }
      if (!inside_box) continue;
      h[i][j] = h[j][i] = (corner[0] - corner[1] - corner[2] + corner[3]) / (4.0 * ai * aj);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!usable[i]) continue;
    // Solve H_oo d = -H_oi over the usable others o (at most two).
    std::vector<std::size_t> others;
    for (std::size_t j = 0; j < n; ++j) {
      if (j != i && usable[j]) others.push_back(j);
    }
    if (others.size() == 1) {
      const std::size_t o = others[0];
      directions[i][o] = -h[o][i] / h[o][o];
    } else if (others.size() == 2) {
      const std::size_t o = others[0];
      const std::size_t p = others[1];
      const double det = h[o][o] * h[p][p] - h[o][p] * h[p][o];
      if (!(det > 0.0)) continue;
      directions[i][o] = (-h[o][i] * h[p][p] + h[p][i] * h[o][p]) / det;
      directions[i][p] = (-h[p][i] * h[o][o] + h[o][i] * h[p][o]) / det;
    }
  }
  return directions;
}

}  // namespace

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
  const double limit = best.rms * (1.0 + options.tolerance);
  const Box box{low, high};
  // The ranges along each axis first, the others at their fitted values; then,
  // with more than one parameter, along the valley of the misfit, where the
  // others follow: the range of a parameter is the wider of the two.
  std::vector<double> half_width(n);
  std::vector<bool> usable(n);
  std::vector<Side> below(n);
  std::vector<Side> above(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double> axis(n, 0.0);
    axis[i] = 1.0;
    below[i] = profile_side(objective, best.x, axis, i, low[i], box, limit);
    above[i] = profile_side(objective, best.x, axis, i, high[i], box, limit);
    half_width[i] = 0.5 * (above[i].edge - below[i].edge);
    usable[i] = !(below[i].at_bound && above[i].at_bound) && half_width[i] > 0.0;
  }
  const std::vector<std::vector<double>> valleys =
      valley_directions(objective, best.x, best.rms, limit, half_width, usable, box);
  for (std::size_t i = 0; i < n; ++i) {
    bool follows = false;
    for (std::size_t j = 0; j < n; ++j) follows = follows || (j != i && valleys[i][j] != 0.0);
    if (!follows) continue;
    const Side valley_below = profile_side(objective, best.x, valleys[i], i, low[i], box, limit);
    const Side valley_above = profile_side(objective, best.x, valleys[i], i, high[i], box, limit);
    if (valley_below.edge < below[i].edge) below[i] = valley_below;
    if (valley_above.edge > above[i].edge) above[i] = valley_above;
  }
  for (std::size_t i = 0; i < n; ++i) {
    ParameterResult& r = report.parameters[i];
    r.value = from_x(r.parameter, best.x[i]);
    r.low = below[i].at_bound ? r.bounds.low : from_x(r.parameter, below[i].edge);
    r.high = above[i].at_bound ? r.bounds.high : from_x(r.parameter, above[i].edge);
    r.low_at_bound = below[i].at_bound;
    r.high_at_bound = above[i].at_bound;
    r.identifiable = !(below[i].at_bound && above[i].at_bound);
  }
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
