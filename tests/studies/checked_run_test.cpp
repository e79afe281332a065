// The checked run: findings gathered by kind, and the same findings and
// states whether a schedule is walked at hand or fed point by point.

#include "datafiles/default_network.hpp"
#include "studies/checked_run.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace austenite::testing {
namespace {

Steel c45() {
  Steel s;
  s.composition = {0.45, 0.25, 0.7, 0.2, 0.1, 0.02, 0.0};
  s.lalpha = 4.0e-6, s.lhypo = 9.625e-6, s.leut = 1.8e-7, s.lpearl = 5.625e-6, s.lcol = 1.5e-5;
  s.ac1 = 724.0;
  return s;
}

TEST(Findings, GroupByKindWithTheCountAndTheLastTag) {
  Findings found;
  const auto at = [](FindingCode code, long tag, const char* message) {
    Finding f{code, 0.0, message};
    f.tag = tag;
    return f;
  };
  EXPECT_NE(found.add(at(FindingCode::time_backwards, 3, "first back")), nullptr);
  EXPECT_NE(found.add(at(FindingCode::temperature_above_melting, 4, "hot")), nullptr);
  EXPECT_EQ(found.add(at(FindingCode::time_backwards, 7, "second back")), nullptr);
  EXPECT_EQ(found.add(at(FindingCode::time_backwards, 9, "third back")), nullptr);
  ASSERT_EQ(found.groups().size(), 2U);
  const FindingGroup& back = found.groups()[0];
  EXPECT_EQ(back.first.message, "first back");
  EXPECT_EQ(back.first.tag, 3);
  EXPECT_EQ(back.count, 3);
  EXPECT_EQ(back.last_tag, 9);
  EXPECT_EQ(found.group(FindingCode::temperature_above_melting)->count, 1);
  EXPECT_EQ(found.group(FindingCode::coarse_intervals), nullptr);
}

bool same_bits(const State& a, const State& b) {
  const double x[] = {a.time, a.temperature, a.austenite, a.pearlite, a.ferrite, a.austenite_carbon};
  const double y[] = {b.time, b.temperature, b.austenite, b.pearlite, b.ferrite, b.austenite_carbon};
  return std::memcmp(x, y, sizeof x) == 0 && a.stage == b.stage;
}

// A steel with an Ac1 far from Andrews', a schedule that goes back, rises
// above the melting point, is coarse above Ac1 and cools after austenite
// formed: every kind of check of a run finds something.
TEST(CheckedRun, TheFeedFindsWhatTheWalkFindsWithTheSameStates) {
  Steel steel = c45();
  steel.ac1 = 650.0;
  const std::vector<double> time{0, 10, 5, 700, 760, 820, 900, 1000, 1100};
  const std::vector<double> temperature{20, 300, 400, 720, 780, 1600, 920, 700, 650};
  const std::shared_ptr<const Network> network = default_network();
  for (const bool resolved : {false, true}) {
    SCOPED_TRACE(resolved ? "resolved" : "plain");
    CheckedRunOptions options;
    if (resolved) options.resolution = default_resolution();
    options.coarse_hint = ", or resolve";
    RunChecks walked(steel, network.get(), resolved);
    const ScheduleOutcome run = run_checked(steel, network, options, time, temperature, walked);

    CheckedFeed feed(steel, network, options.resolution, ", or resolve");
    for (std::size_t k = 0; k < time.size(); ++k) {
      EXPECT_TRUE(same_bits(feed.feed(time[k], temperature[k]), run.points[k])) << "point " << k;
    }
    EXPECT_TRUE(same_bits(feed.finish(), run.final));

    const std::vector<std::string> said = point_messages(walked);
    EXPECT_EQ(point_messages(feed.checks()), said);
    std::vector<FindingCode> codes;
    for (const SaidFinding& f : point_findings(walked)) codes.push_back(f.code);
    std::vector<FindingCode> expected{FindingCode::ac1_far_from_andrews, FindingCode::time_backwards,
                                      FindingCode::temperature_above_melting, FindingCode::cooling_after_austenite};
    if (!resolved) expected.push_back(FindingCode::coarse_intervals);
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(said[1].rfind("point 2: time 5 s is earlier than 10 s", 0), 0U) << said[1];
    if (!resolved) {
      EXPECT_NE(said.back().find("see docs/resolution.md, or resolve"), std::string::npos);
    }
  }
}

TEST(CheckedRun, AQuenchSlowerThanV1IsFoundBeforeTheEnd) {
  const Steel steel = c45();
  const std::vector<double> time{0, 100, 200, 300};
  const std::vector<double> temperature{20, 900, 900, 20};
  CheckedRunOptions options;
  options.resolution = default_resolution();
  options.quench_rate_K_per_s = 300.0;
  RunChecks checks(steel, default_network().get(), true);
  run_checked(steel, default_network(), options, time, temperature, checks);
  // The schedule's own cooling, 8.8 K/s through 700 degC, is the one checked.
  const FindingGroup* slow = checks.schedule().group(FindingCode::quench_slower_than_v1);
  ASSERT_NE(slow, nullptr);
  EXPECT_EQ(slow->first.message.rfind("the schedule's cooling through 700 degC is 8.8 K/s, slower than V1 = ", 0), 0U)
      << slow->first.message;
}

}  // namespace
}  // namespace austenite::testing
