// The clipping of a schedule interval at Ac1: one row per case, the boundary
// cases at exactly ae1 and the intervals whose time falls.

#include "model/clip.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace austenite {
namespace {

struct ClipRow {
  const char* name;
  double time, temp, nexttime, nexttemp, ae1;
  bool absolute_duration;
  ClipCase kind;
  double inctemp, inctime, start;
};

const ClipRow clip_rows[] = {
    // The worked case: rising from 20 to 800 degC over 78 s through 725 degC.
    {"rising", 0, 20, 78, 800, 725, false, ClipCase::rising, 75, (75.0 / 780.0) * 78.0, 725},
    {"rising from exactly ae1 is processed whole", 0, 725, 10, 800, 725, false, ClipCase::rising, 75, 10, 725},
    {"hold above", 78, 800, 1000, 800, 725, false, ClipCase::above, 0, 922, 800},
    {"falling through ae1", 100, 800, 200, 700, 725, false, ClipCase::falling, -75, 75, 800},
    {"falling to exactly ae1 is processed whole", 100, 800, 200, 725, 725, false, ClipCase::above, -75, 100, 800},
    {"falling from exactly ae1", 100, 725, 200, 700, 725, false, ClipCase::none, 0, 0, 0},
    {"below", 0, 20, 10, 700, 725, false, ClipCase::none, 0, 0, 0},
    {"hold exactly at ae1", 0, 725, 10, 725, 725, false, ClipCase::none, 0, 0, 0},
    {"falling time, plain difference", 50, 800, 40, 810, 725, false, ClipCase::above, 10, -10, 800},
    {"falling time, third stage's absolute value", 50, 800, 40, 810, 725, true, ClipCase::above, 10, 10, 800},
    {"falling time rising through ae1 keeps its sign", 50, 700, 40, 750, 725, true, ClipCase::rising, 25,
     (25.0 / 50.0) * -10.0, 725},
};

class ClipTable : public ::testing::TestWithParam<ClipRow> {};

TEST_P(ClipTable, ProcessedPart) {
  const ClipRow& row = GetParam();
  const ProcessedPart part =
      clip_interval(row.time, row.temp, row.nexttime, row.nexttemp, row.ae1, row.absolute_duration);
  ASSERT_EQ(part.kind, row.kind);
  if (row.kind == ClipCase::none) return;
  EXPECT_EQ(part.inctemp, row.inctemp);
  EXPECT_EQ(part.inctime, row.inctime);
  EXPECT_EQ(part.start, row.start);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClipTable, ::testing::ValuesIn(clip_rows),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(Clip, WorkedCaseSubSteps) {
  // 7.5 s and 75 K in 1000 sub-steps of 0.0075 s and 0.075 K; the first one
  // increment above 725 degC, the last at 800 degC.
  const ProcessedPart part = clip_interval(0, 20, 78, 800, 725, false);
  EXPECT_DOUBLE_EQ(part.inctime, 7.5);
  const double substep_time = part.inctime / 1000.0;
  const double substep_temp = part.inctemp / 1000.0;
  EXPECT_DOUBLE_EQ(substep_time, 0.0075);
  EXPECT_DOUBLE_EQ(substep_temp, 0.075);
  EXPECT_DOUBLE_EQ((part.start + 1 * substep_temp) + 273.0, 998.075);
  EXPECT_EQ((part.start + 1000 * substep_temp) + 273.0, 1073.0);
}

TEST(Clip, FallingSubSteps) {
  // From one increment below 800 degC down to 725 degC.
  const ProcessedPart part = clip_interval(100, 800, 200, 700, 725, false);
  const double substep_temp = part.inctemp / 1000.0;
  EXPECT_DOUBLE_EQ(substep_temp, -0.075);
  EXPECT_DOUBLE_EQ((part.start + 1 * substep_temp) + 273.0, 1072.925);
  EXPECT_EQ((part.start + 1000 * substep_temp) + 273.0, 998.0);
}

}  // namespace
}  // namespace austenite
