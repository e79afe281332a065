// Number fields: fixed-point and exponent form, asterisks on overflow, the
// words of non-finite values, and the shortest round-trip text.

#include "datafiles/freeform.hpp"
#include "numtext/numtext.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace austenite {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Tolerance of a read-back: half a unit of the last written digit, widened by a
// few parts in 1e12 for the decimal-to-binary steps of the check itself.
constexpr double readback_slack = 1.0 + 1e-12;

struct FixedCase {
  double value;
  int width;
  int decimals;
  const char* text;
};
void PrintTo(const FixedCase& c, std::ostream* os) {
  *os << c.value << " in " << c.width << "." << c.decimals;
}


class FixedField : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedField, WritesTheExpectedText) {
  const auto& c = GetParam();
  EXPECT_EQ(fixed_field(c.value, c.width, c.decimals), c.text)
      << c.value << " in " << c.width << "." << c.decimals;
}

INSTANTIATE_TEST_SUITE_P(
    Values, FixedField,
    ::testing::Values(
        // A zero before the point whenever it fits.
        FixedCase{0.35, 5, 3, "0.350"}, FixedCase{0.385, 5, 3, "0.385"}, FixedCase{0.0, 5, 3, "0.000"},
        FixedCase{0.125, 6, 4, "0.1250"}, FixedCase{0.0, 6, 4, "0.0000"}, FixedCase{0.0, 6, 2, "  0.00"},
        FixedCase{725.0, 5, 1, "725.0"}, FixedCase{12.5, 6, 2, " 12.50"}, FixedCase{1.0, 6, 4, "1.0000"},
        // No room for it: the zero goes, the sign stays.
        FixedCase{-0.0001, 6, 4, "-.0001"}, FixedCase{-0.5, 6, 4, "-.5000"}, FixedCase{-0.35, 5, 3, "-.350"},
        FixedCase{0.5, 2, 1, ".5"},
        // Correct rounding of the binary value, ties to even.
        FixedCase{2.675, 6, 2, "  2.67"},   // 2.67499999...
        FixedCase{1.005, 6, 2, "  1.00"},   // 1.00499999...
        FixedCase{0.125, 6, 2, "  0.12"},   // exact tie
        FixedCase{0.375, 6, 2, "  0.38"},   // exact tie
        FixedCase{0.99996, 6, 4, "1.0000"}, FixedCase{9.9994, 5, 3, "9.999"},
        // Text that does not fit fills the field with asterisks.
        FixedCase{1000.0, 6, 2, "******"}, FixedCase{999.994, 6, 2, "999.99"},
        FixedCase{999.996, 6, 2, "******"},  // rounds to 1000.00
        FixedCase{10000.0, 6, 1, "******"}, FixedCase{9999.94, 6, 1, "9999.9"}, FixedCase{-1000.0, 6, 1, "******"},
        FixedCase{-999.94, 6, 1, "-999.9"}, FixedCase{-273.0, 6, 1, "-273.0"}, FixedCase{10.0, 5, 3, "*****"},
        FixedCase{9.9996, 5, 3, "*****"}, FixedCase{1000.0, 5, 1, "*****"}, FixedCase{999.96, 5, 1, "*****"},
        FixedCase{999.9, 5, 1, "999.9"}, FixedCase{-1.5, 6, 4, "******"}, FixedCase{1e300, 6, 2, "******"},
        FixedCase{-1e300, 6, 4, "******"},
        // Negative zero keeps its sign, as printf writes it.
        FixedCase{-0.0, 6, 2, " -0.00"}, FixedCase{-0.0, 5, 3, "-.000"}, FixedCase{-0.00001, 6, 4, "-.0000"},
        // A field without decimals keeps its point.
        FixedCase{2.0, 3, 0, " 2."}, FixedCase{2.5, 3, 0, " 2."}, FixedCase{0.4, 1, 0, "*"},
        // Non-finite values: the word when it fits, asterisks when not.
        FixedCase{not_a_number, 6, 4, "   NaN"}, FixedCase{inf, 6, 4, "   Inf"}, FixedCase{-inf, 6, 4, "  -Inf"},
        FixedCase{not_a_number, 5, 3, "  NaN"}, FixedCase{not_a_number, 3, 1, "NaN"}, FixedCase{-inf, 3, 1, "***"},
        FixedCase{inf, 2, 0, "**"}));

