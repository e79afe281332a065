// End-to-end runs of the built morvane in fresh scratch directories: the walk
// of the schedule, the stages and their re-entry, the failures, and whole runs
// compared with checked-in results.

#include "tests/support/process.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace austenite::testing {
namespace {

const std::string example_steel =
    "0.385  0.250  0.800  0.100  0.050  0.020  0.000\n"
    ".5000E-05  .1000E-04  .2000E-06  .5000E-05  .1000E-04\n"
    "725.0\n"
    ".1300E-01  .5334E+01\n";

const std::string header = " Time /s  Temp./C  Vaus   Vpearl   Vfer    Vpfr    Vpcm     Total\n";
const std::string starting_row = "   0.00   -273.0  0.0000  0.5000  0.5000  0.0000  0.0000    1.0000\n";

const std::string start_up_lines =
    "  ...and opens output file ...\n"
    " using data from \"inputfile3\"\n"
    " ...Opening files ...\n"
    " Output data stored in \"outputfile2\" \n"
    " ... Heating to reaction temperature  ...\n";

const std::string first_stage_line = " ...The austenitisation of pearlite begins...\n";
const std::string second_stage_line = " ...Steady growth of austenite in pearlite colonies...\n";
const std::string third_stage_line = " ... Austenitisation of ferrite ...\n";
const std::string completed_line = " Austenitisation of ferrite completed\n";
const std::string end_line = " End of Time - Temperature data\n";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A scratch directory holding the example steel, the fixture network and a schedule.
struct Case {
  ScratchDir dir;
  explicit Case(const std::string& schedule, bool with_network = true) {
    dir.write("inputfile3", example_steel);
    dir.write("temperature", schedule);
    if (with_network) {
      dir.write("weightfile", read_file(std::string(AUS_FIXTURES) + "/network/weightfile"));
      dir.write("minmaxfile", read_file(std::string(AUS_FIXTURES) + "/network/minmaxfile"));
    }
  }
  ProgramRun run() const { return run_program(MORVANE_EXE, dir.path()); }
};

TEST(MorvaneWalk, FirstPointTerminates) {
  const Case c("-1 0\n", false);  // no network: never needed
  const ProgramRun run = c.run();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, start_up_lines + end_line + " .......Final Vaus=  0.0\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(c.dir.read("outputfile2"), header + starting_row);
}

TEST(MorvaneWalk, NeverAboveAc1) {
  // A time of exactly 0 is an ordinary point; 725 is Ac1 itself, not above it;
  // a point may be split over two lines and separated by a comma.
  const Case c("0 20\n0 30\n100, 500\n200 725\n300\n600\n-5 0\n", false);
  const ProgramRun run = c.run();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, start_up_lines + end_line + " .......Final Vaus=  0.0\n");
  const std::string fractions = "  0.0000  0.5000  0.5000  0.0000  0.0000    1.0000\n";
  EXPECT_EQ(c.dir.read("outputfile2"), header + starting_row + "   0.00     20.0" + fractions +
                                           "   0.00     30.0" + fractions + " 100.00    500.0" + fractions +
                                           " 200.00    725.0" + fractions + " 300.00    600.0" + fractions);
}

// Only the stage lines of a run's console, in order.
std::vector<std::string> stage_lines(const std::string& console) {
  std::vector<std::string> stages;
  for (const auto& line : lines_of(console)) {
    if (line + "\n" == first_stage_line || line + "\n" == second_stage_line || line + "\n" == third_stage_line ||
        line + "\n" == completed_line)
      stages.push_back(line);
  }
  return stages;
}

struct DipRow {
  const char* name;
  const char* schedule;
  std::vector<std::string> stages;  // the stage lines, in order
  const char* last_row;             // the row before the final one
};

std::string trimmed(const std::string& line) { return line.substr(0, line.find_last_not_of('\n') + 1); }

const DipRow dip_rows[] = {
    // A dip below Ac1 while rint1 grows restarts the first stage.
    {"first_stage", "0 700\n10 725.5\n10.1 700\n20 700\n30 800\n-1 0\n",
     {trimmed(first_stage_line), trimmed(first_stage_line)},
     "  20.00    700.0  0.5000  0.0000  0.5000  0.0000  0.0000    1.0000"},
    // A dip during the colony growth: the stage waits, then is entered afresh.
    {"second_stage", "0 700\n10 727\n10.001 727\n10.002 700\n20 700\n20.001 727\n30 727\n-1 0\n",
     {trimmed(first_stage_line), trimmed(second_stage_line), trimmed(second_stage_line)},
     "  20.00    727.0  0.5000  0.0000  0.5000  0.0000  0.0000    1.0000"},
    // A dip during the growth into ferrite: no message, the front is kept, and
    // the interval rising from below Ac1 grows nothing.
    {"third_stage", "0 700\n10 727\n20 730\n30 700\n40 700\n50 730\n-1 0\n",
     {trimmed(first_stage_line), trimmed(second_stage_line), trimmed(third_stage_line)},
     "  40.00    700.0  0.5594  0.0000  0.4406  0.0000  0.0000    1.0000"},
};

class MorvaneDips : public ::testing::TestWithParam<DipRow> {};

