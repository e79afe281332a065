// The search for the parameters of least misfit: NLopt's DIRECT-L over the
// whole box, then local runs from the best point found.
#include "studies/fit_parts.hpp"

#include <nlopt.hpp>

#include <exception>

namespace austenite::fit_parts {
namespace {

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
constexpr double length_xtol = 1.0e-4;  // in log10 of the length: 0.023 %
constexpr double ac3_xtol = 0.01;       // K
constexpr double initial_step_share = 0.0625;

double xtol_of(Parameter p) {
  switch (p) {
    case Parameter::izero: return izero_xtol;
    case Parameter::ac1: return ac1_xtol;
    case Parameter::q: return q_xtol;
    case Parameter::lalpha:
    case Parameter::lcol: return length_xtol;
    case Parameter::ac3: return ac3_xtol;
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

}  // namespace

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

}  // namespace austenite::fit_parts