// Over a sweep of each field of the two files: every text has the field's width,
// and every text that is not asterisks reads back within half a unit of its last
// decimal. Values small enough for the field never overflow.
TEST(FixedField, SweepReadsBackWithinHalfAUnit) {
  struct Shape {
    int width, decimals;
  };
  for (const Shape s : {Shape{5, 3}, Shape{5, 1}, Shape{6, 2}, Shape{6, 1}, Shape{6, 4}}) {
    const double half_unit = 0.5 * std::pow(10.0, -s.decimals);
    const double always_fits = 0.9 * std::pow(10.0, s.width - s.decimals - 2);
    const double range = 1.2 * std::pow(10.0, s.width - s.decimals - 1);
    constexpr int steps = 20000;
    for (int k = 0; k <= steps; ++k) {
      const double v = -range + 2.0 * range * k / steps + 1e-7 * k / steps;
      const std::string text = fixed_field(v, s.width, s.decimals);
      ASSERT_EQ(static_cast<int>(text.size()), s.width) << v;
      if (text == std::string(static_cast<std::size_t>(s.width), '*')) {
        ASSERT_GE(std::fabs(v), always_fits) << v << " in " << s.width << "." << s.decimals;
        continue;
      }
      std::size_t start = text.find_first_not_of(' ');
      const auto back = parse_decimal(text.substr(start));
      ASSERT_TRUE(back.has_value()) << text;
      ASSERT_LE(std::fabs(*back - v), half_unit * readback_slack) << v << " -> " << text;
    }
  }
}

// The text of a field is printf's %#.*f (correctly rounded, ties to even), with
// the leading zero dropped where it does not fit: over exact ties at every
// number of decimals and over values of every magnitude.
TEST(FixedField, DigitsAreThoseOfPrintf) {
  const auto printf_field = [](double v, int width, int decimals) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%#.*f", decimals, v);
    std::string text = buffer;
    if (static_cast<int>(text.size()) > width && decimals > 0) {
      if (text.rfind("0.", 0) == 0) text.erase(0, 1);
      if (text.rfind("-0.", 0) == 0) text.erase(1, 1);
    }
    if (static_cast<int>(text.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
  };
  std::vector<double> values = {0.0, -0.0, 5e-324, 1e22, 1e300, -1e300, 99999.995, 0.05, -0.05};
  for (int k = -3000; k <= 3000; ++k) {
    values.push_back(k / 8.0);     // ties at 1 and 2 decimals
    values.push_back(k / 1024.0);  // ties up to 9 decimals
    values.push_back(k * 0.00005);
  }
  for (int e = -30; e <= 30; ++e) values.push_back(std::ldexp(0.7236067977499789, e * 3));
  // Around the magnitude where the integer form of up to 4 decimals gives way
  // to the general one, and values of every bit pattern below and above it.
  // The integer form also stops where the scaled value reaches 2^63 (from
  // 9.2e14 at 4 decimals): the values on both sides of 2^63 / 10^d.
  std::vector<double> edges = {1e15, -1e15};
  for (int d = 1; d <= 4; ++d) {
    edges.push_back(std::ldexp(1.0, 63) / std::pow(10.0, d));
    edges.push_back(-edges.back());
  }
  for (const double edge : edges) {
    double v = edge;
    for (int k = 0; k < 4; ++k) v = std::nextafter(v, 0.0);
    for (int k = 0; k < 8; ++k, v = std::nextafter(v, 2.0 * edge)) values.push_back(v);
  }
  std::uint64_t state = 88172645463325252ULL;
  for (int k = 0; k < 20000; ++k) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;
    values.push_back((k % 2 == 0 ? 1.0 : -1.0) * std::ldexp(unit, static_cast<int>(state % 70) - 20));
  }
  for (const double v : values) {
    for (int decimals = 0; decimals <= 9; ++decimals) {
      for (const int width : {2, 5, 6, 12, 40}) {
        ASSERT_EQ(fixed_field(v, width, decimals), printf_field(v, width, decimals))
            << v << " in " << width << "." << decimals;
      }
    }
  }
}

