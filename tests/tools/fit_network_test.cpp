// fit_network on small tables: the layout of the two network files, bit-for-bit
// repeatability, the reported errors against the model's own evaluation, and
// the errors for malformed tables.

#include "tests/tools/model_network.hpp"
#include "tests/support/process.hpp"

#include "datafiles/freeform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <vector>

namespace austenite::testing {
namespace {

const std::string header = "fe,c,si,mn,cr,ni,mo,t_k,dg_j_per_kg\n";

// 200 rows of a smooth function of composition and temperature, spread by
// golden-ratio steps so that every column varies.
std::vector<std::array<double, 9>> smooth_rows() {
  std::vector<std::array<double, 9>> rows;
  // One step for each of the six alloying columns, then one for the temperature at index 6.
  const double steps[7] = {0.6180339887, 0.4142135624, 0.7320508076, 0.2360679775, 0.6457513111, 0.1622776602,
                           0.3166247904};
  const double span[6] = {0.0072, 0.015, 0.02, 0.02, 0.03, 0.01};
  for (int r = 0; r < 200; ++r) {
    std::array<double, 9> row{};
    double fe = 1.0;
    for (int k = 0; k < 6; ++k) {
      // The fractional part walks through 0..1 without repeating a short cycle. Row 0 has u = 0.5
      // in every column; for carbon, row 1 gives 1.118 and so u = 0.118.
      const double u = std::fmod(0.5 + r * steps[k], 1.0);
      // Only carbon has a floor: it runs from 0.0005 to just under 0.0077, while the other
      // elements start at zero.
      row[1 + k] = (k == 0 ? 0.0005 : 0.0) + u * span[k];
      // Iron is the balance, so the seven fractions of a row add up to 1 apart from rounding.
      fe -= row[1 + k];
    }
    row[0] = fe;
    const double ut = std::fmod(0.5 + r * steps[6], 1.0);
    row[7] = 950.0 + 350.0 * ut;
    // Temperature enters through a sine and silicon squared, so a purely linear fit would not do.
    // Cr, Ni and Mo have no term of their own.
    row[8] = 20000.0 * std::sin(2.0 * (ut - 0.3)) + 3.0e5 * row[1] - 1.5e5 * row[3] + 4.0e5 * row[2] * row[2];
    rows.push_back(row);
  }
  return rows;
}

std::string csv(const std::vector<std::array<double, 9>>& rows) {
  std::string text = header;
  char buffer[40];
  for (const auto& row : rows) {
    for (std::size_t k = 0; k < row.size(); ++k) {
      // Seventeen significant digits bring a double back unchanged when it is read again. The
      // exact comparison of the column extremes with minmaxfile depends on this.
      std::snprintf(buffer, sizeof buffer, "%.17g", row[k]);
      text += buffer;
      text += k + 1 < row.size() ? "," : "\n";
    }
  }
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A newline at the end of the text does not produce an extra empty line, so the number of lines
  // can be compared directly with the number of values.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> tokens_of(const std::string& line) {
  std::vector<std::string> tokens;
  std::istringstream in(line);
  for (std::string token; in >> token;) tokens.push_back(token);
  return tokens;
}

// The percentage printed on the line that starts with `label`.
double printed_percent(const std::string& out, const std::string& label) {
  // The label goes into the pattern unescaped, so it must not hold characters that are special in
  // a regular expression.
  const std::regex pattern(label + ": ([0-9.]+) %");
  std::smatch match;
  // ADD_FAILURE records the failure but does not leave the function. The -1 returned next cannot
  // pass for an error figure, as those are not negative.
  if (!std::regex_search(out, match, pattern)) ADD_FAILURE() << "no '" << label << "' line in:\n" << out;
  return match.empty() ? -1.0 : std::stod(match[1]);
}

TEST(FitNetwork, WritesTheModelsLayoutAndReportsTheModelsError) {
  ScratchDir dir;
  const auto rows = smooth_rows();
  dir.write("table.csv", csv(rows));
  const ProgramRun run = run_tool(FIT_NETWORK_EXE, quoted(dir.file("table.csv")) + " " + quoted(dir.file("net")));
  ASSERT_EQ(run.status, 0) << run.err;

  // One decimal number per line in weightfile; "min max" per line in minmaxfile,
  // the column extremes of the table exactly.
  const auto weight_lines = lines_of(dir.read("net/weightfile"));
  // 13 hidden units with a bias and 8 input weights each make 117 numbers; the output bias and 13
  // output weights bring them to 131, the count that ModelNetwork::load reads.
  ASSERT_EQ(weight_lines.size(), 131u);
  for (std::size_t k = 0; k < weight_lines.size(); ++k) {
    const auto tokens = tokens_of(weight_lines[k]);
    // This has to be an ASSERT: an empty line would leave no tokens[0] for the check that follows.
    ASSERT_EQ(tokens.size(), 1u) << "weightfile line " << k + 1;
    EXPECT_TRUE(parse_decimal(tokens[0]).has_value()) << "weightfile line " << k + 1 << ": " << tokens[0];
  }
  const auto minmax_lines = lines_of(dir.read("net/minmaxfile"));
  ASSERT_EQ(minmax_lines.size(), 9u);
  for (std::size_t k = 0; k < 9; ++k) {
    const auto tokens = tokens_of(minmax_lines[k]);
    ASSERT_EQ(tokens.size(), 2u) << "minmaxfile line " << k + 1;
    double lo = rows[0][k], hi = rows[0][k];
    for (const auto& row : rows) lo = std::min(lo, row[k]), hi = std::max(hi, row[k]);
    // Compared without a tolerance. A line that does not parse gives an empty optional, which is
    // unequal to any number and fails here too.
    EXPECT_EQ(parse_decimal(tokens[0]), lo) << "minmaxfile line " << k + 1;
    EXPECT_EQ(parse_decimal(tokens[1]), hi) << "minmaxfile line " << k + 1;
  }
  // Nothing else is left in the output directory (no partial files).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("net")), std::filesystem::directory_iterator()),
            2);

