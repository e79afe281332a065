// The equilibrium table file: columns in any order, the optional carbon
// columns each on its own, the line of every row, and the writer's text read
// back to the same numbers.

#include "datafiles/equilibrium_csv.hpp"
#include "datafiles/io_error.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace austenite {
namespace {

EquilibriumCsv read(const std::string& text) {
  std::istringstream in(text);
  return read_equilibrium_csv(in, "eq.csv");
}

TEST(EquilibriumCsv, ColumnsInAnyOrderWithLinesOfTheRows) {
  const auto t = read("c_gamma_alpha, austenite_fraction ,temperature_C\r\n0.7,0.5,725\r\n\r\n0.5,0.75,760\n");
  EXPECT_EQ(t.temperature_C, (std::vector<double>{725, 760}));
  EXPECT_EQ(t.austenite_fraction, (std::vector<double>{0.5, 0.75}));
  EXPECT_EQ(t.c_gamma_alpha, (std::vector<double>{0.7, 0.5}));
  EXPECT_TRUE(t.c_gamma_theta.empty());
  EXPECT_TRUE(t.c_alpha_gamma.empty());
  EXPECT_EQ(t.lines, (std::vector<long>{2, 4}));
}

TEST(EquilibriumCsv, WrittenTextReadsBackToTheSameNumbers) {
  EquilibriumCsv t;
  t.temperature_C = {725.075, 1.0 / 3.0 + 800};
  t.austenite_fraction = {0.5733333333333334, 1};
  t.c_gamma_theta = {0.77, 1e-10};
  const std::string text = equilibrium_csv_text(t);
  EXPECT_EQ(text, "temperature_C,austenite_fraction,c_gamma_theta\n725.075,0.5733333333333334,0.77\n"
                  "800.3333333333334,1,1e-10\n");
  const auto back = read(text);
  EXPECT_EQ(back.temperature_C, t.temperature_C);
  EXPECT_EQ(back.austenite_fraction, t.austenite_fraction);
  EXPECT_EQ(back.c_gamma_theta, t.c_gamma_theta);
}

TEST(EquilibriumCsv, EmptyCarbonFieldIsRefused) {
  try {
    read("temperature_C,austenite_fraction,c_gamma_alpha\n725,0.5,0.7\n760,0.7,\n");
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), "eq.csv: line 3: column 'c_gamma_alpha' is empty; it needs a number");
  }
}

}  // namespace
}  // namespace austenite
