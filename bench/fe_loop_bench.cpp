// An FE code's increment loop over many integration points, through the C
// interface, with cut-backs: every fifth increment is tried at its full
// length, cut back, and done at half of it from the state at its start. The
// points are shared among threads as an FE code shares its elements, all
// threads meeting at the end of every attempt.
//
// Four ways to keep the points' material state:
//   feed       one run per point fed the accepted increments only (no
//              cut-backs: the work of the model alone, the floor)
//   copy       a run per point and a new copy of it for every attempt
//              (morvane_run_copy and morvane_run_free: an allocation each)
//   copy_into  two runs per point, the attempt's copied into the one it
//              starts from (morvane_run_copy_into: no allocation)
//   step       the flat state: two arrays of doubles per point and the pure
//              step (morvane_step, without the derivative, as the runs)
//
//   fe_loop_bench [--way feed|copy|copy_into|step] [--derivative] [POINTS] [THREADS...]
//       (default: every way, 10000 points, 1 2 4 threads; --derivative: the
//       step with its derivative, two more evaluations)
//
// Prints per way and thread count the wall time, point-steps per second, the
// speed-up over one thread, the CPU time per point-step summed over the
// threads, and the heap the points hold (from mallinfo2, after the loop).

#include "capi/include/morvane.h"

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

void check(int status, const char* what) {
  if (status != MORVANE_OK) {
    std::fprintf(stderr, "fe_loop_bench: %s: %s\n", what, morvane_last_error());
    std::exit(1);
  }
}

// The temperature of point p at time t: heated from 20 degC at 200 to 400
// K/s (by point) to 900 degC, held 1 s, cooled at 200 K/s to 100 degC: an
// induction-hardened surface layer.
double temperature(std::size_t p, std::size_t points, double t) {
  const double rate = 200.0 + 200.0 * static_cast<double>(p) / static_cast<double>(points);
  const double t_peak = (900.0 - 20.0) / rate;
  if (t <= t_peak) return 20.0 + rate * t;
  if (t <= t_peak + 1.0) return 900.0;
  return std::max(100.0, 900.0 - 200.0 * (t - t_peak - 1.0));
}

// The increments: 0.1 s, every fifth tried at 0.1 s and done at 0.05 s, to
// 9.5 s.
struct Attempt {
  double t0, t1;
  bool accepted;
};
std::vector<Attempt> attempts() {
  std::vector<Attempt> a;
  double t = 0.0;
  for (int increment = 1; t < 9.5; ++increment) {
    if (increment % 5 == 0) {
      a.push_back({t, t + 0.1, false});
      a.push_back({t, t + 0.05, true});
      t += 0.05;
    } else {
      a.push_back({t, t + 0.1, true});
      t += 0.1;
    }
  }
  return a;
}

double thread_cpu_s() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

double heap_mb() { return static_cast<double>(mallinfo2().uordblks) / 1.0e6; }

struct Outcome {
  double wall_s = 0.0;
  double cpu_s = 0.0;
  long point_steps = 0;
  double heap_mb = 0.0;
  double austenite_sum = 0.0;  // the same for every way: a check that they did the same work
};

enum class Way { feed, copy, copy_into, step };
const char* name(Way w) {
  switch (w) {
    case Way::feed: return "feed";
    case Way::copy: return "copy";
    case Way::copy_into: return "copy_into";
    case Way::step: return "step";
  }
  return "";
}

