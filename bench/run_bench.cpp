// Whole runs of the model through run_model, in a scratch directory holding the
// reference steel, the shipped default network and one of the schedules of
// bench/inputs. Each iteration is a full run: start-up, the walk, the results
// table written anew.

#include "bench/bench_support.hpp"

#include "apps/frontend/model_run.hpp"

#include <benchmark/benchmark.h>

#include <exception>
#include <string>

namespace austenite::bench {
namespace {

// `lever_ac3` > 0: the steel's equilibrium from the lever-rule table of its Ac1
// and that Ac3 (deg C) instead of the built-in fits, read at every run.
void whole_run(benchmark::State& state, const char* schedule_case, double lever_ac3 = 0.0) {
  const std::filesystem::path schedule = inputs_dir / schedule_case / "temperature";
  const RunDir run(schedule);
  const Steel steel = load_steel();
  const ScheduleSize size = schedule_size(schedule, steel.ae1);
  ModelOptions options;
  options.dir = run.dir.path();
  if (lever_ac3 > 0.0) {
    const std::filesystem::path table = run.dir.file("lever.csv");
    write_equilibrium_table(table, lever_rule_table(steel.comp[0], steel.lpearl / steel.lhypo, {steel.ae1, lever_ac3}, 1.0, 1500.0),
                            table.string());
    options.equilibrium.table = table;
  }
  NullStream console;
  for (auto _ : state) {
    try {
      run_model(options, console);
    } catch (const std::exception& e) {
      state.SkipWithError((std::string("run failed: ") + e.what()).c_str());
      return;
    }
  }
  using benchmark::Counter;
  const auto per_item = Counter::kIsIterationInvariantRate | Counter::kInvert;
  state.counters["intervals"] = static_cast<double>(size.intervals);
  state.counters["above_ac1"] = static_cast<double>(size.above_ae1);
  // Seconds per schedule interval, and per interval that reaches above Ac1.
  state.counters["per_interval"] = Counter(static_cast<double>(size.intervals), per_item);
  state.counters["per_above_ac1"] = Counter(static_cast<double>(size.above_ae1), per_item);
}

// 600 to 950 degC at 1 K/s, one point a second.
BENCHMARK_CAPTURE(whole_run, heating_1Ks, "heating-1Ks")->Unit(benchmark::kMillisecond);
// The same with 1500 one-second points held at Ac1 + 15 K.
BENCHMARK_CAPTURE(whole_run, hold_733C, "hold-733C")->Unit(benchmark::kMillisecond);
// The first with the lever-rule table of Ac1 and Ac3 = 798 degC.
BENCHMARK_CAPTURE(whole_run, heating_1Ks_lever_table, "heating-1Ks", 798.0)->Unit(benchmark::kMillisecond);
// 3000 points 0.1 s apart above Ac1, heating at 0.2 K/s from 720 to 780 degC.
BENCHMARK_CAPTURE(whole_run, fine_0_1s, "fine-0.1s")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace austenite::bench
