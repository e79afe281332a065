// Bad input and faults, end to end: both built programs run in a fresh directory
// with one of their inputs spoilt in a known way, and every run must end cleanly.
// The second half does the same for the tools and options (see "The tools and
// options of the command line"), and interrupts a long diagram.
//
// A failing run exits with a status from 1 to 127 (no signal, no hang: every run
// is bounded by a timeout), writes one short printable line on standard error
// that names the file (and the offending text where there is one), and leaves
// alone what must stay: an existing "outputfile2" while the run fails before the
// table is opened, the header and every row written before a later failure, and
// an existing "inputfile3" when the dialogue fails. A run that must work (CRLF
// line ends, a megabyte of trailing garbage) gives the same result as the clean
// input. Values at the limits of a double either work or fail cleanly.
//
// The clean inputs are in fixtures/badinput (see its README); the expected rows
// kept after a failure are the leading rows of the clean run's own table, since
// a row depends only on the schedule points read before it was written.

#include "tests/support/interrupt.hpp"
#include "tests/support/process.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace austenite::testing {
namespace {

namespace fs = std::filesystem;

constexpr int time_limit_s = 60;  // a hang fails with 124 or 137
constexpr std::size_t megabyte = 1 << 20;
constexpr std::size_t longest_message = 1000;  // bytes of standard error a failure may write

// --- Running a program --------------------------------------------------------

enum class Kind { text, missing, directory };  // what stands in place of an input

struct Content {
  Kind kind = Kind::text;
  std::string text;
};

// Runs `exe` in `dir` under the time limit; standard input is `input` (a file of
// that text, a directory, or closed for Kind::missing), standard output goes to
// `stdout_target` when one is given. `args` go to the shell as they stand.
ProgramRun run_bounded(const std::string& exe, const fs::path& dir, const Content& input,
                       const std::string& stdout_target = "", const std::string& args = "") {
  Command c;
  c.exe = exe;
  c.shell_args = args;
  c.dir = dir;
  c.time_limit_s = time_limit_s;
  c.output_file = stdout_target;
  c.input = input.text;
  c.input_kind = input.kind == Kind::missing     ? Command::Input::closed
                 : input.kind == Kind::directory ? Command::Input::directory
                                                 : Command::Input::text;
  return run(c);
}

// --- The clean inputs ---------------------------------------------------------

enum class Input { inputfile3, temperature, weightfile, minmaxfile, answers };

const char* file_name(Input input) {
  switch (input) {
    case Input::inputfile3: return "inputfile3";
    case Input::temperature: return "temperature";
    case Input::weightfile: return "weightfile";
    case Input::minmaxfile: return "minmaxfile";
    case Input::answers: return "standard input";
  }
  return "";
}

std::string clean(Input input) {
  const fs::path fixtures = fs::path(AUS_FIXTURES) / "badinput";
  return read_file(fixtures / (input == Input::answers ? "answers" : file_name(input)));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The clean model run, once: its whole table and console.
const ProgramRun& clean_model_run() {
  static const ProgramRun run = [] {
    ScratchDir dir;
    for (const Input input : {Input::inputfile3, Input::temperature, Input::weightfile, Input::minmaxfile}) {
      dir.write(file_name(input), clean(input));
    }
    ProgramRun result = run_bounded(MORVANE_EXE, dir.path(), {});
    result.out += "\n--- outputfile2 ---\n";  // keeps the table apart from the console
    result.out += dir.read("outputfile2");
    return result;
  }();
  return run;
}
std::string clean_console() {
  const std::string& all = clean_model_run().out;
  return all.substr(0, all.find("\n--- outputfile2 ---\n"));
}
std::string clean_table() {
  const std::string& all = clean_model_run().out;
  return all.substr(all.find("\n--- outputfile2 ---\n") + 21);
}

// The header and the first `rows` rows of the clean run's table.
std::string leading_rows(int rows) {
  const auto lines = lines_of(clean_table());
  std::string text;
  for (int k = 0; k <= rows && k < static_cast<int>(lines.size()); ++k) text += lines[static_cast<std::size_t>(k)] + "\n";
  return text;
}

// --- Ways to spoil an input ---------------------------------------------------

using Spoil = std::function<Content(const std::string& clean)>;

Spoil missing() {
  return [](const std::string&) { return Content{Kind::missing, ""}; };
}
Spoil directory() {
  return [](const std::string&) { return Content{Kind::directory, ""}; };
}
Spoil empty() {
  return [](const std::string&) { return Content{Kind::text, ""}; };
}
// The file ends after the first `chars` characters of line `n` (1-based): the
// lines before it whole, then part of a record and no line feed.
Spoil cut(int n, std::size_t chars) {
  return [=](const std::string& text) {
    const auto lines = lines_of(text);
    std::string kept;
    for (int k = 0; k + 1 < n; ++k) kept += lines[static_cast<std::size_t>(k)] + "\n";
    kept += lines[static_cast<std::size_t>(n - 1)].substr(0, chars);
    return Content{Kind::text, kept};
  };
}
// Line `n` (1-based) replaced by `replacement`.
Spoil line(int n, std::string replacement) {
  return [=](const std::string& text) {
    auto lines = lines_of(text);
    lines[static_cast<std::size_t>(n - 1)] = replacement;
    std::string joined;
    for (const auto& l : lines) joined += l + "\n";
    return Content{Kind::text, joined};
  };
}
Spoil crlf() {
  return [](const std::string& text) {
    std::string converted;
    for (const char ch : text) converted += (ch == '\n') ? std::string("\r\n") : std::string(1, ch);
    return Content{Kind::text, converted};
  };
}

// Deterministic bytes (a linear congruential sequence), so a failure repeats.
std::uint32_t next_random(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// A megabyte of digits and blanks ("4 0718 3 …"), all of it on one line.
std::string digit_garbage() {
  std::string text;
  std::uint32_t state = 20240611u;
  while (text.size() < megabyte) {
    const auto r = next_random(state);
    text += (r % 5 == 0) ? ' ' : static_cast<char>('0' + r % 10);
  }
  return text;
}
// The rest of line 1 after its values is a megabyte of digits and blanks; a
// read skips the rest of its last line, so this must change nothing.
Spoil long_tail() {
  return [](const std::string& text) {
    const auto end = text.find('\n');
    return Content{Kind::text, text.substr(0, end) + "  " + digit_garbage() + text.substr(end)};
  };
}
// One token of a megabyte of digits: a number far beyond the range of a double.
const std::string huge_token(megabyte, '7');

// Four kilobytes of binary garbage with NUL bytes and line feeds among them. Its
// first token is the five bytes 00 01 fe ff 00, which a message shows escaped.
const std::string binary_shown = "\\x00\\x01\\xfe\\xff\\x00";
Spoil garbage() {
  return [](const std::string&) {
    std::string bytes("\0\x01\xfe\xff\x00 x", 7);
    std::uint32_t state = 7u;
    while (bytes.size() < 4096) bytes += static_cast<char>(next_random(state) & 0xff);
    return Content{Kind::text, bytes};
  };
}

// --- The table ----------------------------------------------------------------

enum class Outcome {
  fails,   // a clean error naming the file and `shown`
  works,   // status 0 and the same result as the clean input
  either,  // a value at the limits of a double: any result, or a clean error
};

constexpr int untouched = -1;  // rows_kept: an existing "outputfile2" stays as it was

struct Case {
  const char* name;
  Input input;
  Spoil spoil;
  Outcome outcome;
  std::string shown = "";   // text of the offending value the message must show
  int rows_kept = untouched;  // rows of the clean table left after a failure of the model
  std::string names = "";   // file the message names, when not the spoilt input
  std::string console = "";  // text the console must show
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string sentinel = "known content of an earlier run\n";

// Writes the four model files of a clean run, with `content` in place of the
// `spoilt` one (Input::answers spoils none of them).
void lay_out_model_files(const ScratchDir& dir, Input spoilt, const Content& content) {
  for (const Input input : {Input::inputfile3, Input::temperature, Input::weightfile, Input::minmaxfile}) {
    if (input != spoilt) {
      dir.write(file_name(input), clean(input));
    } else if (content.kind == Kind::text) {
      dir.write(file_name(input), content.text);
    } else if (content.kind == Kind::directory) {
      fs::create_directory(dir.file(file_name(input)));
    }
  }
}

// Warnings that input which runs may draw before or beside the error: each one
// short printable line of the program's.
void expect_clean_warnings(const std::string& all, const std::string& program) {
  for (const std::string& line : warning_lines(all)) {
    EXPECT_EQ(line.rfind(program + ": ", 0), 0u) << line.substr(0, longest_message);
    EXPECT_LT(line.size(), longest_message);
    for (const char ch : line) {
      EXPECT_TRUE(ch >= ' ' && ch <= '~') << "byte " << int(static_cast<unsigned char>(ch)) << " in: " << line;
    }
  }
}

// One short line, printable, that starts with the program's prefix and the
// file (after the warnings, if any).
void expect_clean_message(const std::string& all, const std::string& program, const std::string& file,
                          const std::string& shown) {
  expect_clean_warnings(all, program);
  const std::string err = without_warnings(all);
  const std::string prefix = program + ": error: " + (file.empty() ? "" : file + ": ");
  EXPECT_EQ(err.rfind(prefix, 0), 0u) << "standard error: " << err.substr(0, longest_message);
  EXPECT_LT(err.size(), longest_message);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err.substr(0, longest_message);
  for (const char ch : err.substr(0, err.size() - 1)) {
    EXPECT_TRUE(ch >= ' ' && ch <= '~') << "byte " << int(static_cast<unsigned char>(ch)) << " in the message";
  }
  if (!shown.empty()) {
    EXPECT_NE(err.find(shown), std::string::npos) << "value " << shown << " not in: " << err;
  }
}

void expect_exit_status(const ProgramRun& run, Outcome outcome) {
  EXPECT_NE(run.status, 124) << "timed out";
  EXPECT_GE(run.status, 0);
  EXPECT_LE(run.status, 127) << "killed by signal " << run.status - 128 << "; standard error: "
                             << run.err.substr(0, longest_message);
  if (outcome == Outcome::works) {
    EXPECT_EQ(run.status, 0) << run.err.substr(0, longest_message);
  }
  if (outcome == Outcome::fails) {
    EXPECT_GE(run.status, 1);
  }
}

void check_model(const Case& c) {
  ScratchDir dir;
  const Content content = c.spoil(clean(c.input));
  lay_out_model_files(dir, c.input, content);
  dir.write("outputfile2", sentinel);
  const ProgramRun run = run_bounded(MORVANE_EXE, dir.path(), {});

  expect_exit_status(run, c.outcome);
  if (!c.console.empty()) {
    EXPECT_NE(run.out.find(c.console), std::string::npos) << run.out;
  }
  if (run.status == 0) {
    expect_clean_warnings(run.err, "morvane");
    EXPECT_EQ(without_warnings(run.err), "");
    const std::string table = dir.read("outputfile2");
    if (c.outcome == Outcome::works) {
      EXPECT_EQ(table, clean_table());
      EXPECT_EQ(run.out, clean_console());
    } else {
      EXPECT_EQ(table.rfind(leading_rows(0), 0), 0u) << table;
    }
    return;
  }
  expect_clean_message(run.err, "morvane", c.names.empty() ? file_name(c.input) : c.names, c.shown);
  if (c.rows_kept == untouched) {
    EXPECT_EQ(dir.read("outputfile2"), sentinel);
  } else {
    EXPECT_EQ(dir.read("outputfile2"), leading_rows(c.rows_kept));
  }
}

void check_dialogue(const Case& c) {
  ScratchDir dir;
  dir.write("inputfile3", sentinel);
  const ProgramRun run = run_bounded(KESTROVAN_EXE, dir.path(), c.spoil(clean(Input::answers)));

  expect_exit_status(run, c.outcome);
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"inputfile3"}) << "nothing left half-written beside it";
  if (run.status == 0) {
    expect_clean_warnings(run.err, "kestrovan");
    EXPECT_EQ(without_warnings(run.err), "");
    if (c.outcome == Outcome::works) {
      EXPECT_EQ(dir.read("inputfile3"), clean(Input::inputfile3));
    }
    return;
  }
  expect_clean_message(run.err, "kestrovan", c.names.empty() ? file_name(c.input) : c.names, c.shown);
  EXPECT_EQ(dir.read("inputfile3"), sentinel);
}

// The one check of every row.
void check(const Case& c) {
  if (c.input == Input::answers) {
    check_dialogue(c);
  } else {
    check_model(c);
  }
}

using O = Outcome;
using I = Input;

// The steel data: every failure comes before the table is opened.
const Case inputfile3_cases[] = {
    {"missing", I::inputfile3, missing(), O::fails},
    {"directory", I::inputfile3, directory(), O::fails},
    {"empty", I::inputfile3, empty(), O::fails},
    {"cut_in_lengths", I::inputfile3, cut(2, 26), O::fails},
    {"not_a_number", I::inputfile3, line(3, "72S.0"), O::fails, "72S.0"},
    {"asterisks", I::inputfile3, line(3, "*****"), O::fails, "*****"},
    {"nan", I::inputfile3, line(1, "nan  0.250  0.800  0.100  0.050  0.020  0.000"), O::fails, "nan"},
    {"inf", I::inputfile3, line(4, ".1300E-01  inf"), O::fails, "inf"},
    {"crlf", I::inputfile3, crlf(), O::works},
    {"megabyte_tail", I::inputfile3, long_tail(), O::works},
    {"megabyte_token", I::inputfile3, line(3, huge_token), O::fails, "7777777777"},
    {"binary", I::inputfile3, garbage(), O::fails, binary_shown},
    {"largest_double", I::inputfile3, line(3, "1e308"), O::either, "1e308"},
    {"overflow", I::inputfile3, line(3, "1e309"), O::fails, "1e309"},
    {"underflow", I::inputfile3, line(2, ".5000E-05  .1000E-04  1e-400  .5000E-05  .1000E-04"), O::fails, "1e-400"},
    // Steels the model would run to a wrong answer: no austenite ever, or fractions that are not numbers.
    {"spacing_at_the_seed", I::inputfile3, line(2, ".5000E-05  .1000E-04  1e-8  .5000E-05  .1000E-04"), O::fails,
     "1e-08"},
    {"negative_izero", I::inputfile3, line(4, "-.1300E-01  .5334E+01"), O::fails, "-0.013"},
    {"negative_q", I::inputfile3, line(4, ".1300E-01  -.5334E+01"), O::fails, "-5.334"},
    {"repeat_of_1e_320", I::inputfile3, line(2, ".5000E-05  1e-320  .2000E-06  .5000E-05  .1000E-04"), O::fails,
     "1e-320"},
};

// The schedule, read after the header: a bad point p leaves the rows of the
// p - 1 points before it; a missing or empty schedule leaves the header alone.
const Case temperature_cases[] = {
    {"missing", I::temperature, missing(), O::fails, "", 0},
    {"directory", I::temperature, directory(), O::fails, "", 0},
    {"empty", I::temperature, empty(), O::fails, "", 0},
    {"cut_in_point", I::temperature, cut(2, 3), O::fails, "", 1},
    {"not_a_number", I::temperature, line(2, "78 8OO"), O::fails, "8OO", 1},
    {"asterisks", I::temperature, line(3, "****** 800"), O::fails, "******", 2},
    {"nan", I::temperature, line(2, "nan 800"), O::fails, "nan", 1},
    {"inf", I::temperature, line(2, "78 -inf"), O::fails, "-inf", 1},
    {"crlf", I::temperature, crlf(), O::works},
    {"megabyte_tail", I::temperature, long_tail(), O::works},
    {"megabyte_token", I::temperature, line(2, "78 " + huge_token), O::fails, "7777777777", 1},
    {"binary", I::temperature, garbage(), O::fails, binary_shown, 0},
    {"largest_double", I::temperature, line(2, "1e308 800"), O::either, "1e308", 1},
    {"overflow", I::temperature, line(2, "78 1e309"), O::fails, "1e309", 1},
    {"underflow", I::temperature, line(3, "1e-400 800"), O::fails, "1e-400", 2},
};

// The network, read at the first nucleation evaluation, inside the interval
// after the first row.
const Case weightfile_cases[] = {
    {"missing", I::weightfile, missing(), O::fails, "", 1},
    {"directory", I::weightfile, directory(), O::fails, "", 1},
    {"empty", I::weightfile, empty(), O::fails, "", 1, "", "READ has arrived to the end of file weightfile"},
    {"cut_in_value", I::weightfile, cut(70, 3), O::fails, "", 1, "",
     "READ has arrived to the end of file weightfile   please add some carriage feeds to the end of that file"},
    {"not_a_number", I::weightfile, line(40, "0.0l"), O::fails, "0.0l", 1},
    {"asterisks", I::weightfile, line(131, "*********"), O::fails, "*********", 1},
    {"nan", I::weightfile, line(2, "NaN"), O::fails, "NaN", 1},
    {"inf", I::weightfile, line(118, "inf"), O::fails, "inf", 1},
    {"crlf", I::weightfile, crlf(), O::works},
    {"megabyte_tail", I::weightfile, long_tail(), O::works},
    {"megabyte_token", I::weightfile, line(1, huge_token), O::fails, "7777777777", 1},
    {"binary", I::weightfile, garbage(), O::fails, binary_shown, 1},
    {"largest_double", I::weightfile, line(1, "1e308"), O::either, "1e308", 1},
    {"overflow", I::weightfile, line(1, "-1e309"), O::fails, "-1e309", 1},
    {"underflow", I::weightfile, line(5, "1e-400"), O::fails, "1e-400", 1},
};

const Case minmaxfile_cases[] = {
    {"missing", I::minmaxfile, missing(), O::fails, "", 1},
    {"directory", I::minmaxfile, directory(), O::fails, "", 1},
    {"empty", I::minmaxfile, empty(), O::fails, "", 1},
    {"cut_in_pair", I::minmaxfile, cut(5, 2), O::fails, "", 1},
    {"not_a_number", I::minmaxfile, line(3, "0 O.015"), O::fails, "O.015", 1},
    {"asterisks", I::minmaxfile, line(9, "-2000 *****"), O::fails, "*****", 1},
    {"nan", I::minmaxfile, line(1, "nan 1.0"), O::fails, "nan", 1},
    {"inf", I::minmaxfile, line(8, "950 inf"), O::fails, "inf", 1},
    {"crlf", I::minmaxfile, crlf(), O::works},
    {"megabyte_tail", I::minmaxfile, long_tail(), O::works},
    {"megabyte_token", I::minmaxfile, line(1, "0.9 " + huge_token), O::fails, "7777777777", 1},
    {"binary", I::minmaxfile, garbage(), O::fails, binary_shown, 1},
    {"largest_double", I::minmaxfile, line(8, "950 1e308"), O::either, "1e308", 1},
    {"overflow", I::minmaxfile, line(9, "-2000 1e309"), O::fails, "1e309", 1},
    {"underflow", I::minmaxfile, line(2, "1e-400 0.008"), O::fails, "1e-400", 1},
};

// The answers of the dialogue; "missing" is a closed standard input. A value the
// file cannot hold is refused in the name of "inputfile3".
const Case answers_cases[] = {
    {"closed", I::answers, missing(), O::fails},
    {"directory", I::answers, directory(), O::fails},
    {"empty", I::answers, empty(), O::fails},
    {"cut_in_answer", I::answers, cut(3, 2), O::fails},
    {"not_a_number", I::answers, line(5, "o.05"), O::fails, "o.05"},
    {"asterisks", I::answers, line(1, "*****"), O::fails, "*****"},
    {"nan", I::answers, line(11, "nan"), O::fails, "nan"},
    {"inf", I::answers, line(8, "inf"), O::fails, "inf"},
    {"crlf", I::answers, crlf(), O::works},
    {"megabyte_tail", I::answers, long_tail(), O::works},
    {"megabyte_token", I::answers, line(1, huge_token), O::fails, "7777777777"},
    {"binary", I::answers, garbage(), O::fails, binary_shown},
    {"largest_double", I::answers, line(11, "1e308"), O::either, "1e+308", untouched, "inputfile3"},
    {"overflow", I::answers, line(11, "1e309"), O::fails, "1e309"},
    {"underflow", I::answers, line(10, "1e-400"), O::fails, "1e-400"},
};

class BadInput : public ::testing::TestWithParam<Case> {};

TEST_P(BadInput, EndsCleanlyAndKeepsWhatMustStay) { check(GetParam()); }

std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Inputfile3, BadInput, ::testing::ValuesIn(inputfile3_cases), case_name);
INSTANTIATE_TEST_SUITE_P(Temperature, BadInput, ::testing::ValuesIn(temperature_cases), case_name);
INSTANTIATE_TEST_SUITE_P(Weightfile, BadInput, ::testing::ValuesIn(weightfile_cases), case_name);
INSTANTIATE_TEST_SUITE_P(Minmaxfile, BadInput, ::testing::ValuesIn(minmaxfile_cases), case_name);
INSTANTIATE_TEST_SUITE_P(Answers, BadInput, ::testing::ValuesIn(answers_cases), case_name);

// The clean run the table compares with: it reaches the nucleation, so the
// network files are read, and its table has a header and nine rows: the
// starting point and the eight points of the schedule.
TEST(CleanRun, ReadsEveryInputAndWritesARowPerPoint) {
  const ProgramRun& run = clean_model_run();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(clean_console().find("...Steady growth of austenite in pearlite colonies..."), std::string::npos);
  EXPECT_EQ(lines_of(clean_table()).size(), 10u);

  ScratchDir dir;
  const ProgramRun dialogue = run_bounded(KESTROVAN_EXE, dir.path(), {Kind::text, clean(Input::answers)});
  ASSERT_EQ(dialogue.status, 0) << dialogue.err;
  EXPECT_EQ(dir.read("inputfile3"), clean(Input::inputfile3));
}

// --- Results that cannot be written -------------------------------------------

void expect_write_failure(const ProgramRun& run, const std::string& program, const std::string& file) {
  expect_exit_status(run, Outcome::fails);
  expect_clean_message(run.err, program, file, "");
}

// The table written into a device node of its own name that is always full
// (a node as /dev/full is: only root may make one).
TEST(UnwritableResults, DiskFullStopsNamingTheTable) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  ScratchDir dir;
  lay_out_model_files(dir, Input::answers, {});  // all four clean
  ASSERT_EQ(std::system(("mknod '" + dir.file("outputfile2").string() + "' c 1 7").c_str()), 0);
  const ProgramRun run = run_bounded(MORVANE_EXE, dir.path(), {});
  expect_write_failure(run, "morvane", "outputfile2");
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_character_file(dir.file("outputfile2")));
}

