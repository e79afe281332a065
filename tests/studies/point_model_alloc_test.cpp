// A step from a flat state allocates nothing once its thread has stepped the
// model: every operator new of this program is counted.

#include "studies/point_model.hpp"

#include "studies/checked_run.hpp"

#include "datafiles/default_network.hpp"
#include "datafiles/steel_files.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// GCC takes the replaced operator new for another allocation function than
// the free() that ends it, wherever it inlines a container's allocation.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace austenite {
namespace {

TEST(PointStepAllocation, NoneOnceTheThreadHasStepped) {
  Steel steel = read_steel_file(std::string(AUS_SOURCE_DIR) + "/examples/c045-medium/heat-1Ks/inputfile3", "inputfile3");
  steel.diagram = Diagram::steel;
  for (const bool resolved : {false, true}) {
    PointOptions options;
    if (resolved) options.resolution = default_resolution();
    const PointModel model(steel, default_network(), options);
    std::vector<double> a(model.state_size()), b(model.state_size());
    // Heat at 50 K/s to 900 degC, hold, cool at 100 K/s: every stage, the
    // cooling's products and martensite, in 0.25 s increments. The first
    // cycle makes the thread's run and the process's tables made once; the
    // second is counted.
    for (int cycle = 0; cycle < 2; ++cycle) {
      model.initial_state(a);
      const long before = allocations.load();
      double t = 0.0, T = 20.0;
      long steps = 0;
      for (; t < 40.0; ++steps) {
        const double t1 = t + 0.25;
        const double T1 = t1 < 17.6 ? 20.0 + 50.0 * t1 : t1 < 20.0 ? 900.0 : std::max(100.0, 900.0 - 100.0 * (t1 - 20.0));
        model.step(t, T, t1, T1, a, b);
        std::swap(a, b);
        t = t1, T = T1;
      }
      if (cycle == 1) {
        EXPECT_EQ(allocations.load() - before, 0) << (resolved ? "resolved" : "plain") << ", " << steps << " steps";
      }
    }
    EXPECT_GT(model.state_of(a).martensite, 0.5);
  }
}

// A cut-back with runs: the run of the last accepted increment copied into
// the run that is fed (what morvane_run_copy_into does), without allocating
// once both exist, plain and resolved.
TEST(CheckedFeedAllocation, NoneForACopyIntoARunOfTheSameSteel) {
  Steel steel = read_steel_file(std::string(AUS_SOURCE_DIR) + "/examples/c045-medium/heat-1Ks/inputfile3", "inputfile3");
  steel.diagram = Diagram::steel;
  for (const bool resolved : {false, true}) {
    const std::optional<Resolution> resolution =
        resolved ? std::optional<Resolution>(default_resolution()) : std::nullopt;
    CheckedFeed accepted(steel, default_network(), resolution, "");
    CheckedFeed trial(steel, default_network(), resolution, "");
    accepted.set_cooling(CoolingOptions{});
    trial.set_cooling(CoolingOptions{});
    for (int cycle = 0; cycle < 2; ++cycle) {
      const long before = allocations.load();
      double t = 0.0;
      for (int k = 0; k <= 160; ++k) {
        const double t1 = 0.25 * k;
        const double T1 = t1 < 17.6 ? 20.0 + 50.0 * t1 : t1 < 20.0 ? 900.0 : std::max(100.0, 900.0 - 100.0 * (t1 - 20.0));
        trial = accepted;  // the attempt starts from the accepted run
        trial.feed(t1, T1);
        accepted = trial;  // and is accepted
        t = t1;
      }
      (void)t;
      if (cycle == 1) {
        EXPECT_EQ(allocations.load() - before, 0) << (resolved ? "resolved" : "plain");
      } else {
        accepted = CheckedFeed(steel, default_network(), resolution, "");
        accepted.set_cooling(CoolingOptions{});
      }
    }
  }
}

}  // namespace
}  // namespace austenite
