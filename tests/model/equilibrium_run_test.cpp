// Runs of the engine with an equilibrium table on the steel: a table that
// holds the built-in fits' own values gives the results of the fits, and a
// table that does not cover a temperature the run needs stops it there.

#include "carbon/carbon.hpp"
#include "model/engine.hpp"
#include "datafiles/network_choice.hpp"
#include "datafiles/steel_files.hpp"
#include "tests/support/schedule.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace austenite {
namespace {

const std::string examples = std::string(AUS_SOURCE_DIR) + "/examples/";

std::vector<State> run(const Steel& steel, const std::vector<testing::Point>& points) {
  austenite::Run r(steel, NetworkSource(default_network()));
  std::vector<State> states;
  for (const auto& p : points) states.push_back(r.feed(p.time, p.temp));
  states.push_back(r.finish());
  return states;
}

// The built-in fits sampled every 1 K from Ac1 (and at Ac1 itself) to `top`:
// the fraction of evaleqvaus and the three interface contents of getcomp in
// wt.%.
std::shared_ptr<const EquilibriumTable> fits_table(const Steel& steel, double top) {
  std::array<double, 8> comp{};
  comp[0] = steel.composition[0];
  EquilibriumTable::Columns c;
  for (double t = steel.ac1; t <= top; t = std::floor(t) + 1.0) {
    double causcem = 0, causfer = 0, cferinf = 0;
    getcomp(t + 273.0, causcem, causfer, cferinf);
    c.temperature_C.push_back(t);
    c.austenite_fraction.push_back(evaleqvaus(comp, t, steel.ac1));
    c.c_gamma_theta.push_back(carbon_weight_percent(causcem));
    c.c_gamma_alpha.push_back(carbon_weight_percent(causfer));
    c.c_alpha_gamma.push_back(carbon_weight_percent(cferinf));
  }
  return std::make_shared<const EquilibriumTable>(std::move(c));
}

class FitsTable : public ::testing::TestWithParam<const char*> {};

TEST_P(FitsTable, GivesTheResultsOfTheFitsWithin1e3) {
  const std::string dir = examples + GetParam();
  const Steel builtin = read_steel_file(dir + "/inputfile3", "inputfile3");
  Steel tabled = builtin;
  tabled.equilibrium = fits_table(builtin, 1000.0);
  const auto points = testing::read_schedule(dir + "/temperature");
  const auto want = run(builtin, points);
  const auto got = run(tabled, points);
  ASSERT_EQ(got.size(), want.size());
  double worst = 0.0;
  for (std::size_t k = 0; k < got.size(); ++k) {
    for (const auto& [a, b] : {std::pair{got[k].austenite, want[k].austenite},
                               std::pair{got[k].pearlite, want[k].pearlite},
                               std::pair{got[k].ferrite, want[k].ferrite}}) {
      worst = std::max(worst, std::fabs(a - b));
    }
    EXPECT_EQ(got[k].stage, want[k].stage) << "point " << k;
  }
  EXPECT_LE(worst, 1e-3);
  RecordProperty("largest_deviation", std::to_string(worst));
  EXPECT_GT(want.back().austenite, 0.4);  // the case did transform
}

INSTANTIATE_TEST_SUITE_P(Examples, FitsTable,
                         ::testing::Values("c045-medium/heat-1Ks", "c045-medium/heat-10Ks",
                                           "c045-medium/intercritical-760C", "c045-medium/dip-below-ac1",
                                           "c020-lowalloy/heat-1Ks", "c020-lowalloy/intercritical-760C"));

// One table serves runs on several threads at once: each gets the results it
// gets alone.
TEST(EquilibriumRun, OneTableSharedByRunsOnThreads) {
  const std::string dir = examples + "c045-medium/heat-10Ks";
  Steel steel = read_steel_file(dir + "/inputfile3", "inputfile3");
  steel.equilibrium = fits_table(steel, 1000.0);
  const auto points = testing::read_schedule(dir + "/temperature");
  const auto alone = run(steel, points);
  std::vector<std::vector<State>> together(4);
  std::vector<std::thread> threads;
  for (auto& states : together) threads.emplace_back([&] { states = run(steel, points); });
  for (auto& t : threads) t.join();
  for (const auto& states : together) {
    ASSERT_EQ(states.size(), alone.size());
    for (std::size_t k = 0; k < states.size(); ++k) {
      EXPECT_EQ(states[k].austenite, alone[k].austenite) << k;
      EXPECT_EQ(states[k].ferrite, alone[k].ferrite) << k;
    }
  }
}

// A table of the fraction alone, from Ac1 to 780 degC, and a run that goes on
// to 800 degC: the fraction is first needed above the table in the second
// stage, at the start temperature of an interval.
TEST(EquilibriumRun, TableThatEndsTooLowStopsTheRunAtThatTemperature) {
  const Steel base = read_steel_file(examples + "c045-medium/heat-1Ks/inputfile3", "inputfile3");
  Steel steel = base;
  EquilibriumTable::Columns c;
  c.temperature_C = {base.ac1, 780.0};
  c.austenite_fraction = {0.58, 0.9};
  steel.equilibrium = std::make_shared<const EquilibriumTable>(c);
  austenite::Run r(steel, NetworkSource(default_network()));
  r.feed(0.0, 20.0);
  double temp = 700.0;
  try {
    for (; temp <= 800.0; temp += 1.0) r.feed(temp, temp);
    FAIL() << "the run went past the table";
  } catch (const EquilibriumRangeError& e) {
    EXPECT_EQ(e.temperature(), 781.0);  // the start of the interval to 782
    EXPECT_EQ(temp, 782.0);
    EXPECT_NE(std::string(e.what()).find("at 781 degC"), std::string::npos) << e.what();
  }
}

// With carbon columns the table is needed from the first sub-step above Ac1.
TEST(EquilibriumRun, CarbonColumnsAreNeededFromTheFirstSubStep) {
  Steel steel = read_steel_file(examples + "c045-medium/heat-1Ks/inputfile3", "inputfile3");
  EquilibriumTable::Columns c;
  c.temperature_C = {steel.ac1 + 0.5, 900.0};
  c.austenite_fraction = {0.58, 1.0};
  c.c_gamma_alpha = {0.7, 0.05};
  steel.equilibrium = std::make_shared<const EquilibriumTable>(c);
  austenite::Run r(steel, NetworkSource(default_network()));
  r.feed(0.0, steel.ac1);
  try {
    r.feed(1.0, steel.ac1 + 1.0);
    FAIL() << "the run went below the table";
  } catch (const EquilibriumRangeError& e) {
    // 1000 sub-steps of 0.001 K: the first is at Ac1 + 0.001.
    EXPECT_NEAR(e.temperature(), steel.ac1 + 0.001, 1e-9);
  }
}

}  // namespace
}  // namespace austenite
