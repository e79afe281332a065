// morvane --equilibrium and morvane-eqtable as a user runs them: `builtin` leaves
// every byte of the shipped examples as it is; a lever-rule table of the 1045
// steel's measured Ac1 and Ac3 moves the end of slow heating to Ac3 and the
// intercritical austenite to the lever rule; bad tables and bad options are
// refused with the file, the line and the value, and touch nothing.

#include "tests/support/scratch.hpp"
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace austenite::testing {
namespace {

const std::string examples = std::string(AUS_SOURCE_DIR) + "/examples/";

// AISI 1045 as its datasheet gives it (0.45 C, 0.28 Si, 0.59 Mn), Ac1 725 degC,
// with the microstructure of the shipped medium-carbon example.
const std::string steel_1045 =
    "0.450  0.280  0.590  0.000  0.000  0.000  0.000\n"
    ".4000E-05  .9625E-05  .1800E-06  .5625E-05  .1500E-04\n"
    "725.0\n"
    ".1300E-01  .5334E+01\n";

ProgramRun run_morvane(const ScratchDir& dir, const std::string& args) {
  return run_tool(MORVANE_EXE, "--dir " + quoted(dir.path()) + " --network default " + args);
}

// Rows of a --csv file: time, temperature, austenite.
struct Row {
  double time, temp, austenite;
};
std::vector<Row> csv_rows(const std::string& text) {
  std::vector<Row> rows;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    Row r{};
    char comma = 0;
    std::istringstream fields(line);
    fields >> r.time >> comma >> r.temp >> comma >> r.austenite;
    rows.push_back(r);
  }
  return rows;
}

// ------------------------------------------------------------ builtin

class SpecSource : public ::testing::TestWithParam<const char*> {};

TEST_P(SpecSource, IsTheShippedExampleByteForByte) {
  const std::string example = examples + GetParam() + "/";
  ScratchDir dir;
  for (const char* name : {"inputfile3", "temperature", "weightfile", "minmaxfile"}) {
    dir.write(name, read_file(example + name));
  }
  const ProgramRun run = run_tool(MORVANE_EXE, "--dir " + quoted(dir.path()) + " --equilibrium builtin");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, read_file(example + "console.txt"));
  EXPECT_EQ(without_warnings(run.err), "");  // the dip warns of its cooling, as it does without the option
  EXPECT_EQ(dir.read("outputfile2"), read_file(example + "outputfile2"));
}

INSTANTIATE_TEST_SUITE_P(Examples, SpecSource,
                         ::testing::Values("c045-medium/heat-1Ks", "c045-medium/intercritical-760C",
                                           "c045-medium/dip-below-ac1", "c020-lowalloy/heat-10Ks"));

// ------------------------------------------------- the steel's diagram

