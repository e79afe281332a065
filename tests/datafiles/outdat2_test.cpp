// outdat2: the header and row layout of the results table, its modes, when its
// rows reach the disk (at once, held, on a failure, on a signal), and the
// failures to create or write it.

#include "datafiles/atomic_file.hpp"
#include "datafiles/io_error.hpp"
#include "datafiles/outdat2.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <filesystem>
#include <limits>
#include <sstream>
#include <stdexcept>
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

// ---------------------------------------------------------------------------
// When the rows reach the disk

const std::string row_a = "  12.50    725.0  0.1250  0.3750  0.5000  0.0000  0.0000    1.0000";
const std::string row_b = "  13.00    726.5  0.2500  0.2500  0.5000  0.0000  0.0000    1.0000";

// The first line at once; later ones once the interval since the last write
// has passed, and all that is held at a flush and at the close.
TEST(Outdat2File, FirstLineAtOnceThenRowsAtTheIntervalFlushAndClose) {
  ScratchDir dir;
  Outdat2File table(std::chrono::hours(1));
  table.open(dir.file("outputfile2"));
  table.write_line(header);
  EXPECT_EQ(dir.read("outputfile2"), header + "\n");
  table.write_line(row_a);
  table.write_line(row_b);
  EXPECT_EQ(dir.read("outputfile2"), header + "\n");  // held: the hour has not passed
  table.flush();
  EXPECT_EQ(dir.read("outputfile2"), header + "\n" + row_a + "\n" + row_b + "\n");
  table.write_line(row_a);
  table.close();
  EXPECT_FALSE(table.is_open());
  EXPECT_EQ(dir.read("outputfile2"), header + "\n" + row_a + "\n" + row_b + "\n" + row_a + "\n");
}

// With no interval every row is written as it comes, as a watcher of a run
// whose rows come slower than the interval sees them.
TEST(Outdat2File, RowAfterTheIntervalIsWrittenAtOnce) {
  ScratchDir dir;
  Outdat2File table(std::chrono::steady_clock::duration::zero());
  table.open(dir.file("outputfile2"));
  std::string expected;
  for (const std::string& line : {header, row_a, row_b}) {
    table.write_line(line);
    expected += line + "\n";
    EXPECT_EQ(dir.read("outputfile2"), expected);
  }
}

// Memory full: the lines held go out whole, however many there are, and in
// order; the close writes the rest. A line longer than the memory is written
// through, in its place.
TEST(Outdat2File, FullMemoryWritesWholeLinesInOrder) {
  ScratchDir dir;
  Outdat2File table(std::chrono::hours(1));
  table.open(dir.file("outputfile2"));
  std::string expected;
  for (int k = 0; k < 3000; ++k) {  // 3000 rows of 67 bytes: about 200 KB
    const std::string row = results_row(k, 725.0, 0.5, 0.25, 0.25, 0.0, 0.0, 1.0);
    table.write_line(row);
    expected += row + "\n";
    if (k == 1500) {
      const std::string long_line(100'000, 'x');
      table.write_line(long_line);
      expected += long_line + "\n";
    }
  }
  const std::string on_disk = dir.read("outputfile2");
  EXPECT_GT(on_disk.size(), 100'000u);
  EXPECT_LT(on_disk.size(), expected.size());
  EXPECT_EQ(on_disk.back(), '\n');
  EXPECT_EQ(expected.rfind(on_disk, 0), 0u) << "not a prefix of the whole table";
  table.close();
  EXPECT_EQ(dir.read("outputfile2"), expected);
}

// A run that fails after some rows (an exception: the table is destroyed on
// the way out, never closed) keeps every row it made.
TEST(Outdat2, FailedRunKeepsEveryRow) {
  ScratchDir dir;
  std::ostringstream console;
  const RunContext ctx{dir.path(), console};
  try {
    Outdat2Memory memory;
    call(memory, ctx, 0);
    call(memory, ctx, 1, {12.5, 725.0, 0.125, 0.375, 0.5, 0.0, 0.0});
    call(memory, ctx, 1, {13.0, 726.5, 0.25, 0.25, 0.5, 0.0, 0.0});
    throw std::runtime_error("the model fails here");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(dir.read("outputfile2"), header + "\n" + row_a + "\n" + row_b + "\n");
}

// A file-size limit met part way through a block (as a full disk): an IoError
// naming the table, the row it cut taken off again so that the file ends on a
// whole row, and nothing written after it. In a child process, which alone
// takes the limit.
TEST(Outdat2File, WriteCutShortLeavesWholeRowsAndStops) {
  ScratchDir dir;
  const std::size_t limit = header.size() + 1 + 2 * (row_a.size() + 1) + 20;  // 2 rows and a third in part
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG
    const rlimit size{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &size);
    int code = 1;
    Outdat2File table(std::chrono::hours(1));
    table.open(dir.file("outputfile2"));
    table.write_line(header);
    for (int k = 0; k < 5; ++k) table.write_line(row_a);
    try {
      table.flush();
    } catch (const IoError& e) {
      code = std::string(e.what()).rfind("outputfile2: cannot be written: File too large", 0) == 0 ? 10 : 2;
    }
    try {
      table.write_line(row_b);  // refused: the table has a gap now
      table.close();
    } catch (const IoError&) {
      code += 20;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 30) << "10: the error named the table and its reason; 20: later rows refused";
  EXPECT_EQ(dir.read("outputfile2"), header + "\n" + row_a + "\n" + row_a + "\n");
}

// A signal that ends the program (after remove_temporaries_on_signals, as the
// programs set it up) writes out the rows held first: the file has every row
// made before it, whole, once each.
class Outdat2Signal : public ::testing::TestWithParam<int> {};

TEST_P(Outdat2Signal, RowsHeldAreWrittenOutBeforeTheEnd) {
  ScratchDir dir;
  const pid_t pid = ::fork();
  if (pid == 0) {
    remove_temporaries_on_signals();
    Outdat2File table(std::chrono::hours(1));
    table.open(dir.file("outputfile2"));
    table.write_line(header);
    for (int k = 0; k < 1500; ++k) table.write_line(k % 2 == 0 ? row_a : row_b);  // past a full memory too
    ::raise(GetParam());
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << "status " << status;
  std::string expected = header + "\n";
  for (int k = 0; k < 1500; ++k) expected += (k % 2 == 0 ? row_a : row_b) + "\n";
  EXPECT_EQ(dir.read("outputfile2"), expected);
}

INSTANTIATE_TEST_SUITE_P(Signals, Outdat2Signal, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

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
  memory.file.flush();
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
