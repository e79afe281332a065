// End-to-end tests of kestrovan: the built program runs in a fresh directory with
// its answers on standard input; the exit status, the whole console transcript,
// the error message and the whole "inputfile3" are compared.
//
// The expected texts are written out by hand: every console line is one blank and
// the question as the dialogue defines it; the file is the layout of the model's
// input (seven 5.3 fixed-point fields, five and two .ddddE+xx fields, one 5.1
// field, two blanks between fields). The example file was checked field by field
// against the steel it describes: with 0.385 C the pearlite half-thickness
// 5.0e-6 / (0.77 / 0.385 - 1) equals the ferrite half-thickness, so the repeat
// unit is 1.0e-5 m.

#include "tests/support/process.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>


#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace austenite::testing {
namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

std::string joined(const Lines& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// The console up to and including the Ac1 question; the dialogue echoes no
// answer, so this part is the same for every complete run.
const Lines questions = {
    "      This program prepares the formatted *inputfile*",
    "      to be used with the model *morvane*",
    "  ",
    "  ",
    "  Composition of the steel studied (/wt.%)",
    "  Carbon content?",
    "  Silicon content?",
    "  Manganese content?",
    "  Cromium content?",
    "  Nickel content?",
    "  Molybdenum content?",
    "  Vanadium content?",
    "  Microstructure",
    "  Average half-thickness of ferrite layers/grains?",
    "  Average pearlite spacing?",
    "  Pearlite colony diameter?",
    "  Lower critical temperature (Ac1)?",
};

const std::string fit_question = "  Is the fitting parameter 0.013 ?  (y/n)";
const std::string reminder = " Please answer y or n";
const std::string fit_input = "  Input the fitting parameter ";
const std::string written = " Input information written to \"inputfile3\" ";

Lines console(Lines tail) {
  Lines all = questions;
  all.insert(all.end(), tail.begin(), tail.end());
  return all;
}

// The first `count` console lines of a dialogue that stopped early.
Lines first_lines(std::size_t count) { return Lines(questions.begin(), questions.begin() + count); }

// 0.385 C, 0.25 Si, 0.80 Mn, 0.10 Cr, 0.05 Ni, 0.02 Mo, no V; ferrite
// half-thickness 5.0e-6 m, spacing 2.0e-7 m, colony diameter 1.0e-5 m; Ac1 725.
const Lines example_numbers = {"0.385", "0.25", "0.80", "0.10", "0.05", "0.02", "0",
                               "5.0e-6", "2.0e-7", "1.0e-5", "725"};

Lines answers(Lines numbers, const Lines& tail) {
  numbers.insert(numbers.end(), tail.begin(), tail.end());
  return numbers;
}

Lines with(Lines numbers, std::size_t index, const std::string& value) {
  numbers.at(index) = value;
  return numbers;
}

const Lines example_file = {
    "0.385  0.250  0.800  0.100  0.050  0.020  0.000",
    ".5000E-05  .1000E-04  .2000E-06  .5000E-05  .1000E-04",
    "725.0",
    ".1300E-01  .5334E+01",
};

Lines with_fit(Lines file, const std::string& line4) {
  file.at(3) = line4;
  return file;
}

// A good file of the user's own, longer than any the dialogue writes, so that a
// replacement that kept part of it would show.
const std::string users_file =
    "0.350  0.250  0.800  0.100  0.050  0.020  0.000    user's own file, kept on failure\n"
    ".5000E-05  .1050E-04  .2000E-06  .5500E-05  .1000E-04\n"
    "730.0\n"
    ".1300E-01  .5334E+01\n"
    "notes after line 4\n";

// What kestrovan says on standard error at each length question.
const std::string metres_note = "kestrovan: note: the answer is a length in metres (5 micrometres is 5e-06)";

struct Outcome {
  int status = -1;
  std::string console;
  std::string errors;
};

// Runs `program` in `dir` with `input` on standard input.
Outcome run_in(const fs::path& dir, const std::string& program, const std::string& input) {
  const ProgramRun ran = run_program(program, dir, input);
  return {ran.status, ran.out, ran.err};
}

// A working directory that holds nothing but what the programs put there (the
// runner keeps the redirected streams elsewhere).
struct Workspace {
  ScratchDir scratch;
  fs::path dir = scratch.path() / "run";
  Workspace() { fs::create_directory(dir); }
  Outcome kestrovan(const Lines& input) const { return run_in(dir, KESTROVAN_EXE, joined(input)); }
  fs::path inputfile() const { return dir / "inputfile3"; }
};

// ---------------------------------------------------------------------------
// Complete dialogues

struct Completed {
  const char* name;
  Lines input;
  Lines console_tail;
  Lines file;
};

const Completed completed[] = {
    {"example_accepted", answers(example_numbers, {"y"}), {fit_question, written}, example_file},
    {"yes_counts_as_y", answers(example_numbers, {"yes"}), {fit_question, written}, example_file},
    {"n_then_value",
     answers(example_numbers, {"n", "0.02"}),
     {fit_question, fit_input, written},
     with_fit(example_file, ".2000E-01  .5334E+01")},
    {"x_then_n_then_value",
     answers(example_numbers, {"x", "n", "0.02"}),
     {fit_question, reminder, fit_question, fit_input, written},
     with_fit(example_file, ".2000E-01  .5334E+01")},
    {"upper_case_refused_then_yes",
     answers(example_numbers, {"Y", "N", "yes"}),
     {fit_question, reminder, fit_question, reminder, fit_question, written},
     example_file},
    // No carbon: 0.77 / 0 is infinite, so no pearlite and the repeat unit is
    // the ferrite half-thickness; written as it always was.
    {"carbon_zero",
     answers(with(example_numbers, 0, "0"), {"y"}),
     {fit_question, written},
     {"0.000  0.250  0.800  0.100  0.050  0.020  0.000", ".5000E-05  .5000E-05  .2000E-06  .0000E+00  .1000E-04",
      "725.0", ".1300E-01  .5334E+01"}},
    // As typed at a terminal: blank lines passed over, text after the number
    // ignored, a comma list taken by its first value, CRLF line ends, answers
    // without a point or with E.
    {"typing_quirks",
     {"", "  0.385  wt.% carbon", "0.25,0.3", "", "   ", ".8\r", "1E-1", "0.05", "2e-2", "0.", "5.0E-06 m",
      "2.0e-7", "1.0e-5", "725 degC", "   yes please"},
     {fit_question, written},
     {"0.385  0.250  0.800  0.100  0.050  0.020  0.000", ".5000E-05  .1000E-04  .2000E-06  .5000E-05  .1000E-04",
      "725.0", ".1300E-01  .5334E+01"}},
};

class CompletedDialogue : public ::testing::TestWithParam<Completed> {};

TEST_P(CompletedDialogue, WritesTheWholeFileAndTranscript) {
  const Completed& row = GetParam();
  const Workspace work;
  write_file(work.inputfile(), users_file);

  const Outcome run = work.kestrovan(row.input);

  EXPECT_EQ(run.status, 0) << run.errors;
  // Standard error holds nothing but warnings, and the unit at each of the
  // three length questions.
  EXPECT_EQ(without_warnings(run.errors), "");
  std::size_t unit_notes = 0;
  for (const auto& line : warning_lines(run.errors)) unit_notes += (line == metres_note);
  EXPECT_EQ(unit_notes, 3u) << run.errors;
  EXPECT_EQ(run.console, joined(console(row.console_tail)));
  EXPECT_EQ(read_file(work.inputfile()), joined(row.file));
  EXPECT_EQ(entries(work.dir), std::set<std::string>{"inputfile3"}) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Kestrovan, CompletedDialogue, ::testing::ValuesIn(completed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Kestrovan, CreatesTheFileWhenThereIsNone) {
  const Workspace work;
  const Outcome run = work.kestrovan(answers(example_numbers, {"y"}));
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.console, joined(console({fit_question, written})));
  EXPECT_EQ(read_file(work.inputfile()), joined(example_file));
  EXPECT_EQ(entries(work.dir), std::set<std::string>{"inputfile3"});
}

// ---------------------------------------------------------------------------
// Dialogues that stop: a non-zero status, one error line, the user's file as it
// was and nothing left beside it.

struct Stopped {
  const char* name;
  Lines input;
  Lines console;
  std::string error;  // the whole message after "kestrovan: error: ", or its start
};

const std::string not_written = "; the file is not written";

const Stopped stopped[] = {
    {"end_of_input_in_the_composition", {"0.385", "0.25"}, first_lines(8),
     "standard input: ends after line 2 with 0 of the 1 values of a read"},
    {"end_of_input_at_the_question", example_numbers, console({fit_question}),
     "standard input: ends after line 11 with 0 of the 1 values of a read"},
    {"end_of_input_after_n", answers(example_numbers, {"n"}), console({fit_question, fit_input}),
     "standard input: ends after line 12 with 0 of the 1 values of a read"},
    {"no_input_at_all", {}, first_lines(6), "standard input: "},
    {"non_number_answer", {"0.385", "abc"}, first_lines(7), "standard input: line 2: 'abc' is not a number"},
    {"asterisks_answer", with(example_numbers, 10, "*****"), console({}),
     "standard input: line 11: '*****' is not a number"},
    {"carbon_eutectoid", answers(with(example_numbers, 0, "0.77"), {"y"}), console({fit_question}),
     "inputfile3: carbon content = 0.77 wt.%: the model needs a hypoeutectoid steel (below the eutectoid 0.77 "
     "wt.%)" + not_written},
    {"carbon_hypereutectoid", answers(with(example_numbers, 0, "0.8"), {"y"}), console({fit_question}),
     "inputfile3: carbon content = 0.8 wt.%: the model needs a hypoeutectoid steel (below the eutectoid 0.77 "
     "wt.%)" + not_written},
    // Answers that make a steel the model always refuses stop the dialogue at
    // once, with the model's limit.
    // No carbon (a file of no pearlite the model refuses twice: no carbon, a
    // pearlite half-thickness of 0).
    {"carbon_below_the_models_limit", with(example_numbers, 0, "0.001"), first_lines(6),
     "standard input: line 1: carbon content 0.001 wt.% gives a carbon mole fraction of"},
    {"carbon_written_as_zero", with(example_numbers, 0, "0.0004"), first_lines(6),
     "standard input: line 1: carbon content 4e-04 wt.% is written 0.0 in inputfile3 (three decimals): carbon "
     "content 0.0 wt.% gives"},
    {"spacing_at_the_seed", with(example_numbers, 8, "1e-8"), first_lines(15),
     "standard input: line 9: pearlite spacing 1e-08 m: the model needs more than the 1e-08 m"},
    {"manganese_too_wide", answers(with(example_numbers, 2, "12"), {"y"}), console({fit_question}),
     "inputfile3: manganese content = 12.0 wt.% does not fit the 5-character field of \"inputfile3\" (at most "
     "9.999)" + not_written},
    {"ac1_too_wide", answers(with(example_numbers, 10, "1000"), {"y"}), console({fit_question}),
     "inputfile3: Ac1 = 1000.0 degC does not fit the 5-character field of \"inputfile3\" (at most 999.9)" +
         not_written},
    {"ac1_rounds_too_wide", answers(with(example_numbers, 10, "999.96"), {"y"}), console({fit_question}),
     "inputfile3: Ac1 = 999.96 degC does not fit the 5-character field of \"inputfile3\" (at most 999.9)" +
         not_written},
    {"ac1_too_negative", answers(with(example_numbers, 10, "-100"), {"y"}), console({fit_question}),
     "inputfile3: Ac1 = -100.0 degC does not fit the 5-character field of \"inputfile3\" (at least -99.9)" +
         not_written},
    {"negative_ferrite_half_thickness", answers(with(example_numbers, 7, "-1e-6"), {"y"}), console({fit_question}),
     "inputfile3: ferrite half-thickness = -1e-06 m does not fit the 9-character field of \"inputfile3\" (zero, or "
     "a positive value from .1000E-99 to .9999E+99)" + not_written},
    {"spacing_too_small", with(example_numbers, 8, "1e-120"), first_lines(15),
     "standard input: line 9: pearlite spacing 1e-120 m: the model needs more than the 1e-08 m"},
    {"colony_too_large", answers(with(example_numbers, 9, "1e100"), {"y"}), console({fit_question}),
     "inputfile3: pearlite colony diameter = 1e+100 m does not fit the 9-character field of \"inputfile3\" (zero, "
     "or a positive value from .1000E-99 to .9999E+99)" + not_written},
    {"negative_carbon", with(example_numbers, 0, "-0.77"), first_lines(6),
     "standard input: line 1: carbon content -0.77 wt.% gives a carbon mole fraction of"},
    {"negative_fitting_parameter", answers(example_numbers, {"n", "-0.5"}), console({fit_question, fit_input}),
     "inputfile3: fitting parameter = -0.5 does not fit the 9-character field of \"inputfile3\" (zero, or a "
     "positive value from .1000E-99 to .9999E+99)" + not_written},
};

class StoppedDialogue : public ::testing::TestWithParam<Stopped> {};

TEST_P(StoppedDialogue, FailsAndLeavesTheUsersFileAsItWas) {
  const Stopped& row = GetParam();
  const Workspace work;
  write_file(work.inputfile(), users_file);

  const Outcome run = work.kestrovan(row.input);

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, joined(row.console));
  const std::string prefix = "kestrovan: error: " + row.error;
  const std::string error = without_warnings(run.errors);
  EXPECT_EQ(error.substr(0, prefix.size()), prefix) << run.errors;
  EXPECT_EQ(error.find('\n'), error.size() - 1) << "one line expected: " << run.errors;
  EXPECT_EQ(read_file(work.inputfile()), users_file);
  EXPECT_EQ(entries(work.dir), std::set<std::string>{"inputfile3"}) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Kestrovan, StoppedDialogue, ::testing::ValuesIn(stopped),
                         [](const auto& info) { return std::string(info.param.name); });