// --equilibrium steel takes Ac3 from the file's fifth line (or Andrews' formula,
// and says which), and slow heating finishes within 3 K of it; the same file
// run without the option is read as the model reads it, line 5 unseen.
TEST(SteelDiagramOption, FinishesAtTheFilesAc3AndSaysWhereItCameFrom) {
  std::string schedule = "0 20\n";
  for (int k = 0; k <= 130; ++k) schedule += std::to_string(10 * k + 100) + " " + std::to_string(700 + k) + "\n";
  schedule += "-1 0\n";
  struct Case {
    std::string fifth_line;
    double ac3;
    const char* said;
  };
  for (const Case& c : {Case{"798\n", 798.0, "Ac3 = 798.0 degC (the fifth line of the steel's file)"},
                        Case{"", 910.0 - 203.0 * std::sqrt(0.45) + 44.7 * 0.28, "by Andrews' formula"}}) {
    SCOPED_TRACE(c.said);
    ScratchDir dir;
    dir.write("inputfile3", steel_1045 + c.fifth_line);
    dir.write("temperature", schedule);
    const ProgramRun run = run_morvane(dir, "--equilibrium steel --csv " + quoted(dir.file("results.csv")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("morvane: note: the steel's diagram on Ac1 = 725.0 degC and Ac3 = "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    double reached = NAN;
    for (const auto& r : csv_rows(dir.read("results.csv"))) {
      if (r.austenite >= 0.99) {
        reached = r.temp;
        break;
      }
    }
    EXPECT_NEAR(reached, c.ac3, 3.0);
    ScratchDir plain;
    plain.write("inputfile3", steel_1045 + "not a number\n");
    plain.write("temperature", schedule);
    EXPECT_EQ(run_morvane(plain, "--equilibrium builtin").status, 0);
  }
}

// morvane-eqtable's default is the steel's diagram with every carbon column:
// the table given back gives the run of --equilibrium steel, every fraction
// within 1e-9 and every level temperature of the diagram within 0.01 K.
TEST(SteelDiagramOption, TableWrittenAndReadGivesTheRunOfTheDiagram) {
  ScratchDir dir;
  const ProgramRun made = run_tool(MORVANE_STEEL_EXE, "--grade 42CrMo4 --ferrite-half-thickness-um 5 --spacing-um 0.2 "
                                                      "--colony-um 10 -o " + quoted(dir.file("inputfile3")));
  ASSERT_EQ(made.status, 0) << made.err;
  const ProgramRun table = run_tool(EQTABLE_EXE, quoted(dir.file("inputfile3")) + " -o " + quoted(dir.file("t.csv")));
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("the steel's diagram on Ac1 = 745 and Ac3 = 790 degC"), std::string::npos) << table.out;
  const std::string text = dir.read("t.csv");
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "temperature_C,austenite_fraction,c_gamma_alpha,c_gamma_theta,c_alpha_gamma,c_gamma_ferrite_front");
  // A heating through the intercritical range, a hold at 760 degC and on to 900.
  std::string schedule = "0 20\n";
  for (int k = 0; k <= 160; ++k) schedule += std::to_string(10 * k + 100) + " " + std::to_string(700 + k) + "\n";
  for (int k = 1; k <= 30; ++k) schedule += std::to_string(1700 + 20 * k) + " 860\n";
  schedule += "-1 0\n";
  dir.write("temperature", schedule);
  std::vector<std::vector<Row>> runs;
  for (const std::string& choice : {std::string("steel"), quoted(dir.file("t.csv"))}) {
    const ProgramRun run = run_morvane(dir, "--equilibrium " + choice + " --csv " + quoted(dir.file("r.csv")));
    ASSERT_EQ(run.status, 0) << run.err;
    runs.push_back(csv_rows(dir.read("r.csv")));
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (std::size_t k = 0; k < runs[0].size(); ++k) EXPECT_NEAR(runs[0][k].austenite, runs[1][k].austenite, 1e-9) << k;
  EXPECT_GT(runs[0].back().austenite, 0.999);
  std::vector<std::string> diagrams;
  for (const std::string& choice : {std::string("steel"), quoted(dir.file("t.csv"))}) {
    const ProgramRun run = run_tool(MORVANE_CHT_EXE, quoted(dir.file("inputfile3")) + " --network default --rates "
                                    "0.05,1,100 --peak 950 --equilibrium " + choice + " --no-warnings --csv " +
                                    quoted(dir.file("cht.csv")));
    ASSERT_EQ(run.status, 0) << run.err;
    diagrams.push_back(dir.read("cht.csv"));
  }
  std::istringstream a(diagrams[0]), b(diagrams[1]);
  std::string la, lb;
  while (std::getline(a, la) && std::getline(b, lb)) {
    std::istringstream fa(la), fb(lb);
    std::string x, y;
    while (std::getline(fa, x, ',') && std::getline(fb, y, ',')) {
      if (x.empty() || x[0] == 'r' || x[0] == 'T' || x[0] == 'f') {
        EXPECT_EQ(x, y);
        continue;
      }
      EXPECT_NEAR(std::stod(x), std::stod(y), 0.01) << la << " / " << lb;
    }
  }
}

// ------------------------------------------------- the lever-rule table

struct Steel1045 : ::testing::Test {
  ScratchDir dir;
  void SetUp() override {
    dir.write("inputfile3", steel_1045);
    const ProgramRun table = run_tool(EQTABLE_EXE, "--equilibrium builtin --ac1 725 --ac3 798 " + quoted(dir.file("inputfile3")) + " -o " +
                                                    quoted(dir.file("c45.csv")));
    ASSERT_EQ(table.status, 0) << table.err;
    ASSERT_NE(table.out.find("c45.csv: 75 rows, 725 to 1500 degC"), std::string::npos) << table.out;
  }
  std::vector<Row> run(const std::string& schedule) {
    dir.write("temperature", schedule);
    const ProgramRun run = run_morvane(dir, "--equilibrium " + quoted(dir.file("c45.csv")) + " --csv " +
                                             quoted(dir.file("results.csv")));
    EXPECT_EQ(run.status, 0) << run.err;
    return csv_rows(dir.read("results.csv"));
  }
};

TEST_F(Steel1045, TableIsTheLeverRuleOnTheA3Line) {
  const std::string text = dir.read("c45.csv");
  EXPECT_EQ(text.substr(0, text.find('\n')), "temperature_C,austenite_fraction");
  // At Ac1 the steel's own pearlite fraction, 5.625 / 9.625 (the lever rule
  // with carbon-free ferrite, 0.45 / 0.77, that the dialogue derives the
  // lengths from).
  EXPECT_NE(text.find("\n725,0.5844155844155844\n"), std::string::npos);
  EXPECT_NE(text.find("\n798,1\n1500,1\n"), std::string::npos);
}

// 0.1 K/s from 700 degC, a point every kelvin: 99 % austenite within 3 K of
// Ac3 = 798 degC (the built-in fits finish near 766 degC).
TEST_F(Steel1045, SlowHeatingReaches99PercentAtAc3) {
  std::string schedule = "0 20\n";
  for (int k = 0; k <= 130; ++k) schedule += std::to_string(10 * k + 100) + " " + std::to_string(700 + k) + "\n";
  schedule += "-1 0\n";
  const auto rows = run(schedule);
  double reached = NAN;
  for (const auto& r : rows) {
    if (r.austenite >= 0.99) {
      reached = r.temp;
      break;
    }
  }
  EXPECT_NEAR(reached, 798.0, 3.0);
  // Below Ac3 it stays at most a step's growth above the lever rule.
  for (const auto& r : rows) {
    if (r.temp >= 740.0 && r.temp <= 790.0) {
      const double c1 = 0.45 / (5.625 / 9.625);  // the austenite carbon at Ac1, wt.%
      const double c_gamma = c1 + (0.45 - c1) * (r.temp - 725.0) / 73.0;
      EXPECT_NEAR(r.austenite, 0.45 / c_gamma, 0.02) << r.temp;
    }
  }
}

// Heated at 1 K/s to 760 degC and held an hour, a point every 10 s: the lever
// rule's 0.7298 (the cap is checked at every sub-step, so the fraction ends at
// most one sub-step's growth above it).
TEST_F(Steel1045, IntercriticalHoldReachesTheLeverRule) {
  std::string schedule = "0 20\n";
  for (int k = 0; k <= 60; ++k) schedule += std::to_string(680 + k) + " " + std::to_string(700 + k) + "\n";
  for (int k = 1; k <= 360; ++k) schedule += std::to_string(740 + 10 * k) + " 760\n";
  schedule += "-1 0\n";
  const auto rows = run(schedule);
  const double c1 = 0.45 / (5.625 / 9.625);
  const double lever = 0.45 / (c1 - (c1 - 0.45) * 35.0 / 73.0);
  EXPECT_NEAR(rows.back().austenite, lever, 1e-3);
}

// ---------------------------------------------------------- bad tables

struct BadTable {
  const char* name;
  const char* table;
  const char* message;  // the whole of standard error
};

const BadTable bad_tables[] = {
    {"falling temperature", "temperature_C,austenite_fraction\n720,0.5\n760,0.7\n750,0.8\n",
     "morvane: error: eq.csv: line 4: temperature 750 degC does not exceed the 760 degC of the row before: "
     "temperatures must increase\n"},
    {"fraction above 1", "temperature_C,austenite_fraction\n720,0.5\n\n800,1.2\n",
     "morvane: error: eq.csv: line 4: austenite_fraction = 1.2 lies outside 0 to 1\n"},
    {"negative fraction", "austenite_fraction,temperature_C\n-0.1,720\n1,800\n",
     "morvane: error: eq.csv: line 2: austenite_fraction = -0.1 lies outside 0 to 1\n"},
    {"not a number", "temperature_C,austenite_fraction\n720,0.5\n800,one\n",
     "morvane: error: eq.csv: line 3: column 'austenite_fraction': 'one' is not a number (a decimal number with "
     "a point, not nan or inf)\n"},
    {"misspelt column", "temperature_C,austenite_fraction,c_gamma_alfa\n720,0.5,0.7\n800,1,0.4\n",
     "morvane: error: eq.csv: line 1: unknown column 'c_gamma_alfa' (the columns of an equilibrium table are "
     "temperature_C,austenite_fraction,c_gamma_alpha,c_gamma_theta,c_alpha_gamma,c_gamma_ferrite_front)\n"},
    {"no fraction", "temperature_C\n720\n800\n",
     "morvane: error: eq.csv: line 1: no column 'austenite_fraction' in the header (it has 'temperature_C')\n"},
    {"header only", "temperature_C,austenite_fraction\n", "morvane: error: eq.csv: has a header but no rows\n"},
};

TEST(BadEquilibriumTable, RefusedBeforeAnythingIsWritten) {
  for (const auto& bad : bad_tables) {
    ScratchDir dir;
    dir.write("inputfile3", steel_1045);
    dir.write("temperature", "0 20\n100 800\n-1 0\n");
    dir.write("outputfile2", "kept\n");
    dir.write("eq.csv", bad.table);
    const ProgramRun run = run_tool_in(dir.path(), MORVANE_EXE, "--network default --equilibrium eq.csv");
    EXPECT_EQ(run.status, 1) << bad.name;
    EXPECT_EQ(run.err, bad.message) << bad.name;
    EXPECT_EQ(run.out, "") << bad.name;
    EXPECT_EQ(dir.read("outputfile2"), "kept\n") << bad.name;
  }
}

TEST(BadEquilibriumTable, MissingFileIsNamed) {
  ScratchDir dir;
  dir.write("inputfile3", steel_1045);
  const ProgramRun run = run_morvane(dir, "--equilibrium " + quoted(dir.file("none.csv")));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("none.csv"), std::string::npos) << run.err;
}

// A table that ends at 780 degC, a run that heats on to 800: the run stops in
// the interval that first needs 781 degC, after the table rows written so far;
// --csv is not written.
TEST(BadEquilibriumTable, TableThatDoesNotCoverTheRunNamesTheTemperature) {
  ScratchDir dir;
  dir.write("inputfile3", steel_1045);
  std::string schedule = "0 20\n";
  for (int t = 700; t <= 800; ++t) schedule += std::to_string(t) + " " + std::to_string(t) + "\n";
  dir.write("temperature", schedule + "-1 0\n");
  dir.write("eq.csv", "temperature_C,austenite_fraction\n725,0.57\n780,0.9\n");
  const ProgramRun run = run_morvane(dir, "--equilibrium " + quoted(dir.file("eq.csv")) + " --csv " +
                                           quoted(dir.file("r.csv")));
  EXPECT_EQ(run.status, 1);
  // The table's 0.57 at Ac1 is not the steel's pearlite fraction: a warning
  // before the error.
  EXPECT_EQ(run.err, "morvane: warning: inputfile3: line 3: the equilibrium table gives an austenite fraction of "
                     "0.57 at Ac1 725 degC, but the steel's pearlite fraction (lpearl / lhypo) is 0.584416 (more "
                     "than 0.01 apart): the table was made for another steel or by another lever rule; "
                     "morvane-eqtable makes one from the steel's own\n"
                     "morvane: error: " + dir.file("eq.csv").string() +
                         ": the run needs the equilibrium at 781 degC, outside the table (725 to 780 degC), on the "
                         "way to the schedule point 782 s, 782 degC (line 84 of \"temperature\")\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("r.csv")));
}

// The carbon columns are needed from the first sub-step above Ac1: 725 to 800
// degC in 1000 sub-steps of 0.075 K, the first at 725.075 degC.
TEST(BadEquilibriumTable, CarbonColumnsAreNeededFromTheFirstSubStep) {
  ScratchDir dir;
  dir.write("inputfile3", steel_1045);
  dir.write("temperature", "0 20\n100 725\n200 800\n-1 0\n");
  dir.write("eq.csv", "temperature_C,austenite_fraction,c_gamma_alpha,c_alpha_gamma\n725.1,0.6,0.7,0.02\n"
                      "900,1,0.05,0.01\n");
  const ProgramRun run = run_morvane(dir, "--equilibrium " + quoted(dir.file("eq.csv")));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(": the run needs the equilibrium at 725.075 degC, outside the table (725.1 to 900 degC), "
                         "on the way to the schedule point 200 s, 800 degC (line 3 of \"temperature\")"),
            std::string::npos)
      << run.err;
}

// A fitted steel names the equilibrium it was fitted under, in its file, the
// report and on the console; morvane warns of a run under another, and not of
// a run under the same one (nor of the note as stray values).
TEST(SteelDiagramOption, FittedSteelNamesItsEquilibriumAndMorvaneWarnsUnderAnother) {
  ScratchDir dir;
  const std::string example = std::string(AUS_SOURCE_DIR) + "/examples/c035-fit-lengths/";
  dir.write("inputfile3", read_file(example + "inputfile3"));
  dir.write("measured.csv", read_file(example + "measured.csv"));
  const ProgramRun fit = run_tool_in(dir.path(), MORVANE_FIT_EXE,
                                     "inputfile3 --temperatures measured.csv --fit izero --max-evaluations 12 "
                                     "--threads 2 --network default --equilibrium builtin -o fitted --report r.json");
  ASSERT_EQ(fit.status, 0) << fit.err;
  EXPECT_NE(fit.out.find("\nEquilibrium: built-in fits; Ac1 728.0 degC from inputfile3, Ac3 "), std::string::npos)
      << fit.out;
  EXPECT_NE(fit.out.find(" degC of the built-in fits\n"), std::string::npos) << fit.out;
  EXPECT_NE(fit.out.find("It was fitted under built-in fits: run it with --equilibrium builtin"), std::string::npos)
      << fit.out;
  EXPECT_NE(dir.read("fitted").find("  fitted under --equilibrium builtin\n"), std::string::npos) << dir.read("fitted");
  const std::string json = dir.read("r.json");
  EXPECT_NE(json.find("\"equilibrium\": {\"name\": \"built-in fits\", \"option\": \"builtin\", \"ac1_C\": 728, "
                      "\"ac1_source\": \"from inputfile3\", \"ac3_C\": "),
            std::string::npos)
      << json;

  dir.write("temperature", "0 20\n60 800\n-1 -1\n");
  const std::string warning = "fitted: fitted under --equilibrium builtin, run here under --equilibrium steel";
  const ProgramRun other = run_morvane(dir, "--steel " + quoted(dir.file("fitted")) + " --equilibrium steel");
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_NE(other.err.find(warning), std::string::npos) << other.err;
  const ProgramRun same = run_morvane(dir, "--steel " + quoted(dir.file("fitted")) + " --equilibrium builtin");
  ASSERT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.err.find("fitted under"), std::string::npos) << same.err;
  EXPECT_EQ(same.err.find("values"), std::string::npos) << same.err;
}