// A link planted in a shared run folder must not make the run write the file it
// names: the table is refused, the link and its target are left as they were.
TEST(UnwritableResults, PlantedTableLinkIsRefused) {
  ScratchDir dir;
  lay_out_model_files(dir, Input::answers, {});
  write_file(dir.file("victim"), "precious\n");
  fs::create_symlink("victim", dir.file("outputfile2"));
  const ProgramRun run = run_bounded(MORVANE_EXE, dir.path(), {});
  expect_write_failure(run, "morvane", "outputfile2");
  EXPECT_NE(run.err.find("symbolic link"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir.file("outputfile2")));
  EXPECT_EQ(dir.read("victim"), "precious\n");
}

TEST(UnwritableResults, DirectoryInPlaceOfTheTable) {
  ScratchDir dir;
  lay_out_model_files(dir, Input::answers, {});  // all four clean
  fs::create_directory(dir.file("outputfile2"));
  const ProgramRun run = run_bounded(MORVANE_EXE, dir.path(), {});
  expect_write_failure(run, "morvane", "outputfile2");
  EXPECT_TRUE(fs::is_directory(dir.file("outputfile2")));
  EXPECT_TRUE(fs::is_empty(dir.file("outputfile2")));
}

TEST(UnwritableResults, ReadOnlyWorkingDirectory) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only directory all the same";
  ScratchDir dir;
  lay_out_model_files(dir, Input::answers, {});  // all four clean
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const ProgramRun run = run_bounded(MORVANE_EXE, dir.path(), {});
  const ProgramRun dialogue = run_bounded(KESTROVAN_EXE, dir.path(), {Kind::text, clean(Input::answers)});
  fs::permissions(dir.path(), fs::perms::owner_all);
  expect_write_failure(run, "morvane", "outputfile2");
  expect_write_failure(dialogue, "kestrovan", "inputfile3");
  EXPECT_EQ(dir.read("inputfile3"), clean(Input::inputfile3));
}