// A directory where the file should stand: the new file cannot be renamed over
// it, and is removed again.
TEST(Kestrovan, FileThatCannotBeReplacedIsAnErrorAndNothingIsLeft) {
  const Workspace work;
  fs::create_directory(work.inputfile());  // a directory where the file should go
  write_file(work.inputfile() / "keep", "x\n");

  const Outcome run = work.kestrovan(answers(example_numbers, {"y"}));

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, joined(console({fit_question})));
  EXPECT_EQ(without_warnings(run.errors).rfind("kestrovan: error: inputfile3: cannot be replaced in .", 0), 0u)
      << run.errors;
  EXPECT_TRUE(fs::is_directory(work.inputfile()));
  EXPECT_EQ(read_file(work.inputfile() / "keep"), "x\n");
  EXPECT_EQ(entries(work.dir), std::set<std::string>{"inputfile3"}) << "a temporary file was left behind";
}

// ---------------------------------------------------------------------------
// The file kestrovan writes is one the model reads: with an empty schedule the
// model reads it, writes the header and the end-of-run row and stops normally.

TEST(Kestrovan, ModelReadsTheWrittenFile) {
  ASSERT_TRUE(fs::exists(MORVANE_EXE)) << "morvane is not built: " << MORVANE_EXE;
  const Workspace work;
  const Outcome prepared = work.kestrovan(answers(example_numbers, {"y"}));
  ASSERT_EQ(prepared.status, 0) << prepared.errors;
  write_file(work.dir / "temperature", "-1 0\n");

  const Outcome model = run_in(work.dir, MORVANE_EXE, "");

  EXPECT_EQ(model.status, 0) << model.errors;
  const std::string table = read_file(work.dir / "outputfile2");
  std::size_t lines = 0;
  for (const char ch : table) lines += (ch == '\n');
  EXPECT_EQ(lines, 2u) << table;
  EXPECT_EQ(read_file(work.inputfile()), joined(example_file)) << "the model changed its input file";
}

}  // namespace
}  // namespace austenite::testing
