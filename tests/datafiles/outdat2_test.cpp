// outdat2: the header and row layout of the results table, its modes, and the
// failures to create or write it.

#include "io_error.hpp"
#include "outdat2.hpp"
#include "support/scratch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace austenite {
namespace {

using testing::ScratchDir;

const std::string header = " Time /s  Temp./C  Vaus   Vpearl   Vfer    Vpfr    Vpcm     Total";
const std::string announcement = " Output data stored in \"outputfile2\" \n";

// time, temp, vaus, vper, vffr, vpfr, vpcm
using State = std::array<double, 7>;

void call(Outdat2Memory& memory, const RunContext& ctx, int mode, const State& s = {}) {
  outdat2(s[0], s[1], s[2], s[3], s[4], s[5], s[6], mode, memory, ctx);
}

// ---------------------------------------------------------------------------
// Layout of a row

struct RowCase {
  const char* name;
  State state;
  std::array<const char*, 8> fields;  // time, temp, five fractions, total
};
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }


class ResultsRow : public ::testing::TestWithParam<RowCase> {};

// Columns (from 1) of the eight fields; everything between them is blank.
constexpr std::array<int, 8> field_start{2, 11, 19, 27, 35, 43, 51, 61};
constexpr int field_width = 6;
constexpr std::size_t row_length = 66;

