// Free-form reading: the number syntax of parse_decimal, the line rules of a
// read (fresh line, continuation, rest of line skipped) and the errors.

#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace austenite {
namespace {

// ---------------------------------------------------------------------------
// parse_decimal

struct DecimalCase {
  const char* text;
  double value;
};
// googletest finds PrintTo by the argument's type, so it has to stand in the same namespace as the
// struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const DecimalCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }


class ParseDecimalValid : public ::testing::TestWithParam<DecimalCase> {};

// Conversion must be correctly rounded, so each text gives exactly the double
// the compiler makes of the same literal.
TEST_P(ParseDecimalValid, ReadsTheNearestDouble) {
  const auto& c = GetParam();
  const auto value = parse_decimal(c.text);
  // ASSERT, not EXPECT, because the next lines dereference the value.
  ASSERT_TRUE(value.has_value()) << c.text;
  EXPECT_EQ(*value, c.value) << c.text;
  // The comparison above takes -0.0 and 0.0 as equal, so the sign is checked apart; the case "-0"
  // depends on it.
  EXPECT_EQ(std::signbit(*value), std::signbit(c.value)) << c.text;
}

// The last case marks the lower limit: the smallest subnormal is about 4.94e-324 and half of it
// about 2.47e-324, so 3e-324 rounds up to the subnormal. 2e-324 lies below the half, would round
// to zero, and stands among the rejected texts further down.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ParseDecimalValid,
    ::testing::Values(DecimalCase{"725", 725.0}, DecimalCase{"725.0", 725.0}, DecimalCase{".5", 0.5},
                      DecimalCase{"5.", 5.0}, DecimalCase{"+.5", 0.5}, DecimalCase{"-.5e+3", -500.0},
                      DecimalCase{".5000E-05", 5.0e-6}, DecimalCase{".1300E-01", 0.013},
                      DecimalCase{".5334E+01", 5.334}, DecimalCase{"0.385", 0.385}, DecimalCase{"1e5", 1.0e5},
                      DecimalCase{"1E5", 1.0e5}, DecimalCase{"+1.5e-2", 0.015}, DecimalCase{"00012", 12.0},
                      DecimalCase{"-0", -0.0}, DecimalCase{"0.000", 0.0},
                      DecimalCase{"0.1000000000000000055511151231257827", 0.1},
                      DecimalCase{"1.7976931348623157e308", std::numeric_limits<double>::max()},
                      DecimalCase{"2.2250738585072014e-308", std::numeric_limits<double>::min()},
                      // Subnormal values are read as they are.
                      DecimalCase{"1e-310", 1e-310},
                      DecimalCase{"4.9e-324", std::numeric_limits<double>::denorm_min()},
                      DecimalCase{"3e-324", std::numeric_limits<double>::denorm_min()}));

class ParseDecimalInvalid : public ::testing::TestWithParam<const char*> {};

// A refusal is an empty optional, not an exception; turning it into an error with a line number is
// left to the reader class.
TEST_P(ParseDecimalInvalid, IsRejected) { EXPECT_FALSE(parse_decimal(GetParam()).has_value()) << GetParam(); }

// The whole text must be the number, so blanks around it and a trailing carriage return are
// refused. The reader therefore has to take separators and line ends off before it converts an
// item.
INSTANTIATE_TEST_SUITE_P(
    NotNumbers, ParseDecimalInvalid,
    ::testing::Values("", "+", "-", ".", "-.", "*****", "*********", "nan", "NaN", "-nan", "inf", "Inf", "-inf",
                      "infinity", "1.0.0", "1e", "1E", "1e+", "1e-", ".e5", "e5", "--1", "+-1", "-+1", "1-", "1+1",
                      "1e5.0", "1e5e5", "0x10", "0x1p3", "1d5", "1D5", "1,5", "1 5", " 1", "1 ", "1/", "\x01\xff",
                      "5.0\r"));

// Well-formed numbers that no double holds: too large, or so small that they
// would silently read as zero.
INSTANTIATE_TEST_SUITE_P(OutsideDoubleRange, ParseDecimalInvalid,
                         ::testing::Values("1e999", "-1e999", "1.7976931348623159e308", "1e-400", "-1e-400",
                                           "2e-324"));

