// Steels read from "inputfile3" with the model's checks, and written back in
// the layout kestrovan writes.

#include "datafiles/io_error.hpp"
#include "datafiles/steel_files.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace austenite {
namespace {

using testing::ScratchDir;

const std::string line1 = "0.385  0.250  0.800  0.100  0.050  0.020  0.000";
const std::string line4 = ".1300E-01  .5334E+01";

struct RefusedCase {
  const char* name;
  std::string line2;
  std::vector<std::string> message_parts;
  std::string line4 = austenite::line4;
};

// Lengths the model divides by, or counts lamellae with: every length positive
// and at most 2^31 - 1 lamella discs per colony; a spacing above the 10 nm at
// which the fronts start, finite starting fractions, and fitting parameters of
// 0 or more (a negative one would give no austenite ever, silently).
TEST(SteelFile, RefusesLengthsTheModelCannotUseNamingTheValue) {
  const RefusedCase cases[] = {
      {"negative lalpha", "-5e-6 1e-5 2e-7 5e-6 1e-5", {"lalpha", "-5e-06"}},
      {"zero lhypo", "5e-6 0 2e-7 5e-6 1e-5", {"lhypo", "= 0.0"}},
      {"zero leut", "5e-6 1e-5 0.0 5e-6 1e-5", {"leut", "= 0.0"}},
      {"negative zero leut", "5e-6 1e-5 -0.0 5e-6 1e-5", {"leut", "= -0.0"}},
      {"negative lpearl", "5e-6 1e-5 2e-7 -1 1e-5", {"lpearl", "= -1.0"}},
      {"zero lcol", "5e-6 1e-5 2e-7 5e-6 0", {"lcol", "= 0.0"}},
      {"2^31 lamellae", "5e-6 1e-5 1 5e-6 2147483648", {"lcol = 2147483648.0", "leut = 1.0", "2147483649.0 lamellae"}},
      {"tiny spacing", "5e-6 1e-5 1e-300 5e-6 1e-5", {"leut (pearlite interlamellar spacing) = 1e-300", "1e-08 m"}},
      {"spacing at the seed", "5e-6 1e-5 1e-8 5e-6 1e-5", {"leut (pearlite interlamellar spacing) = 1e-08 m", "never"}},
      {"lhypo of 1e-320", "5e-6 1e-320 2e-7 5e-6 1e-5", {"lhypo", "1e-320", "not finite"}},
      {"negative izero", "5e-6 1e-5 2e-7 5e-6 1e-5", {"izero", "= -0.013"}, "-.1300E-01  .5334E+01"},
      {"negative q", "5e-6 1e-5 2e-7 5e-6 1e-5", {"q (nucleation barrier term) = -5.334"}, ".1300E-01  -5.334"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.write("inputfile3", line1 + "\n" + c.line2 + "\n725\n" + c.line4 + "\n");
    try {
      read_steel_file(dir.file("inputfile3"), "inputfile3");
      ADD_FAILURE() << c.name << ": no error";
    } catch (const IoError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("inputfile3: ", 0), 0u) << what;
      for (const auto& part : c.message_parts) EXPECT_NE(what.find(part), std::string::npos) << c.name << ": " << what;
    }
  }
}

// The model counts up to 2^31 - 1 discs (what morvane without arguments
// takes); the file path takes what any real steel has, 100,001 of them.
TEST(SteelFile, AcceptsTheLamellaCountsOfTheColonyBound) {
  ScratchDir dir;
  dir.write("inputfile3", line1 + "\n5e-6 1e-5 1 5e-6 2147483647\n725\n" + line4 + "\n");  // n = 1073741823
  try {
    read_steel_file(dir.file("inputfile3"), "inputfile3");
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("gives 2.14748e+09 lamellae per colony, more than the 100001"),
              std::string::npos)
        << e.what();
  }
  Steel counted;
  counted.lalpha = 5e-6, counted.lhypo = 1e-5, counted.leut = 1.0, counted.lpearl = 5e-6, counted.lcol = 2147483647.0;
  counted.composition[0] = 0.45;
  EXPECT_NO_THROW(check_steel(counted));
  dir.write("inputfile3", line1 + "\n5e-6 1e-5 1 5e-6 100000\n725\n" + line4 + "\n");  // n = 50000
  EXPECT_EQ(read_steel_file(dir.file("inputfile3"), "inputfile3").lcol, 100000.0);
}