// The console is the other output of a run: a console that cannot be written is
// a failure too, though the table is complete by then.
TEST(UnwritableResults, ConsoleOnAFullDisk) {
  ScratchDir dir;
  lay_out_model_files(dir, Input::answers, {});  // all four clean
  const ProgramRun run = run_bounded(MORVANE_EXE, dir.path(), {}, "/dev/full");
  expect_write_failure(run, "morvane", "standard output");
  EXPECT_EQ(dir.read("outputfile2"), clean_table());
}

TEST(UnwritableResults, DialogueWithADirectoryInPlaceOfItsFile) {
  ScratchDir dir;
  fs::create_directory(dir.file("inputfile3"));
  const ProgramRun run = run_bounded(KESTROVAN_EXE, dir.path(), {Kind::text, clean(Input::answers)});
  expect_write_failure(run, "kestrovan", "inputfile3");
  EXPECT_TRUE(fs::is_directory(dir.file("inputfile3")));
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"inputfile3"}) << "no new file left beside it";
}

// --- The tools and options of the command line -------------------------------
//
// morvane's options, morvane-cht and morvane-eqtable, each run in a fresh
// directory that holds its clean inputs and results of an earlier run, with one
// input spoilt or one option value that does not parse. A failure exits with 1
// (2 for a usage error), says on one line of standard error which file (then
// the line and the value) or which option is at fault, leaves every earlier
// result as it was and puts nothing new beside them. Cases with their exact
// messages that the tools' own tests hold (the equilibrium table's order, range,
// columns and header; morvane-cht's rate lists, peak, hold and threads;
// morvane-eqtable's critical temperatures) are not repeated here.