// ---------------------------------------------------------------------------
// Reads that succeed

// One layout case: the text of the source, the number of values of each read in
// turn, and all values in order.
struct LayoutCase {
  const char* name;
  std::string text;
  // Each entry is one call of read, and the entries add up to the size of values.
  std::vector<std::size_t> reads;
  std::vector<double> values;
  long last_line;  // line on which the last read ended
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }


// Carries out the reads one after another and returns their values joined together. An error
// leaves the function at once, so the values gathered before it are lost to the caller; the test
// of partly set targets below calls the reader directly for that reason.
std::vector<double> run_reads(FreeFormReader& reader, const std::vector<std::size_t>& reads) {
  std::vector<double> all;
  for (const std::size_t count : reads) {
    // The preset shows up in the comparison if a read returns without setting a target.
    std::vector<double> values(count, -999.0);
    std::vector<double*> targets;
    // The pointers stay valid because values gets its full size at once and does not grow
    // afterwards.
    for (auto& v : values) targets.push_back(&v);
    // All targets go into one call because each call begins on a fresh line; reading them singly
    // would drop the rest of the line after every value.
    reader.read(std::span<double* const>(targets));
    all.insert(all.end(), values.begin(), values.end());
  }
  return all;
}

class FreeFormLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FreeFormLayout, ReadsTheValuesInOrder) {
  const auto& c = GetParam();
  std::istringstream in(c.text);
  FreeFormReader reader(in, "testfile");
  EXPECT_EQ(run_reads(reader, c.reads), c.values);
  EXPECT_EQ(reader.line_number(), c.last_line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FreeFormLayout,
    ::testing::Values(
        LayoutCase{"Blanks", "1 2   3\n4\n", {3, 1}, {1, 2, 3, 4}, 2},
        LayoutCase{"Commas", "1,2,3\n4\n", {3, 1}, {1, 2, 3, 4}, 2},
        LayoutCase{"CommasWithBlanks", "1 , 2 ,3\n4\n", {3, 1}, {1, 2, 3, 4}, 2},
        LayoutCase{"CommaAtLineEnd", "1,2,\n3\n4\n", {3, 1}, {1, 2, 3, 4}, 3},
        LayoutCase{"CommaAtLineStart", "1 2\n,3\n4\n", {3, 1}, {1, 2, 3, 4}, 3},
        LayoutCase{"Tabs", "1\t2\t\t3\n\t4\n", {3, 1}, {1, 2, 3, 4}, 2},
        LayoutCase{"CrLf", "1 2\r\n3\r\n\r\n4\r\n", {2, 1, 1}, {1, 2, 3, 4}, 4},
        LayoutCase{"LastLineWithoutLineFeed", "1 2\n3", {2, 1}, {1, 2, 3}, 2},
        LayoutCase{"OverSeveralLines", "1\n2 3\n4\n5\n", {4, 1}, {1, 2, 3, 4, 5}, 4},
        LayoutCase{"BlankLinesPassedOver", "\n1 2\n\n  \t \r\n3\n\n4\n", {3, 1}, {1, 2, 3, 4}, 7},
        LayoutCase{"RestOfLineSkipped", "1 2 3 4\n5 6 ***** nan\n7\n", {2, 1, 1}, {1, 2, 5, 7}, 3},
        LayoutCase{"RestOfContinuationLineSkipped", "1\n2 3 junk\n4\n", {2, 1}, {1, 2, 4}, 3},
        LayoutCase{"TextAfterLastReadIgnored", "1\n2\n*** garbage \x01\xff\n", {1, 1}, {1, 2}, 2},
        LayoutCase{"MixedSeparators", " \t1,\t2 ,3\r\n", {3}, {1, 2, 3}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Each target is set as soon as its value is read, so values before a failure
// keep their new contents.
TEST(FreeFormReader, SetsTargetsBeforeAFailure) {
  std::istringstream in("1.5 2.5 x\n");
  FreeFormReader reader(in, "testfile");
  // The -7 differs from the 0 of the others so that a target cleared on failure would be noticed.
  double a = 0, b = 0, c = -7;
  EXPECT_THROW(reader.read(a, b, c), IoError);
  EXPECT_EQ(a, 1.5);
  EXPECT_EQ(b, 2.5);
  EXPECT_EQ(c, -7);
}

// ---------------------------------------------------------------------------
// Reads that fail

struct FailureCase {
  const char* name;
  std::string text;
  std::vector<std::size_t> reads;  // the last one fails
  // Tells which error type is expected: EndOfData when the text runs out, a plain IoError when an
  // item cannot be read.
  bool end_of_data;
  std::vector<std::string> message_parts;  // besides the source name
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }


class FreeFormFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FreeFormFailure, ThrowsAClearError) {
  const auto& c = GetParam();
  std::istringstream in(c.text);
  FreeFormReader reader(in, "testfile");
  // Takes all counts but the last, so reads must hold at least one entry.
  const std::vector<std::size_t> before(c.reads.begin(), c.reads.end() - 1);
  // These reads stand outside the try block, so an error that comes too early fails the test and
  // is not taken for the expected one.
  run_reads(reader, before);
  try {
    run_reads(reader, {c.reads.back()});
    FAIL() << "no error";
  } catch (const EndOfData& e) {
    // EndOfData is itself an IoError, so its handler has to come first; in the other order the
    // general handler would catch both.
    EXPECT_TRUE(c.end_of_data) << "unexpected EndOfData: " << e.what();
    EXPECT_EQ(e.file(), "testfile");
    for (const auto& part : c.message_parts) EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
  } catch (const IoError& e) {
    EXPECT_FALSE(c.end_of_data) << "expected EndOfData: " << e.what();
    EXPECT_EQ(e.file(), "testfile");
    // rfind with position 0 can match only at the beginning, which makes it a test for the prefix.
    EXPECT_EQ(std::string(e.what()).rfind("testfile: ", 0), 0u) << e.what();
    for (const auto& part : c.message_parts) EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
  }
}

// The counts in an end-of-data message belong to the failing read alone: after three single values
// a read of two reports 0 of the 2. Values skipped at the end of a line do not count either, so
// with "1 2 3" and two reads of one value the second finds nothing. Bytes that cannot be printed
// appear in the message as hex escapes.
INSTANTIATE_TEST_SUITE_P(
    Errors, FreeFormFailure,
    ::testing::Values(
        FailureCase{"Asterisks", "1 ***** 3\n", {3}, false, {"line 1", "'*****'", "not a number"}},
        FailureCase{"NanOnThirdLine", "1\n2\nnan\n", {3}, false, {"line 3", "'nan'"}},
        FailureCase{"Inf", "inf\n", {1}, false, {"line 1", "'inf'"}},
        FailureCase{"NegativeInfinity", "-Infinity\n", {1}, false, {"'-Infinity'"}},
        FailureCase{"TwoPoints", "1.0.0\n", {1}, false, {"'1.0.0'"}},
        FailureCase{"ExponentWithoutDigits", "1e\n", {1}, false, {"'1e'"}},
        FailureCase{"DoubleSign", "--1\n", {1}, false, {"'--1'"}},
        FailureCase{"FortranDoubleExponent", "1.0d0\n", {1}, false, {"'1.0d0'"}},
        FailureCase{"SecondRead", "1 2\n3 x4\n", {2, 2}, false, {"line 2", "'x4'"}},
        FailureCase{"BinaryGarbage", "1 \x01\xff\x80 2\n", {3}, false, {"line 1", "'\\x01\\xff\\x80'"}},
        FailureCase{"EmptyValueBetweenCommas", "1,,2\n", {3}, false, {"line 1", "empty value"}},
        FailureCase{"BlankValueBetweenCommas", "1, ,2\n", {3}, false, {"empty value"}},
        FailureCase{"EmptyValueOverLineEnd", "1,\n,2\n", {3}, false, {"line 2", "empty value"}},
        FailureCase{"LeadingComma", ",1,2\n", {2}, false, {"line 1", "empty value"}},
        FailureCase{"TooLarge", "1e999\n", {1}, false, {"line 1", "'1e999'", "range of a double"}},
        FailureCase{"TooSmall", "1 1e-400\n", {2}, false, {"line 1", "'1e-400'", "range of a double"}},
        FailureCase{"EmptySource", "", {1}, true, {"empty"}},
        FailureCase{"OnlyBlankLines", "\n   \n\r\n", {1}, true, {"line 3", "0 of the 1"}},
        FailureCase{"EndInsideARead", "1 2\n", {3}, true, {"line 1", "2 of the 3"}},
        FailureCase{"EndBeforeTheNextRead", "1\n2\n3\n", {1, 1, 1, 2}, true, {"line 3", "0 of the 2"}},
        FailureCase{"RestOfLastLineDoesNotCount", "1 2 3\n", {1, 1}, true, {"0 of the 1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Very long lines

constexpr std::size_t megabyte = 1 << 20;

TEST(FreeFormReader, ReadsPastAMegabyteLineOfValues) {
  // Five characters are added at a time, so the loop stops at 1048580, just past the megabyte.
  std::string line;
  while (line.size() < megabyte) line += "1.25 ";
  // The second line begins with a megabyte of blanks, so passing over separators is tried at this
  // length as well as skipping unread values.
  std::istringstream in(line + "\n" + std::string(megabyte, ' ') + "2.5\n");
  FreeFormReader reader(in, "testfile");
  double a = 0, b = 0, c = 0;
  reader.read(a, b);
  reader.read(c);
  EXPECT_EQ(a, 1.25);
  EXPECT_EQ(b, 1.25);
  EXPECT_EQ(c, 2.5);
  // However long it is, the first line counts as one.
  EXPECT_EQ(reader.line_number(), 2);
}

// Lines read in chunks come out whole at every length around a chunk's edge,
// with or without a last line feed, as std::getline gives them; the limit is
// the line's length, not a chunk's.
TEST(ReadBoundedLine, GivesTheLinesGetlineGivesAtEveryLengthAroundAChunk) {
  for (const std::size_t length : {0u, 1u, 4094u, 4095u, 4096u, 4097u, 8190u, 8191u, 8192u, 12289u}) {
    for (const bool last_feed : {true, false}) {
      const std::string text = std::string(length, 'a') + "\n\n" + std::string(length, 'b') + (last_feed ? "\n" : "");
      std::istringstream expected_in(text), in(text);
      std::vector<std::string> expected, got;
      for (std::string line; std::getline(expected_in, line);) expected.push_back(line);
      std::string line;
      for (long n = 1; read_bounded_line(in, line, "testfile", n); ++n) got.push_back(line);
      EXPECT_EQ(got, expected) << length << (last_feed ? " with" : " without") << " the last line feed";
      EXPECT_TRUE(in.eof() && in.fail() && !in.bad());
    }
  }
  std::istringstream too_long(std::string(longest_line + 1, 'x') + "\n");
  std::string line;
  EXPECT_THROW(read_bounded_line(too_long, line, "testfile", 1), IoError);
  std::istringstream longest(std::string(longest_line, 'x') + "\n1 2\n");
  ASSERT_TRUE(read_bounded_line(longest, line, "testfile", 1));
  EXPECT_EQ(line.size(), longest_line);
}

// A megabyte of garbage in one token gives a message of ordinary length.
TEST(FreeFormReader, ShortensAMegabyteTokenInItsMessage) {
  // The three fills take different ways to the message: plain text, digits that begin like a
  // number, and a control character that grows to several characters when it is escaped.
  for (const char fill : {'*', '1', '\x07'}) {
    std::string token(megabyte, fill);
    // Digits alone would be a well-formed number outside the range of a double; the x makes the
    // token no number at all.
    if (fill == '1') token += "x";
    std::istringstream in(token + "\n");
    FreeFormReader reader(in, "testfile");
    double a = 0;
    try {
      reader.read(a);
      FAIL() << "no error for a token of " << fill;
    } catch (const IoError& e) {
      const std::string what = e.what();
      EXPECT_LT(what.size(), 300u);
      EXPECT_NE(what.find("line 1"), std::string::npos) << what;
      // The dots in front of the closing quote mark that the token was cut.
      EXPECT_NE(what.find("...'"), std::string::npos) << what;
    }
  }
}

// ---------------------------------------------------------------------------
// The extent of a read: the lines of its first and last value and the items it
// left unread on its last line (what the programs' warnings about a decimal
// comma rest on). Telling it must not change what is read.

struct ExtentCase {
  const char* name;
  const char* text;
  std::size_t count;  // values of the one read
  std::vector<double> values;
  // The line of the first value, not the one where the read began looking: blank lines passed over
  // before it do not count, so the case with two of them in front gives 3.
  long first_line;
  long last_line;
  // Counts items, not characters, on the line of the last value; a trailing comma and blanks add
  // nothing.
  std::size_t items_left;
};
void PrintTo(const ExtentCase& c, std::ostream* os) { *os << c.name; }

class FreeFormExtent : public ::testing::TestWithParam<ExtentCase> {};

TEST_P(FreeFormExtent, TellsWhereTheReadStoodAndWhatItLeft) {
  const auto& c = GetParam();
  std::istringstream in(c.text);
  FreeFormReader reader(in, "testfile");
  EXPECT_EQ(run_reads(reader, {c.count}), c.values);
  EXPECT_EQ(reader.last_read().first_line, c.first_line);
  EXPECT_EQ(reader.last_read().last_line, c.last_line);
  EXPECT_EQ(reader.last_read().items_left, c.items_left);
  // The text of the line is kept only when something on it was left unread; otherwise unread_line
  // must be empty.
  EXPECT_EQ(reader.last_read().unread_line, c.items_left > 0 ? reader.last_line_text() : "");
}

// A decimal comma separates like any other comma, so "10,5 700,2" holds four items: the read takes
// 10 and 5, and 700 and 2 are left. "0,200 21" gives 0 and 200 and leaves one.
INSTANTIATE_TEST_SUITE_P(
    Reads, FreeFormExtent,
    ::testing::Values(ExtentCase{"Exact", "10 700\n", 2, {10, 700}, 1, 1, 0},
                      ExtentCase{"DecimalComma", "0,200 21\n", 2, {0, 200}, 1, 1, 1},
                      ExtentCase{"TwoDecimalCommas", "10,5 700,2\n", 2, {10, 5}, 1, 1, 2},
                      ExtentCase{"TrailingCommaAndBlanks", "10 700 , \t\r\n", 2, {10, 700}, 1, 1, 0},
                      ExtentCase{"TextCounts", "10 700 # hold ***\n", 2, {10, 700}, 1, 1, 3},
                      ExtentCase{"OverLinesAfterBlankOnes", "\n\n10\n\n700 800\n", 2, {10, 700}, 3, 5, 1},
                      ExtentCase{"SingleValueAnswer", "0,45\n", 1, {0}, 1, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FreeFormReader, ReadCharTellsTheItemsAfterItsOwn) {
  std::istringstream in("\n yes please, now\n");
  FreeFormReader reader(in, "standard input");
  EXPECT_EQ(reader.read_char(), 'y');
  EXPECT_EQ(reader.last_read().first_line, 2);
  // The two items are "please" and "now"; the remaining letters of "yes" belong to the item
  // already read and are not counted.
  EXPECT_EQ(reader.last_read().items_left, 2u);
  // The line is given as it stands, with its leading blank but without the line feed.
  EXPECT_EQ(reader.last_line_text(), " yes please, now");
}

// ---------------------------------------------------------------------------
// read_char, the one-character answers of the dialogue

TEST(FreeFormReader, ReadCharTakesTheFirstCharacterOfTheNextItem) {
  // The comma in front of "yes" is passed over here, whereas a number read refuses a leading comma
  // as an empty value. The second call starts on a fresh line, so it gives N and not the p of
  // "please".
  std::istringstream in("\n  \t, yes please\nN\r\n\n");
  FreeFormReader reader(in, "standard input");
  EXPECT_EQ(reader.read_char(), 'y');
  EXPECT_EQ(reader.read_char(), 'N');
  // Only a blank line remains, which counts as the end of the data and not as an empty answer.
  EXPECT_THROW(reader.read_char(), EndOfData);
}

}  // namespace
}  // namespace austenite
