// The lists of numbers of the command lines: --rates of morvane-cht, --holds of
// morvane-tta.

#include "apps/frontend/number_lists.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace austenite::testing {
namespace {

struct Case {
  const char* text;
  std::vector<double> values;
};

TEST(NumberLists, Rates) {
  for (const Case& c : {Case{"0.1,1, 10", {0.1, 1.0, 10.0}}, Case{" 5 ", {5.0}}, Case{"1e2,\t3", {100.0, 3.0}}}) {
    EXPECT_EQ(parse_rates(c.text), c.values) << c.text;
  }
  for (const char* bad : {"", "1,,10", "1,fast", "1;2", "1,"}) {
    EXPECT_THROW(parse_rates(bad), std::invalid_argument) << bad;
  }
  try {
    parse_rates("1, fast ");
    FAIL() << "a word taken for a rate";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "--rates '1, fast ': 'fast' is not a number (heating rates in K/s, separated by commas)");
  }
}

TEST(NumberLists, Holds) {
  for (const Case& c : {Case{"730,740, 760", {730.0, 740.0, 760.0}}, Case{"730:760:10", {730.0, 740.0, 750.0, 760.0}},
                        Case{"730:760:7", {730.0, 737.0, 744.0, 751.0, 758.0}}, Case{"800", {800.0}},
                        Case{"0.1:0.3:0.1", {0.1, 0.2, 0.30000000000000004}}, Case{" 730 : 740 : 10 ", {730.0, 740.0}}}) {
    EXPECT_EQ(parse_holds(c.text), c.values) << c.text;
  }
  for (const char* bad : {"", "730,,740", "abc", "730:700:10", "730:760", "730:760:0", "730:760:-5", "1:2:3:4",
                          "0:1e9:1"}) {
    EXPECT_THROW(parse_holds(bad), std::invalid_argument) << bad;
  }
  try {
    parse_holds("730:x:10");
    FAIL() << "a word taken for a temperature";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()),
              "--holds '730:x:10': 'x' is not a number (hold temperatures in degC, separated by commas, or FIRST:LAST:STEP)");
  }
}

}  // namespace
}  // namespace austenite::testing
