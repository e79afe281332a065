// morvane-cct and morvane-ttt end to end: the shipped diagrams are what the
// programs give, their CSVs under the exact headers,
// every row's fractions summing to 1, the pictures drawn, the warning of a
// partly austenitised steel, and usage errors that write nothing.

#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace austenite::testing {
namespace {

// C45E of the grade table (morvane-steel --grade C45E, ferrite 5 um, spacing
// 0.2 um, colony 15 um): datasheet Ac1 735, Ac3 780 degC on its fifth line.
constexpr const char* c45e = "0.45  0.25  0.65  0  0  0  0\n"
                             "5e-06  1.2031250000000001e-05  2e-07  7.0312500000000015e-06  1.5e-05\n"
                             "735\n0.013  5.334\n780\n";

std::vector<std::vector<std::string>> csv_fields(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream cells(line);
    while (std::getline(cells, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

const std::filesystem::path source(AUS_SOURCE_DIR);

TEST(CoolingDiagramPrograms, ShippedDiagramsAreWhatTheProgramsGive) {
  for (const char* steel : {"c045-medium", "c020-lowalloy"}) {
    for (const auto& [kind, exe, args] : {std::tuple{"cct", MORVANE_CCT_EXE, "--network default "},
                                          std::tuple{"ttt", MORVANE_TTT_EXE, ""}}) {
      const std::filesystem::path shipped = source / "examples" / steel / kind;
      ScratchDir dir;
      std::filesystem::copy_file(shipped / "inputfile3", dir.file("inputfile3"));
      const std::string csv = std::string(kind) + ".csv";
      const ProgramRun run =
          run_tool(exe, std::string(args) + "-o " + quoted(dir.file(csv)) + " " + quoted(dir.file("inputfile3")));
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(dir.read(csv), read_file(shipped / csv))
          << steel << " " << kind << ": if the model changed on purpose, write the diagrams anew with "
                                     "examples/generate.py BUILD_DIR --diagrams";
    }
  }
}

bool has_matplotlib() { return run_tool("/usr/bin/python3", "-c 'import matplotlib'").status == 0; }

TEST(MorvaneCct, WritesTheDiagramUnderItsHeaderAndDrawsIt) {
  ScratchDir dir;
  dir.write("inputfile3", c45e);
  const bool picture = has_matplotlib();
  const ProgramRun run =
      run_tool(MORVANE_CCT_EXE, "--rates 0.1,1,10,100 -o " + quoted(dir.file("cct.csv")) +
                                    (picture ? " --png " + quoted(dir.file("cct.png")) : std::string()) + " " +
                                    quoted(dir.file("inputfile3")));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("to 830.0 degC (Ac3 + 50 K), held 300.0 s"), std::string::npos) << run.out;
  const auto rows = csv_fields(dir.read("cct.csv"));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(dir.read("cct.csv").substr(0, dir.read("cct.csv").find('\n')),
            "cooling_rate_K_per_s,ferrite_start_C,pearlite_start_C,bainite_start_C,martensite_start_C,ferrite,"
            "pearlite,bainite,martensite,retained_austenite,hardness_HV");
  const char* rates[] = {"0.1", "1", "10", "100"};
  for (std::size_t k = 1; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), 11u) << k;
    EXPECT_EQ(rows[k][0], rates[k - 1]);
    double sum = 0.0;
    for (int c = 5; c <= 9; ++c) sum += std::strtod(rows[k][c].c_str(), nullptr);
    EXPECT_NEAR(sum, 1.0, 1e-12) << k;
    EXPECT_FALSE(rows[k][10].empty()) << k;
  }
  // 0.1 K/s: ferrite and pearlite, no bainite and no martensite start;
  // 100 K/s: the martensite starts.
  EXPECT_FALSE(rows[1][1].empty() || rows[1][2].empty());
  EXPECT_TRUE(rows[1][3].empty() && rows[1][4].empty());
  EXPECT_FALSE(rows[4][4].empty());
  if (picture) {
    EXPECT_GT(dir.read("cct.png").size(), 10000u);
  }
}

TEST(MorvaneCct, PartlyAustenitisedSteelIsWarnedOf) {
  ScratchDir dir;
  dir.write("inputfile3", c45e);
  const ProgramRun run = run_tool(MORVANE_CCT_EXE, "--rates 1 --from 760 --hold 10 " + quoted(dir.file("inputfile3")));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("morvane-cct: warning: --from 760 --hold 10.0: the austenitising leaves "), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("partly austenitised"), std::string::npos) << run.err;
}

