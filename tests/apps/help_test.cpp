// The help of every program for a person to read, and a mistyped option
// answered with the nearest names and exit status 2, nothing touched.

#include "apps/frontend/cli.hpp"
#include "apps/frontend/help_formatter.hpp"
#include "tests/support/process.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace austenite {
namespace {

using testing::run_program;
using testing::ScratchDir;

// Starts the built programs on scratch directories and checks their exit status, their printed
// text and the files they leave, for mistyped words, for --help and for the two ways to name a
// steel. The table `programs` feeds the loops that hold every program to the same rules, and
// single runs after them pin details of one program. One test stays in this process and asks
// nearest_option_names directly, against a small CLI::App of its own. A run that must write
// nothing gets a new directory, so that finding it empty afterwards speaks for that run.
struct Program {
  const char* name;
  const char* exe;
  const char* typed;  // a mistyped option, and what the program answers
  const char* answer;
};

// Required options left out as well: the mistyped option is named first.
const std::vector<Program> programs{
    {"morvane", MORVANE_EXE, "--netwrok=default", "unknown option --netwrok; did you mean --network?"},
    {"kestrovan", KESTROVAN_EXE, "--no-warning", "unknown option --no-warning; did you mean --no-warnings?"},
    {"morvane-cht", MORVANE_CHT_EXE, "--rate", "unknown option --rate; did you mean --rates?"},
    {"morvane-tta", MORVANE_TTA_EXE, "--hold", "unknown option --hold; did you mean --holds?"},
    {"morvane-cct", MORVANE_CCT_EXE, "--rate", "unknown option --rate; did you mean --rates?"},
    {"morvane-ttt", MORVANE_TTT_EXE, "--hold", "unknown option --hold; did you mean --holds?"},
    {"morvane-batch", MORVANE_BATCH_EXE, "--stel", "unknown option --stel; did you mean --steel?"},
    {"morvane-fit", MORVANE_FIT_EXE, "--curv", "unknown option --curv; did you mean --curve?"},
    {"morvane-eqtable", EQTABLE_EXE, "--ac", "unknown option --ac; did you mean --ac1 or --ac3?"},
    {"morvane-steel", MORVANE_STEEL_EXE, "--grdae", "unknown option --grdae; did you mean --grade?"},
    {"morvane-schedule", MORVANE_SCHEDULE_EXE, "--stpe", "unknown option --stpe; did you mean --step?"},
    {"morvane-dilatometry", MORVANE_DILATOMETRY_EXE, "--ofset", "unknown option --ofset; did you mean --offset?"},
};

TEST(Help, MistypedOptionGetsTheNearestNamesAndStatusTwo) {
  for (const Program& p : programs) {
    ScratchDir dir;
    // No required option is passed along with the typo, so a program that looked for missing
    // options first would print another message and fail the search below.
    const auto run = run_program(p.exe, dir.path(), "", {p.typed});
    EXPECT_EQ(run.status, 2) << p.name << ": " << run.err;
    // The newline is part of the text looked for, so the answer has to end its line: a further
    // suggestion after "--network?" would fail here.
    EXPECT_NE(run.err.find(std::string(p.name) + ": usage error: " + p.answer + "\n"), std::string::npos)
        << p.name << ": " << run.err;
    EXPECT_TRUE(run.out.empty()) << p.name;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << p.name << " touched its directory";
  }
  // A value after an unknown option is taken as its value, not a second fault.
  ScratchDir dir;
  const auto net = run_program(MORVANE_EXE, dir.path(), "", {"--netwrok", "default"});
  EXPECT_EQ(net.status, 2);
  EXPECT_NE(net.err.find("unknown option --netwrok; did you mean --network?\n"), std::string::npos) << net.err;
  // The value is joined with "=", and the message has to name --thread without the "=4".
  const auto equals = run_program(MORVANE_BATCH_EXE, dir.path(), "", {"--thread=4"});
  EXPECT_NE(equals.err.find("unknown option --thread; did you mean --threads?"), std::string::npos) << equals.err;
}

// The same first word is tried twice, before and after a file called mrege exists, so the order of
// the two runs matters.
TEST(Help, MistypedSubcommandIsNamedUnlessItIsAFile) {
  ScratchDir dir;
  const auto typo = run_program(MORVANE_BATCH_EXE, dir.path(), "", {"mrege", "all.csv", "part-0.csv"});
  EXPECT_EQ(typo.status, 2);
  EXPECT_NE(typo.err.find("morvane-batch: usage error: mrege is neither a file nor a subcommand; did you mean "
                          "'morvane-batch merge ...'?\n"),
            std::string::npos)
      << typo.err;
  // A histories file of that name is what was meant: the extra arguments are the fault.
  std::ofstream(dir.path() / "mrege") << "id,time_s,temperature_C\n";
  // The stream that wrote the file was a temporary, closed at the end of its statement, so the
  // header line is on disk before the program starts.
  const auto file = run_program(MORVANE_BATCH_EXE, dir.path(), "", {"mrege", "all.csv"});
  EXPECT_EQ(file.status, 2);
  EXPECT_NE(file.err.find("an argument not expected: all.csv"), std::string::npos) << file.err;
}

TEST(Help, NoParserNotationAndOptionsInGroups) {
  for (const Program& p : programs) {
    ScratchDir dir;
    const auto run = run_program(p.exe, dir.path(), "", {"--help"});
    ASSERT_EQ(run.status, 0) << p.name;
    for (const char* notation : {":DIR", ":UINT", ":INT", ":POSITIVE", "Needs:", "Excludes:", "REQUIRED", " x 2",
                                 "TEXT", "[SUBCOMMAND]", "Positionals:", "\nOptions:"}) {
      EXPECT_EQ(run.out.find(notation), std::string::npos) << p.name << " --help shows " << notation;
    }
    EXPECT_NE(run.out.find("\nRun:\n  -h,--help"), std::string::npos) << p.name;
    EXPECT_EQ(run.out.find("Other options:"), std::string::npos) << p.name << " has an option in no group";
  }
  ScratchDir dir;
  const auto morvane = run_program(MORVANE_EXE, dir.path(), "", {"--help"}).out;
  EXPECT_NE(morvane.find("Usage: morvane [OPTIONS]\n"), std::string::npos);
  EXPECT_NE(morvane.find("\nResolution:\n  --resolve "), std::string::npos);
  EXPECT_NE(morvane.find("(default 4.0).\n                              Only with --resolve\n"), std::string::npos)
      << morvane;
  // Every line within the width of a terminal where the words allow.
  for (const Program& p : programs) {
    ScratchDir dir;
    std::istringstream lines(run_program(p.exe, dir.path(), "", {"--help"}).out);
    std::string line;
    while (std::getline(lines, line)) {
      EXPECT_TRUE(line.size() <= 100 || line.find(' ', 31) == std::string::npos) << p.name << ": " << line;
    }
  }
  const auto batch = run_program(MORVANE_BATCH_EXE, dir.path(), "", {"--help"}).out;
  EXPECT_NE(batch.find("Usage: morvane-batch [OPTIONS] [HISTORIES.csv]\n   or: morvane-batch merge OUT.csv SHARD.csv...\n"),
            std::string::npos)
      << batch;
  EXPECT_NE(batch.find("Not with --steels"), std::string::npos);
  const auto eqtable = run_program(EQTABLE_EXE, dir.path(), "", {"--help"}).out;
  EXPECT_NE(eqtable.find("  --step K                    Temperature step of the rows, K (default 1)"),
            std::string::npos)
      << eqtable;
}

// Nothing is parsed here: the app only supplies the names to compare with, so one string can serve
// as the target of all its options.
TEST(Help, NearestOptionNames) {
  CLI::App app{"test", "test"};
  std::string text;
  for (const char* name : {"--network", "--resolve", "--resolve-dt", "--resolve-dT", "--threads", "--steel", "--steels"}) {
    app.add_option(name, text);
  }
  app.add_subcommand("merge", "join");
  struct Case {
    const char* typed;
    std::vector<std::string> nearest;
  };
  // The expected names are in order, nearest first: --resolve-DT differs from --resolve-dT in one
  // letter and from --resolve-dt in two. A farther name is dropped when a nearer one fits, so
  // --steeels gives --steels without --steel. The subcommand comes back without dashes, as merge.
  const std::vector<Case> cases{
      {"--netwrok", {"--network"}},          // a transposition
      {"--net", {"--network"}},              // the start of a name
      {"--Network", {"--network"}},          // capitals
      {"--network=default", {}},             // the name itself: nothing nearer
      {"--resolv", {"--resolve"}},           // the nearest spelling first
      {"--resolve-DT", {"--resolve-dT", "--resolve-dt"}},
      {"--steal", {"--steel"}},
      {"--steeels", {"--steels"}},
      {"--mrege", {"merge"}},
      {"--quiet", {}},
      {"-", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(nearest_option_names(app, c.typed), c.nearest) << c.typed;
}

TEST(Help, SteelGivenOnceByEitherName) {
  struct Case {
    const char* exe;
    std::vector<std::string> args;
  };
  for (const Case& c : {Case{MORVANE_CHT_EXE, {"-o", "t.csv"}}, Case{EQTABLE_EXE, {"--equilibrium", "builtin", "--ac1", "700", "--ac3", "800", "-o", "t.csv"}}}) {
    ScratchDir dir;
    const auto none = run_program(c.exe, dir.path(), "", c.args);
    EXPECT_EQ(none.status, 2) << none.err;
    EXPECT_NE(none.err.find("missing the steel: give INPUTFILE3 or --steel FILE"), std::string::npos) << none.err;
    std::vector<std::string> both = c.args;
    both.insert(both.end(), {"a", "--steel", "b"});
    const auto twice = run_program(c.exe, dir.path(), "", both);
    EXPECT_EQ(twice.status, 2) << twice.err;
    EXPECT_NE(twice.err.find("cannot be given together"), std::string::npos) << twice.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

// morvane --steel FILE: the steel of FILE in place of the run directory's
// "inputfile3", the rest of the run as before.
TEST(Help, MorvaneSteelOption) {
  const std::filesystem::path example = std::filesystem::path(AUS_SOURCE_DIR) / "examples" / "c045-medium" / "heat-1Ks";
  ScratchDir plain, chosen;
  for (const char* name : {"inputfile3", "temperature", "weightfile", "minmaxfile"}) {
    std::filesystem::copy_file(example / name, plain.file(name));
    // The directory `chosen` gets no inputfile3, so a program that ignored --steel would find no
    // steel there, instead of passing by reading the usual file.
    if (std::string(name) != "inputfile3") std::filesystem::copy_file(example / name, chosen.file(name));
  }
  std::filesystem::copy_file(example / "inputfile3", chosen.file("c45.steel"));
  const auto a = run_program(MORVANE_EXE, plain.path(), "", {});
  const auto b = run_program(MORVANE_EXE, chosen.path(), "", {"--steel", "c45.steel"});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  // The two runs differ only in the name of the steel file, so their results must agree to the
  // byte.
  EXPECT_EQ(plain.read("outputfile2"), chosen.read("outputfile2"));
  EXPECT_NE(b.out.find("using data from \"c45.steel\""), std::string::npos) << b.out;
  // The option itself is well formed, so a steel file that does not exist ends with status 1, not
  // with the 2 of a usage error.
  const auto missing = run_program(MORVANE_EXE, chosen.path(), "", {"--steel", "nothing"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nothing"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace austenite