  // The figures printed are those of the network as the model evaluates it.
  const ModelNetwork net = ModelNetwork::load(dir.file("net"));
  // After load, minmax[1] holds maximum minus minimum, not the maximum, so this is already the
  // width of the output column.
  const double range = net.minmax[1][8];
  double sum_squares = 0.0, largest = 0.0;
  std::size_t largest_row = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::array<double, 8> x{};
    // The first eight columns are the network's inputs; column 8 is the value it should give and
    // must stay out of x.
    std::copy_n(rows[r].begin(), 8, x.begin());
    const double relative = std::abs(net.driving_force(x) - rows[r][8]) / range;
    sum_squares += relative * relative;
    // The strict comparison keeps the first of several equally large errors, the same choice
    // network_error makes, so both name the same row.
    if (relative > largest) largest = relative, largest_row = r;
  }
  const double rms = std::sqrt(sum_squares / static_cast<double>(rows.size()));
  EXPECT_LT(rms, 0.01);
  // Half a unit of the last printed decimal: a true 0.12343 is printed as 0.1234, which is off by
  // 0.00003.
  constexpr double printed_digits = 0.5e-4;  // the percentages carry four decimals
  EXPECT_NEAR(printed_percent(run.out, "RMS error"), 100.0 * rms, printed_digits) << run.out;
  EXPECT_NEAR(printed_percent(run.out, "largest error"), 100.0 * largest, printed_digits) << run.out;
  EXPECT_NE(run.out.find("at line " + std::to_string(largest_row + 2) + "\n"), std::string::npos) << run.out;
}

TEST(FitNetwork, SameTableGivesTheSameFilesByteForByte) {
  ScratchDir dir;
  dir.write("table.csv", csv(smooth_rows()));
  // Each run gets its own output directory, so the second cannot pass by leaving the first run's
  // files in place.
  for (const char* out : {"first", "second"}) {
    const ProgramRun run = run_tool(FIT_NETWORK_EXE, quoted(dir.file("table.csv")) + " " + quoted(dir.file(out)));
    ASSERT_EQ(run.status, 0) << run.err;
  }
  EXPECT_EQ(dir.read("first/weightfile"), dir.read("second/weightfile"));
  EXPECT_EQ(dir.read("first/minmaxfile"), dir.read("second/minmaxfile"));

  // A different seed starts elsewhere and ends elsewhere: the seed is really used.
  const ProgramRun other =
      run_tool(FIT_NETWORK_EXE, quoted(dir.file("table.csv")) + " " + quoted(dir.file("third")) + " --seed 7");
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_NE(dir.read("first/weightfile"), dir.read("third/weightfile"));
  // The extremes come from the table alone, so the seed must not change them.
  EXPECT_EQ(dir.read("first/minmaxfile"), dir.read("third/minmaxfile"));
}

