// Failures of run_dialogue as the program's main sees them: the error names the
// source that failed, standard input for an answer, "inputfile3" for the file.

#include "prep/dialogue.hpp"
#include "datafiles/io_error.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace austenite::testing {
namespace {

// Eleven answers, one a line, stopping before the y/n question. `failures` edits this text by
// character position and is initialised from it, so it must stay above that table, and its first
// and last lines must keep their lengths.
const std::string example_answers = "0.385\n0.25\n0.80\n0.10\n0.05\n0.02\n0\n5.0e-6\n2.0e-7\n1.0e-5\n725\n";

// Runs the dialogue and returns the error it throws.
IoError dialogue_error(const std::string& answers, const std::filesystem::path& dir) {
  std::istringstream in(answers);
  std::ostringstream console;
  try {
    run_dialogue(in, RunContext{dir, console});
  } catch (const IoError& error) {
    // A failed run must not have announced success on the console before it threw.
    EXPECT_EQ(console.str().find("Input information written"), std::string::npos);
    return error;
  }
  ADD_FAILURE() << "no error for answers:\n" << answers;
  // ADD_FAILURE does not leave the function, so a value is still needed; its empty name also fails
  // the callers' comparison.
  return IoError("", "");
}

struct Failure {
  const char* name;
  std::string answers;
  const char* file;
};

// substr(5) drops "0.385" but keeps its newline, so carbon becomes 0.77; cutting the last 4
// characters drops "725\n", so Ac1 becomes 1234.
const Failure failures[] = {
    {"answer_not_a_number", "0.385\n0.25\nmanganese\n", "standard input"},
    {"end_of_answers", example_answers, "standard input"},
    {"eutectoid_carbon", "0.77" + example_answers.substr(5) + "y\n", "inputfile3"},
    {"ac1_too_wide", example_answers.substr(0, example_answers.size() - 4) + "1234\ny\n", "inputfile3"},
};

class DialogueFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(DialogueFailure, NamesTheSource) {
  const ScratchDir scratch;
  const IoError error = dialogue_error(GetParam().answers, scratch.path());
  EXPECT_EQ(error.file(), GetParam().file) << error.what();
  EXPECT_TRUE(entries(scratch.path()).empty()) << "something was written";
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Dialogue, DialogueFailure, ::testing::ValuesIn(failures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dialogue, EndOfAnswersIsEndOfData) {
  const ScratchDir scratch;
  std::istringstream in("0.385\n");
  std::ostringstream console;
  EXPECT_THROW(run_dialogue(in, RunContext{scratch.path(), console}), EndOfData);
}

TEST(Dialogue, DirectoryThatDoesNotExistIsAnErrorNamingTheFile) {
  const ScratchDir scratch;
  // The scratch directory is fresh, so this path cannot exist beforehand; the last check shows
  // that the run does not create it.
  const auto missing = scratch.path() / "no-such-directory";
  const IoError error = dialogue_error(example_answers + "y\n", missing);
  EXPECT_EQ(error.file(), "inputfile3");
  EXPECT_NE(std::string(error.what()).find("cannot be created in " + missing.string()), std::string::npos)
      << error.what();
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace austenite::testing