TEST(MorvaneTtt, WritesTheDiagramUnderItsHeaderAndDrawsIt) {
  ScratchDir dir;
  dir.write("inputfile3", c45e);
  const bool picture = has_matplotlib();
  const ProgramRun run =
      run_tool(MORVANE_TTT_EXE, "--holds 400:700:25 -o " + quoted(dir.file("ttt.csv")) +
                                    (picture ? " --png " + quoted(dir.file("ttt.png")) : std::string()) + " " +
                                    quoted(dir.file("inputfile3")));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = dir.read("ttt.csv");
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "hold_C,ferrite_start_s,ferrite_finish_s,pearlite_start_s,pearlite_finish_s,bainite_start_s,"
            "bainite_finish_s");
  const auto rows = csv_fields(text);
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows[1][0], "400");
  EXPECT_EQ(rows[13][0], "700");
  // 700 degC: ferrite and pearlite start and finish, no bainite (above Bs).
  EXPECT_EQ(rows[13].size(), 7u);
  for (int c = 1; c <= 4; ++c) EXPECT_FALSE(rows[13][c].empty()) << c;
  EXPECT_TRUE(rows[13][5].empty() && rows[13][6].empty());
  if (picture) {
    EXPECT_GT(dir.read("ttt.png").size(), 10000u);
  }
}

TEST(CoolingDiagramPrograms, UsageErrorsWriteNothing) {
  struct Case {
    const char* exe;
    const char* args;
  };
  const Case cases[] = {
      {MORVANE_CCT_EXE, "--rates 0 -o d.csv inputfile3"},
      {MORVANE_CCT_EXE, "--rates abc -o d.csv inputfile3"},
      {MORVANE_CCT_EXE, "--rates 1e9 -o d.csv inputfile3"},
      {MORVANE_CCT_EXE, "--from 10 -o d.csv inputfile3"},
      {MORVANE_CCT_EXE, "--hold -5 -o d.csv inputfile3"},
      {MORVANE_CCT_EXE, "--grain-size-astm 40 -o d.csv inputfile3"},
      {MORVANE_CCT_EXE, "-o - inputfile3"},
      {MORVANE_CCT_EXE, "-o inputfile3 inputfile3"},
      {MORVANE_CCT_EXE, "-o d.csv"},
      {MORVANE_TTT_EXE, "--holds 700:400:25 -o d.csv inputfile3"},
      {MORVANE_TTT_EXE, "--holds nan -o d.csv inputfile3"},
      {MORVANE_TTT_EXE, "--longest-hold 0 -o d.csv inputfile3"},
      {MORVANE_TTT_EXE, "--png - inputfile3"},
      {MORVANE_TTT_EXE, "--png ./inputfile3 inputfile3"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("inputfile3", "not read\n");
    const ProgramRun run = run_tool_in(dir.path(), c.exe, c.args);
    EXPECT_EQ(run.status, 2) << c.args << ": " << run.err;
    EXPECT_NE(run.err.find(": usage error: "), std::string::npos) << c.args << ": " << run.err;
    EXPECT_EQ(dir.read("inputfile3"), "not read\n");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"inputfile3"}) << c.args;
  }
  // The austenitising below Ac1 needs the steel: a usage error once it is read.
  ScratchDir dir;
  dir.write("inputfile3", c45e);
  const ProgramRun below = run_tool_in(dir.path(), MORVANE_CCT_EXE, "--from 700 -o d.csv inputfile3");
  EXPECT_EQ(below.status, 2) << below.err;
  EXPECT_NE(below.err.find("austenitising temperature 700.0 degC: at or below the steel's Ac1 (735.0 degC)"),
            std::string::npos)
      << below.err;
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"inputfile3"});
}

}  // namespace
}  // namespace austenite::testing
