// Schedules in segments: each form of the grammar, its units, its refusals
// with the segment named, the points between corners and the file they make.

#include "datafiles/freeform.hpp"
#include "datafiles/schedule_text.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace austenite {
namespace {

std::vector<SchedulePoint> points_of(const std::string& text, SchedulePointOptions options = {}) {
  return schedule_from_text(text, options, "--schedule");
}

// The corners of a schedule: its first point and the last point of every
// segment, found as the points where the slope changes.
struct CornerCase {
  const char* text;
  std::vector<SchedulePoint> corners;
};

class ScheduleCorners : public ::testing::TestWithParam<CornerCase> {};

TEST_P(ScheduleCorners, EachFormEndsWhereItsWordsSay) {
  const CornerCase& c = GetParam();
  SchedulePointOptions coarse;
  coarse.ramp_step_K = 1e6;  // a ramp in one interval, a hold in one
  coarse.hold_step_s = 1e9;
  const auto points = points_of(c.text, coarse);
  ASSERT_EQ(points.size(), c.corners.size()) << c.text;
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_DOUBLE_EQ(points[i].time_s, c.corners[i].time_s) << c.text << " point " << i;
    EXPECT_DOUBLE_EQ(points[i].temperature_C, c.corners[i].temperature_C) << c.text << " point " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ScheduleCorners,
    ::testing::Values(
        CornerCase{"heat 10 K/s to 850", {{0, 20}, {83, 850}}},
        CornerCase{"heat 10 K/s to 850; hold 10 min", {{0, 20}, {83, 850}, {683, 850}}},
        CornerCase{"start at 100; heat 60 K/min to 160 C", {{0, 100}, {60, 160}}},
        CornerCase{"heat to 850 °C in 2 min; hold for 1 h", {{0, 20}, {120, 850}, {3720, 850}}},
        CornerCase{"HEAT 10 k/s TO 850degC\ncool to 300 in 11 s", {{0, 20}, {83, 850}, {94, 300}}},
        CornerCase{"heat 10K/s to 850; cool 5 °C/s to 800; hold 2 h", {{0, 20}, {83, 850}, {93, 800}, {7293, 800}}},
        CornerCase{"start at 900; quench", {{0, 900}, {880.0 / 300.0, 20}}},
        CornerCase{"heat 10 K/s to 850;;  ; hold 1 s;", {{0, 20}, {83, 850}, {84, 850}}},
        CornerCase{"start at -50; heat 1 K/s to -10", {{0, -50}, {40, -10}}}));

TEST(SchedulePoints, RampsAndHoldsAreCutIntoEqualPartsNoWiderThanTheStep) {
  SchedulePointOptions options;
  options.ramp_step_K = 2.0;
  options.hold_step_s = 4.0;
  const auto points = points_of("start at 800; heat 1 K/s to 805; hold 10 s", options);
  // 5 K in parts of at most 2 K: 3 parts of 5/3 K; 10 s in 3 parts of 10/3 s.
  ASSERT_EQ(points.size(), 7u);
  EXPECT_DOUBLE_EQ(points[1].temperature_C, 800 + 5.0 / 3.0);
  EXPECT_DOUBLE_EQ(points[1].time_s, 5.0 / 3.0);
  EXPECT_EQ(points[3].time_s, 5.0);
  EXPECT_EQ(points[3].temperature_C, 805.0);
  EXPECT_DOUBLE_EQ(points[4].time_s, 5.0 + 10.0 / 3.0);
  EXPECT_EQ(points[4].temperature_C, 805.0);
  EXPECT_EQ(points[6].time_s, 15.0);
}

TEST(SchedulePoints, DefaultStepsAreOneKelvinAndOneSecondWithWholeValuesExact) {
  const auto points = points_of("heat 10 K/s to 850; hold 10 min");
  ASSERT_EQ(points.size(), 1u + 830u + 600u);
  EXPECT_EQ(points[829].temperature_C, 849.0);
  EXPECT_EQ(points[829].time_s, 82.9);
  EXPECT_EQ(points[830].time_s, 83.0);
  EXPECT_EQ(points[1430].time_s, 683.0);
}

TEST(SchedulePoints, TheQuenchFollowsItsOptions) {
  SchedulePointOptions options;
  options.quench_rate_K_per_s = 100.0;
  options.quench_to_C = 50.0;
  options.ramp_step_K = 1000.0;
  const auto points = points_of("start at 850; quench", options);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_DOUBLE_EQ(points[1].time_s, 8.0);
  EXPECT_EQ(points[1].temperature_C, 50.0);
}

// A refusal names the source, the segment's place and its words, and why.
struct RefusalCase {
  const char* text;
  const char* message;
};

class ScheduleRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ScheduleRefusals, NameTheSegmentAndWhy) {
  const RefusalCase& c = GetParam();
  try {
    points_of(c.text);
    FAIL() << "accepted: " << c.text;
  } catch (const ScheduleTextError& e) {
    EXPECT_EQ(std::string(e.what()), std::string("--schedule: ") + c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ScheduleRefusals,
    ::testing::Values(
        RefusalCase{"bake 10 K/s to 850",
                    "segment 1 (\"bake 10 K/s to 850\"): 'bake' is no word of a schedule: a segment is start at T, "
                    "heat R to T, heat to T in D, hold D, cool R to T, cool to T in D or quench"},
        RefusalCase{"heat 0 K/s to 850", "segment 1 (\"heat 0 K/s to 850\"): the rate 0 K/s is not above zero"},
        RefusalCase{"heat -5 K/min to 850", "segment 1 (\"heat -5 K/min to 850\"): the rate -5 K/min is not above zero"},
        RefusalCase{"heat 10 to 850",
                    "segment 1 (\"heat 10 to 850\"): 'to' is no unit of a rate: give K/s or K/min"},
        RefusalCase{"heat 10 K/s to 850; hold",
                    "segment 2 (\"hold\"): a hold needs its time, as in \"hold 10 min\""},
        RefusalCase{"hold 10", "segment 1 (\"hold 10\"): the hold's time 10 needs its unit, s, min or h (as in \"10 s\")"},
        RefusalCase{"hold 0 s", "segment 1 (\"hold 0 s\"): the hold's time 0 s is not above zero"},
        RefusalCase{"heat 10 K/s to 850; heat 5 K/s to 800",
                    "segment 2 (\"heat 5 K/s to 800\"): heating to 800 degC from 850 degC does not rise (to go down, "
                    "cool)"},
        RefusalCase{"heat 10 K/s to 850; hold 1 min; cool 5 K/s to 900",
                    "segment 3 (\"cool 5 K/s to 900\"): cooling to 900 degC from 850 degC does not fall (to go up, "
                    "heat)"},
        RefusalCase{"quench", "segment 1 (\"quench\"): a quench to 20 degC from 20 degC does not fall"},
        RefusalCase{"heat 10 K/s to 1100 K",
                    "segment 1 (\"heat 10 K/s to 1100 K\"): temperatures are in degC, not in kelvin: 1100 K is "
                    "826.85 degC"},
        RefusalCase{"start at -300", "segment 1 (\"start at -300\"): -300 degC is below absolute zero (-273.15 degC)"},
        RefusalCase{"heat 10 K/s to 850; start at 20",
                    "segment 2 (\"start at 20\"): a schedule starts only once, in its first segment"},
        RefusalCase{"heat 10 K/s to 850 hold 10 min",
                    "segment 1 (\"heat 10 K/s to 850 hold 10 min\"): 'hold' follows where the segment should end"},
        RefusalCase{"heat 10 K/s", "segment 1 (\"heat 10 K/s\"): it ends where 'to' should follow"},
        RefusalCase{"heat 1e999 K/s to 900", "segment 1 (\"heat 1e999 K/s to 900\"): '1e999' is beyond the range of a number"},
        RefusalCase{" ; \n ", "the schedule has no segment to run (as in \"heat 10 K/s to 850; hold 10 min\")"},
        RefusalCase{"hold 3000 h",
                    "the schedule would have more than 10000000 points at a step of 1 K on ramps and 1 s on holds: "
                    "give a coarser step"}));

TEST(ScheduleStep, TakesKelvinForRampsAndTimesForHolds) {
  SchedulePointOptions options;
  parse_schedule_step("2 K, 10 min", options, "--step");
  EXPECT_EQ(options.ramp_step_K, 2.0);
  EXPECT_EQ(options.hold_step_s, 600.0);
  parse_schedule_step("0.5K", options, "--step");
  EXPECT_EQ(options.ramp_step_K, 0.5);
  EXPECT_EQ(options.hold_step_s, 600.0);
  for (const char* bad : {"", "2", "0 K", "2 m", "-1 s"}) {
    EXPECT_THROW(parse_schedule_step(bad, options, "--step"), ScheduleTextError) << bad;
  }
}

// The file reads back, through the reader every schedule goes through, as the
// very same doubles, and ends with the terminator.
TEST(ScheduleFile, ReadsBackBitForBit) {
  const auto points = points_of("start at 23.7; heat 7 K/s to 851.3; hold 3.3 min; cool 13 K/min to 700; quench");
  std::stringstream file;
  write_schedule_file(file, points);
  FreeFormReader reader(file, "temperature");
  for (const SchedulePoint& p : points) {
    double t = 0.0, temp = 0.0;
    reader.read(t, temp);
    ASSERT_EQ(t, p.time_s);
    ASSERT_EQ(temp, p.temperature_C);
  }
  double t = 0.0, temp = 0.0;
  reader.read(t, temp);
  EXPECT_EQ(t, -1.0);
  EXPECT_EQ(temp, 0.0);
}

}  // namespace
}  // namespace austenite