struct ExponentCase {
  double value;
  const char* text;
};
void PrintTo(const ExponentCase& c, std::ostream* os) { *os << c.value; }


class ExponentField : public ::testing::TestWithParam<ExponentCase> {};

TEST_P(ExponentField, WritesTheExpectedText) {
  const auto& c = GetParam();
  EXPECT_EQ(exponent_field(c.value), c.text) << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Values, ExponentField,
    ::testing::Values(
        ExponentCase{0.013, ".1300E-01"}, ExponentCase{5.334, ".5334E+01"}, ExponentCase{5.0e-6, ".5000E-05"},
        ExponentCase{1.0e-5, ".1000E-04"}, ExponentCase{2.0e-7, ".2000E-06"}, ExponentCase{0.1, ".1000E+00"},
        ExponentCase{1.0, ".1000E+01"}, ExponentCase{123456.0, ".1235E+06"}, ExponentCase{0.12346, ".1235E+00"},
        ExponentCase{0.12344, ".1234E+00"}, ExponentCase{0.0, ".0000E+00"}, ExponentCase{-0.0, ".0000E+00"},
        // A mantissa that rounds up to 1 raises the exponent.
        ExponentCase{0.99996, ".1000E+01"}, ExponentCase{9.99995e-3, ".1000E-01"}, ExponentCase{0.99994, ".9999E+00"},
        ExponentCase{99999.7, ".1000E+06"},
        // The ends of a two-digit exponent.
        ExponentCase{1.0e98, ".1000E+99"}, ExponentCase{9.9994e98, ".9999E+99"}, ExponentCase{9.99996e98, "*********"},
        ExponentCase{1.0e99, "*********"}, ExponentCase{1.0e-100, ".1000E-99"}, ExponentCase{9.99996e-101, ".1000E-99"},
        ExponentCase{1.0e-101, "*********"}, ExponentCase{std::numeric_limits<double>::denorm_min(), "*********"},
        ExponentCase{std::numeric_limits<double>::max(), "*********"},
        // No room for a sign.
        ExponentCase{-1.0, "*********"}, ExponentCase{-5.0e-6, "*********"}, ExponentCase{-1e-300, "*********"},
        // Non-finite values.
        ExponentCase{not_a_number, "      NaN"}, ExponentCase{inf, "      Inf"}, ExponentCase{-inf, "     -Inf"}));

// Fewer mantissa digits keep the same form.
TEST(ExponentField, ShorterMantissas) {
  EXPECT_EQ(exponent_field(5.0e-6, 6, 1), ".5E-05");
  EXPECT_EQ(exponent_field(0.013, 7, 2), ".13E-01");
  EXPECT_EQ(exponent_field(0.96, 6, 1), ".1E+01");
  EXPECT_EQ(exponent_field(0.0, 6, 1), ".0E+00");
}

TEST(ExponentField, NonFiniteInANarrowFieldIsAsterisks) {
  EXPECT_EQ(exponent_field(-inf, 3), "***");
  EXPECT_EQ(exponent_field(not_a_number, 2), "**");
}

// Over every decade of a two-digit exponent and mantissas near the rounding
// edges: the text is .dddd followed by E, sign and two digits, the first digit
// is not zero, and it reads back within half a unit of the fourth digit.
TEST(ExponentField, SweepIsNormalisedAndReadsBack) {
  for (int decade = -98; decade <= 97; ++decade) {
    for (const char* mantissa : {"1", "1.23456", "3.14159", "5", "9.9994", "9.99949", "9.99951", "9.99996"}) {
      const std::string source = std::string(mantissa) + "e" + std::to_string(decade);
      const double v = *parse_decimal(source);
      const std::string text = exponent_field(v);
      ASSERT_EQ(text.size(), 9u) << source;
      ASSERT_EQ(text[0], '.') << text;
      ASSERT_TRUE(text[1] >= '1' && text[1] <= '9') << text;
      for (const int k : {2, 3, 4, 7, 8}) ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(text[k]))) << text;
      ASSERT_EQ(text[5], 'E') << text;
      ASSERT_TRUE(text[6] == '+' || text[6] == '-') << text;
      const int exponent = std::stoi(text.substr(6));
      const auto back = parse_decimal(text);
      ASSERT_TRUE(back.has_value()) << text;
      const double half_unit = 0.5 * std::pow(10.0, exponent - 4);
      ASSERT_LE(std::fabs(*back - v), half_unit * readback_slack) << source << " -> " << text;
    }
  }
}