TEST(SteelFile, ExampleFilesReadBackToTheirOwnBytes) {
  for (const char* steel : {"c020-lowalloy", "c045-medium"}) {
    const auto source = std::string(AUS_SOURCE_DIR) + "/examples/" + steel + "/heat-1Ks/inputfile3";
    const Steel read = read_steel_file(source, "inputfile3");
    ScratchDir dir;
    write_steel_file(dir.file("copy"), read, "copy");
    EXPECT_EQ(dir.read("copy"), testing::read_file(source)) << steel;
    EXPECT_EQ(testing::entries(dir.path()).size(), 1u) << "no temporary left";
  }
}

// A fitted steel's note rides at the end of its fourth line: every reader
// passes over it, so the steel reads back the same, with or without an Ac3
// line after it; the note gives back its value, a table path with blanks too.
TEST(SteelFile, FittedNoteReadsBackAndLeavesTheSteelAsItWas) {
  const auto source = std::string(AUS_SOURCE_DIR) + "/examples/c045-medium/heat-1Ks/inputfile3";
  Steel steel = read_steel_file(source, "inputfile3");
  ScratchDir dir;
  for (const std::optional<double> ac3 : {std::optional<double>{}, std::optional<double>{781.5}}) {
    steel.ac3 = ac3;
    for (const char* under : {"steel", "builtin", "tables/fitted table.csv"}) {
      const std::string text = with_fitted_under(steel_file_text(steel, "f"), under);
      dir.write("f", text);
      std::istringstream lines(text);
      std::string fourth;
      for (int k = 0; k < 4; ++k) std::getline(lines, fourth);
      EXPECT_TRUE(is_fitted_under_line(fourth, 2)) << text;
      const Steel back = read_steel_file(dir.file("f"), "f");
      EXPECT_EQ(steel_file_full_text(back, "f"), steel_file_full_text(steel, "f")) << text;
      EXPECT_EQ(fitted_under(dir.file("f")), std::optional<std::string>(under)) << text;
    }
  }
  EXPECT_EQ(fitted_under(source), std::nullopt);
  EXPECT_EQ(fitted_under(dir.file("missing")), std::nullopt);
  // A damaged note is no note: its bytes never reach a message.
  dir.write("damaged", "0.45 0.25 0.7 0 0 0 0\n4e-6 9.6e-6 1.8e-7 5.6e-6 1.5e-5\n724\n"
                       ".13E-01 .53E+01  fitted under --equilibrium 05,\f0.00\n");
  EXPECT_EQ(fitted_under(dir.file("damaged")), std::nullopt);
  // Stray values before the note are still stray.
  EXPECT_FALSE(is_fitted_under_line(".13E-01 .53E+01 7 fitted under --equilibrium steel", 2));
  EXPECT_FALSE(is_fitted_under_line(".13E-01 .53E+01 7", 2));
  EXPECT_TRUE(is_fitted_under_line(".13E-01, .53E+01  fitted under --equilibrium steel", 2));
}

TEST(SteelFile, ValuesTheLayoutCannotHoldAreRefusedAndNothingIsWritten) {
  Steel steel = read_steel_file(std::string(AUS_FIXTURES) + "/datafiles/inputfile3", "inputfile3");
  steel.ac1 = 12345.0;  // 5 characters with one decimal hold at most 999.9
  ScratchDir dir;
  dir.write("steel", "old\n");
  try {
    write_steel_file(dir.file("steel"), steel, "steel");
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("Ac1 = 12345.0 degC does not fit"), std::string::npos) << e.what();
  }
  EXPECT_EQ(dir.read("steel"), "old\n");
  EXPECT_EQ(testing::entries(dir.path()).size(), 1u);
}

}  // namespace
}  // namespace austenite