// ---------------------------------------------------- morvane-eqtable

struct BadEqtable {
  const char* name;
  const char* steel;  // inputfile3
  const char* args;   // before the file and -o
  int status;
  const char* phrase;
};

TEST(Eqtable, RefusesAndWritesNothing) {
  const std::string eutectoid = "0.800" + std::string(steel_1045).substr(5);
  const BadEqtable rows[] = {
      {"Ac3 below Ac1", steel_1045.c_str(), "--ac1 725 --ac3 700", 2,
       "usage error: --ac1 725 and --ac3 700: Ac3 must lie above Ac1"},
      {"no Ac3", steel_1045.c_str(), "--ac1 725", 2,
       "usage error: --equilibrium builtin (the lever rule on a straight A3 line) needs --ac1 and --ac3"},
      {"step zero", steel_1045.c_str(), "--ac1 725 --ac3 798 --step 0", 2, "usage error: --step"},
      {"top below Ac3", steel_1045.c_str(), "--ac1 725 --ac3 798 --top 790", 2, "--top 790: it must lie above"},
      {"not hypoeutectoid", eutectoid.c_str(), "--ac1 725 --ac3 798", 1,
       "error: steel: carbon 0.8 wt.%: the lever rule on the A3 line needs a hypoeutectoid steel"},
      {"file's Ac1 below the table", steel_1045.c_str(), "--ac1 730 --ac3 798", 1,
       "error: steel: Ac1 = 725 degC, below --ac1 730 degC"},
  };
  for (const auto& row : rows) {
    ScratchDir dir;
    dir.write("steel", row.steel);
    const ProgramRun run = run_tool_in(dir.path(), EQTABLE_EXE, "--equilibrium builtin " + std::string(row.args) + " steel -o t.csv");
    EXPECT_EQ(run.status, row.status) << row.name << ": " << run.err;
    EXPECT_NE(run.err.find(row.phrase), std::string::npos) << row.name << ": " << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("t.csv"))) << row.name;
  }
}

}  // namespace
}  // namespace austenite::testing
