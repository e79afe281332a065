// morvane-dilatometry end to end: a record with a preamble, in um, read into
// its fraction file, report and picture; records it cannot read refused with
// their message and nothing written; usage errors.

#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace austenite::testing {
namespace {

ProgramRun dilatometry(const std::filesystem::path& dir, const std::string& args) {
  return run_tool_in(dir, MORVANE_DILATOMETRY_EXE, args);
}

double logistic(double T, double mid, double width) { return 1.0 / (1.0 + std::exp(-(T - mid) / width)); }

// A heating at 1 K/s, 4 points per s, to `peak` on a 10 mm sample, a hold of
// 30 s and a cooling at 2 K/s: ferrite and pearlite expand by 1.4e-5/K, the
// austenite by 2.2e-5/K, 2e-3 shorter at 750 degC; noise 0.1 um.
std::string record(double peak, double noise_um = 0.1) {
  std::mt19937 random(11);
  std::normal_distribution<double> gauss(0.0, 1.0);
  const auto low = [](double T) { return 1.4e-5 * T; };
  const auto high = [](double T) { return 1.05e-2 - 2.0e-3 + 2.2e-5 * (T - 750.0); };
  const auto heated = [](double T) { return 0.4 * logistic(T, 745.0, 3.0) + 0.6 * logistic(T, 790.0, 8.0); };
  std::ostringstream out;
  out << "Sample: C45, L0 = 10 mm\n\nTime/s\tTemp./°C\tdL/µm\n";
  double t = 0.0;
  const auto add = [&](double T, double strain) {
    out << t << '\t' << T + 0.1 * gauss(random) << '\t' << strain * 1.0e4 + noise_um * gauss(random) << '\n';
    t += 0.25;
  };
  for (double T = 20.0; T < peak; T = 20.0 + t) add(T, (1.0 - heated(T)) * low(T) + heated(T) * high(T));
  for (int k = 0; k < 120; ++k) add(peak, (1.0 - heated(peak)) * low(peak) + heated(peak) * high(peak));
  for (double T = peak, t0 = t; T > 100.0; T = peak - 2.0 * (t - t0)) {
    const double a = logistic(T, 650.0, 10.0);
    add(T, a * high(T) + (1.0 - a) * (5.0e-4 + 1.3e-5 * T));
  }
  return out.str();
}

TEST(MorvaneDilatometry, ReadsARecordIntoFractionReportAndPicture) {
  ScratchDir dir;
  dir.write("raw.txt", record(900.0));
  const ProgramRun run = dilatometry(dir.path(), "raw.txt --length-mm 10 -o fraction.csv --cooling-output cooling.csv "
                                                 "--report dil.json --png dil.png");
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* said : {"raw.txt: ", "time 'Time/s', temperature 'Temp./°C', change in length 'dL/µm' (um) on L0 = 10.0 mm",
                           "Heating: lines ", "  Ac1 73", "  Ac3 8", "Hold: to line ", "Cooling: lines ",
                           "  start 68", "Fraction: fraction.csv", "Picture: dil.png"}) {
    EXPECT_NE(run.out.find(said), std::string::npos) << said << "\n" << run.out;
  }
  const std::string fraction = dir.read("fraction.csv");
  EXPECT_EQ(fraction.rfind("time_s,temperature_C,austenite\n0,", 0), 0u);
  // Through the heating and the hold: ends in austenite.
  const std::string last = fraction.substr(fraction.rfind('\n', fraction.size() - 2) + 1);
  EXPECT_NEAR(std::stod(last.substr(last.rfind(',') + 1)), 1.0, 0.02) << last;
  const std::string report = dir.read("dil.json");
  for (const char* key : {"\"low_baseline\"", "\"high_baseline\"", "\"Ac1\"", "\"Ac3\"", "\"expansion_per_K\"",
                          "\"transformation_strain\"", "\"austenite_baseline\"", "\"product_baseline\"",
                          "\"length_mm\": 10"}) {
    EXPECT_NE(report.find(key), std::string::npos) << key;
  }
  EXPECT_GT(dir.read("dil.png").size(), 10000u);
  EXPECT_EQ(dir.read("cooling.csv").rfind("time_s,temperature_C,austenite\n", 0), 0u);
}