Outcome run_way(Way way, const morvane_model* model, std::size_t points, int threads) {
  const std::vector<Attempt> plan = attempts();
  const double heap_before = heap_mb();
  std::vector<morvane_run*> accepted(points, nullptr), trial(points, nullptr);
  std::size_t n = 0;
  check(morvane_state_size(model, &n), "state size");
  std::vector<double> states_a, states_b;
  std::vector<double*> kept(points), tried(points);
  if (way == Way::step) {
    states_a.resize(points * n);
    states_b.resize(points * n);
    for (std::size_t p = 0; p < points; ++p) {
      kept[p] = &states_a[p * n];
      tried[p] = &states_b[p * n];
      check(morvane_state_init(model, kept[p]), "init");
    }
  } else {
    for (std::size_t p = 0; p < points; ++p) {
      check(morvane_run_from_model(model, &accepted[p]), "run");
      morvane_state s;
      check(morvane_run_feed(accepted[p], 0.0, temperature(p, points, 0.0), &s), "feed");
      if (way == Way::copy_into) check(morvane_run_from_model(model, &trial[p]), "run");
    }
  }
  std::vector<double> cpu(static_cast<std::size_t>(threads), 0.0);
  std::vector<long> steps(static_cast<std::size_t>(threads), 0);
  std::barrier sync(threads);
  const auto work = [&](int thread) {
    const double cpu0 = thread_cpu_s();
    const std::size_t from = points * static_cast<std::size_t>(thread) / static_cast<std::size_t>(threads);
    const std::size_t to = points * static_cast<std::size_t>(thread + 1) / static_cast<std::size_t>(threads);
    morvane_state s;
    morvane_step_result r;
    for (const Attempt& a : plan) {
      if (way == Way::feed && !a.accepted) {
        sync.arrive_and_wait();
        continue;
      }
      for (std::size_t p = from; p < to; ++p) {
        const double T0 = temperature(p, points, a.t0), T1 = temperature(p, points, a.t1);
        switch (way) {
          case Way::feed:
            check(morvane_run_feed(accepted[p], a.t1, T1, &s), "feed");
            break;
          case Way::copy:
            check(morvane_run_copy(accepted[p], &trial[p]), "copy");
            check(morvane_run_feed(trial[p], a.t1, T1, &s), "feed");
            if (a.accepted) {
              morvane_run_free(accepted[p]);
              accepted[p] = trial[p];
            } else {
              morvane_run_free(trial[p]);
            }
            trial[p] = nullptr;
            break;
          case Way::copy_into:
            check(morvane_run_copy_into(trial[p], accepted[p]), "copy into");
            check(morvane_run_feed(trial[p], a.t1, T1, &s), "feed");
            if (a.accepted) std::swap(accepted[p], trial[p]);
            break;
          case Way::step:
            check(morvane_step(model, a.t0, T0, a.t1, T1, kept[p], tried[p], &r), "step");
            if (a.accepted) std::swap(kept[p], tried[p]);
            break;
        }
        ++steps[static_cast<std::size_t>(thread)];
      }
      sync.arrive_and_wait();
    }
    cpu[static_cast<std::size_t>(thread)] = thread_cpu_s() - cpu0;
  };
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int k = 1; k < threads; ++k) pool.emplace_back(work, k);
  work(0);
  for (std::thread& t : pool) t.join();
  Outcome o;
  o.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (int k = 0; k < threads; ++k) {
    o.cpu_s += cpu[static_cast<std::size_t>(k)];
    o.point_steps += steps[static_cast<std::size_t>(k)];
  }
  o.heap_mb = heap_mb() - heap_before;
  for (std::size_t p = 0; p < points; ++p) {
    if (way == Way::step) {
      o.austenite_sum += kept[p][MORVANE_STATE_AUSTENITE];
    } else {
      morvane_state s;
      check(morvane_run_state(accepted[p], &s), "state");
      o.austenite_sum += s.austenite;
    }
    morvane_run_free(accepted[p]);
    morvane_run_free(trial[p]);
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Way> ways = {Way::feed, Way::copy, Way::copy_into, Way::step};
  bool derivative = false;
  std::vector<std::string> rest;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--way" && k + 1 < argc) {
      const std::string w = argv[++k];
      ways = {w == "feed" ? Way::feed : w == "copy" ? Way::copy : w == "copy_into" ? Way::copy_into : Way::step};
    } else if (a == "--derivative") {
      derivative = true;
    } else {
      rest.push_back(a);
    }
  }
  const std::size_t points = !rest.empty() ? std::strtoul(rest[0].c_str(), nullptr, 10) : 10000;
  std::vector<int> thread_counts;
  for (std::size_t k = 1; k < rest.size(); ++k) thread_counts.push_back(std::atoi(rest[k].c_str()));
  if (thread_counts.empty()) thread_counts = {1, 2, 4};
  morvane_steel* steel = nullptr;
  morvane_network* network = nullptr;
  check(morvane_steel_from_file(AUS_SOURCE_DIR "/examples/c045-medium/heat-10Ks/inputfile3", &steel), "steel");
  check(morvane_network_default(&network), "network");
  morvane_model_options options;
  check(morvane_model_options_default(&options), "options");
  if (!derivative) options.derivative_step_K = 0.0;  // one evaluation per step, as a run's feed
  morvane_model* model = nullptr;
  check(morvane_model_new(steel, network, &options, &model), "model");
  std::size_t n = 0;
  check(morvane_state_size(model, &n), "state size");
  std::printf("%zu points, %zu attempts each (every fifth increment cut back), a state of %zu doubles (%zu bytes)%s\n",
              points, attempts().size(), n, n * sizeof(double), derivative ? ", steps with their derivative" : "");
  std::printf("%-10s %7s %9s %14s %8s %12s %10s %14s\n", "way", "threads", "wall_s", "point_steps/s", "speedup",
              "cpu_us/step", "heap_MB", "sum_austenite");
  for (const Way way : ways) {
    double first = 0.0;
    for (const int threads : thread_counts) {
      const Outcome o = run_way(way, model, points, threads);
      if (threads == thread_counts.front()) first = o.wall_s;
      std::printf("%-10s %7d %9.3f %14.0f %8.2f %12.2f %10.1f %14.6f\n", name(way), threads, o.wall_s,
                  static_cast<double>(o.point_steps) / o.wall_s, first / o.wall_s,
                  1e6 * o.cpu_s / static_cast<double>(o.point_steps), o.heap_mb, o.austenite_sum);
      std::fflush(stdout);
    }
  }
  morvane_model_free(model);
  morvane_network_free(network);
  morvane_steel_free(steel);
  return 0;
}
