// The floor of a sub-step: what each transcendental call the model's
// arithmetic cannot avoid costs on this machine, with arguments of the ranges
// the model gives them, and what an ordered sum of disc terms costs (each
// addition waits for the one before it). bench/floor.py multiplies these by the
// number of calls a run makes.
//
// Every benchmark runs over a table of 1024 arguments, so the calls are
// independent of each other and the figure is the cost of a call in a stream
// of calls, as in the model's sub-step loop.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace {

constexpr std::size_t table_size = 1024;

std::vector<double> uniform(double lo, double hi, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<double> v(table_size);
  for (double& x : v) x = u(rng);
  return v;
}

template <double (*F)(double)>
void calls(benchmark::State& state, const std::vector<double>& args) {
  for (auto _ : state) {
    for (const double x : args) benchmark::DoNotOptimize(F(x));
  }
  // items_per_second: calls per second.
  state.SetItemsProcessed(static_cast<long>(state.iterations()) * static_cast<long>(args.size()));
}

double sin_(double x) { return std::sin(x); }
double acos_(double x) { return std::acos(x); }
double exp_(double x) { return std::exp(x); }
double log_(double x) { return std::log(x); }
double tanh_(double x) { return std::tanh(x); }
double sqrt_(double x) { return std::sqrt(x); }
double pow_(double x) { return std::pow(x, 2.14054207323); }  // the interface carbon's power of degC

// The lens angles of a partly covered disc: theta2 = 2 acos(u) in (0, pi) and
// theta1 = 2 (pi - theta2) in (0, 2 pi), u = rint3 / (2 rj) in (0, 1).
std::vector<double> lens_angles() {
  std::vector<double> v = uniform(0.0, 1.0, 1);
  for (std::size_t k = 0; k < v.size(); ++k) {
    const double theta2 = 2.0 * std::acos(v[k]);
    v[k] = k % 2 == 0 ? theta2 : 2.0 * (3.1415926535898 - theta2);
  }
  return v;
}

void BM_sin(benchmark::State& s) { calls<sin_>(s, lens_angles()); }
void BM_acos(benchmark::State& s) { calls<acos_>(s, uniform(0.0, 1.0, 2)); }
// exp: -w/RT (about -1), -21230/T (about -20), the activity (about -5), the
// nucleation barrier over RT (about -30), -vtrfe (0 to -5).
void BM_exp(benchmark::State& s) { calls<exp_>(s, uniform(-35.0, 0.0, 3)); }
// log: the interface carbon's ln(degC), the activity's ratio near 1.
void BM_log(benchmark::State& s) { calls<log_>(s, uniform(0.5, 1000.0, 4)); }
void BM_pow(benchmark::State& s) { calls<pow_>(s, uniform(700.0, 1000.0, 5)); }
// tanh: the hidden units of the network, arguments of a few units.
void BM_tanh(benchmark::State& s) { calls<tanh_>(s, uniform(-3.0, 3.0, 6)); }
void BM_sqrt(benchmark::State& s) { calls<sqrt_>(s, uniform(0.5, 1.0, 7)); }
BENCHMARK(BM_sin);
BENCHMARK(BM_acos);
BENCHMARK(BM_exp);
BENCHMARK(BM_log);
BENCHMARK(BM_pow);
BENCHMARK(BM_tanh);
BENCHMARK(BM_sqrt);

// The ordered sum over the 2n + 1 disc terms: n = 41 (the reference steel) and
// n = 250. The sum runs on from one iteration to the next, so every addition
// waits for the one before it, as in the disc sum: the cost per term is the
// latency of one addition.
void BM_ordered_sum(benchmark::State& state) {
  const std::vector<double> terms = uniform(0.0, 1e-3, 8);  // 2n + 1 <= table_size
  const auto count = static_cast<std::size_t>(2 * state.range(0) + 1);
  double sum = 0.0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < count; ++k) sum = sum + terms[k];
    benchmark::DoNotOptimize(sum);
  }
  // items_per_second: terms added per second.
  state.SetItemsProcessed(static_cast<long>(state.iterations()) * static_cast<long>(count));
}
BENCHMARK(BM_ordered_sum)->ArgName("n")->Arg(41)->Arg(250);

}  // namespace
