// The step of an integration point from a flat state against the run fed the
// same points: the same bits, plain and resolved, heating and cooling; its
// refusals; its derivative against a central difference.

#include "studies/point_model.hpp"

#include "datafiles/default_network.hpp"
#include "datafiles/steel_files.hpp"
#include "model/schedule.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace austenite {
namespace {

Steel shipped(Diagram diagram) {
  Steel steel = read_steel_file(std::string(AUS_SOURCE_DIR) + "/examples/c045-medium/heat-1Ks/inputfile3", "inputfile3");
  steel.diagram = diagram;
  return steel;
}

struct Pt {
  double t, T;
};

// An FE code's increments: from 20 degC at `rate` K/s to `peak`, a hold, and
// (with `cool_rate`) a cooling to 100 degC, every `dt` s.
std::vector<Pt> increments(double rate, double peak, double hold_s, double cool_rate, double dt) {
  std::vector<Pt> p{{0.0, 20.0}};
  double t = 0.0, T = 20.0;
  while (T < peak) {
    t += dt;
    T = std::min(peak, 20.0 + rate * t);
    p.push_back({t, T});
  }
  for (const double end = t + hold_s; t < end;) p.push_back({t = std::min(end, t + dt), T});
  if (cool_rate > 0.0) {
    const double t_peak = t;
    while (T > 100.0) {
      t += dt;
      T = std::max(100.0, peak - cool_rate * (t - t_peak));
      p.push_back({t, T});
    }
  }
  return p;
}

bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

::testing::AssertionResult same_state(const State& a, const State& b) {
  const double x[] = {a.time, a.temperature, a.austenite, a.pearlite, a.ferrite, a.austenite_carbon,
                      a.cooling_ferrite, a.cooling_pearlite, a.bainite, a.martensite, a.retained_austenite,
                      a.hardness_HV.value_or(-1.0), a.dilatation, a.transformation_strain};
  const double y[] = {b.time, b.temperature, b.austenite, b.pearlite, b.ferrite, b.austenite_carbon,
                      b.cooling_ferrite, b.cooling_pearlite, b.bainite, b.martensite, b.retained_austenite,
                      b.hardness_HV.value_or(-1.0), b.dilatation, b.transformation_strain};
  for (std::size_t k = 0; k < std::size(x); ++k) {
    if (!same(x[k], y[k])) {
      return ::testing::AssertionFailure() << "field " << k << ": " << x[k] << " against " << y[k] << " at "
                                           << a.time << " s";
    }
  }
  if (a.stage != b.stage || a.ferrite_massive != b.ferrite_massive || a.hardness_carbon_capped != b.hardness_carbon_capped) {
    return ::testing::AssertionFailure() << "stage or flags differ at " << a.time << " s";
  }
  return ::testing::AssertionSuccess();
}

struct Case {
  const char* name;
  bool resolved;
  Diagram diagram;
  double rate, peak, hold, cool, dt;
};

class StepAgainstRun : public ::testing::TestWithParam<Case> {};

// The run of the model fed every increment, and the chain of steps from the
// starting state, each from the state the last one wrote: the same bits at
// every increment, and the header holds the state the step returned.
TEST_P(StepAgainstRun, GivesTheBitsOfTheRunFedTheSamePoints) {
  const Case& c = GetParam();
  PointOptions options;
  if (c.resolved) options.resolution = default_resolution();
  options.derivative_step_K = 0.0;
  const PointModel model(shipped(c.diagram), default_network(), options);
  ASSERT_LE(model.state_size(), point_state_max);

  std::unique_ptr<PointModel::Point> run = model.make_point();
  std::vector<double> state(model.state_size()), next(model.state_size());
  model.initial_state(state);
  const std::vector<Pt> points = increments(c.rate, c.peak, c.hold, c.cool, c.dt);
  // The first step starts from the starting state at the first point.
  Pt last = points.front();
  run->feed(last.t, last.T);
  bool transformed = false, cooled = false;
  for (std::size_t k = 1; k < points.size(); ++k) {
    const State fed = run->feed(points[k].t, points[k].T);
    const PointStep step = model.step(last.t, last.T, points[k].t, points[k].T, state, next);
    ASSERT_TRUE(same_state(fed, step.state)) << "increment " << k;
    ASSERT_TRUE(same_state(fed, model.state_of(next))) << "increment " << k;
    transformed = transformed || fed.austenite > 0.5;
    cooled = cooled || fed.martensite + fed.bainite + fed.cooling_ferrite > 0.1;
    std::swap(state, next);
    last = points[k];
  }
  EXPECT_TRUE(transformed);
  EXPECT_EQ(cooled, c.cool > 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StepAgainstRun,
    ::testing::Values(Case{"plain_heating", false, Diagram::steel, 10.0, 900.0, 5.0, 0.0, 1.0},
                      Case{"plain_heating_builtin", false, Diagram::builtin, 10.0, 900.0, 5.0, 0.0, 1.0},
                      Case{"plain_cooling", false, Diagram::steel, 20.0, 880.0, 2.0, 100.0, 0.5},
                      Case{"resolved_heating", true, Diagram::steel, 10.0, 900.0, 5.0, 0.0, 1.0},
                      Case{"resolved_cooling", true, Diagram::steel, 20.0, 880.0, 2.0, 30.0, 0.5}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Times that go back, a start that is not the state's, values out of range
// and another model's state are refused, and nothing is written.
TEST(PointStep, RefusesWhatTheProgramsRefuse) {
  const PointModel model(shipped(Diagram::steel), default_network(), PointOptions{});
  std::vector<double> state(model.state_size()), next(model.state_size());
  model.initial_state(state);
  model.step(0.0, 20.0, 80.0, 820.0, state, next);
  const std::vector<double> kept = next;
  std::vector<double> out(model.state_size(), -7.0);
  const auto kind_of = [&](double t0, double T0, double t1, double T1, std::span<const double> in) {
    try {
      model.step(t0, T0, t1, T1, in, out);
    } catch (const Error& e) {
      return e.kind();
    }
    return ErrorKind::stopped;  // not refused
  };
  struct Row {
    double t0, T0, t1, T1;
    ErrorKind kind;
  };
  for (const Row& r : {Row{80.0, 820.0, 79.0, 830.0, ErrorKind::out_of_order},  // t1 before t0
                       Row{0.0, 20.0, 81.0, 830.0, ErrorKind::out_of_order},    // the step time restarts at 0
                       Row{80.0, 800.0, 81.0, 830.0, ErrorKind::invalid},       // T0 not the state's
                       Row{80.0, 820.0, 80.0, 830.0, ErrorKind::out_of_order},  // no time, another temperature
                       Row{80.0, 820.0, 81.0, -300.0, ErrorKind::invalid},
                       Row{80.0, 820.0, 81.0, std::nan(""), ErrorKind::invalid},
                       Row{80.0, 820.0, std::nan(""), 830.0, ErrorKind::invalid}}) {
    EXPECT_EQ(kind_of(r.t0, r.T0, r.t1, r.T1, kept), r.kind) << r.t0 << " " << r.T0 << " " << r.t1 << " " << r.T1;
  }
  std::vector<double> damaged = kept;
  damaged[point_stage] = 9.0;
  EXPECT_EQ(kind_of(80.0, 820.0, 81.0, 830.0, damaged), ErrorKind::damaged);
  PointOptions resolved;
  resolved.resolution = default_resolution();
  const PointModel other(shipped(Diagram::steel), default_network(), resolved);
  std::vector<double> foreign(other.state_size());
  other.initial_state(foreign);
  EXPECT_EQ(kind_of(0.0, 20.0, 1.0, 30.0, foreign), ErrorKind::damaged);
  for (const double v : out) EXPECT_EQ(v, -7.0);
}

// d(latent heat)/dT1 against the central difference of +-0.01 K formed from
// copies of a run fed the same points (heating and cooling, so the cooling's
// products count too), wherever the latent heat moves with T1.
TEST(PointStep, LatentHeatDerivativeIsTheCentralDifference) {
  for (const bool resolved : {false, true}) {
    PointOptions options;
    if (resolved) options.resolution = default_resolution();
    const PointModel model(shipped(Diagram::steel), default_network(), options);
    std::vector<double> state(model.state_size()), next(model.state_size());
    model.initial_state(state);
    std::unique_ptr<PointModel::Point> run = model.make_point();
    const std::vector<Pt> points = increments(20.0, 880.0, 1.0, 100.0, 0.5);
    run->feed(points[0].t, points[0].T);
    std::vector<double> derivative, central;
    double largest = 0.0;
    for (std::size_t k = 1; k < points.size(); ++k) {
      const Pt a = points[k - 1], b = points[k];
      const State before = run->last;
      PointModel::Point up = *run, down = *run;
      const double heat_up = latent_heat_between(before, up.feed(b.t, b.T + 0.01), options.latent);
      const double heat_down = latent_heat_between(before, down.feed(b.t, b.T - 0.01), options.latent);
      run->feed(b.t, b.T);
      const PointStep step = model.step(a.t, a.T, b.t, b.T, state, next);
      derivative.push_back(step.latent_heat_dT1);
      central.push_back((heat_up - heat_down) / 0.02);
      largest = std::max(largest, std::fabs(central.back()));
      std::swap(state, next);
    }
    ASSERT_GT(largest, 1e4) << "the schedule transforms";
    int compared = 0;
    for (std::size_t k = 0; k < central.size(); ++k) {
      if (std::fabs(central[k]) < 0.01 * largest) continue;  // negligible
      ++compared;
      EXPECT_NEAR(derivative[k], central[k], 0.02 * std::fabs(central[k]))
          << (resolved ? "resolved" : "plain") << ", increment " << k + 1;
    }
    EXPECT_GT(compared, 5);
  }
}

}  // namespace
}  // namespace austenite
