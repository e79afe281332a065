// The one schedule driver: the row convention against a Run and a ResolvedRun
// fed by hand, the observer and the per-point callback, the work it reports,
// the level crossings on states made by hand, and the one check of a schedule.

#include "datafiles/network_choice.hpp"
#include "model/schedule.hpp"
#include "datafiles/steel_files.hpp"
#include "tests/support/states.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace austenite {
namespace {

using testing::same_bits;

Steel c045() {
  const std::string dir = std::string(AUS_SOURCE_DIR) + "/examples/c045-medium/heat-1Ks/inputfile3";
  return read_steel_file(dir, "inputfile3");
}

// A heating through the whole transformation and a hold.
const std::vector<SchedulePoint> heating{{0.0, 20.0}, {300.0, 700.0}, {400.0, 800.0}, {450.0, 850.0}, {500.0, 850.0}};

// The same schedule fed to the engine by hand: each point's state, then the
// final state in place of the last.
template <class AnyRun>
std::vector<State> by_hand(AnyRun& run) {
  std::vector<State> states;
  for (const SchedulePoint& p : heating) states.push_back(run.feed(p.time_s, p.temperature_C));
  states.back() = run.finish();
  return states;
}

TEST(WalkSchedule, PlainAndResolvedFollowTheRowConventionOfTheEngine) {
  const Steel steel = c045();
  for (const bool resolve : {false, true}) {
    SCOPED_TRACE(resolve ? "resolved" : "plain");
    ScheduleOptions options;
    if (resolve) options.resolution = default_resolution();
    std::vector<State> processed;
    std::vector<State> reached;
    std::vector<State> from;
    options.on_state = [&](const State& s) { processed.push_back(s); };
    options.on_point = [&](std::size_t k, const State& f, const State& r) {
      EXPECT_EQ(k, reached.size());
      from.push_back(f);
      reached.push_back(r);
    };
    const ScheduleOutcome out = walk_schedule(steel, NetworkSource(default_network()), options, heating);

    std::vector<State> expected;
    long substeps = 0;
    if (resolve) {
      ResolvedRun run(steel, NetworkSource(default_network()), default_resolution());
      expected = by_hand(run);
      EXPECT_EQ(out.intervals, run.intervals());
      substeps = run.run().substeps();
      EXPECT_GT(out.intervals, static_cast<long>(heating.size()));  // points were inserted
    } else {
      austenite::Run run(steel, NetworkSource(default_network()));
      expected = by_hand(run);
      EXPECT_EQ(out.intervals, static_cast<long>(heating.size()));
      substeps = run.substeps();
    }
    EXPECT_TRUE(same_bits(out.points, expected));
    EXPECT_TRUE(same_bits({out.final}, {expected.back()}));
    EXPECT_EQ(out.substeps, substeps);
    EXPECT_GT(out.final.austenite, 0.99);

    // The callbacks: every point as reached before finish(), chained from the
    // starting state; the observer sees one state per interval and the final one.
    ASSERT_EQ(reached.size(), heating.size());
    EXPECT_TRUE(same_bits({from.front()}, {starting_state(steel)}));
    for (std::size_t k = 1; k < reached.size(); ++k) EXPECT_TRUE(same_bits({from[k]}, {reached[k - 1]})) << k;
    EXPECT_TRUE(same_bits(std::vector<State>(reached.begin(), reached.end() - 1),
                          std::vector<State>(expected.begin(), expected.end() - 1)));
    ASSERT_EQ(static_cast<long>(processed.size()), out.intervals + 1);
    EXPECT_TRUE(same_bits({processed.back()}, {out.final}));
    EXPECT_TRUE(same_bits({processed[processed.size() - 2]}, {reached.back()}));
  }
}

TEST(WalkSchedule, KeepsNoPointsWhenAskedAndFinishesAnEmptySchedule) {
  ScheduleOptions options;
  options.keep_points = false;
  const ScheduleOutcome out = walk_schedule(c045(), NetworkSource(default_network()), options, heating);
  EXPECT_TRUE(out.points.empty());
  EXPECT_GT(out.final.austenite, 0.99);
  // No point: the state after finish() at the start, no crossing.
  const ScheduleOutcome none =
      walk_schedule(c045(), NetworkSource(), ScheduleOptions{}, std::span<const SchedulePoint>());
  EXPECT_TRUE(none.points.empty());
  EXPECT_EQ(none.final.temperature, start_temperature_C);
  EXPECT_EQ(none.final.austenite, 0.0);
  EXPECT_FALSE(none.austenite_crossings[0]);
  EXPECT_THROW(walk_schedule(c045(), NetworkSource(), ScheduleOptions{}, std::vector<double>{0.0},
                             std::vector<double>{}),
               std::invalid_argument);
}

// Fewer sub-steps for a plain walk (what the fuzz harnesses bound their work
// with): the engine's run set so by hand, to the bit; a resolved walk keeps its
// resolution's and refuses a second number.
TEST(WalkSchedule, PlainWalkTakesTheSubStepsItIsGiven) {
  const Steel steel = c045();
  ScheduleOptions options;
  options.substeps = 5;
  const ScheduleOutcome out = walk_schedule(steel, NetworkSource(default_network()), options, heating);
  austenite::Run run(steel, NetworkSource(default_network()));
  run.set_substeps(5);
  const std::vector<State> expected = by_hand(run);
  EXPECT_TRUE(same_bits(out.points, expected));
  EXPECT_EQ(out.substeps, run.substeps());
  const ScheduleOutcome model = walk_schedule(steel, NetworkSource(default_network()), ScheduleOptions{}, heating);
  EXPECT_EQ(model.substeps, 200 * out.substeps);  // the model's 1000 in every interval above Ac1

  options.resolution = default_resolution();
  EXPECT_THROW(walk_schedule(steel, NetworkSource(default_network()), options, heating), std::invalid_argument);
}

TEST(WalkSchedule, CrossingsLieBetweenTheProcessedStatesAroundThem) {
  ScheduleOptions options;
  options.resolution = default_resolution();
  std::vector<State> processed{starting_state(c045())};
  options.on_state = [&](const State& s) { processed.push_back(s); };
  const ScheduleOutcome out = walk_schedule(c045(), NetworkSource(default_network()), options, heating);
  ASSERT_EQ(out.austenite_crossings.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    const double level = options.austenite_levels[k];
    ASSERT_TRUE(out.austenite_crossings[k]) << level;
    std::size_t first = 0;
    while (!(processed[first].austenite >= level)) ++first;
    const Crossing& c = *out.austenite_crossings[k];
    EXPECT_LE(processed[first - 1].temperature, c.temperature_C);
    EXPECT_GE(processed[first].temperature, c.temperature_C);
    EXPECT_LE(processed[first - 1].time, c.time_s);
    EXPECT_GE(processed[first].time, c.time_s);
  }
  ASSERT_TRUE(out.pearlite_gone);
  EXPECT_LT(out.austenite_crossings[0]->temperature_C, out.pearlite_gone->temperature_C);
}

State state(double time, double temperature, double austenite, double pearlite) {
  return State{time, temperature, austenite, pearlite, 1.0 - austenite - pearlite, Stage::heating};
}

// States made by hand: each case a list of states after the start, the level
// and the crossing expected (NaN: none).
TEST(LevelCrossings, InterpolateLinearlyBetweenTheStatesAroundTheLevel) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    State start;
    std::vector<State> states;
    double temperature, time;        // austenite level 0.5
    double gone_temperature, gone_time;  // pearlite below pearlite_consumed
  } cases[] = {
      {"halfway", state(0, -273, 0, 0.5), {state(10, 700, 0.25, 0.4), state(20, 720, 0.75, 0.0)}, 710, 15, 720 - 20 * (1e-4 / 0.4),
       20 - 10 * (1e-4 / 0.4)},
      {"exactly_at_a_state", state(0, -273, 0, 0.5), {state(10, 700, 0.5, 0.3)}, 700, 10, none, none},
      {"never", state(0, -273, 0, 0.5), {state(10, 700, 0.2, 0.3), state(20, 700, 0.3, 0.2)}, none, none, none, none},
      {"from_the_start", state(0, -273, 0, 0.5), {state(10, 227, 1.0, 0.0)}, -23, 5, 227 - 500 * (1e-4 / 0.5),
       10 - 10 * (1e-4 / 0.5)},
      // A steel without pearlite: gone at the first state, not interpolated from the start.
      {"no_pearlite_at_all", state(0, -273, 0, 0.0), {state(0, 20, 0, 0.0), state(10, 800, 1.0, 0.0)}, 410, 5, 20, 0},
      // Only the first reach counts, even when the fraction falls back.
      {"first_reach", state(0, -273, 0, 0.5),
       {state(10, 700, 0.6, 0.3), state(20, 650, 0.4, 0.3), state(30, 750, 0.9, 0.3)}, -273 + 973 * (0.5 / 0.6),
       10 * (0.5 / 0.6), none, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LevelCrossings crossings(c.start, {0.5});
    for (const State& s : c.states) crossings.see(s);
    const std::optional<Crossing>& a = crossings.austenite()[0];
    EXPECT_EQ(a.has_value(), !std::isnan(c.temperature));
    if (a) {
      EXPECT_NEAR(a->temperature_C, c.temperature, 1e-9);
      EXPECT_NEAR(a->time_s, c.time, 1e-9);
    }
    const std::optional<Crossing>& g = crossings.pearlite_gone();
    EXPECT_EQ(g.has_value(), !std::isnan(c.gone_temperature));
    if (g) {
      EXPECT_NEAR(g->temperature_C, c.gone_temperature, 1e-9);
      EXPECT_NEAR(g->time_s, c.gone_time, 1e-9);
    }
  }
}