enum class Tool { morvane, cht, eqtable, fit };
enum class Clean { none, steel, equilibrium, curve, temperatures };  // which clean text the spoilt input starts from

std::string clean_text(Clean which) {
  switch (which) {
    case Clean::none: return "";
    case Clean::steel: return clean(Input::inputfile3);
    case Clean::equilibrium: return read_file(fs::path(AUS_FIXTURES) / "badinput" / "equilibrium.csv");
    case Clean::curve: return read_file(fs::path(AUS_FIXTURES) / "badinput" / "curve.csv");
    case Clean::temperatures: return read_file(fs::path(AUS_FIXTURES) / "badinput" / "temperatures.csv");
  }
  return "";
}

struct ToolCase {
  const char* name;
  Tool tool;
  std::string args;       // the case's own options, before the tool's usual ones
  const char* input;      // the spoilt file in the run directory; nullptr: an option case
  Clean clean;
  Spoil spoil;
  Outcome outcome;
  int status = 1;          // of a failure: 1, or 2 for a usage error
  std::string names = "";  // what the message names: the file right after "error: ", or the option
  std::string shown = "";  // the offending value the message must show
  bool rows_written = false;  // morvane wrote rows to "outputfile2" before the failure, as it always has
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

struct ToolSetup {
  const char* exe;
  std::string program;
  std::string before;  // the usual options, after the case's own
  std::string after;   // positional arguments
  std::vector<std::string> results;  // the results an earlier run left
};

// Each tool runs quickly on the clean inputs: one rate to just past the
// transformation for the diagram, the short schedule of the table above.
ToolSetup setup_of(Tool tool) {
  switch (tool) {
    case Tool::morvane: return {MORVANE_EXE, "morvane", "--csv results.csv", "", {"outputfile2", "results.csv"}};
    case Tool::cht:
      return {MORVANE_CHT_EXE, "morvane-cht", "--rates 10 --peak 760 --hold 0 --threads 2 --network default --csv cht.csv --png cht.png",
              "steel", {"cht.csv", "cht.png"}};
    case Tool::eqtable: return {EQTABLE_EXE, "morvane-eqtable", "--ac1 720 --ac3 790 -o table.csv", "steel", {"table.csv"}};
    case Tool::fit:
      return {MORVANE_FIT_EXE, "morvane-fit",
              "--curve curve.csv --temperatures temps.csv --max-evaluations 20 --threads 2 --network default "
              "-o fitted --report report.json --png fit.png",
              "steel", {"fitted", "report.json", "fit.png"}};
  }
  return {};
}

// The run directory of a tool with its clean inputs and earlier results.
void lay_out_tool(const ScratchDir& dir, Tool tool) {
  if (tool == Tool::morvane) {
    lay_out_model_files(dir, Input::answers, {});  // all four clean
  } else {
    dir.write("steel", clean(Input::inputfile3));
  }
  dir.write("eq.csv", clean_text(Clean::equilibrium));
  if (tool == Tool::fit) {
    dir.write("curve.csv", clean_text(Clean::curve));
    dir.write("temps.csv", clean_text(Clean::temperatures));
  }
  fs::create_directory(dir.file("folder"));
  for (const std::string& result : setup_of(tool).results) dir.write(result, sentinel);
}

void put_input(const ScratchDir& dir, const std::string& name, const Content& content) {
  fs::remove(dir.file(name));
  if (content.kind == Kind::text) dir.write(name, content.text);
  if (content.kind == Kind::directory) fs::create_directory(dir.file(name));
}

// The case's options and the tool's usual ones, less those the case gives
// itself (every usual option takes one value; no word holds a blank).
std::string command_line(const ToolCase& c) {
  const ToolSetup setup = setup_of(c.tool);
  std::vector<std::string> own, usual;
  for (std::istringstream in(c.args); !in.eof();) {
    std::string word;
    if (in >> word) own.push_back(word);
  }
  for (std::istringstream in(setup.before); !in.eof();) {
    std::string word;
    if (in >> word) usual.push_back(word);
  }
  std::string line = c.args;
  for (std::size_t k = 0; k + 1 < usual.size(); k += 2) {
    if (std::find(own.begin(), own.end(), usual[k]) == own.end()) line += " " + usual[k] + " " + usual[k + 1];
  }
  return line + " " + setup.after;
}

ProgramRun run_tool_case(const ToolCase& c, const ScratchDir& dir) {
  return run_bounded(setup_of(c.tool).exe, dir.path(), {}, "", command_line(c));
}

// The results of a run: its console and every result file.
std::string results_of(const ScratchDir& dir, const ProgramRun& run, Tool tool) {
  std::string all = run.out;
  for (const std::string& result : setup_of(tool).results) all += "\n--- " + result + " ---\n" + dir.read(result);
  return all;
}

// What a usage error writes: "PROGRAM: usage error: ..." and the pointer to
// --help, after any warnings.
std::string usage_message(const std::string& err, const std::string& program) {
  const std::string first = err.substr(0, err.find('\n'));
  if (first.rfind(program + ": usage error: ", 0) != 0) return "(no usage error)";
  return first + "\nRun '" + program + " --help' for the options.\n";
}

void check_tool(const ToolCase& c) {
  const ToolSetup setup = setup_of(c.tool);
  ScratchDir dir;
  lay_out_tool(dir, c.tool);
  if (c.input != nullptr) put_input(dir, c.input, c.spoil(clean_text(c.clean)));
  const std::set<std::string> before = entries(dir.path());
  const ProgramRun run = run_tool_case(c, dir);

  expect_exit_status(run, c.outcome);
  EXPECT_EQ(entries(dir.path()), before) << "nothing new beside the results";
  if (run.status == 0) {
    expect_clean_warnings(run.err, setup.program);
    EXPECT_EQ(without_warnings(run.err), "");
    if (c.outcome == Outcome::works) {
      ScratchDir clean_dir;
      lay_out_tool(clean_dir, c.tool);
      const ProgramRun clean_run = run_tool_case(c, clean_dir);
      ASSERT_EQ(clean_run.status, 0) << clean_run.err;
      EXPECT_EQ(results_of(dir, run, c.tool), results_of(clean_dir, clean_run, c.tool));
    }
    return;
  }
  if (c.outcome == Outcome::fails) {
    EXPECT_EQ(run.status, c.status) << run.err.substr(0, longest_message);
  }
  if (run.status == 2) {
    // A usage error names the option and the value in its first line, and
    // points to --help in a second.
    EXPECT_EQ(run.err, usage_message(run.err, setup.program)) << run.err.substr(0, longest_message);
    const std::string first = run.err.substr(0, run.err.find('\n'));
    EXPECT_NE(first.find(c.names), std::string::npos) << c.names << " not in: " << first;
    EXPECT_NE(first.find(c.shown), std::string::npos) << c.shown << " not in: " << first;
    EXPECT_LT(first.size(), longest_message);
    for (const char ch : first) EXPECT_TRUE(ch >= ' ' && ch <= '~') << "byte " << int(ch) << " in: " << first;
  } else {
    expect_clean_message(run.err, setup.program, c.names, c.shown);
  }
  for (const std::string& result : setup.results) {
    if (c.rows_written && result == "outputfile2") {
      EXPECT_EQ(dir.read(result).rfind(leading_rows(0), 0), 0u) << "the table's header and rows";
    } else {
      EXPECT_TRUE(dir.read(result) == sentinel) << result << " must stay as it was";
    }
  }
}

// Lines `first` to `last` (1-based) taken out.
Spoil without_lines(int first, int last) {
  return [=](const std::string& text) {
    std::string kept;
    int n = 0;
    for (const auto& l : lines_of(text)) {
      ++n;
      if (n < first || n > last) kept += l + "\n";
    }
    return Content{Kind::text, kept};
  };
}

// A spoil that leaves the input as it is (for the option cases).
Spoil as_is() {
  return [](const std::string& text) { return Content{Kind::text, text}; };
}
// Only the first line of the file (a CSV header without rows).
Spoil header_only() {
  return [](const std::string& text) { return Content{Kind::text, text.substr(0, text.find('\n') + 1)}; };
}

using T = Tool;
using C = Clean;

// An equilibrium table for morvane --equilibrium eq.csv and morvane-cht
// --equilibrium eq.csv; line 3 is the row at 725 degC.
const ToolCase equilibrium_cases[] = {
    {"directory", T::morvane, "--equilibrium eq.csv", "eq.csv", C::equilibrium, directory(), O::fails, 1, "eq.csv"},
    {"header_only_for_the_diagram", T::cht, "--equilibrium eq.csv", "eq.csv", C::equilibrium, header_only(),
     O::fails, 1, "eq.csv"},
    {"empty", T::morvane, "--equilibrium eq.csv", "eq.csv", C::equilibrium, empty(), O::fails, 1, "eq.csv"},
    {"row_cut_short", T::morvane, "--equilibrium eq.csv", "eq.csv", C::equilibrium, line(3, "725"), O::fails, 1,
     "eq.csv: line 3"},
    {"row_cut_at_the_end", T::morvane, "--equilibrium eq.csv", "eq.csv", C::equilibrium, cut(6, 4), O::fails, 1,
     "eq.csv: line 6"},
    {"nan", T::morvane, "--equilibrium eq.csv", "eq.csv", C::equilibrium, line(3, "725,nan"), O::fails, 1,
     "eq.csv: line 3", "nan"},
    {"inf", T::morvane, "--equilibrium eq.csv", "eq.csv", C::equilibrium, line(2, "-inf,0"), O::fails, 1,
     "eq.csv: line 2", "-inf"},
    {"crlf", T::morvane, "--equilibrium eq.csv", "eq.csv", C::equilibrium, crlf(), O::works},
    {"megabyte_cell", T::morvane, "--equilibrium eq.csv", "eq.csv", C::equilibrium, line(4, "750," + huge_token),
     O::fails, 1, "eq.csv: line 4", "7777777777"},
    {"binary", T::morvane, "--equilibrium eq.csv", "eq.csv", C::equilibrium, garbage(), O::fails, 1, "eq.csv"},
    {"repeated_temperature", T::morvane, "--equilibrium eq.csv", "eq.csv", C::equilibrium, line(4, "725,0.8"),
     O::fails, 1, "eq.csv: line 4", "725"},
    {"extra_value", T::morvane, "--equilibrium eq.csv", "eq.csv", C::equilibrium, line(3, "725,0.45,0.7"),
     O::fails, 1, "eq.csv: line 3"},
    {"carbon_beyond_austenite", T::morvane, "--equilibrium eq.csv", "eq.csv", C::equilibrium,
     line(1, "temperature_C,austenite_fraction,c_gamma_alpha"), O::fails, 1, "eq.csv: line 2"},
    {"starts_above_ac1", T::morvane, "--equilibrium eq.csv", "eq.csv", C::equilibrium, without_lines(2, 3),
     O::fails, 1, "eq.csv", "750", true},
    {"missing_for_the_diagram", T::cht, "--equilibrium eq.csv", "eq.csv", C::equilibrium, missing(), O::fails, 1,
     "eq.csv"},
    {"binary_for_the_diagram", T::cht, "--equilibrium eq.csv", "eq.csv", C::equilibrium, garbage(), O::fails, 1,
     "eq.csv"},
    {"falling_for_the_diagram", T::cht, "--equilibrium eq.csv", "eq.csv", C::equilibrium, line(4, "720,0.8"),
     O::fails, 1, "eq.csv: line 4", "720"},
    {"short_for_the_diagram", T::cht, "--equilibrium eq.csv", "eq.csv", C::equilibrium, line(6, "740,1"),
     O::fails, 1, "eq.csv"},
};

// The steel file that morvane-cht and morvane-eqtable are given by name: the
// reader of morvane's own, named as the user gave it.
const ToolCase steel_cases[] = {
    {"missing", T::cht, "", "steel", C::steel, missing(), O::fails, 1, "steel"},
    {"directory", T::cht, "", "steel", C::steel, directory(), O::fails, 1, "steel"},
    {"empty", T::cht, "", "steel", C::steel, empty(), O::fails, 1, "steel"},
    {"cut_in_lengths", T::cht, "", "steel", C::steel, cut(2, 26), O::fails, 1, "steel"},
    {"not_a_number", T::cht, "", "steel", C::steel, line(3, "72S.0"), O::fails, 1, "steel", "72S.0"},
    {"nan", T::cht, "", "steel", C::steel, line(1, "nan  0.250  0.800  0.100  0.050  0.020  0.000"), O::fails, 1,
     "steel", "nan"},
    {"inf", T::cht, "", "steel", C::steel, line(4, ".1300E-01  inf"), O::fails, 1, "steel", "inf"},
    {"crlf", T::cht, "", "steel", C::steel, crlf(), O::works},
    {"megabyte_tail", T::cht, "", "steel", C::steel, long_tail(), O::works},
    {"megabyte_token", T::cht, "", "steel", C::steel, line(3, huge_token), O::fails, 1, "steel", "7777777777"},
    {"binary", T::cht, "", "steel", C::steel, garbage(), O::fails, 1, "steel", binary_shown},
    {"spacing_beyond_the_colony", T::cht, "", "steel", C::steel,
     line(2, ".5000E-05  .1000E-04  .2000E-04  .5000E-05  .1000E-04"), O::either, 1, "steel"},
    {"missing_for_the_table", T::eqtable, "", "steel", C::steel, missing(), O::fails, 1, "steel"},
    {"directory_for_the_table", T::eqtable, "", "steel", C::steel, directory(), O::fails, 1, "steel"},
    {"empty_for_the_table", T::eqtable, "", "steel", C::steel, empty(), O::fails, 1, "steel"},
    {"nan_for_the_table", T::eqtable, "", "steel", C::steel, line(1, "nan  0.250  0.800  0.100  0.050  0.020  0.000"),
     O::fails, 1, "steel", "nan"},
    {"crlf_for_the_table", T::eqtable, "", "steel", C::steel, crlf(), O::works},
    {"binary_for_the_table", T::eqtable, "", "steel", C::steel, garbage(), O::fails, 1, "steel", binary_shown},
    {"negative_carbon_for_the_table", T::eqtable, "", "steel", C::steel,
     line(1, "-0.385  0.250  0.800  0.100  0.050  0.020  0.000"), O::fails, 1, "steel", "-0.385"},
};

// Option values that do not parse or that the tools cannot use: usage errors
// naming the option (status 2), or a folder or file that is not there (status 1).
const ToolCase option_cases[] = {
    {"dir_missing", T::morvane, "--dir nosuch", nullptr, C::none, as_is(), O::fails, 2, "--dir", "nosuch"},
    {"dir_a_file", T::morvane, "--dir eq.csv", nullptr, C::none, as_is(), O::fails, 2, "--dir", "eq.csv"},
    {"dir_empty", T::morvane, "--dir ''", nullptr, C::none, as_is(), O::fails, 2, "--dir"},
    {"network_missing", T::morvane, "--network nosuch", nullptr, C::none, as_is(), O::fails, 2, "--network",
     "nosuch"},
    {"network_a_file", T::morvane, "--network eq.csv", nullptr, C::none, as_is(), O::fails, 2, "--network",
     "eq.csv"},
    // The folder's files are read when the schedule first rises above Ac1,
    // after the rows before it, as those of the run directory are.
    {"network_without_files", T::morvane, "--network folder", nullptr, C::none, as_is(), O::fails, 1,
     "weightfile", "folder", true},
    {"resolve_dT_negative", T::morvane, "--resolve --resolve-dT -1", nullptr, C::none, as_is(), O::fails, 2,
     "--resolve-dT", "-1"},
    {"resolve_dT_zero", T::morvane, "--resolve --resolve-dT 0", nullptr, C::none, as_is(), O::fails, 2,
     "--resolve-dT", "0"},
    {"resolve_dt_nan", T::morvane, "--resolve --resolve-dt nan", nullptr, C::none, as_is(), O::fails, 2,
     "--resolve-dt", "nan"},
    {"resolve_dt_inf", T::morvane, "--resolve --resolve-dt inf", nullptr, C::none, as_is(), O::fails, 2,
     "--resolve-dt", "inf"},
    {"resolve_dt_overflow", T::morvane, "--resolve --resolve-dt 1e400", nullptr, C::none, as_is(), O::fails, 2,
     "--resolve-dt", "1e400"},
    {"resolve_dt_not_a_number", T::morvane, "--resolve --resolve-dt 1s", nullptr, C::none, as_is(), O::fails, 2,
     "--resolve-dt", "1s"},
    {"resolve_dt_without_resolve", T::morvane, "--resolve-dt 1", nullptr, C::none, as_is(), O::fails, 2,
     "--resolve"},
    {"equilibrium_empty", T::morvane, "--equilibrium ''", nullptr, C::none, as_is(), O::fails, 2, "--equilibrium"},
    {"equilibrium_missing", T::morvane, "--equilibrium nosuch.csv", nullptr, C::none, as_is(), O::fails, 1,
     "nosuch.csv"},
    {"csv_into_a_directory", T::morvane, "--csv folder", nullptr, C::none, as_is(), O::fails, 1, "folder"},
    {"csv_in_a_missing_folder", T::morvane, "--csv nosuch/r.csv", nullptr, C::none, as_is(), O::fails, 1,
     "nosuch/r.csv"},
    {"rates_comma", T::cht, "--rates ,", nullptr, C::none, as_is(), O::fails, 2, "--rates"},
    {"rates_nan", T::cht, "--rates 1,nan", nullptr, C::none, as_is(), O::fails, 2, "--rates", "nan"},
    {"rates_inf", T::cht, "--rates inf", nullptr, C::none, as_is(), O::fails, 2, "--rates", "inf"},
    {"rates_overflow", T::cht, "--rates 1e400", nullptr, C::none, as_is(), O::fails, 2, "--rates", "1e400"},
    {"rates_decimal_comma", T::cht, "--rates '0,5;10'", nullptr, C::none, as_is(), O::fails, 2, "--rates", "5;10"},
    {"peak_nan", T::cht, "--peak nan", nullptr, C::none, as_is(), O::fails, 2, "peak"},
    {"peak_inf", T::cht, "--peak inf", nullptr, C::none, as_is(), O::fails, 2, "peak"},
    {"hold_nan", T::cht, "--hold nan", nullptr, C::none, as_is(), O::fails, 2, "hold"},
    {"hold_inf", T::cht, "--hold inf", nullptr, C::none, as_is(), O::fails, 2, "hold"},
    {"hold_beyond_the_longest", T::cht, "--hold 1e300", nullptr, C::none, as_is(), O::fails, 2, "hold", "1e+300"},
    {"threads_negative", T::cht, "--threads -1", nullptr, C::none, as_is(), O::fails, 2, "--threads"},
    {"threads_not_a_number", T::cht, "--threads all", nullptr, C::none, as_is(), O::fails, 2, "--threads"},
    {"threads_huge", T::cht, "--threads 99999999999", nullptr, C::none, as_is(), O::fails, 2, "--threads"},
    {"network_missing_for_the_diagram", T::cht, "--network nosuch", nullptr, C::none, as_is(), O::fails, 2,
     "--network", "nosuch"},
    {"network_without_files_for_the_diagram", T::cht, "--network folder", nullptr, C::none, as_is(), O::fails, 1,
     "weightfile", "folder"},
    {"csv_into_a_directory_for_the_diagram", T::cht, "--csv folder", nullptr, C::none, as_is(), O::fails, 1,
     "folder"},
    {"png_in_a_missing_folder", T::cht, "--png nosuch/d.png", nullptr, C::none, as_is(), O::fails, 1,
     "nosuch/d.png"},
    {"ac1_nan", T::eqtable, "--ac1 nan", nullptr, C::none, as_is(), O::fails, 2, "--ac1"},
    {"ac3_inf", T::eqtable, "--ac3 inf", nullptr, C::none, as_is(), O::fails, 2, "--ac3"},
    {"ac1_not_a_number", T::eqtable, "--ac1 72O", nullptr, C::none, as_is(), O::fails, 2, "--ac1", "72O"},
    {"step_negative", T::eqtable, "--step -1", nullptr, C::none, as_is(), O::fails, 2, "--step"},
    {"step_nan", T::eqtable, "--step nan", nullptr, C::none, as_is(), O::fails, 2, "--step"},
    {"step_tiny", T::eqtable, "--step 1e-300", nullptr, C::none, as_is(), O::fails, 2, "--step"},
    {"top_inf", T::eqtable, "--top inf", nullptr, C::none, as_is(), O::fails, 2, "--top"},
    {"output_a_directory", T::eqtable, "-o folder", nullptr, C::none, as_is(), O::fails, 1, "folder"},
    {"output_in_a_missing_folder", T::eqtable, "-o nosuch/t.csv", nullptr, C::none, as_is(), O::fails, 1,
     "nosuch/t.csv"},
};

// The measurements of morvane-fit: a fraction curve (line 5 is the point at
// 72 s, 728 degC) and characteristic temperatures (line 3 is the rate of 10 K/s).
const ToolCase measurement_cases[] = {
    {"curve_missing", T::fit, "", "curve.csv", C::curve, missing(), O::fails, 1, "curve.csv"},
    {"curve_directory", T::fit, "", "curve.csv", C::curve, directory(), O::fails, 1, "curve.csv"},
    {"curve_empty", T::fit, "", "curve.csv", C::curve, empty(), O::fails, 1, "curve.csv"},
    {"curve_header_only", T::fit, "", "curve.csv", C::curve, header_only(), O::fails, 1, "curve.csv"},
    {"curve_wrong_column", T::fit, "", "curve.csv", C::curve, line(1, "time_s,temperature_C,austenite_fraction"),
     O::fails, 1, "curve.csv: line 1", "austenite"},
    {"curve_missing_column", T::fit, "", "curve.csv", C::curve, line(1, "time_s,austenite,x"), O::fails, 1,
     "curve.csv: line 1", "temperature_C"},
    {"curve_not_a_number", T::fit, "", "curve.csv", C::curve, line(5, "72,728,0.4l0"), O::fails, 1,
     "curve.csv: line 5", "0.4l0"},
    {"curve_nan", T::fit, "", "curve.csv", C::curve, line(5, "72,nan,0.410"), O::fails, 1, "curve.csv: line 5",
     "nan"},
    {"curve_inf", T::fit, "", "curve.csv", C::curve, line(5, "inf,728,0.410"), O::fails, 1, "curve.csv: line 5",
     "inf"},
    {"curve_row_cut_short", T::fit, "", "curve.csv", C::curve, line(5, "72,728"), O::fails, 1,
     "curve.csv: line 5"},
    {"curve_row_too_long", T::fit, "", "curve.csv", C::curve, line(5, "72,728,0.410,1"), O::fails, 1,
     "curve.csv: line 5"},
    {"curve_crlf", T::fit, "", "curve.csv", C::curve, crlf(), O::works},
    {"curve_megabyte_cell", T::fit, "", "curve.csv", C::curve, line(5, "72,728," + huge_token), O::fails, 1,
     "curve.csv: line 5", "7777777777"},
    {"curve_binary", T::fit, "", "curve.csv", C::curve, garbage(), O::fails, 1, "curve.csv"},
    {"curve_times_out_of_order", T::fit, "", "curve.csv", C::curve, line(5, "60,728,0.410"), O::fails, 1,
     "curve.csv: line 5", "60"},
    // Two points at one time (a step in temperature) and a rate with neither
    // temperature are legal: either outcome, as long as it is clean.
    {"curve_repeated_time", T::fit, "", "curve.csv", C::curve, line(5, "71,728,0.410"), O::either, 1,
     "curve.csv: line 5", "71"},
    {"curve_fraction_above_1", T::fit, "", "curve.csv", C::curve, line(5, "72,728,1.5"), O::fails, 1,
     "curve.csv: line 5", "1.5"},
    {"curve_negative_fraction", T::fit, "", "curve.csv", C::curve, line(5, "72,728,-0.1"), O::fails, 1,
     "curve.csv: line 5", "-0.1"},
    {"curve_negative_time", T::fit, "", "curve.csv", C::curve, line(2, "-5,20,0"), O::fails, 1,
     "curve.csv: line 2", "-5"},
    {"temperatures_missing", T::fit, "", "temps.csv", C::temperatures, missing(), O::fails, 1, "temps.csv"},
    {"temperatures_directory", T::fit, "", "temps.csv", C::temperatures, directory(), O::fails, 1, "temps.csv"},
    {"temperatures_empty", T::fit, "", "temps.csv", C::temperatures, empty(), O::fails, 1, "temps.csv"},
    {"temperatures_header_only", T::fit, "", "temps.csv", C::temperatures, header_only(), O::fails, 1,
     "temps.csv"},
    {"temperatures_wrong_column", T::fit, "", "temps.csv", C::temperatures,
     line(1, "rate_K_per_s,T_start_C,T_end_C"), O::fails, 1, "temps.csv: line 1", "T_finish_C"},
    {"temperatures_not_a_number", T::fit, "", "temps.csv", C::temperatures, line(3, "10,727.5,8O5"), O::fails, 1,
     "temps.csv: line 3", "8O5"},
    {"temperatures_nan", T::fit, "", "temps.csv", C::temperatures, line(3, "nan,727.5,805"), O::fails, 1,
     "temps.csv: line 3", "nan"},
    {"temperatures_inf", T::fit, "", "temps.csv", C::temperatures, line(3, "10,727.5,inf"), O::fails, 1,
     "temps.csv: line 3", "inf"},
    {"temperatures_row_cut_short", T::fit, "", "temps.csv", C::temperatures, line(3, "10"), O::fails, 1,
     "temps.csv: line 3"},
    {"temperatures_crlf", T::fit, "", "temps.csv", C::temperatures, crlf(), O::works},
    {"temperatures_megabyte_cell", T::fit, "", "temps.csv", C::temperatures, line(3, "10,727.5," + huge_token),
     O::fails, 1, "temps.csv: line 3", "7777777777"},
    {"temperatures_binary", T::fit, "", "temps.csv", C::temperatures, garbage(), O::fails, 1, "temps.csv"},
    {"temperatures_zero_rate", T::fit, "", "temps.csv", C::temperatures, line(3, "0,727.5,805"), O::fails, 1,
     "temps.csv: line 3", "0"},
    {"temperatures_negative_rate", T::fit, "", "temps.csv", C::temperatures, line(3, "-10,727.5,805"), O::fails,
     1, "temps.csv: line 3", "-10"},
    {"temperatures_finish_below_start", T::fit, "", "temps.csv", C::temperatures, line(3, "10,805,727.5"),
     O::fails, 1, "temps.csv: line 3"},
    {"temperatures_none_given", T::fit, "", "temps.csv", C::temperatures, line(3, "10,,"), O::either, 1,
     "temps.csv: line 3"},
    {"steel_missing_for_the_fit", T::fit, "", "steel", C::steel, missing(), O::fails, 1, "steel"},
    {"steel_nan_for_the_fit", T::fit, "", "steel", C::steel, line(1, "nan  0.250  0.800  0.100  0.050  0.020  0.000"),
     O::fails, 1, "steel", "nan"},
    {"equilibrium_falling_for_the_fit", T::fit, "--equilibrium eq.csv", "eq.csv", C::equilibrium,
     line(4, "720,0.8"), O::fails, 1, "eq.csv: line 4", "720"},
};

// The options of morvane-fit that its own tests leave out. Values that parse
// but that the fit cannot use are failures (status 1) whose message names the
// quantity of the option.
const ToolCase fit_option_cases[] = {
    {"curve_empty_name", T::fit, "--curve ''", nullptr, C::none, as_is(), O::fails, 2, "--curve"},
    {"temperatures_empty_name", T::fit, "--temperatures ''", nullptr, C::none, as_is(), O::fails, 2,
     "--temperatures"},
    {"izero_bounds_nan", T::fit, "--izero-bounds nan,1", nullptr, C::none, as_is(), O::fails, 1, "", "bounds of izero"},
    {"izero_bounds_reversed", T::fit, "--izero-bounds 1,0.01", nullptr, C::none, as_is(), O::fails, 1, "", "bounds of izero"},
    {"izero_bounds_comma", T::fit, "--izero-bounds ,", nullptr, C::none, as_is(), O::fails, 2, "--izero-bounds"},
    {"q_bounds_negative", T::fit, "--fit q --q-bounds -1,5", nullptr, C::none, as_is(), O::fails, 1, "", "bounds of q"},
    {"ac1_bounds_inf", T::fit, "--fit izero,ac1 --ac1-bounds 700,inf", nullptr, C::none, as_is(), O::fails, 1, "", "bounds of ac1"},
    {"q_bounds_three", T::fit, "--fit q --q-bounds 1,2,3", nullptr, C::none, as_is(), O::fails, 2, "--q-bounds"},
    {"tolerance_nan", T::fit, "--tolerance nan", nullptr, C::none, as_is(), O::fails, 1, "", "tolerance"},
    {"tolerance_negative", T::fit, "--tolerance -0.1", nullptr, C::none, as_is(), O::fails, 1, "", "tolerance"},
    {"start_fraction_above_1", T::fit, "--start-fraction 1.5", nullptr, C::none, as_is(), O::fails, 1, "", "start and finish fractions"},
    {"finish_below_start", T::fit, "--start-fraction 0.5 --finish-fraction 0.2", nullptr, C::none, as_is(),
     O::fails, 1, "", "start and finish fractions"},
    {"peak_nan", T::fit, "--peak nan", nullptr, C::none, as_is(), O::fails, 1, "", "peak"},
    {"kelvin_per_fraction_zero", T::fit, "--kelvin-per-fraction 0", nullptr, C::none, as_is(), O::fails, 1, "", "weighting of temperatures"},
    {"max_evaluations_zero", T::fit, "--max-evaluations 0", nullptr, C::none, as_is(), O::fails, 1, "", "evaluation"},
    {"threads_zero", T::fit, "--threads 0", nullptr, C::none, as_is(), O::fails, 2, "--threads"},
    {"threads_negative", T::fit, "--threads -1", nullptr, C::none, as_is(), O::fails, 2, "--threads"},
    {"threads_not_a_number", T::fit, "--threads all", nullptr, C::none, as_is(), O::fails, 2, "--threads"},
    {"network_missing", T::fit, "--network nosuch", nullptr, C::none, as_is(), O::fails, 2, "--network",
     "nosuch"},
    {"network_empty", T::fit, "--network ''", nullptr, C::none, as_is(), O::fails, 2, "--network"},
    {"output_a_directory", T::fit, "-o folder", nullptr, C::none, as_is(), O::fails, 1, "folder"},
    {"output_in_a_missing_folder", T::fit, "-o nosuch/fitted", nullptr, C::none, as_is(), O::fails, 1,
     "nosuch/fitted"},
    {"report_in_a_missing_folder", T::fit, "--report nosuch/r.json", nullptr, C::none, as_is(), O::fails, 1,
     "nosuch/r.json"},
    {"png_in_a_missing_folder", T::fit, "--png nosuch/f.png", nullptr, C::none, as_is(), O::fails, 1,
     "nosuch/f.png"},
};

// Outputs that would replace an input, or that cannot take the results: refused
// (a usage error names both), and every other output of the run left as it was
// (they are committed together, so a failing one replaces none).
const ToolCase output_cases[] = {
    {"csv_is_the_schedule", T::morvane, "--csv temperature", nullptr, C::none, as_is(), O::fails, 2,
     "--csv temperature", "\"temperature\""},
    {"csv_is_the_table", T::morvane, "--csv ./outputfile2", nullptr, C::none, as_is(), O::fails, 2, "--csv",
     "\"outputfile2\""},
    {"csv_to_stdout", T::morvane, "--csv -", nullptr, C::none, as_is(), O::fails, 2, "--csv -"},
    {"cht_csv_is_the_steel", T::cht, "--csv steel", nullptr, C::none, as_is(), O::fails, 2, "--csv steel",
     "INPUTFILE3 steel"},
    {"cht_png_is_the_steel", T::cht, "--png ./steel", nullptr, C::none, as_is(), O::fails, 2, "--png ./steel",
     "INPUTFILE3 steel"},
    {"cht_csv_is_the_png", T::cht, "--csv cht.png", nullptr, C::none, as_is(), O::fails, 2, "--csv cht.png",
     "--png cht.png"},
    // "-" is standard output only where standard output does not carry the
    // program's own table or report: elsewhere no file of that name is made.
    {"cht_csv_to_stdout", T::cht, "--csv -", nullptr, C::none, as_is(), O::fails, 2, "--output -"},
    {"cht_png_to_stdout", T::cht, "--png -", nullptr, C::none, as_is(), O::fails, 2, "--png -"},
    {"fit_output_to_stdout", T::fit, "-o -", nullptr, C::none, as_is(), O::fails, 2, "-o -"},
    {"fit_report_to_stdout", T::fit, "--report -", nullptr, C::none, as_is(), O::fails, 2, "--report -"},
    {"fit_png_to_stdout", T::fit, "--png -", nullptr, C::none, as_is(), O::fails, 2, "--png -"},
    // Work bounded: a point or a value far from anything physical is refused
    // at once, not run for hours.
    {"resolved_point_at_1e200", T::morvane, "--resolve", "temperature", C::none,
     [](const std::string&) { return Content{Kind::text, "0 20\n10 1e200\n-1 0\n"}; }, O::fails, 1, "temperature",
     "1e+200", true},
    {"resolve_dT_below_the_floor", T::morvane, "--resolve --resolve-dT 1e-300", nullptr, C::none, as_is(), O::fails,
     2, "--resolve-dT", "1e-300"},
    {"resolve_dt_below_the_floor", T::morvane, "--resolve --resolve-dt 1e-9", nullptr, C::none, as_is(), O::fails,
     2, "--resolve-dt", "1e-09"},
    // A line without end (a device, a corrupt export) is bounded.
    {"schedule_line_without_end", T::morvane, "", "temperature", C::none,
     [](const std::string&) { return Content{Kind::text, std::string((16 << 20) + 1, '7')}; }, O::fails, 1,
     "temperature", "line 1: longer than 16 MiB", true},
    {"cht_peak_at_1e200", T::cht, "--peak 1e200", nullptr, C::none, as_is(), O::fails, 2, "peak", "1e+200"},
    {"cht_rate_below_the_floor", T::cht, "--rates 1e-300", nullptr, C::none, as_is(), O::fails, 2, "heating rate",
     "1e-300"},
    {"cht_csv_full", T::cht, "--csv /dev/full", nullptr, C::none, as_is(), O::fails, 1, "/dev/full",
     "No space left on device"},
    {"quench_full_keeps_the_csv", T::morvane, "--quench-csv /dev/full", nullptr, C::none, as_is(), O::fails, 1,
     "/dev/full", "No space left on device", true},
    {"eqtable_output_is_the_steel", T::eqtable, "-o steel", nullptr, C::none, as_is(), O::fails, 2, "-o steel",
     "INPUTFILE3 steel"},
    {"fit_output_is_the_steel", T::fit, "-o steel", nullptr, C::none, as_is(), O::fails, 2, "-o steel",
     "INPUTFILE3 steel"},
    {"fit_report_is_a_curve", T::fit, "--report curve.csv", nullptr, C::none, as_is(), O::fails, 2,
     "--report curve.csv", "--curve curve.csv"},
    {"fit_png_is_the_temperatures", T::fit, "--png temps.csv", nullptr, C::none, as_is(), O::fails, 2,
     "--png temps.csv", "--temperatures temps.csv"},
    {"fit_report_full", T::fit, "--report /dev/full", nullptr, C::none, as_is(), O::fails, 1, "/dev/full",
     "No space left on device"},
};

class ToolBadInput : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolBadInput, EndsCleanlyAndKeepsWhatMustStay) { check_tool(GetParam()); }

