// morvane-fit end to end: a fit repeated to the last byte, a parameter the data
// cannot tell, and the failures that must leave every file as it was.

#include "tests/support/synthetic.hpp"
#include "apps/frontend/equilibrium_option.hpp"
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace austenite {
namespace {

using testing::quoted;
using testing::run_tool;
using testing::ScratchDir;

// Fits steels to measurements computed from a known steel, so that the right answer is known
// beforehand. testing::true_steel supplies the truth, testing::synthetic turns rates and measuring
// points into curves and temperature rows, and these go as CSV files beside a steel file into a
// scratch directory where morvane-fit runs. The tests then read the printed text, the fitted steel
// file and the JSON report, from which json_value picks single numbers. Where the program has to
// refuse, they check its status and message and that its output files are absent or unchanged.
const std::string exe = MORVANE_FIT_EXE;

// The value of `key` inside the entry `entry` of the JSON report.
double json_value(const std::string& json, const std::string& entry, const std::string& key) {
  // The brace belongs to the search, so that only an entry holding an object matches, not a
  // mention of the name elsewhere in the report.
  const std::size_t at = json.find("\"" + entry + "\": {");
  if (at == std::string::npos) throw std::runtime_error("no entry " + entry + " in " + json);
  // The search starts at the entry because keys such as "value" recur from entry to entry. The key
  // asked for must be present in the entry.
  const std::size_t k = json.find("\"" + key + "\": ", at);
  // The 4 stands for the two quotes, the colon and the space around the key: "low" takes 3 + 4 = 7
  // characters before its number. std::stod stops by itself at the comma or brace after the
  // number.
  return std::stod(json.substr(k + key.size() + 4));
}

// Runs the program in `dir` (relative file names, so that two runs in two
// directories print the same text).
testing::ProgramRun run_in(const std::filesystem::path& dir, const std::string& args) {
  return testing::run_tool_in(dir, exe, args);
}

TEST(MorvaneFit, RepeatsToTheLastByteWithAnyNumberOfThreads) {
  ScratchDir dir;
  Steel start = testing::true_steel();
  start.izero = 0.013;
  Measurements m = testing::synthetic(testing::measured_points({10.0, 100.0}, true, false, 4.0),
                                      testing::true_steel(), 0.01, 2.0);
  // Start temperatures alone at three rates (the finish column left empty).
  Measurements starts = testing::synthetic(testing::measured_points({10.0, 100.0, 1000.0}, false, true),
                                           testing::true_steel(), 0.0, 2.0);
  for (CharacteristicTemperature& row : starts.temperatures[0].rows) row.finish.reset();
  std::string outputs[2];
  for (int k = 0; k < 2; ++k) {
    const std::filesystem::path run_dir = dir.file("run" + std::to_string(k));
    std::filesystem::create_directory(run_dir);
    write_steel_file(run_dir / "inputfile3", start, "inputfile3");
    testing::write_file(run_dir / "a.csv", testing::curve_csv(m.curves[0]));
    testing::write_file(run_dir / "b.csv", testing::curve_csv(m.curves[1]));
    testing::write_file(run_dir / "starts.csv", testing::temperatures_csv(starts.temperatures[0]));
    const auto run = run_in(run_dir, std::string("inputfile3 --curve a.csv --curve b.csv --temperatures starts.csv "
                                                 "-o fitted --report report.json --max-evaluations 30 --equilibrium builtin --threads ") +
                                         (k == 0 ? "1" : "4"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    outputs[k] = run.out;
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(dir.read("run0/fitted"), dir.read("run1/fitted"));
  EXPECT_EQ(dir.read("run0/report.json"), dir.read("run1/report.json"));
  const std::string json = dir.read("run0/report.json");
  EXPECT_LE(json_value(json, "izero", "low"), 0.05) << json;
  EXPECT_GE(json_value(json, "izero", "high"), 0.05) << json;
  EXPECT_EQ(json.find("\"ac1\""), std::string::npos);
  EXPECT_NE(outputs[0].find("Misfit: root mean square over 41 measured values, in austenite fraction, a "
                            "temperature misfit of 200 K counting as 1 (2 K as 0.01)\n"),
            std::string::npos)
      << outputs[0];
  EXPECT_NE(outputs[0].find("\nFitted steel: fitted (the layout keeps 4 significant digits"), std::string::npos);
  // The fitted file holds the fitted value to the layout's four digits.
  const Steel fitted = read_steel_file(dir.file("run0/fitted"), "fitted");
  EXPECT_NEAR(fitted.izero / json_value(json, "izero", "value"), 1.0, 5e-4);
  EXPECT_EQ(fitted.ac1, 730.0);
  EXPECT_EQ(testing::entries(dir.file("run0")),
            (std::set<std::string>{"a.csv", "b.csv", "fitted", "inputfile3", "report.json", "starts.csv"}));
}

// q barely moves the nucleation rate: on the noisy curves its misfit stays
// within 10 % of the minimum over all of its bounds.
TEST(MorvaneFit, QAloneIsNotIdentifiableAndNothingIsWritten) {
  ScratchDir dir;
  // The fit starts from the very steel that made the curves, so a poor starting point cannot be
  // the reason for the refusal.
  write_steel_file(dir.file("inputfile3"), testing::true_steel(), "inputfile3");
  const Measurements m = testing::synthetic(testing::measured_points({10.0, 100.0}, true, false, 4.0),
                                            testing::true_steel(), 0.01, 2.0);
  dir.write("a.csv", testing::curve_csv(m.curves[0]));
  dir.write("b.csv", testing::curve_csv(m.curves[1]));
  const auto run = run_tool(exe,
                            quoted(dir.file("inputfile3")) + " --curve " + quoted(dir.file("a.csv")) + " --curve " +
                                quoted(dir.file("b.csv")) + " --fit q -o " + quoted(dir.file("fitted")) +
                                " --report " + quoted(dir.file("report.json")) + " --threads 2");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("morvane-fit: error: q is not identifiable from these data: the RMS misfit stays within "
                         "10 % of its minimum ("),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("over the whole range tried, 0.5 to 20"), std::string::npos) << run.err;
  // The finding is printed on standard output as well, although the run fails. Only the files are
  // held back.
  EXPECT_NE(run.out.find("not identifiable from these data"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir.file("fitted")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("report.json")));
}

// Skipped rather than failed where python3 cannot import matplotlib.
TEST(MorvaneFit, PlotsMeasuredAgainstModelled) {
  if (run_tool("/usr/bin/python3", "-c 'import matplotlib'").status != 0) {
    GTEST_SKIP() << "/usr/bin/python3 has no matplotlib (apt-get install python3-matplotlib)";
  }
  ScratchDir dir;
  Steel start = testing::true_steel();
  start.izero = 0.013;
  write_steel_file(dir.file("inputfile3"), start, "inputfile3");
  Measurements m = testing::synthetic(testing::measured_points({100.0}, true, true, 4.0), testing::true_steel(),
                                      0.01, 2.0);
  // With these two rows there are start temperatures at three rates, 10, 100 and 1000 K/s. Their
  // finish stays empty, and the next reset clears it for the 100 K/s row too, so the picture has
  // to be drawn without a single finish temperature.
  m.temperatures[0].rows.push_back({10.0, 731.0, std::nullopt, 0});
  m.temperatures[0].rows.push_back({1000.0, 752.0, std::nullopt, 0});
  m.temperatures[0].rows[0].finish.reset();
  dir.write("a.csv", testing::curve_csv(m.curves[0]));
  dir.write("t.csv", testing::temperatures_csv(m.temperatures[0]));
  const auto run = run_tool(exe,
                            quoted(dir.file("inputfile3")) + " --curve " + quoted(dir.file("a.csv")) +
                                " --temperatures " + quoted(dir.file("t.csv")) + " --png " +
                                quoted(dir.file("fit.png")) + " --max-evaluations 20");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("a temperature misfit of 200 K counting as 1 (2 K as 0.01)"), std::string::npos) << run.out;
  const std::string png = dir.read("fit.png");
  // These eight bytes are the signature that opens every PNG file. They would also be there in a
  // file cut short, so the size is checked as well.
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_GT(png.size(), 20000u);
  // No temporary file may remain beside the finished picture.
  for (const std::string& name : testing::entries(dir.path())) EXPECT_EQ(name.find(".tmp."), std::string::npos);
}

// A fit of the half-thickness writes the fitted steel at full precision, so
// that it reads back with its lengths adding up; a fit of Ac3 writes its
// table; the sensitivity table goes into the report.
TEST(MorvaneFit, WritesFittedLengthsAndTableInFull) {
  ScratchDir dir;
  Steel truth = testing::true_steel();
  truth.lalpha = 5.0e-6;
  // Chosen so that lpearl / lhypo equals composition[0] / 0.77. For a composition[0] of 0.45 the
  // divisor is 0.711, which gives 7.03e-6 and a sum of 12.03e-6, and 7.03 / 12.03 is 0.584, the
  // same as 0.45 / 0.77. Changing lalpha alone would break this relation.
  truth.lpearl = truth.lalpha / (0.77 / truth.composition[0] - 1.0);
  truth.lhypo = truth.lalpha + truth.lpearl;
  // Built after the lengths, since it takes their ratio. Its Ac3 is 785 degC, 10 K above the
  // --ac3-start given to the program.
  truth.equilibrium = std::make_shared<const EquilibriumTable>(
      lever_rule_table(truth.composition[0], truth.lpearl / truth.lhypo, {truth.ac1, 785.0}, 1.0, 1500.0));
  // A slow rate for Ac3, fast ones for the half-thickness.
  Measurements m = testing::synthetic(testing::measured_points({0.1, 10.0, 300.0}, false, true), truth, 0.0, 0.0);
  dir.write("t.csv", testing::temperatures_csv(m.temperatures[0]));
  // The program gets the unchanged true_steel, not `truth`, so both the half-thickness and Ac3
  // have to be found from the temperatures.
  write_steel_file(dir.file("inputfile3"), testing::true_steel(), "inputfile3");
  const auto run = run_in(dir.path(), "inputfile3 --temperatures t.csv --fit lalpha,ac3 --ac3-start 775 "
                                      "--sensitivity -o fitted --report report.json --equilibrium-out eq.csv "
                                      "--no-warnings");
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("\nFitted steel: fitted (every number at full precision)\n"), std::string::npos) << run.out;
  const std::string none = "\nNot identifiable from these measurements (it moves no measured value by more than "
                           "0.5 K or 0.005 in fraction): ";
  const std::size_t at = run.out.find(none);
  ASSERT_NE(at, std::string::npos) << run.out;
  // `none` begins with a newline, found at `at`, so the search for the end of the line starts one
  // character later. What lies between the phrase and that end is the list of names.
  const std::string names = run.out.substr(at + none.size(), run.out.find('\n', at + 1) - at - none.size());
  EXPECT_NE(names.find("q"), std::string::npos) << run.out;
  // The two fitted parameters must be missing from the list, since the measurements were chosen to
  // tell them.
  EXPECT_EQ(names.find("lalpha"), std::string::npos) << names;
  EXPECT_EQ(names.find("ac3"), std::string::npos) << names;
  const std::string json = dir.read("report.json");
  const Steel fitted = read_steel_file(dir.file("fitted"), "fitted");
  // Exact equality of doubles is meant: steel file and report both have to carry enough digits to
  // read back as the same number.
  EXPECT_EQ(fitted.lalpha, json_value(json, "lalpha", "value"));
  EXPECT_EQ(fitted.lhypo, fitted.lalpha + fitted.lpearl);
  // The tolerance is 5 % of the true half-thickness.
  EXPECT_NEAR(fitted.lalpha, 5.0e-6, 0.25e-6);
  // izero is not fitted here and still appears in the table, with a step of a tenth of its value:
  // 0.005 for 0.05.
  EXPECT_NE(json.find("\"sensitivity\": {\"izero\": {\"value\": 0.05, \"step\": 0.005"), std::string::npos) << json;
  const auto table = load_equilibrium(parse_equilibrium_option(dir.file("eq.csv").string()));
  ASSERT_TRUE(table);
  // The table begins at the steel's Ac1. The next two checks place its upper end: the fraction is
  // 1 at the fitted Ac3 and still below 1 one kelvin under it.
  EXPECT_EQ(table->lowest_temperature(), 730.0);
  EXPECT_EQ(table->austenite_fraction(json_value(json, "ac3", "value")), 1.0);
  EXPECT_LT(table->austenite_fraction(json_value(json, "ac3", "value") - 1.0), 1.0);
}

// Failures before any fit: the status, the message, and every file as it was.
TEST(MorvaneFit, FailuresTouchNothing) {
  ScratchDir dir;
  write_steel_file(dir.file("inputfile3"), testing::true_steel(), "inputfile3");
  dir.write("short.csv", "time_s,temperature_C,austenite\n0,20,0\n80,800,0.9\n");
  dir.write("cold.csv", "time_s,temperature_C,austenite\n0,20,0\n10,300,0\n20,700,0\n");
  dir.write("fitted", "old\n");
  const std::string steel = quoted(dir.file("inputfile3"));
  const std::string outputs = " -o " + quoted(dir.file("fitted")) + " --report " + quoted(dir.file("report.json"));
  const struct {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {steel + " --curve " + quoted(dir.file("short.csv")) + " --fit foo", 2,
       "usage error: --fit: 'foo' is not a parameter; the parameters are izero, ac1, q, lalpha, lcol and ac3"},
      {steel + " --curve " + quoted(dir.file("short.csv")) + " --equilibrium-out " + quoted(dir.file("t.csv")), 2,
       "usage error: --equilibrium-out: only a fit of ac3 makes a table; add ac3 to --fit"},
      {steel + " --curve " + quoted(dir.file("short.csv")) + " --fit izero,izero", 2, "--fit: izero is named twice"},
      {steel, 2, "usage error: no measurements: give --curve FILE.csv, --temperatures FILE.csv or --dilatometry RAW"},
      {steel + " --curve " + quoted(dir.file("short.csv")) + " --izero-bounds 1", 2, "usage error: --izero-bounds"},
      {steel + " --curve " + quoted(dir.file("short.csv")) + " --colour red", 2, "usage error"},
      {steel + " --curve " + quoted(dir.file("missing.csv")), 1, "missing.csv"},
      {steel + " --curve " + quoted(dir.file("short.csv")), 1,
       "short.csv: has 2 measured point(s); a curve needs at least 3"},
      {steel + " --curve " + quoted(dir.file("cold.csv")), 1, "cold.csv: every temperature is at or below Ac1"},
      {steel + " --curve " + quoted(dir.file("cold.csv")) + " --izero-bounds 0,1", 1,
       "the bounds of izero must be positive"},
      // Bounds the model cannot take: before, q = NaN reached the model and
      // the measured curve was blamed.
      {steel + " --curve " + quoted(dir.file("cold.csv")) + " --fit q --q-bounds 0,1e200", 1,
       "the bounds of q must lie within 0 to 1e+06"},
      {steel + " --curve " + quoted(dir.file("cold.csv")) + " --fit lcol --lcol-bounds 1e-6,20", 1,
       "the bounds of lcol: a colony diameter of 20 m"},
      {steel + " --curve " + quoted(dir.file("cold.csv")) + " --fit ac1 --ac1-bounds -300,760", 1,
       "the bounds of ac1: Ac1 -300 degC is below absolute zero"},
  };
  for (const auto& c : cases) {
    const auto run = run_tool(exe, c.args + outputs);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << "\n" << run.err;
    EXPECT_EQ(dir.read("fitted"), "old\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("report.json")));
  }
  const auto help = run_tool(exe, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--temperatures"), std::string::npos);
}

// Measurements made with the steel's own equilibrium (a lever-rule table whose
// Ac3 of 760 degC sets it apart from the built-in fits) are
// fitted with that table, and a table that stops short of the heating is an
// error naming it, with nothing written.
TEST(MorvaneFit, TakesTheSteelsEquilibriumTable) {
  ScratchDir dir;
  Steel truth = testing::true_steel();
  const auto table = std::make_shared<const EquilibriumTable>(
      lever_rule_table(truth.composition[0], truth.lpearl / truth.lhypo, {truth.ac1, 760.0}, 1.0, 1500.0));
  truth.equilibrium = table;
  write_equilibrium_table(dir.file("equilibrium.csv"), *table, "equilibrium.csv");
  // This table already reaches its Ac3 at 745 degC but ends at 750, so it covers the
  // transformation and not the rest of the heating.
  write_equilibrium_table(dir.file("short.csv"),
                          *std::make_shared<const EquilibriumTable>(
                              lever_rule_table(truth.composition[0], truth.lpearl / truth.lhypo, {truth.ac1, 745.0}, 1.0, 750.0)),
                          "short.csv");
  Steel start = testing::true_steel();
  start.izero = 0.013;
  // The steel file carries the lengths and the wrong izero. The program learns of the table only
  // through --equilibrium, which is why the same directory can serve runs with it and without it.
  write_steel_file(dir.file("inputfile3"), start, "inputfile3");
  // Made without noise, so that what misfit remains in the run without the table comes mainly from
  // its different equilibrium.
  const Measurements m =
      testing::synthetic(testing::measured_points({0.3, 3.0}, true, false, 4.0), truth, 0.0, 0.0);
  dir.write("a.csv", testing::curve_csv(m.curves[0]));
  dir.write("b.csv", testing::curve_csv(m.curves[1]));
  // Ends with --report, so each run must append the name of its report first and other options
  // after it.
  const std::string common = "inputfile3 --curve a.csv --curve b.csv --max-evaluations 40 --threads 2 --report ";

  const auto with_table = run_in(dir.path(), common + "with.json --equilibrium equilibrium.csv");
  ASSERT_EQ(with_table.status, 0) << with_table.err;
  const auto without = run_in(dir.path(), common + "without.json");
  ASSERT_EQ(without.status, 0) << without.err;
  const std::string json = dir.read("with.json");
  // With the right table the fit has to come back from 0.013 to within 10 % of the true 0.05.
  EXPECT_NEAR(json_value(json, "izero", "value") / 0.05, 1.0, 0.1) << json;
  // The built-in equilibrium cannot follow measurements of another one.
  const double rms_with = std::stod(json.substr(json.find("\"rms_after\": ") + 13));
  const std::string other = dir.read("without.json");
  const double rms_without = std::stod(other.substr(other.find("\"rms_after\": ") + 13));
  // Both runs fit the same curves from the same start, so the two numbers can be compared
  // directly. The table must at least halve the remaining misfit.
  EXPECT_LT(rms_with, 0.5 * rms_without) << json << other;

  const auto short_table = run_in(dir.path(), common + "short.json -o fitted --equilibrium short.csv");
  EXPECT_EQ(short_table.status, 1);
  EXPECT_NE(short_table.err.find("morvane-fit: error: short.csv: "), std::string::npos) << short_table.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("short.json")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("fitted")));
}

}  // namespace
}  // namespace austenite
