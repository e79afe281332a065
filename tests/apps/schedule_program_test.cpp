// morvane-schedule end to end: the file it writes is the library's points at
// full precision with the terminator; a schedule that cannot be read is a
// usage error naming the segment, and nothing is written.

#include "datafiles/schedule_text.hpp"
#include "tests/support/process.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace austenite::testing {
namespace {

const char* const text = "heat 10 K/s to 850; hold 10 min; cool 20 K/min to 700; quench";

TEST(ScheduleProgram, WritesTheLibrarysPointsAndSaysHowMany) {
  ScratchDir dir;
  const auto run = run_program(MORVANE_SCHEDULE_EXE, dir.path(), "", {text, "-o", "temperature"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ostringstream expected;
  SchedulePointOptions options;
  const auto points = schedule_from_text(text, options, "SCHEDULE");
  write_schedule_file(expected, points);
  EXPECT_EQ(dir.read("temperature"), expected.str());
  EXPECT_EQ(run.out, "morvane-schedule: temperature: " + std::to_string(points.size()) +
                         " points, 1135.27 s, ending at 20 degC\n");
  EXPECT_EQ(run.err, "");
  // On standard output the summary goes to standard error.
  const auto to_stdout = run_program(MORVANE_SCHEDULE_EXE, dir.path(), "", {text, "-o", "-"});
  EXPECT_EQ(to_stdout.out, expected.str());
  EXPECT_NE(to_stdout.err.find("morvane-schedule: -: "), std::string::npos) << to_stdout.err;
}

TEST(ScheduleProgram, StepAndQuenchOptionsChangeThePoints) {
  ScratchDir dir;
  const auto run = run_program(MORVANE_SCHEDULE_EXE, dir.path(), "",
                               {"start at 850; hold 10 s; quench", "--step", "83 K, 5 s", "--quench-rate", "83",
                                "--quench-temperature", "20", "-o", "t"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.read("t"), "0 850\n5 850\n10 850\n"
                           "11 767\n12 684\n13 601\n14 518\n15 435\n16 352\n17 269\n18 186\n19 103\n20 20\n-1 0\n");
}

TEST(ScheduleProgram, RefusalsAreUsageErrorsThatWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases{
      {{"heat 10 K/s to 850; hold", "-o", "t"},
       "morvane-schedule: usage error: SCHEDULE: segment 2 (\"hold\"): a hold needs its time, as in \"hold 10 min\"\n"},
      {{"heat 10 K/s to 850", "--step", "0 s", "-o", "t"},
       "morvane-schedule: usage error: --step: \"0 s\": the step 0 s is not above zero\n"},
      {{"heat 10 K/s to 850", "--quench-temperature", "-300", "-o", "t"},
       "morvane-schedule: usage error: --quench-temperature -300: not a temperature at or above absolute zero "
       "(-273.15 degC)\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("t", "kept\n");
    const auto run = run_program(MORVANE_SCHEDULE_EXE, dir.path(), "", c.args);
    EXPECT_EQ(run.status, 2) << c.args[0];
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.message);
    EXPECT_EQ(dir.read("t"), "kept\n") << c.args[0];
  }
}

}  // namespace
}  // namespace austenite::testing
