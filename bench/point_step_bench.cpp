// The step of one integration point from its flat state (studies/point_model):
// a whole history of FE increments per iteration, the heating of the shipped
// 0.45 C steel at 100 K/s from 20 to 900 degC, a hold of 1 s and a cooling at
// 100 K/s to 100 degC, in increments of `dt` s; plain and resolved, with and
// without the latent heat's derivative (two more evaluations). The counters
// give the time per step over the whole history and over the steps that
// transform (austenite or a product of the cooling moves by more than 1e-9).

#include "datafiles/default_network.hpp"
#include "datafiles/steel_files.hpp"
#include "studies/point_model.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace austenite::bench {
namespace {

struct Increment {
  double t0, T0, t1, T1;
};

std::vector<Increment> history(double dt) {
  std::vector<Increment> out;
  const auto T = [](double t) {
    const double peak = (900.0 - 20.0) / 100.0;
    return t <= peak ? 20.0 + 100.0 * t : t <= peak + 1.0 ? 900.0 : std::max(100.0, 900.0 - 100.0 * (t - peak - 1.0));
  };
  for (double t = 0.0; t < 17.8 - 1e-9; t += dt) out.push_back({t, T(t), t + dt, T(t + dt)});
  return out;
}

void point_steps(benchmark::State& state, bool resolved, bool derivative) {
  const double dt = static_cast<double>(state.range(0)) / 1000.0;
  Steel steel = read_steel_file(std::string(AUS_SOURCE_DIR) + "/examples/c045-medium/heat-10Ks/inputfile3", "inputfile3");
  steel.diagram = Diagram::steel;
  PointOptions options;
  if (resolved) options.resolution = default_resolution();
  if (!derivative) options.derivative_step_K = 0.0;
  const PointModel model(steel, default_network(), options);
  const std::vector<Increment> plan = history(dt);
  std::vector<double> a(model.state_size()), b(model.state_size());
  long transforming = 0;
  for (auto _ : state) {
    model.initial_state(a);
    transforming = 0;
    for (const Increment& k : plan) {
      const PointStep step = model.step(k.t0, k.T0, k.t1, k.T1, a, b);
      const State before = model.state_of(a);
      if (std::fabs(step.state.austenite - before.austenite) > 1e-9 || std::fabs(step.state.martensite - before.martensite) > 1e-9 ||
          std::fabs(step.state.cooling_ferrite - before.cooling_ferrite) > 1e-9) {
        ++transforming;
      }
      std::swap(a, b);
    }
    benchmark::DoNotOptimize(a.data());
  }
  using benchmark::Counter;
  const auto per = Counter::kIsIterationInvariantRate | Counter::kInvert;
  state.counters["steps"] = static_cast<double>(plan.size());
  state.counters["transforming"] = static_cast<double>(transforming);
  state.counters["per_step"] = Counter(static_cast<double>(plan.size()), per);
  state.counters["per_transforming_step"] = Counter(static_cast<double>(transforming), per);
}

// dt in ms: 10, 100, 1000.
BENCHMARK_CAPTURE(point_steps, plain, false, false)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(point_steps, plain_derivative, false, true)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(point_steps, resolved, true, false)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(point_steps, resolved_derivative, true, true)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace austenite::bench