TEST_P(ResultsRow, PutsEachFieldInItsColumns) {
  const auto& c = GetParam();
  const State& s = c.state;
  const std::string row = results_row(s[0], s[1], s[2], s[3], s[4], s[5], s[6], (s[2] + s[3]) + s[4]);
  ASSERT_EQ(row.size(), row_length) << "[" << row << "]";
  std::string blanks_only = row;
  for (std::size_t f = 0; f < field_start.size(); ++f) {
    const auto start = static_cast<std::size_t>(field_start[f] - 1);
    EXPECT_EQ(row.substr(start, field_width), c.fields[f]) << "field " << f + 1 << " of [" << row << "]";
    blanks_only.replace(start, field_width, field_width, ' ');
  }
  EXPECT_EQ(blanks_only, std::string(row_length, ' ')) << "[" << row << "]";
}

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Rows, ResultsRow,
    ::testing::Values(
        RowCase{"Example",
                {12.5, 725.0, 0.125, 0.375, 0.5, 0.0, 0.0},
                {" 12.50", " 725.0", "0.1250", "0.3750", "0.5000", "0.0000", "0.0000", "1.0000"}},
        RowCase{"StartOfRun",
                {0.0, 20.0, 0.0, 0.5, 0.5, 0.0, 0.0},
                {"  0.00", "  20.0", "0.0000", "0.5000", "0.5000", "0.0000", "0.0000", "1.0000"}},
        RowCase{"TimeTooWide",
                {1000.0, 725.0, 0.125, 0.375, 0.5, 0.0, 0.0},
                {"******", " 725.0", "0.1250", "0.3750", "0.5000", "0.0000", "0.0000", "1.0000"}},
        RowCase{"LastTimeThatFits",
                {999.994, 725.0, 1.0, 0.0, 0.0, 0.0, 0.0},
                {"999.99", " 725.0", "1.0000", "0.0000", "0.0000", "0.0000", "0.0000", "1.0000"}},
        RowCase{"ColdestTemperature",
                {1.0, -273.0, 0.0, 0.3, 0.7, 0.0, 0.0},
                {"  1.00", "-273.0", "0.0000", "0.3000", "0.7000", "0.0000", "0.0000", "1.0000"}},
        RowCase{"TemperatureTooHot",
                {1.0, 10000.0, 0.0, 0.3, 0.7, 0.0, 0.0},
                {"  1.00", "******", "0.0000", "0.3000", "0.7000", "0.0000", "0.0000", "1.0000"}},
        RowCase{"TemperatureTooCold",
                {1.0, -1000.0, 0.0, 0.3, 0.7, 0.0, 0.0},
                {"  1.00", "******", "0.0000", "0.3000", "0.7000", "0.0000", "0.0000", "1.0000"}},
        RowCase{"NegativeFraction",
                {1.0, 730.0, -0.0001, 0.5, 0.5, 0.0, 0.0},
                {"  1.00", " 730.0", "-.0001", "0.5000", "0.5000", "0.0000", "0.0000", "0.9999"}},
        RowCase{"FurtherFractionsNotInTotal",
                {1.0, 730.0, 0.25, 0.25, 0.5, 0.5, 0.25},
                {"  1.00", " 730.0", "0.2500", "0.2500", "0.5000", "0.5000", "0.2500", "1.0000"}},
        RowCase{"TotalTooWide",
                {1.0, 730.0, 5.0, 5.0, 5.0, 0.0, 0.0},
                {"  1.00", " 730.0", "5.0000", "5.0000", "5.0000", "0.0000", "0.0000", "******"}},
        RowCase{"NotANumber",
                {1.0, 730.0, not_a_number, 0.5, 0.5, 0.0, 0.0},
                {"  1.00", " 730.0", "   NaN", "0.5000", "0.5000", "0.0000", "0.0000", "   NaN"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The table through its modes

TEST(Outdat2, ModeZeroAnnouncesTheTableAndWritesTheHeader) {
  ScratchDir dir;
  std::ostringstream console;
  const RunContext ctx{dir.path(), console};
  Outdat2Memory memory;
  call(memory, ctx, 0);
  EXPECT_EQ(console.str(), announcement);
  EXPECT_EQ(header.size(), 65u);
  EXPECT_EQ(results_header(), header);
  EXPECT_EQ(dir.read("outputfile2"), header + "\n");
  call(memory, ctx, 2);
  EXPECT_EQ(dir.read("outputfile2"), header + "\n");
}

TEST(Outdat2, HeaderAndThreeRowsMakeFourLines) {
  ScratchDir dir;
  std::ostringstream console;
  const RunContext ctx{dir.path(), console};
  Outdat2Memory memory;
  const State example{12.5, 725.0, 0.125, 0.375, 0.5, 0.0, 0.0};
  const State later{13.0, 726.5, 0.25, 0.25, 0.5, 0.0, 0.0};
  call(memory, ctx, 0);
  call(memory, ctx, 1, example);
  call(memory, ctx, 1, later);
  call(memory, ctx, 1, later);  // repeats are written, not suppressed
  call(memory, ctx, 2);
  const std::string example_row = "  12.50    725.0  0.1250  0.3750  0.5000  0.0000  0.0000    1.0000";
  const std::string later_row = "  13.00    726.5  0.2500  0.2500  0.5000  0.0000  0.0000    1.0000";
  EXPECT_EQ(dir.read("outputfile2"), header + "\n" + example_row + "\n" + later_row + "\n" + later_row + "\n");
  EXPECT_EQ(console.str(), announcement);
}

// The total is (vaus + vper) + vffr in that order, kept as the table's memory.
TEST(Outdat2, TotalIsSummedInOrder) {
  ScratchDir dir;
  std::ostringstream console;
  const RunContext ctx{dir.path(), console};
  Outdat2Memory memory;
  call(memory, ctx, 0);
  call(memory, ctx, 1, {1.0, 730.0, 0.1, 0.2, 0.3, 0.4, 0.5});
  const double a = 0.1, b = 0.2, c = 0.3;
  ASSERT_NE((a + b) + c, a + (b + c));  // an order that shows in the last bit
  EXPECT_EQ(memory.vtot, (a + b) + c);
}

TEST(Outdat2, RowsReachTheDiskAsTheyAreWritten) {
  ScratchDir dir;
  std::ostringstream console;
  const RunContext ctx{dir.path(), console};
  Outdat2Memory memory;
  call(memory, ctx, 0);
  EXPECT_EQ(dir.read("outputfile2"), header + "\n");
  call(memory, ctx, 1, {12.5, 725.0, 0.125, 0.375, 0.5, 0.0, 0.0});
  const std::string on_disk = dir.read("outputfile2");  // table still open
  EXPECT_EQ(std::count(on_disk.begin(), on_disk.end(), '\n'), 2);
  EXPECT_EQ(on_disk.substr(header.size() + 1), results_row(12.5, 725.0, 0.125, 0.375, 0.5, 0.0, 0.0, 1.0) + "\n");
}

TEST(Outdat2, ExistingTableIsReplaced) {
  ScratchDir dir;
  dir.write("outputfile2", std::string(10000, 'x') + "\nrows of an earlier run\n");
  std::ostringstream console;
  const RunContext ctx{dir.path(), console};
  Outdat2Memory memory;
  call(memory, ctx, 0);
  call(memory, ctx, 2);
  EXPECT_EQ(dir.read("outputfile2"), header + "\n");
}

class Outdat2OtherMode : public ::testing::TestWithParam<int> {};

TEST_P(Outdat2OtherMode, DoesNothing) {
  const int mode = GetParam();
  ScratchDir dir;
  std::ostringstream console;
  const RunContext ctx{dir.path(), console};
  Outdat2Memory memory;
  const State state{12.5, 725.0, 0.125, 0.375, 0.5, 0.0, 0.0};

  call(memory, ctx, mode, state);  // before the table is open: no file, no message
  EXPECT_FALSE(std::filesystem::exists(dir.file("outputfile2")));
  EXPECT_EQ(console.str(), "");

  call(memory, ctx, 0);
  call(memory, ctx, 1, state);
  const std::string before = dir.read("outputfile2");
  const double vtot_before = memory.vtot;
  call(memory, ctx, mode, {99.0, 999.0, 0.9, 0.9, 0.9, 0.9, 0.9});
  EXPECT_EQ(dir.read("outputfile2"), before);
  EXPECT_EQ(memory.vtot, vtot_before);
  EXPECT_TRUE(memory.file.is_open());
  call(memory, ctx, 2);
  EXPECT_EQ(dir.read("outputfile2"), before);
  EXPECT_EQ(console.str(), announcement);
}

INSTANTIATE_TEST_SUITE_P(Modes, Outdat2OtherMode, ::testing::Values(3, -1, 4, INT_MAX, INT_MIN));

// ---------------------------------------------------------------------------
// Failures

void expect_error_naming_the_table(const RunContext& ctx) {
  Outdat2Memory memory;
  try {
    call(memory, ctx, 0);
    call(memory, ctx, 1, {12.5, 725.0, 0.125, 0.375, 0.5, 0.0, 0.0});
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), "outputfile2");
    EXPECT_EQ(std::string(e.what()).rfind("outputfile2: ", 0), 0u) << e.what();
  }
}

TEST(Outdat2, DirectoryInPlaceOfTheTableIsAnError) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("outputfile2"));
  std::ostringstream console;
  expect_error_naming_the_table({dir.path(), console});
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("outputfile2")));
}

// A full disk: the header cannot be written.
TEST(Outdat2, FullDiskIsAnError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  ScratchDir dir;
  std::filesystem::create_symlink("/dev/full", dir.file("outputfile2"));
  std::ostringstream console;
  expect_error_naming_the_table({dir.path(), console});
}

TEST(Outdat2, MissingDirectoryIsAnError) {
  ScratchDir dir;
  std::ostringstream console;
  expect_error_naming_the_table({dir.path() / "no-such-directory", console});
}

}  // namespace
}  // namespace austenite
