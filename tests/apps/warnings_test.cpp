// Warnings of input that runs but is almost certainly a mistake, end to end.
// Every case runs twice, as it stands and with --no-warnings: standard output,
// the file the program writes and the exit status must be the same bytes, the
// silenced run must write nothing but what it writes anyway on standard error,
// and the warned run must say what the case expects, at its line.

#include "tests/support/process.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace austenite::testing {
namespace {

const std::string source_dir = AUS_SOURCE_DIR;
const std::string examples = source_dir + "/examples";

// The 0.45 C steel of the examples (Andrews' Ac1 724.5 degC, Ac1 724 degC).
const std::string composition = "0.450  0.250  0.700  0.200  0.100  0.020  0.000\n";
const std::string lengths = ".4000E-05  .9625E-05  .1800E-06  .5625E-05  .1500E-04\n";
const std::string ac1 = "724.0\n";
const std::string fitting = ".1300E-01  .5334E+01\n";
const std::string steel = composition + lengths + ac1 + fitting;

// Heating at 1 K/s from 700 to 800 degC in 1 K points: nothing to warn of.
std::string fine_heating(double from = 700.0, double to = 800.0) {
  std::string text = "0 20\n";
  for (double t = from; t <= to; t += 1.0) text += std::to_string(t - from + 680.0) + ' ' + std::to_string(t) + '\n';
  return text;
}
const std::string below_ac1 = "0 20\n100 700\n-1 0\n";

// kestrovan's answers for the example of its own tests.
std::vector<std::string> example_answers() {
  return {"0.385", "0.25", "0.80", "0.10", "0.05", "0.02", "0", "5.0e-6", "2.0e-7", "1.0e-5", "725", "y"};
}
std::string answers_with(std::size_t index, const std::string& answer) {
  auto all = example_answers();
  all[index] = answer;
  std::string text;
  for (const auto& a : all) text += a + '\n';
  return text;
}

struct Case {
  const char* name;
  const char* program;        // "morvane" or "kestrovan"
  std::string inputfile3;     // morvane: the steel
  std::string temperature;    // morvane: the schedule
  bool network = true;        // morvane: the default network's files in the run directory
  std::string answers;        // kestrovan: standard input
  std::vector<std::string> says;  // parts of the warnings, each in some warning line
  int status = 0;
  std::vector<std::string> args = {};  // of both runs
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

Case morvane(const char* name, std::string inputfile3, std::string temperature, std::vector<std::string> says,
             int status = 0, bool network = true) {
  return {name, "morvane", std::move(inputfile3), std::move(temperature), network, "", std::move(says), status};
}
Case kestrovan(const char* name, std::string answers, std::vector<std::string> says, int status = 0) {
  return {name, "kestrovan", "", "", false, std::move(answers), std::move(says), status};
}

const std::string fine = fine_heating() + "-1 0\n";
const std::string coarse = "0 20\n650 670\n700 720\n750 770\n800 820\n850 870\n900 920\n-1 0\n";

std::vector<Case> cases() {
  return {
      morvane("clean_run", steel, fine, {}),
      morvane("lengths_in_micrometres", composition + "4  9.625  0.18  5.625  15\n" + ac1 + fitting, below_ac1,
              {"inputfile3: line 2: lengths are in metres: a ferrite half-thickness of 4 m lies outside",
               "did you mean 4e-06 (4 micrometres)?", "a pearlite spacing of 0.18 m",
               "a pearlite colony diameter of 15 m"}),
      morvane("spacing_not_below_colony", composition + ".4000E-05  .9625E-05  .2000E-04  .5625E-05  .1500E-04\n" +
                                              ac1 + fitting,
              below_ac1,
              {"inputfile3: line 2: the pearlite spacing 2e-05 m is not smaller than the colony diameter 1.5e-05 m",
               "inputfile3: line 2: the ferrite half-thickness 4e-06 m is smaller than the pearlite spacing"}),
      // morvane runs these as it always has; the new programs refuse the second.
      morvane("lengths_not_adding_up", composition + "4e-6  20e-6  1.8e-7  5.625e-6  1.5e-5\n" + ac1 + fitting, fine,
              {"inputfile3: line 2: the repeat-unit half-thickness 2e-05 m is not the ferrite half-thickness plus "
               "the pearlite half-thickness (9.625e-06 m): the starting fractions, ferrite 0.2 and pearlite 0.28125, "
               "sum to 0.48125 where they must sum to 1"}),
      morvane("ferrite_thicker_than_the_repeat", composition + "4  9.625e-6  1.8e-7  5.625e-6  1.5e-5\n" + ac1 + fitting,
              below_ac1, {"inputfile3: line 2: the starting ferrite fraction", "is 415584, outside 0 to 1"}),
      morvane("negative_manganese", "0.45 0.25 -0.7 0.2 0.1 0.02 0\n" + lengths + ac1 + fitting, below_ac1,
              {"inputfile3: line 1: manganese -0.7 wt.% is negative; did you mean 0.7 wt.%?"}),
      morvane("chromium_off_network", "0.45 0.25 0.7 3 0.1 0.02 0\n" + lengths + "775\n" + fitting, below_ac1,
              {"inputfile3: line 1: chromium 3 wt.% lies outside 0 to 2 wt.%, the range the driving-force network "
               "was fitted on"}),
      morvane("ac1_far_from_andrews", composition + lengths + "650\n" + fitting, below_ac1,
              {"inputfile3: line 3: Ac1 650 degC is 74.475 K below 724.475 degC, Andrews' Ac1"}),
      morvane("ac1_in_kelvin", composition + lengths + "997\n" + fitting, below_ac1,
              {"inputfile3: line 3: Ac1 997 degC", "did you mean 724 degC (997 K)?"}),
      // Read as C 0, Si 45, Mn 0, ...: the model cannot run it, and the warning
      // says why before the error does.
      morvane("inputfile3_decimal_comma", "0,45 0,25 0,70 0,20 0,10 0,02 0\n" + lengths + ac1 + fitting, below_ac1,
              {"inputfile3: line 1: 13 values ('0,45 0,25 0,70 0,20 0,10 0,02 0'); 7 are read", "a decimal comma?"},
              1),
      morvane("schedule_in_kelvin", steel, "0 293\n100 1223\n200 1223\n-1 0\n",
              {"temperature: line 2: 1223 degC lies above Ac1 and outside 677 to 1027 degC (950 to 1300 K)",
               "temperatures are in degC (1223 K would be 950 degC) (and 1 more line, the last line 3)"}),
      // Up to 1013 K no point leaves the network's range: the start at room
      // temperature is what shows the kelvin.
      morvane("intercritical_hold_in_kelvin", steel, "0 293\n100 1013\n700 1013\n-1 0\n",
              {"temperature: line 1: the schedule starts at 293 degC, room temperature in kelvin: temperatures are in "
               "degC (293 K would be 20 degC)"}),
      morvane("above_melting", steel, "0 20\n100 1600\n-1 0\n",
              {"temperature: line 2: 1600 degC lies above 1538 degC, the melting point of iron"}),
      morvane("schedule_decimal_comma", steel, "0 20\n0,200 21\n100 700\n-1 0\n",
              {"temperature: line 2: 3 values ('0,200 21'); 2 are read, as a point", "a decimal comma?"}),
      morvane("schedule_extra_value", steel, "0 20\n100 700 650\n-1 0\n",
              {"temperature: line 2: 3 values ('100 700 650')", "the rest of the line is not read"}),
      morvane("time_backwards", steel, "0 20\n100 700\n90 710\n-1 0\n",
              {"temperature: line 3: time 90 s is earlier than 100 s of the point before"}),
      morvane("cooling_after_austenite", steel, fine_heating(700.0, 760.0) + "760 750\n860 600\n-1 0\n",
              {"temperature: line 63: 750 degC is below 760 degC, reached after austenite formed: the model has no "
               "reverse transformation"}),
      // 720 to 770 degC is 46 K above Ac1, 770 to 820 and 820 to 870 are 50 K;
      // the run is complete by 870 degC, so the last interval does not count.
      morvane("coarse_intervals", steel, coarse,
              {"temperature: line 5: the widest of 3 intervals above Ac1 wider than 5 K or 10 s ends here: 770 degC at "
               "750 s to 820 degC at 800 s, 50 K and 50 s above Ac1",
               "see docs/resolution.md, or run with --resolve"}),
      // A resolved run steps finely between the same points: nothing to say.
      [] {
        Case c = morvane("coarse_intervals_resolved", steel, coarse, {});
        c.args = {"--resolve"};
        return c;
      }(),
      morvane("missing_network", steel, fine,
              {"temperature: line 27: the schedule rises above Ac1 here, where the model needs the driving-force "
               "network, and the run will stop there: weightfile: no such file in"},
              1, false),
      morvane("missing_network_not_needed", steel, below_ac1, {}, 0, false),
      kestrovan("clean_dialogue", answers_with(0, "0.385"), {}),
      kestrovan("ferrite_in_micrometres", answers_with(7, "5"), {"standard input: line 8: lengths are in metres"}),
      kestrovan("spacing_in_micrometres", answers_with(8, "0.2"),
                {"standard input: line 9: lengths are in metres: a pearlite spacing of 0.2 m",
                 "did you mean 2e-07 (0.2 micrometres)?"}),
      kestrovan("carbon_decimal_comma", answers_with(0, "0,45"),
                {"standard input: line 1: 2 values ('0,45'); 1 is read, as the carbon content; a decimal comma?",
                 "standard input: line 1: carbon 0 wt.% lies outside 0.05 to 0.77 wt.%"}),
      kestrovan("dialogue_ac1_far_from_andrews", answers_with(10, "650"),
                {"standard input: line 11: Ac1 650 degC is 72.56 K below 722.56 degC"}),
  };
}

struct Result {
  ProgramRun run;
  std::string written;  // "outputfile2" or "inputfile3"
};

// Both runs of a case in the same directory (messages name it), each from the
// case's files afresh.
Result run_case(const Case& c, const ScratchDir& dir, bool silenced) {
  for (const auto& name : entries(dir.path())) std::filesystem::remove(dir.file(name));
  const bool model = std::string(c.program) == "morvane";
  if (model) {
    dir.write("inputfile3", c.inputfile3);
    dir.write("temperature", c.temperature);
    if (c.network) {
      for (const char* f : {"weightfile", "minmaxfile"}) {
        std::filesystem::copy_file(source_dir + "/tools/default_network/" + f, dir.file(f));
      }
    }
  }
  std::vector<std::string> args = c.args;
  if (silenced) args.push_back("--no-warnings");
  Result result{run_program(model ? MORVANE_EXE : KESTROVAN_EXE, dir.path(), c.answers, args), ""};
  const std::string written = model ? "outputfile2" : "inputfile3";
  if (std::filesystem::exists(dir.file(written))) result.written = dir.read(written);
  return result;
}

class Warning : public ::testing::TestWithParam<Case> {};

TEST_P(Warning, IsSaidOnStandardErrorAndChangesNothingElse) {
  const Case& c = GetParam();
  const ScratchDir dir;
  const Result warned = run_case(c, dir, false);
  const Result silenced = run_case(c, dir, true);

  EXPECT_EQ(warned.run.status, c.status) << warned.run.err;
  EXPECT_EQ(warned.run.status, silenced.run.status);
  EXPECT_EQ(warned.run.out, silenced.run.out);
  EXPECT_EQ(warned.written, silenced.written);
  EXPECT_TRUE(warning_lines(silenced.run.err).empty()) << silenced.run.err;
  EXPECT_EQ(without_warnings(warned.run.err), silenced.run.err);

  const std::vector<std::string> lines = warning_lines(warned.run.err);
  std::size_t warnings = 0;
  for (const auto& line : lines) {
    EXPECT_EQ(line.rfind(std::string(c.program) + ": ", 0), 0u) << line;
    warnings += line.find(": warning: ") != std::string::npos;
  }
  for (const auto& part : c.says) {
    bool found = false;
    for (const auto& line : lines) found = found || line.find(part) != std::string::npos;
    EXPECT_TRUE(found) << "\"" << part << "\" in none of:\n" << warned.run.err;
  }
  if (c.says.empty()) {
    EXPECT_EQ(warnings, 0u) << warned.run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Warning, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The shipped examples give no warning, except the dips below Ac1, which show
// what the warning is about: the fractions kept on cooling.
TEST(Warnings, ShippedExamplesGiveNoneButTheCoolingOfTheDips) {
  for (const auto& steel_dir : std::filesystem::directory_iterator(examples)) {
    if (!steel_dir.is_directory()) continue;
    for (const auto& example : std::filesystem::directory_iterator(steel_dir.path())) {
      // A morvane case has a schedule (cht/ holds a diagram of the steel).
      if (!std::filesystem::exists(example.path() / "temperature")) continue;
      ScratchDir dir;
      for (const char* f : {"inputfile3", "temperature", "weightfile", "minmaxfile"}) {
        std::filesystem::copy_file(example.path() / f, dir.file(f));
      }
      const ProgramRun run = run_program(MORVANE_EXE, dir.path());
      ASSERT_EQ(run.status, 0) << example.path() << ": " << run.err;
      EXPECT_EQ(run.out, read_file(example.path() / "console.txt")) << example.path();
      const auto lines = warning_lines(run.err);
      if (example.path().filename() == "dip-below-ac1") {
        ASSERT_EQ(lines.size(), 1u) << run.err;
        EXPECT_NE(lines[0].find("reached after austenite formed"), std::string::npos) << lines[0];
      } else {
        EXPECT_EQ(run.err, "") << example.path();
      }
    }
  }
}

// On a terminal, where both streams meet, a warning stands right after the
// answer that causes it, before the next question, and the unit note right
// after each length question.
TEST(Warnings, KestrovanWarnsRightAfterTheAnswer) {
  ScratchDir dir;
  Command c;
  c.exe = KESTROVAN_EXE;
  c.dir = dir.path();
  c.input = answers_with(7, "5");
  c.merge_streams = true;
  const ProgramRun run = testing::run(c);
  ASSERT_EQ(run.status, 0);
  const std::string& both = run.out;
  const auto at = [&](const std::string& text) {
    const std::size_t k = both.find(text);
    EXPECT_NE(k, std::string::npos) << text << " not in:\n" << both;
    return k;
  };
  const std::size_t ferrite_question = at(" Average half-thickness of ferrite layers/grains?\n");
  const std::size_t note = at("kestrovan: note: the answer is a length in metres");
  const std::size_t warning = at("kestrovan: warning: standard input: line 8: lengths are in metres");
  const std::size_t spacing_question = at(" Average pearlite spacing?\n");
  EXPECT_LT(ferrite_question, note);
  EXPECT_LT(note, warning);
  EXPECT_LT(warning, spacing_question);
}

}  // namespace
}  // namespace austenite::testing
