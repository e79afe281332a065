// The four cases of bench/speed_vs_old.py through the engine in memory: a Run
// fed the schedule's points, with the shipped default network and no files
// written, so the figure is the model's own work. Counters: the sub-steps the
// run processes and the nanoseconds per sub-step.

#include "bench/bench_support.hpp"

#include "model/engine.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/network_choice.hpp"
#include "datafiles/steel_files.hpp"

#include <benchmark/benchmark.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace austenite::bench {
namespace {

struct Case {
  austenite::Steel steel;
  std::vector<std::pair<double, double>> points;
};

Case load_case(const char* name) {
  const std::filesystem::path dir = inputs_dir / name;
  const std::filesystem::path own_steel = dir / "inputfile3";
  Case c;
  c.steel = read_steel_file(std::filesystem::exists(own_steel) ? own_steel : steel_file, "inputfile3");
  std::ifstream in = open_input(dir / "temperature", "temperature");
  FreeFormReader reader(in, "temperature");
  for (;;) {
    double time = 0.0, temp = 0.0;
    reader.read(time, temp);
    if (time < 0.0) return c;
    c.points.emplace_back(time, temp);
  }
}

// The case's first `points` points (all of them: 0), with the sub-steps of
// holds that can only repeat served at once or made one by one.
void engine_run_as(benchmark::State& state, const char* name, std::size_t points, bool shortcuts);

void engine_run(benchmark::State& state, const char* name) { engine_run_as(state, name, 0, true); }

void engine_run_as(benchmark::State& state, const char* name, std::size_t points, bool shortcuts) {
  Case c;
  try {
    c = load_case(name);
    if (points > 0 && points < c.points.size()) c.points.resize(points);
  } catch (const std::exception& e) {
    state.SkipWithError((std::string("case not readable: ") + e.what()).c_str());
    return;
  }
  const NetworkSource network(default_network());
  long substeps = 0;
  for (auto _ : state) {
    Run run(c.steel, network);
    run.set_repeat_shortcuts(shortcuts);
    for (const auto& [time, temp] : c.points) benchmark::DoNotOptimize(run.feed(time, temp));
    benchmark::DoNotOptimize(run.finish());
    substeps = run.substeps();
  }
  using benchmark::Counter;
  state.counters["substeps"] = static_cast<double>(substeps);
  state.counters["per_substep"] =
      Counter(static_cast<double>(substeps), Counter::kIsIterationInvariantRate | Counter::kInvert);
}

BENCHMARK_CAPTURE(engine_run, fine_0_1s, "fine-0.1s")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_run, trace_5Ks, "trace-5Ks")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_run, hold_3000s, "hold-3000s")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_run, colony_250, "colony-250")->Unit(benchmark::kMillisecond);
// The ferrite stage held at its equilibrium fraction: the whole case, the same
// with every sub-step made, and the heating with 3 s of the hold alone (the
// floor: what the hold adds to it is its cost).
BENCHMARK_CAPTURE(engine_run_as, ferrite_hold_740C, "ferrite-hold-740C", 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_run_as, ferrite_hold_740C_stepped, "ferrite-hold-740C", 0, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_run_as, ferrite_hold_740C_heating_only, "ferrite-hold-740C", 144, true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace austenite::bench