struct MalformedCase {
  // Also becomes the suffix of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  std::string table;      // file content; empty name below means no file at all
  // This flag, not an empty text, decides whether the file exists: false leaves the path without a
  // file, while true with an empty table writes a file of zero bytes.
  bool present;
  const char* expected;   // part of the message after "<table>: "
};

// GoogleTest finds this by argument-dependent lookup and prints the short name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class FitNetworkMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(FitNetworkMalformed, FailsNamingTheFileAndLineAndWritesNothing) {
  const MalformedCase& c = GetParam();
  ScratchDir dir;
  if (c.present) dir.write("table.csv", c.table);
  const ProgramRun run = run_tool(FIT_NETWORK_EXE, quoted(dir.file("table.csv")) + " " + quoted(dir.file("net")));
  // Status 1 stands for a table that cannot be used; a wrong command line gives 2.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("fit_network: error: " + dir.file("table.csv").string() + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
  // Only the two files are checked, so an empty output directory would still pass.
  EXPECT_FALSE(std::filesystem::exists(dir.file("net/weightfile")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("net/minmaxfile")));
}

// The two good rows differ in every column. A case built on both therefore cannot fail for a zero
// range before it reaches its own error.
const std::string good_a = "0.99,0.002,0.003,0.001,0.002,0.001,0.001,1000,100\n";
const std::string good_b = "0.98,0.004,0.004,0.003,0.004,0.003,0.002,1100,900\n";

INSTANTIATE_TEST_SUITE_P(
    Tables, FitNetworkMalformed,
    ::testing::Values(
        MalformedCase{"missing", "", false, "no such file"},
        MalformedCase{"empty", "", true, "is empty"},
        MalformedCase{"wrong_header", "fe,c,si,mn,cr,ni,mo,t,dg\n" + good_a + good_b, true,
                      "line 1: the header must name the columns fe,c,si,mn,cr,ni,mo,t_k,dg_j_per_kg"},
        MalformedCase{"short_row", header + good_a + "0.99,0.002,0.003,0.001,0.002,0.001,0.001,1000\n" + good_b, true,
                      "line 3: has 8 fields where the header has 9"},
        MalformedCase{"long_row", header + good_a + good_b + "\n1,2,3,4,5,6,7,8,9,10\n", true,
                      "line 5: has 10 fields where the header has 9"},
        MalformedCase{"not_a_number", header + good_a + good_b + "0.99,0.002,abc,0.001,0.002,0.001,0.001,1000,5\n", true,
                      "line 4: column 'si': 'abc' is not a number"},
        MalformedCase{"nan", header + "0.99,0.002,0.003,0.001,0.002,0.001,0.001,nan,100\n" + good_b, true,
                      "line 2: column 't_k': 'nan' is not a number"},
        MalformedCase{"empty_cell", header + good_a + "0.98,,0.004,0.003,0.004,0.003,0.002,1100,900\n", true,
                      "line 3: column 'c' is empty; it needs a number"},
        MalformedCase{"one_row", header + good_a, true, "ends at line 2 with 1 row; a fit needs at least 2"},
        MalformedCase{"zero_range", header + good_a + "0.98,0.004,0.004,0.003,0.004,0.003,0.001,1100,900\n", true,
                      "lines 2-3: column mo holds 0.001 in every row; its range is zero"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FitNetwork, BadCommandLineIsAUsageError) {
  ScratchDir dir;
  // The cases are no arguments, one missing, a negative count, an unknown option and one argument
  // too many. The test creates no table named a, so status 2 instead of 1 shows that the arguments
  // are judged first.
  for (const std::string args : {"", "only_one_argument", "a b --iterations -3", "a b --frobnicate", "a b c"}) {
    const ProgramRun run = run_tool(FIT_NETWORK_EXE, args);
    EXPECT_EQ(run.status, 2) << "arguments '" << args << "'";
    EXPECT_NE(run.err.find("usage: fit_network TABLE.csv OUTDIR"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace austenite::testing
