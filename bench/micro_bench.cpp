// The routines of one sub-step, one at a time: interface carbon, equilibrium
// fraction and diffusivity at a few temperatures, the driving-force network and
// the nucleation rate, and volfrac for colonies of 10, 50 and 200 lamellae.
// Temperatures are given in degC as the benchmark argument.

#include "bench/bench_support.hpp"

#include "carbon/carbon.hpp"
#include "micro/micro.hpp"
#include "datafiles/network_files.hpp"
#include "model/constants.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace austenite::bench {
namespace {

// Ac1 + 12 K, the middle of the intercritical range, near the end of growth.
void temperatures(benchmark::internal::Benchmark* b) {
  b->ArgName("degC")->Arg(730)->Arg(760)->Arg(800);
}

double kelvin(const benchmark::State& state) {
  return static_cast<double>(state.range(0)) + constants::zerokelvin;
}

const Steel& steel() {
  static const Steel s = load_steel();
  return s;
}

// The shipped network, loaded once by its first evaluation.
struct LoadedNetwork {
  RunDir files;
  EvgvolMemory memory;
  LoadedNetwork() {
    memory.load = [dir = files.dir.path()] {
      const auto values = read_network_files(dir, nullptr);
      return std::make_shared<const Network>(values.weights, values.minmax);
    };
    evgvol(1000.0, steel().comp, memory);
  }
};

LoadedNetwork& network() {
  static LoadedNetwork n;
  return n;
}

void BM_getcomp(benchmark::State& state) {
  double tempk = kelvin(state);
  double causcem = 0.0, causfer = 0.0, cferinf = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tempk);
    getcomp(tempk, causcem, causfer, cferinf);
    benchmark::DoNotOptimize(causcem);
    benchmark::DoNotOptimize(causfer);
    benchmark::DoNotOptimize(cferinf);
  }
}
BENCHMARK(BM_getcomp)->Apply(temperatures);

void BM_evaleqvaus(benchmark::State& state) {
  const Steel& s = steel();
  double temp = static_cast<double>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(temp);
    benchmark::DoNotOptimize(evaleqvaus(s.comp, temp, s.ae1));
  }
}
BENCHMARK(BM_evaleqvaus)->Apply(temperatures);

void BM_vek_steel_diffus(benchmark::State& state) {
  const Steel& s = steel();
  double tempk = kelvin(state);
  double diffcm = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tempk);
    vek_steel_diffus(diffcm, s.xbar, tempk, s.wdiff, constants::r, constants::boltz, constants::hh);
    benchmark::DoNotOptimize(diffcm);
  }
}
BENCHMARK(BM_vek_steel_diffus)->Apply(temperatures);

void BM_evgvol(benchmark::State& state) {
  LoadedNetwork& net = network();
  double tempk = kelvin(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tempk);
    benchmark::DoNotOptimize(evgvol(tempk, steel().comp, net.memory));
  }
}
BENCHMARK(BM_evgvol)->Apply(temperatures);

void BM_evali(benchmark::State& state) {
  LoadedNetwork& net = network();
  const Steel& s = steel();
  double tempk = kelvin(state);
  const double rcol = s.lcol / 2.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tempk);
    benchmark::DoNotOptimize(evali(s.izero, s.q, tempk, rcol, s.comp, net.memory));
  }
}
BENCHMARK(BM_evali)->Apply(temperatures);

// volfrac on the reference steel with the spacing changed so that the colony
// holds n lamellae on each side of the middle one: rcol / leut = n + 1/2.
struct Colony {
  Steel s = steel();
  VolfracMemory memory;
  int ctrl = 0;
  double rint3 = 0.0, vaus = 0.0, vper = 0.0, vffr = 0.0;

  explicit Colony(int n) { s.leut = (s.lcol / 2.0) / (n + 0.5); }

  void call(const double& tempk) {
    LoadedNetwork& net = network();
    const double rint1 = s.leut;  // the first stage is over
    const double rint2 = 0.0;
    volfrac(s.comp, s.lalpha, s.lhypo, s.leut, s.lpearl, s.lcol, rint1, rint2, rint3, vaus, vper, vffr, ctrl,
            s.izero, s.q, tempk, memory, net.memory, nullptr);
  }
  void set_up() {
    ctrl = 0;
    call(0.0);
    ctrl = 1;
  }
};

const std::vector<std::int64_t> lamellae{10, 50, 200};

// The set-up call of a run, with a fresh memory each time as in a run: the
// disc radii, their mirror pairs and the summed disc area.
void BM_volfrac_setup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Colony colony(n);
    colony.set_up();
    benchmark::DoNotOptimize(colony.memory.atot);
  }
}
BENCHMARK(BM_volfrac_setup)->ArgName("n")->Arg(10)->Arg(50)->Arg(200);

// One second-stage call at 760 degC. all_covered = 0: rint3 = lcol / 3, so the
// outer discs are whole and the inner ones partly covered; 1: rint3 = lcol,
// every disc whole. volfrac keeps the last nucleation rate and disc sum for an
// unchanged temperature and front, so the call alternates between two close
// temperatures and fronts to pay for both every time. vtrf is set back each
// call so the pearlite never counts as gone (which skips all the work).
void second_stage(benchmark::State& state, bool vary) {
  const int n = static_cast<int>(state.range(0));
  Colony colony(n);
  colony.set_up();
  if (colony.memory.n != n) {
    state.SkipWithError("the chosen spacing does not give the wanted lamella count");
    return;
  }
  const double front = state.range(1) != 0 ? colony.s.lcol : colony.s.lcol / 3.0;
  const double tempk = 760.0 + constants::zerokelvin;
  const double fronts[2] = {front, front * (1.0 + 1e-9)};
  const double temps[2] = {tempk, tempk + 0.01};
  int k = 0;
  for (auto _ : state) {
    const int pick = vary ? (k++ & 1) : 0;
    colony.rint3 = fronts[pick];
    colony.memory.vtrf = 0.0;
    colony.call(temps[pick]);
    benchmark::DoNotOptimize(colony.vaus);
  }
  state.counters["discs"] = 2 * n + 1;
}

void BM_volfrac_second_stage(benchmark::State& state) { second_stage(state, true); }
BENCHMARK(BM_volfrac_second_stage)->ArgNames({"n", "all_covered"})->ArgsProduct({lamellae, {0, 1}});

// The same call repeated at an unchanged temperature and front: the kept rate
// and disc sum are used, as in an isothermal hold once growth has stopped.
void BM_volfrac_second_stage_memo(benchmark::State& state) { second_stage(state, false); }
BENCHMARK(BM_volfrac_second_stage_memo)->ArgNames({"n", "all_covered"})->ArgsProduct({lamellae, {0, 1}});

}  // namespace
}  // namespace austenite::bench