TEST(MorvaneDilatometry, RefusesRecordsItCannotReadAndWritesNothing) {
  struct Bad {
    std::string text;
    std::string args;
    std::string said;
  };
  const std::vector<Bad> cases{
      {record(700.0), "--length-mm 10", "morvane-dilatometry: error: raw.txt: the curve never leaves its low-temperature"},
      {record(900.0, 3.0), "--length-mm 10", "raw.txt: the heating is too noisy to place a baseline: its strain "
                                             "scatters by 0.0003 (3 um on 10.0 mm) per point"},
      {record(900.0), "", "raw.txt: the change in length 'dL/µm' is in um: give the sample's length L0 in mm to make it a strain (--length-mm"},
      {"time,temperature\n0,20\n", "", "raw.txt: the header on line 1: no column of the change in length"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.said);
    ScratchDir dir;
    dir.write("raw.txt", c.text);
    const ProgramRun run = dilatometry(dir.path(), "raw.txt -o f.csv --report r.json " + c.args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"raw.txt"});
  }
}

// morvane-fit on a record: its reading in the console and in the report.
TEST(MorvaneDilatometry, FitTakesRecordsBesideTheOtherMeasurements) {
  ScratchDir dir;
  dir.write("raw.txt", record(900.0));
  std::filesystem::copy_file(std::filesystem::path(AUS_SOURCE_DIR) / "examples/c045-medium/heat-1Ks/inputfile3",
                             dir.file("inputfile3"));
  const ProgramRun run = run_tool_in(dir.path(), MORVANE_FIT_EXE,
                                     "inputfile3 --dilatometry raw.txt --length-mm 10 --report fit.json "
                                     "--max-evaluations 20");
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* said : {"morvane-fit: the record raw.txt (carbon-aware (inputfile3), offset 5e-05; ", "  Ac1 73",
                           "  transformation strain -0.00"}) {
    EXPECT_NE(run.out.find(said), std::string::npos) << said << "\n" << run.out;
  }
  const std::string report = dir.read("fit.json");
  EXPECT_NE(report.find("\"izero\": {\"value\": "), std::string::npos) << report;
  EXPECT_NE(report.find(", \"dilatometry\": [\n{\"file\": \"raw.txt\""), std::string::npos) << report;
  // A record the analysis refuses stops the fit before it starts.
  dir.write("cold.txt", record(700.0));
  const ProgramRun cold = run_tool_in(dir.path(), MORVANE_FIT_EXE, "inputfile3 --dilatometry cold.txt --length-mm 10");
  EXPECT_EQ(cold.status, 1);
  EXPECT_NE(cold.err.find("morvane-fit: error: cold.txt: the curve never leaves"), std::string::npos) << cold.err;
  EXPECT_EQ(run_tool_in(dir.path(), MORVANE_FIT_EXE, "inputfile3 --curve x.csv --length-mm 10").status, 2);
}

TEST(MorvaneDilatometry, UsageErrorsWriteNothing) {
  for (const char* args : {"", "raw.txt --low 700", "raw.txt --high a:b", "raw.txt --low 600:500",
                           "raw.txt --offset 0", "raw.txt --length-mm -1", "raw.txt -o -", "raw.txt --unit furlong",
                           "raw.txt --columns 1,2", "raw.txt -o raw.txt", "raw.txt --png ''"}) {
    ScratchDir dir;
    dir.write("raw.txt", "not read\n");
    const ProgramRun run = dilatometry(dir.path(), args);
    EXPECT_EQ(run.status, 2) << args << ": " << run.err;
    EXPECT_NE(run.err.find("morvane-dilatometry: usage error: "), std::string::npos) << args << ": " << run.err;
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"raw.txt"}) << args;
  }
}

}  // namespace
}  // namespace austenite::testing
