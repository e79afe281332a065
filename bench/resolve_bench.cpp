// What resolution costs: whole runs through the engine, resolved at the default
// steps against unresolved, on the shipped 0.45 C steel with the built-in
// network.
//
//   per_point      time per schedule point of the caller's
//   intervals      intervals the model processed (inserted ones included)
//
// BM_shipped      the eight shipped examples (points 0.1 to 5 s apart), as the
//                 user wrote them, unresolved and resolved
// BM_rate         600 to 950 degC in one interval at 0.1 to 1000 K/s, resolved
// BM_hold         10 K/s to 760 degC, then a hold of 10 s to 10000 s given as
//                 one interval, resolved

#include "datafiles/network_choice.hpp"
#include "model/resolve.hpp"
#include "datafiles/steel_files.hpp"
#include "tests/support/schedule.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace austenite {
namespace {

const std::string examples = std::string(AUS_SOURCE_DIR) + "/examples";

using testing::Point;
using testing::read_schedule;

const Steel& steel_c045() {
  static const Steel steel = read_steel_file(examples + "/c045-medium/heat-1Ks/inputfile3", "inputfile3");
  return steel;
}

// Runs a schedule once; returns the intervals the model processed.
long run_once(const Steel& steel, const std::vector<Point>& schedule, bool resolve) {
  if (resolve) {
    ResolvedRun run(steel, default_network(), default_resolution());
    for (const Point& p : schedule) benchmark::DoNotOptimize(run.feed(p.time, p.temp));
    benchmark::DoNotOptimize(run.finish());
    return run.intervals();
  }
  Run run(steel, default_network());
  for (const Point& p : schedule) benchmark::DoNotOptimize(run.feed(p.time, p.temp));
  benchmark::DoNotOptimize(run.finish());
  return static_cast<long>(schedule.size());
}

void report(benchmark::State& state, std::size_t points, long intervals) {
  using benchmark::Counter;
  state.counters["per_point"] =
      Counter(static_cast<double>(points), Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["intervals"] = Counter(static_cast<double>(intervals));
}

const char* const shipped[] = {"c020-lowalloy/heat-1Ks", "c020-lowalloy/heat-10Ks", "c020-lowalloy/intercritical-760C",
                               "c020-lowalloy/dip-below-ac1", "c045-medium/heat-1Ks", "c045-medium/heat-10Ks",
                               "c045-medium/intercritical-760C", "c045-medium/dip-below-ac1"};

void BM_shipped(benchmark::State& state) {
  const std::string name = shipped[state.range(0)];
  const bool resolve = state.range(1) != 0;
  const Steel steel = read_steel_file(examples + "/" + name + "/inputfile3", "inputfile3");
  const std::vector<Point> schedule = read_schedule(examples + "/" + name + "/temperature");
  long intervals = 0;
  for (auto _ : state) intervals = run_once(steel, schedule, resolve);
  state.SetLabel(name + (resolve ? " resolved" : " unresolved"));
  report(state, schedule.size(), intervals);
}
BENCHMARK(BM_shipped)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_rate(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0)) / 10.0;  // K/s
  const std::vector<Point> schedule{{0.0, 20.0}, {580.0 / rate, 600.0}, {930.0 / rate, 950.0}};
  long intervals = 0;
  for (auto _ : state) intervals = run_once(steel_c045(), schedule, true);
  char label[32];
  std::snprintf(label, sizeof label, "%g K/s", rate);
  state.SetLabel(label);
  report(state, schedule.size(), intervals);
}
BENCHMARK(BM_rate)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_hold(benchmark::State& state) {
  const double length = static_cast<double>(state.range(0));  // s
  const std::vector<Point> schedule{{0.0, 20.0}, {58.0, 600.0}, {74.0, 760.0}, {74.0 + length, 760.0}};
  long intervals = 0;
  for (auto _ : state) intervals = run_once(steel_c045(), schedule, true);
  report(state, schedule.size(), intervals);
}
BENCHMARK(BM_hold)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace austenite
