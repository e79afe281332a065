// getdat: the steel data file in its written layout and in the layouts a user
// may type, and the failures that stop a run before the model starts.

#include "datafiles/getdat.hpp"
#include "datafiles/io_error.hpp"
#include "numtext/numtext.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace austenite {
namespace {

using testing::ScratchDir;

constexpr double untouched = 42.0;  // preset into comp[7], which getdat must leave alone

struct SteelData {
  std::array<double, 8> comp{};
  // The presets are negative because no value of the example steel is; a preset of 0 could not be
  // told from the 0.0 that the file gives as its seventh composition value.
  double lalpha = -1, lhypo = -1, leut = -1, lpearl = -1, lcol = -1, ae1 = -1, izero = -1, q = -1;
};

// The values go into the caller's object by reference, so they can still be looked at after getdat
// has thrown. The returned copy is for convenience.
SteelData run_getdat(const ScratchDir& dir, std::ostream& console, SteelData& data) {
  data.comp.fill(-1.0);
  data.comp[7] = untouched;
  const RunContext ctx{dir.path(), console};
  // After comp all outputs are doubles, so two of them exchanged would still compile. Their order
  // is that of the file: the composition, the five lengths, ae1, then izero and q.
  getdat(data.comp, data.lalpha, data.lhypo, data.leut, data.lpearl, data.lcol, data.ae1, data.izero, data.q, ctx);
  return data;
}

std::string example_file() {
  // Binary mode keeps the line ends as they are in the file, since the tests compare the text byte
  // for byte.
  std::ifstream in(std::string(AUS_FIXTURES) + "/datafiles/inputfile3", std::ios::binary);
  // Without this check a missing fixture would read as an empty text and look like a fault of
  // getdat.
  if (!in) throw std::runtime_error("fixture datafiles/inputfile3 missing");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The values of the example steel, as each field reads.
void expect_example_values(const SteelData& d) {
  const std::array<double, 8> comp{0.385, 0.25, 0.80, 0.10, 0.05, 0.02, 0.0, untouched};
  // The whole array is compared, so this also checks that comp[7] still holds its preset.
  EXPECT_EQ(d.comp, comp);
  EXPECT_EQ(d.lalpha, 5.0e-6);
  EXPECT_EQ(d.lhypo, 1.0e-5);
  EXPECT_EQ(d.leut, 2.0e-7);
  EXPECT_EQ(d.lpearl, 5.0e-6);
  EXPECT_EQ(d.lcol, 1.0e-5);
  EXPECT_EQ(d.ae1, 725.0);
  EXPECT_EQ(d.izero, 0.013);
  EXPECT_EQ(d.q, 5.334);
}

// These lines carry no line feed, so that each case can put its own line end or extra values
// behind them.
const std::string line2 = ".5000E-05  .1000E-04  .2000E-06  .5000E-05  .1000E-04";
const std::string line4 = ".1300E-01  .5334E+01";

TEST(Getdat, ReadsTheExampleFileAndAnnouncesIt) {
  ScratchDir dir;
  dir.write("inputfile3", example_file());
  std::ostringstream console;
  SteelData d;
  run_getdat(dir, console, d);
  expect_example_values(d);
  EXPECT_EQ(console.str(), " using data from \"inputfile3\"\n");
  // The fixture is read again for the comparison, so the copy in the scratch directory is held
  // against the original text.
  EXPECT_EQ(dir.read("inputfile3"), example_file());  // read, never changed
}

// The number fields, joined by two blanks, write exactly the example file from
// the example steel: the writer's layout and the reader's agree.
TEST(Getdat, ExampleFileIsWhatTheFieldsWrite) {
  auto join = [](const std::vector<std::string>& fields) {
    std::string line;
    // The two blanks go in front of every field but the first, which is known by the line still
    // being empty.
    for (const auto& f : fields) line += (line.empty() ? "" : "  ") + f;
    return line + "\n";
  };
  std::vector<std::string> composition;
  // Five characters with three decimals, so 0.8 is written as 0.800 and every composition field
  // has the same width.
  for (const double c : {0.385, 0.25, 0.80, 0.10, 0.05, 0.02, 0.0}) composition.push_back(fixed_field(c, 5, 3));
  std::vector<std::string> lengths;
  for (const double l : {5.0e-6, 1.0e-5, 2.0e-7, 5.0e-6, 1.0e-5}) lengths.push_back(exponent_field(l));
  const std::string written = join(composition) + join(lengths) + join({fixed_field(725.0, 5, 1)}) +
                              join({exponent_field(0.013), exponent_field(5.334)});
  EXPECT_EQ(written, example_file());
}

// A struct of the same name stands in freeform_test.cpp; the unnamed namespace keeps each one
// local to its own source file.
struct LayoutCase {
  const char* name;
  std::string text;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }


class GetdatLayout : public ::testing::TestWithParam<LayoutCase> {};

// Every layout here holds the example steel, so every one reads the same values.
TEST_P(GetdatLayout, ReadsTheExampleValues) {
  // Each case has its own directory, so no inputfile3 from another case can be read by mistake.
  ScratchDir dir;
  dir.write("inputfile3", GetParam().text);
  std::ostringstream console;
  SteelData d;
  run_getdat(dir, console, d);
  expect_example_values(d);
}

// Each group of values starts on a fresh line and may run over several: in LengthsOverThreeLines
// the five lengths come as one, two and two, with a blank line between. What follows the last
// value of a group on its line is dropped, such as the 800.0 behind 725.0, and nothing is read
// after q.
INSTANTIATE_TEST_SUITE_P(
    Layouts, GetdatLayout,
    ::testing::Values(
        LayoutCase{"CompositionOverTwoLines",
                   // the value after the seventh is skipped with the rest of its line
                   "0.385  0.250  0.800  0.100\n0.050  0.020  0.000  9.999\n" + line2 + "\n725.0\n" + line4 + "\n"},
        LayoutCase{"LengthsOverThreeLines",
                   "0.385 0.25 0.8 0.1 0.05 0.02 0\n.5000E-05\n.1000E-04  .2000E-06\n\n.5000E-05  .1000E-04\n725\n" +
                       line4 + "\n"},
        LayoutCase{"ExtraValuesOnEachLine", "0.385 0.250 0.800 0.100 0.050 0.020 0.000 1.5 2.5\n" + line2 +
                                                "  .9999E+00\n725.0  800.0\n" + line4 + "  77\n"},
        LayoutCase{"Commas", "0.385,0.25,0.8,0.1,0.05,0.02,0\n"
                             "5e-6,1e-5,2e-7,5e-6,1e-5\n725\n0.013 , 5.334\n"},
        LayoutCase{"FifthLineIgnored", example_file() + "this line is never read *** nan\n"},
        LayoutCase{"CrLfWithoutFinalLineFeed",
                   "0.385  0.250  0.800  0.100  0.050  0.020  0.000\r\n" + line2 + "\r\n725.0\r\n" + line4},
        LayoutCase{"BlankLinesAndTabs", "\n0.385\t0.250\t0.800\t0.100\t0.050\t0.020\t0.000\n\n" + line2 +
                                            "\n   \n725.\n\t" + line4 + "\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  std::string text;
  // True when the file ends too early, false when an item in it is not a number.
  bool end_of_data;
  std::vector<std::string> message_parts;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }


class GetdatFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(GetdatFailure, StopsWithAnErrorNamingTheFile) {
  const auto& c = GetParam();
  ScratchDir dir;
  dir.write("inputfile3", c.text);
  std::ostringstream console;
  SteelData d;
  try {
    run_getdat(dir, console, d);
    FAIL() << "no error";
  } catch (const IoError& e) {
    const std::string what = e.what();
    EXPECT_EQ(e.file(), "inputfile3");
    EXPECT_EQ(what.rfind("inputfile3: ", 0), 0u) << what;
    // The cast of a pointer gives null when the error is not an EndOfData, so the type is checked
    // both ways: one expected and missing, and one that should not be there.
    EXPECT_EQ(dynamic_cast<const EndOfData*>(&e) != nullptr, c.end_of_data) << what;
    for (const auto& part : c.message_parts) EXPECT_NE(what.find(part), std::string::npos) << what;
  }
  // The announcement has to be printed before the first value is read, since it is expected even
  // for an empty file.
  EXPECT_EQ(console.str(), " using data from \"inputfile3\"\n");
}

const std::string line1 = "0.385  0.250  0.800  0.100  0.050  0.020  0.000";

INSTANTIATE_TEST_SUITE_P(
    Errors, GetdatFailure,
    ::testing::Values(
        FailureCase{"EmptyFile", "", true, {"empty"}},
        FailureCase{"ThreeLines", line1 + "\n" + line2 + "\n725.0\n", true, {"line 3", "0 of the 2"}},
        FailureCase{"OneValueOnLineFour", line1 + "\n" + line2 + "\n725.0\n.1300E-01\n", true, {"1 of the 2"}},
        FailureCase{"CompositionAsterisks", "0.385  *****  0.800  0.100  0.050  0.020  0.000\n" + line2 +
                                                "\n725.0\n" + line4 + "\n",
                    false, {"line 1", "'*****'"}},
        FailureCase{"LengthAsterisks", line1 + "\n*********  .1000E-04  .2000E-06  .5000E-05  .1000E-04\n725.0\n" +
                                           line4 + "\n",
                    false, {"line 2", "'*********'"}},
        FailureCase{"Ac1Asterisks", line1 + "\n" + line2 + "\n*****\n" + line4 + "\n", false, {"line 3", "'*****'"}},
        FailureCase{"NanParameter", line1 + "\n" + line2 + "\n725.0\n.1300E-01  NaN\n", false, {"line 4", "'NaN'"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Values read before the end of the file keep what was read.
TEST(Getdat, ThreeLineFileKeepsTheValuesReadBeforeTheEnd) {
  ScratchDir dir;
  dir.write("inputfile3", line1 + "\n" + line2 + "\n725.0\n");
  std::ostringstream console;
  SteelData d;
  EXPECT_THROW(run_getdat(dir, console, d), EndOfData);
  EXPECT_EQ(d.comp[0], 0.385);
  EXPECT_EQ(d.lcol, 1.0e-5);
  EXPECT_EQ(d.ae1, 725.0);
  // The group that met the end of the file found no value, so izero still holds the preset of
  // run_getdat.
  EXPECT_EQ(d.izero, -1.0);
}

TEST(Getdat, MissingFileIsNamedAfterTheAnnouncement) {
  ScratchDir dir;
  std::ostringstream console;
  SteelData d;
  try {
    run_getdat(dir, console, d);
    FAIL() << "no error";
  } catch (const EndOfData& e) {
    // This handler comes before the one for IoError, which would otherwise catch an EndOfData too
    // and hide the difference between a missing and a short file.
    FAIL() << "a missing file is not an end of data: " << e.what();
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), "inputfile3");
    EXPECT_NE(std::string(e.what()).find("inputfile3"), std::string::npos);
  }
  EXPECT_EQ(console.str(), " using data from \"inputfile3\"\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("inputfile3")));  // never created
}

// A missing file's message says where it was looked for, once: a relative
// name gains its folder, an absolute one is its own place.
TEST(Getdat, MissingFileSaysWhereItWasLookedFor) {
  ScratchDir dir;
  const auto message = [](const std::filesystem::path& path, const std::string& name) {
    try {
      open_input(path, name);
    } catch (const IoError& e) {
      return std::string(e.what());
    }
    return std::string("opened");
  };
  const std::string absolute = dir.file("absent").string();
  EXPECT_EQ(message(absolute, absolute), absolute + ": no such file");
  const std::string relative = message(dir.file("absent"), "absent");
  EXPECT_EQ(relative.rfind("absent: no such file in /", 0), 0u) << relative;
}

TEST(Getdat, DirectoryInPlaceOfTheFileIsAnError) {
  ScratchDir dir;
  // On Linux a file stream can open a directory and fails only when it reads, so without a check
  // of its own this case could pass for an empty file.
  std::filesystem::create_directory(dir.file("inputfile3"));
  std::ostringstream console;
  SteelData d;
  try {
    run_getdat(dir, console, d);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), "inputfile3");
    // The handler would accept an EndOfData as well, so it is the word in the message that shows
    // the directory was recognised.
    EXPECT_NE(std::string(e.what()).find("directory"), std::string::npos) << e.what();
  }
}

// The fifth line of the steel's Ac3: read only when asked for (getdat, the
// model without arguments, never asks), none when the file ends after four
// reads, refused naming its line when it is not a number.
TEST(ReadInputfile3, FifthLineIsTheSteelsAc3WhenAskedFor) {
  const std::string four = example_file();
  struct Case {
    std::string after;
    std::optional<double> ac3;
    std::string error;
  };
  for (const Case& c : {Case{"", std::nullopt, ""}, Case{"\n\n", std::nullopt, ""}, Case{"790\n", 790.0, ""},
                        Case{"\n782.25  Ac3 degC\n", 782.25, ""}, Case{"Ac3=790\n", std::nullopt, "line 5"}}) {
    SCOPED_TRACE(c.after);
    std::istringstream in(four + c.after);
    SteelData d;
    std::optional<double> ac3 = -1.0;
    try {
      read_inputfile3(in, "steel", d.comp, d.lalpha, d.lhypo, d.leut, d.lpearl, d.lcol, d.ae1, d.izero, d.q, nullptr,
                      &ac3);
      EXPECT_EQ(c.error, "");
      EXPECT_EQ(ac3, c.ac3);
    } catch (const IoError& e) {
      EXPECT_NE(c.error, "") << e.what();
      EXPECT_NE(std::string(e.what()).find("steel: " + c.error), std::string::npos) << e.what();
    }
  }
  // Without the request the fifth line is never looked at.
  std::istringstream junk(four + "not a number\n");
  SteelData d;
  EXPECT_NO_THROW(read_inputfile3(junk, "steel", d.comp, d.lalpha, d.lhypo, d.leut, d.lpearl, d.lcol, d.ae1, d.izero,
                                  d.q));
  EXPECT_EQ(inputfile3_ac3_line(782.25, "f"), "782.25\n");
  EXPECT_THROW(inputfile3_ac3_line(std::nan(""), "f"), IoError);
}

}  // namespace
}  // namespace austenite