TEST(CheckSchedule, NamesThePointTheValueAndTheRule) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::vector<double> time, temperature;
    std::size_t point;
    std::string message;  // empty: passes
  } cases[] = {
      {{0.0, 1.0, 1.0}, {20.0, 30.0, -273.0}, 0, ""},
      {{0.0, 1.0}, {20.0}, 0, "time has 2 points and temperature 1: a schedule needs one temperature per time"},
      {{}, {}, 0, "the schedule is empty: a run needs at least one point"},
      {{0.0, nan}, {20.0, 30.0}, 1, "time[1] = NaN s is not a finite number"},
      {{0.0, 1.0}, {20.0, inf}, 1, "temperature[1] = Inf degC is not a finite number"},
      {{0.0, 1.0}, {20.0, -280.0}, 1, "temperature[1] = -280.0 degC is below absolute zero (-273.0 degC)"},
      {{-1.0}, {20.0}, 0, "time[0] = -1.0 s is negative: a schedule starts at 0 s"},
      {{0.0, 5.0, 2.0}, {20.0, 30.0, 40.0}, 2,
       "time[2] = 2.0 s comes before time[1] = 5.0 s: the times of a schedule must not decrease"},
      // The first fault in order of the points, and the order of the checks within one.
      {{0.0, 5.0, -1.0}, {20.0, nan, -300.0}, 1, "temperature[1] = NaN degC is not a finite number"},
      {{-1.0}, {-300.0}, 0, "temperature[0] = -300.0 degC is below absolute zero (-273.0 degC)"},
  };
  for (const auto& c : cases) {
    const std::optional<ScheduleFault> fault = check_schedule(c.time, c.temperature);
    EXPECT_EQ(fault.has_value(), !c.message.empty()) << c.message;
    if (!fault) continue;
    EXPECT_EQ(fault->message, c.message);
    EXPECT_EQ(fault->point, c.point) << c.message;
  }
  // A caller names the values its own way.
  const auto by_line = [](std::string_view quantity, std::size_t k, std::size_t at_fault) {
    return "the " + std::string(quantity) + (k == at_fault ? "" : " on line " + std::to_string(k + 2));
  };
  const std::optional<ScheduleFault> fault = check_schedule(std::vector<double>{3.0, 1.5}, std::vector<double>{20, 30}, by_line);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->message,
            "the time = 1.5 s comes before the time on line 2 = 3.0 s: the times of a schedule must not decrease");
  EXPECT_EQ(fault->point, 1u);
}

}  // namespace
}  // namespace austenite
