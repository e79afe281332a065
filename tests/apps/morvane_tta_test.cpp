// morvane-tta end to end: the shipped diagrams are what the program gives, a
// level passed during the heating is written as 0 and one never reached as an
// empty field, the picture is drawn (with the hardness after a quench), and usage errors write nothing.

#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace austenite::testing {
namespace {

const std::filesystem::path source(AUS_SOURCE_DIR);

ProgramRun tta(const std::string& args) { return run_tool(MORVANE_TTA_EXE, args); }

TEST(MorvaneTta, ShippedDiagramsAreWhatTheProgramGives) {
  for (const char* steel : {"c045-medium", "c020-lowalloy"}) {
    const std::filesystem::path shipped = source / "examples" / steel / "tta";
    ScratchDir dir;
    std::filesystem::copy_file(shipped / "inputfile3", dir.file("inputfile3"));
    const ProgramRun run = tta("--network default --holds 730:870:5 -o " + quoted(dir.file("tta.csv")) + " " +
                                quoted(dir.file("inputfile3")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("tta.csv"), read_file(shipped / "tta.csv"))
        << steel << ": if the model or the resolution changed on purpose, write the diagrams anew with "
                    "examples/generate.py BUILD_DIR --diagrams";
  }
}

TEST(MorvaneTta, LevelsPassedInTheHeatingAreZeroAndUnreachedOnesEmpty) {
  ScratchDir dir;
  std::filesystem::copy_file(source / "examples" / "c045-medium" / "tta" / "inputfile3", dir.file("inputfile3"));
  const ProgramRun run = tta("--network default --holds 730,800 --longest-hold 50 -o " + quoted(dir.file("t.csv")) +
                              " --png " + quoted(dir.file("t.png")) + " --hardness " + quoted(dir.file("inputfile3")));
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream in(dir.read("t.csv"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "hold_C,t_start_s,t_50_s,t_pearlite_gone_s,t_finish_s,final_austenite");
  // 730 degC: the finish lies beyond the equilibrium fraction, so it is empty.
  EXPECT_NE(lines[1].find(",,"), std::string::npos) << lines[1];
  // 800 degC at 100 K/s: 1 %, 50 % and the pearlite gone during the heating.
  EXPECT_EQ(lines[2].rfind("800,0,0,0,", 0), 0u) << lines[2];
  EXPECT_GT(dir.read("t.png").size(), 1000u);
}

TEST(MorvaneTta, UsageErrorsWriteNothing) {
  for (const char* args : {"inputfile3", "--holds abc inputfile3", "--holds 730:700:10 inputfile3",
                           "--holds 10 inputfile3", "--holds 750 --rate 0 inputfile3",
                           "--holds 750 --longest-hold -1 inputfile3", "--holds 750 -o '' inputfile3",
                           // Far from anything physical: refused at once, not run for seconds or hours.
                           "--holds 1e200 inputfile3", "--holds 750 --rate 1e-300 inputfile3",
                           "--holds 750 --longest-hold 1e300 inputfile3",
                           // Standard output carries the table: "-" is no file name here.
                           "--holds 750 -o - inputfile3", "--holds 750 --png - inputfile3",
                           // An output that would replace the steel.
                           "--holds 750 -o inputfile3 inputfile3", "--holds 750 --png ./inputfile3 inputfile3"}) {
    ScratchDir dir;
    dir.write("inputfile3", "not read\n");
    const ProgramRun run = run_tool_in(dir.path(), MORVANE_TTA_EXE, args);
    EXPECT_EQ(run.status, 2) << args << ": " << run.err;
    EXPECT_NE(run.err.find("morvane-tta: usage error: "), std::string::npos) << args << ": " << run.err;
    EXPECT_EQ(dir.read("inputfile3"), "not read\n");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"inputfile3"}) << args;
  }
}

}  // namespace
}  // namespace austenite::testing