struct FreeNumberCase {
  double value;
  const char* text;
};
void PrintTo(const FreeNumberCase& c, std::ostream* os) { *os << c.value; }


class FreeNumber : public ::testing::TestWithParam<FreeNumberCase> {};

TEST_P(FreeNumber, WritesTheShortestRoundTripText) {
  const auto& c = GetParam();
  const std::string text = free_number(c.value);
  EXPECT_EQ(text, c.text);
  if (std::isfinite(c.value)) {
    const auto back = parse_decimal(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, c.value) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, FreeNumber,
    ::testing::Values(FreeNumberCase{0.013, "0.013"}, FreeNumberCase{1.0, "1.0"}, FreeNumberCase{1e-10, "1e-10"},
                      FreeNumberCase{725.0, "725.0"}, FreeNumberCase{-2.5, "-2.5"}, FreeNumberCase{0.0, "0.0"},
                      FreeNumberCase{0.1 + 0.2, "0.30000000000000004"}, FreeNumberCase{1e22, "1e+22"},
                      FreeNumberCase{std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
                      FreeNumberCase{std::numeric_limits<double>::denorm_min(), "5e-324"},
                      FreeNumberCase{-0.0, "-0.0"}, FreeNumberCase{100000.0, "1e+05"},
                      FreeNumberCase{not_a_number, "NaN"}, FreeNumberCase{inf, "Inf"}, FreeNumberCase{-inf, "-Inf"}));

// The same digits as free_number, without the ".0" of a whole number, and the
// lower-case words of the non-finite values.
TEST(CsvNumber, WritesTheShortestRoundTripText) {
  const FreeNumberCase rows[] = {
      {0.013, "0.013"},     {1.0, "1"},
      {1250.5, "1250.5"},   {1e-10, "1e-10"},
      {0.0, "0"},           {-0.0, "-0"},
      {-2.5, "-2.5"},       {0.1 + 0.2, "0.30000000000000004"},
      {1e22, "1e+22"},      {123456789.0, "123456789"},
      {100000.0, "1e+05"},  // the shorter of the two forms
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {not_a_number, "nan"}, {inf, "inf"},
      {-inf, "-inf"}};
  for (const auto& row : rows) {
    const std::string text = csv_number(row.value);
    EXPECT_EQ(text, row.text) << row.value;
    if (std::isfinite(row.value)) {
      const auto back = parse_decimal(text);
      ASSERT_TRUE(back.has_value()) << text;
      EXPECT_EQ(*back, row.value) << text;
      EXPECT_EQ(std::signbit(*back), std::signbit(row.value)) << text;
    }
  }
}

struct RoundedCase {
  double value;
  int digits;  // significant digits or decimals
  const char* text;
};

// printf's %.*g: correctly rounded from the binary value, ties to even, the
// exponent form from 10^digits up and below 1e-4, trailing zeros dropped.
TEST(Significant, WritesPrintfsFigure) {
  const RoundedCase rows[] = {
      {725.075, 4, "725.1"},      {0.013, 6, "0.013"},        {1e-7, 6, "1e-07"},
      {0.00012345, 3, "0.000123"}, {123456789.0, 6, "1.23457e+08"}, {100000.0, 6, "100000"},
      {1000000.0, 6, "1e+06"},    {-722.56, 6, "-722.56"},    {0.1, 17, "0.10000000000000001"},
      {9.9995, 4, "9.999"},      // 9.99949999... in binary
      {9.99951, 4, "10"},         {99.95, 3, "100"},          // a carry into a new digit
      {2.5, 1, "2"},              {3.5, 1, "4"},              // exact ties, to even
      {-0.0, 6, "-0"},            {0.0, 4, "0"},              {1e300, 4, "1e+300"},
      {std::numeric_limits<double>::denorm_min(), 3, "4.94e-324"},
      {not_a_number, 6, "nan"},   {inf, 6, "inf"},            {-inf, 4, "-inf"}};
  for (const auto& row : rows) EXPECT_EQ(significant(row.value, row.digits), row.text) << row.value;
}

// printf's %.*f, however many digits the value needs.
TEST(FixedNumber, WritesPrintfsDecimals) {
  const RoundedCase rows[] = {
      {12.5, 2, "12.50"},   {2.675, 2, "2.67"},  // 2.67499999... in binary
      {0.125, 2, "0.12"},   {0.375, 2, "0.38"},  // exact ties, to even
      {0.5, 0, "0"},        {1.5, 0, "2"},       {2.5, 0, "2"},
      {999.95, 1, "1000.0"}, {-3.14159, 3, "-3.142"}, {1e-20, 3, "0.000"},
      {-0.0001, 1, "-0.0"}, {-0.0, 1, "-0.0"},   {1234.5678, 4, "1234.5678"},
      {1e22, 0, "10000000000000000000000"},
      {not_a_number, 4, "nan"}, {inf, 1, "inf"}, {-inf, 0, "-inf"}};
  for (const auto& row : rows) EXPECT_EQ(fixed_number(row.value, row.digits), row.text) << row.value;
}

// A text longer than any small buffer comes out whole.
TEST(FixedNumber, LongTextIsWhole) {
  for (const double v : {1e300, -std::numeric_limits<double>::max()}) {
    std::vector<char> buffer(400);
    std::snprintf(buffer.data(), buffer.size(), "%.3f", v);
    const std::string text = fixed_number(v, 3);
    EXPECT_EQ(text, buffer.data());
    EXPECT_GT(text.size(), 300u);
  }
}

TEST(ClockText, HoursMinutesSeconds) {
  const struct {
    double seconds;
    const char* text;
  } rows[] = {{0.0, "0:00:00"},   {0.49, "0:00:00"},  {0.5, "0:00:01"}, {59.6, "0:01:00"},
              {3599.4, "0:59:59"}, {3725.0, "1:02:05"}, {-5.0, "0:00:00"}, {36.0 * 3600.0, "36:00:00"}};
  for (const auto& row : rows) EXPECT_EQ(clock_text(row.seconds), row.text) << row.seconds;
}

struct UnreadableCase {
  const char* field;
  bool unreadable;
};
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << '"' << c.field << '"'; }


class FieldUnreadable : public ::testing::TestWithParam<UnreadableCase> {};

// Every text a field writes for a value it cannot show is recognised, and no
// text of a finite value that fits is, and the reader agrees.
TEST_P(FieldUnreadable, AgreesWithTheReader) {
  const auto& c = GetParam();
  EXPECT_EQ(field_unreadable(c.field), c.unreadable) << c.field;
  std::string token = c.field;
  token.erase(0, token.find_first_not_of(' '));
  EXPECT_EQ(parse_decimal(token).has_value(), !c.unreadable) << c.field;
}

INSTANTIATE_TEST_SUITE_P(Fields, FieldUnreadable,
                         ::testing::Values(UnreadableCase{"*****", true}, UnreadableCase{"*********", true},
                                           UnreadableCase{"   NaN", true}, UnreadableCase{"   Inf", true},
                                           UnreadableCase{"  -Inf", true}, UnreadableCase{"0.350", false},
                                           UnreadableCase{"-.0001", false}, UnreadableCase{".1300E-01", false},
                                           UnreadableCase{"  0.00", false}, UnreadableCase{" 2.", false}));

// The columns of the console tables: a text as wide as its column or wider is
// kept whole (a left-aligned one with a blank after it, so that the columns
// stay apart).
TEST(Aligned, PadsToTheWidthAndKeepsALongTextWhole) {
  struct Case {
    const char* text;
    std::size_t width;
    const char* right;
    const char* left;
  };
  for (const Case& c : {Case{"ab", 5, "   ab", "ab   "}, Case{"abcde", 5, "abcde", "abcde "}, Case{"abcdefg", 5, "abcdefg", "abcdefg "},
                        Case{"", 3, "   ", "   "}, Case{"", 0, "", " "}}) {
    EXPECT_EQ(right_aligned(c.text, c.width), c.right) << c.text << " in " << c.width;
    EXPECT_EQ(left_aligned(c.text, c.width), c.left) << c.text << " in " << c.width;
  }
}

}  // namespace
}  // namespace austenite