std::string tool_case_name(const ::testing::TestParamInfo<ToolCase>& info) { return info.param.name; }

// A picture that cannot be written (the plot script says why on a line of its
// own) leaves the diagram's CSV as it was.
TEST(Outputs, FailedPictureKeepsTheOldCsv) {
  ScratchDir dir;
  lay_out_tool(dir, T::cht);
  const std::set<std::string> before = entries(dir.path());
  const ToolCase c{"cht_png_full", T::cht, "--png /dev/full", nullptr, C::none, as_is(), O::fails};
  const ProgramRun run = run_tool_case(c, dir);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("morvane-cht: error: /dev/full: was not drawn"), std::string::npos) << run.err;
  EXPECT_EQ(dir.read("cht.csv"), sentinel);
  EXPECT_EQ(entries(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(EquilibriumTable, ToolBadInput, ::testing::ValuesIn(equilibrium_cases), tool_case_name);
INSTANTIATE_TEST_SUITE_P(SteelFile, ToolBadInput, ::testing::ValuesIn(steel_cases), tool_case_name);
INSTANTIATE_TEST_SUITE_P(Options, ToolBadInput, ::testing::ValuesIn(option_cases), tool_case_name);
INSTANTIATE_TEST_SUITE_P(Measurements, ToolBadInput, ::testing::ValuesIn(measurement_cases), tool_case_name);
INSTANTIATE_TEST_SUITE_P(FitOptions, ToolBadInput, ::testing::ValuesIn(fit_option_cases), tool_case_name);
INSTANTIATE_TEST_SUITE_P(Outputs, ToolBadInput, ::testing::ValuesIn(output_cases), tool_case_name);

// --help and --version that cannot be written (a full device) are a failure.
TEST(HelpAndVersion, IntoAFullDeviceFail) {
  for (const char* exe :
       {MORVANE_EXE, KESTROVAN_EXE, MORVANE_CHT_EXE, MORVANE_TTA_EXE, MORVANE_BATCH_EXE, MORVANE_FIT_EXE, EQTABLE_EXE,
        MORVANE_STEEL_EXE}) {
    for (const char* flag : {"--help", "--version"}) {
      const std::string command = std::string("'") + exe + "' " + flag + " >/dev/full 2>/dev/null";
      const int raw = std::system(command.c_str());
      EXPECT_TRUE(raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << exe << " " << flag;
    }
  }
}

// --- Interrupted results -----------------------------------------------------

// A long diagram (3000 rates on one thread, about 5 s) interrupted while its
// runs go on: SIGINT as from the terminal, SIGTERM as from a job scheduler.
// The diagram takes the places of its CSV and its picture before the runs, so
// both temporaries are there when the signal comes; the old CSV and picture
// must be left as they were, and the temporaries removed.
class InterruptedDiagram : public ::testing::TestWithParam<int> {};

TEST_P(InterruptedDiagram, LeavesTheOldResultsAndNoTemporary) {
  const int signal_number = GetParam();
  ScratchDir dir;
  dir.write("steel", clean(Input::inputfile3));
  dir.write("cht.csv", sentinel);
  dir.write("cht.png", sentinel);
  const std::set<std::string> before = entries(dir.path());
  std::string rates = "1000";  // the fastest rates take the most resolved steps
  for (int k = 1; k < 3000; ++k) {
    rates += ',';
    rates += std::to_string(1000.0 + 0.01 * k);
  }
  const Interrupted run = interrupt_while_writing({MORVANE_CHT_EXE, "--rates", rates, "--threads", "1", "--network",
                                                   "default", "--csv", dir.file("cht.csv").string(), "--png",
                                                   dir.file("cht.png").string(), dir.file("steel").string()},
                                                  dir.path(), 2, signal_number);
  EXPECT_EQ(run.temporaries, 2) << "the diagram did not take the places of its CSV and picture within 60 s";
  ASSERT_TRUE(run.by_signal) << "the diagram ended before the signal, status " << run.status;
  EXPECT_EQ(run.signal_number, signal_number);
  EXPECT_EQ(entries(dir.path()), before);
  EXPECT_EQ(dir.read("cht.csv"), sentinel);
  EXPECT_EQ(dir.read("cht.png"), sentinel);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedDiagram, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// A long run (a resolved slow heating through the two-phase range, about a
// second) ended part way by SIGTERM, as a job scheduler ends it: its
// "outputfile2" holds whole rows only, each once, the leading rows of the same
// run left to finish. The rows all differ (time and temperature), so a row
// written twice or lost shows as a table that is not such a prefix.
TEST(InterruptedRun, TableHoldsTheLeadingRowsOfTheFullRun) {
  std::string schedule;
  for (int k = 0; k < 4000; ++k) schedule += std::to_string(0.25 * k) + " " + std::to_string(700.0 + 0.02 * k) + "\n";
  schedule += "-1 0\n";
  const auto lay_out = [&](const ScratchDir& dir) {
    lay_out_model_files(dir, Input::answers, {});  // all four clean
    dir.write("temperature", schedule);
  };
  const std::string options = "--resolve --resolve-dt 0.00025";
  ScratchDir full;
  lay_out(full);
  const ProgramRun finished = run_bounded(MORVANE_EXE, full.path(), {}, "/dev/null", options);
  ASSERT_EQ(finished.status, 0) << finished.err;
  const std::string whole = full.read("outputfile2");
  const std::size_t row_bytes = whole.find('\n') + 2;  // header and row: 65 and 66 characters, and line feeds
  ASSERT_EQ(whole.size(), row_bytes - 1 + 4001 * row_bytes);

  ScratchDir dir;
  lay_out(dir);
  // Once 1300 rows are in the file the run is above Ac1, where its rows come
  // slowly: the signal finds it making them.
  const Interrupted run = interrupt_when(
      {MORVANE_EXE, "--dir", dir.path().string(), "--resolve", "--resolve-dt", "0.00025"},
      [&] {
        std::error_code ec;
        const auto size = fs::file_size(dir.file("outputfile2"), ec);
        return !ec && size > 1300 * row_bytes;
      },
      std::chrono::milliseconds(20), SIGTERM);
  ASSERT_TRUE(run.ready) << "the table did not reach 1300 rows within 60 s";
  ASSERT_TRUE(run.by_signal) << "the run ended before the signal, status " << run.status;
  EXPECT_EQ(run.signal_number, SIGTERM);
  const std::string table = dir.read("outputfile2");
  EXPECT_GT(table.size(), 1300 * row_bytes);
  EXPECT_LT(table.size(), whole.size());
  EXPECT_EQ((table.size() + 1) % row_bytes, 0u) << "not the header and whole rows: " << table.size() << " bytes";
  EXPECT_EQ(whole.compare(0, table.size(), table), 0) << "not the leading rows of the full run";
}

}  // namespace
}  // namespace austenite::testing