TEST_P(MorvaneDips, StageMessagesAndRows) {
  const DipRow& row = GetParam();
  const Case c(row.schedule);
  const ProgramRun run = c.run();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(stage_lines(run.out), row.stages);
  const auto rows = lines_of(c.dir.read("outputfile2"));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[rows.size() - 2], row.last_row);
}

INSTANTIATE_TEST_SUITE_P(Dips, MorvaneDips, ::testing::ValuesIn(dip_rows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MorvaneFailures, ScheduleMissing) {
  ScratchDir dir;
  dir.write("inputfile3", example_steel);
  const ProgramRun run = run_program(MORVANE_EXE, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, start_up_lines);
  EXPECT_NE(run.err.find("morvane: error: temperature"), std::string::npos) << run.err;
  EXPECT_EQ(dir.read("outputfile2"), header);
}

struct BrokenSchedule {
  const char* name;
  const char* schedule;
  const char* message;  // part of the error message
  int rows;             // rows written before the failure
};

const BrokenSchedule broken_schedules[] = {
    {"no_terminating_point", "0 20\n100 500\n", "ends after line 2 with no terminating point", 2},
    {"not_a_number", "0 20\n100 abc\n", "'abc' is not a number", 1},
    {"half_a_point", "0 20\n100\n", "ends after line 2 with no terminating point", 1},
    {"empty", "", "is empty: it has no terminating point", 0},
};

class MorvaneBrokenSchedule : public ::testing::TestWithParam<BrokenSchedule> {};

TEST_P(MorvaneBrokenSchedule, StopsWithoutEndOfRun) {
  const Case c(GetParam().schedule, false);
  const ProgramRun run = c.run();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, start_up_lines);  // no end-of-run lines
  EXPECT_NE(run.err.find("morvane: error: temperature: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  // Every row written before the failure is kept.
  const std::string rows[] = {"", starting_row,
                              starting_row + "   0.00     20.0  0.0000  0.5000  0.5000  0.0000  0.0000    1.0000\n"};
  EXPECT_EQ(c.dir.read("outputfile2"), header + rows[GetParam().rows]);
}

INSTANTIATE_TEST_SUITE_P(Cases, MorvaneBrokenSchedule, ::testing::ValuesIn(broken_schedules),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MorvaneFailures, CarbonFreeSteelIsRefusedBeforeTheTable) {
  ScratchDir dir;
  dir.write("inputfile3", "0.001  0.25  0.8  0.1  0.05  0.02  0\n" + lines_of(example_steel)[1] + "\n725\n0.013 5.334\n");
  dir.write("temperature", "0 20\n-1 0\n");
  dir.write("outputfile2", "results of an earlier run\n");
  const ProgramRun run = run_program(MORVANE_EXE, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("inputfile3: carbon content 0.001 wt.%"), std::string::npos) << run.err;
  EXPECT_EQ(dir.read("outputfile2"), "results of an earlier run\n");
}

// Whole runs compared with the results of the independent reference calculation
// kept beside each case (tests/reference/cases/*/console.ref, outputfile2.ref):
// the console text and the table must agree to the last character.
class MorvaneReferenceCases : public ::testing::TestWithParam<std::string> {};

// Runs the inputs of a checked-in case in a scratch copy and compares the
// console text and the table with the files kept beside them.
void expect_as_checked_in(const std::filesystem::path& source, const char* console_name, const char* table_name) {
  ScratchDir dir;
  for (const char* name : {"inputfile3", "temperature", "weightfile", "minmaxfile"})
    std::filesystem::copy_file(source / name, dir.file(name));
  const ProgramRun run = run_program(MORVANE_EXE, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, read_file(source / console_name));
  EXPECT_EQ(dir.read("outputfile2"), read_file(source / table_name));
}

TEST_P(MorvaneReferenceCases, ConsoleAndTableAsTheReference) {
  expect_as_checked_in(std::filesystem::path(AUS_SOURCE_DIR) / "tests/reference/cases" / GetParam(), "console.ref",
                       "outputfile2.ref");
}

INSTANTIATE_TEST_SUITE_P(Cases, MorvaneReferenceCases,
                         ::testing::Values("worked", "dips", "falling", "falling-time", "heating-1Ks", "sum-check"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& ch : name) if (ch == '-') ch = '_';
                           return name;
                         });

// The shipped examples run as they stand and give their checked-in results
// (which agree with the reference calculation to the last character).
class MorvaneExamples : public ::testing::TestWithParam<std::string> {};

TEST_P(MorvaneExamples, ResultsAsCheckedIn) {
  expect_as_checked_in(std::filesystem::path(AUS_SOURCE_DIR) / "examples" / GetParam(), "console.txt", "outputfile2");
}

INSTANTIATE_TEST_SUITE_P(Shipped, MorvaneExamples,
                         ::testing::Values("c020-lowalloy/heat-1Ks", "c020-lowalloy/heat-10Ks",
                                           "c020-lowalloy/intercritical-760C", "c020-lowalloy/dip-below-ac1",
                                           "c045-medium/heat-1Ks", "c045-medium/heat-10Ks",
                                           "c045-medium/intercritical-760C", "c045-medium/dip-below-ac1"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace austenite::testing
