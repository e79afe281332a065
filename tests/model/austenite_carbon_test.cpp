// The carbon of the austenite: the balance itself on hand-computed rows, and
// along a run of a steel whose pearlite fraction is the lever rule's (the
// shipped 0.45 C steel, written by the dialogue): the eutectoid carbon while
// only pearlite transforms, falling as the ferrite transforms, the steel's
// carbon at full austenite. Also the equilibrium Ac3 of both sources.

#include "model/austenite_carbon.hpp"
#include "model/equilibrium_ac3.hpp"
#include "datafiles/network_choice.hpp"
#include "model/resolve.hpp"
#include "datafiles/steel_files.hpp"

#include "carbon/carbon.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace austenite::testing {
namespace {

Steel c045() {
  return read_steel_file(std::string(AUS_SOURCE_DIR) + "/examples/c045-medium/heat-1Ks/inputfile3", "inputfile3");
}

TEST(AusteniteCarbon, HandComputedRows) {
  struct Row {
    double carbon, austenite, pearlite, expected;
  };
  for (const Row& r : {
           Row{0.45, 0.0, 0.5844, 0.77},             // no austenite: the limit of the first from pearlite
           Row{0.45, -1e-300, 0.5844, 0.77},         // nor below 0
           Row{0.45, 1.0, 0.0, 0.45},                // all austenite: the steel's carbon
           Row{0.45, 0.5, 0.2, (0.45 - 0.154) / 0.5},  // 0.592
           Row{0.20, 0.26, 0.0, 0.20 / 0.26},          // pearlite gone, some ferrite left
       }) {
    EXPECT_NEAR(austenite_carbon(r.carbon, r.austenite, r.pearlite), r.expected, 1e-14)
        << r.carbon << " " << r.austenite << " " << r.pearlite;
  }
}

// Heating at 10 K/s to 950 degC and a hold, every processed state.
TEST(AusteniteCarbon, FollowsTheRunOfALeverRuleSteel) {
  const Steel steel = c045();
  const double carbon = steel.composition[0];
  ASSERT_NEAR(steel.lpearl / steel.lhypo, carbon / eutectoid_carbon, 1e-12);  // the lever rule's cell
  ResolvedRun run(steel, NetworkSource(default_network()), default_resolution());
  std::vector<State> states;
  run.observe([&](const State& s) { states.push_back(s); });
  run.feed(0.0, 20.0);
  run.feed(93.0, 950.0);
  run.feed(153.0, 950.0);
  states.push_back(run.finish());

  const double ferrite0 = steel.lalpha / steel.lhypo;
  int pearlite_only = 0, in_ferrite = 0, full = 0;
  double last = std::numeric_limits<double>::infinity();
  for (const State& s : states) {
    SCOPED_TRACE("at " + std::to_string(s.time) + " s: austenite " + std::to_string(s.austenite));
    EXPECT_EQ(s.austenite_carbon, austenite_carbon(carbon, s.austenite, s.pearlite));
    if (s.ferrite == ferrite0) {
      ++pearlite_only;
      EXPECT_NEAR(s.austenite_carbon, eutectoid_carbon, 1e-9);
    } else if (s.austenite < 1.0) {
      ++in_ferrite;
      EXPECT_LT(s.austenite_carbon, last);
      EXPECT_GT(s.austenite_carbon, carbon);
      last = s.austenite_carbon;
    } else {
      ++full;
      EXPECT_NEAR(s.austenite_carbon, carbon, 1e-9);
    }
  }
  // The run passes through all three.
  EXPECT_GT(pearlite_only, 10);
  EXPECT_GT(in_ferrite, 10);
  EXPECT_GE(full, 2);  // no points are inserted once the run is complete
  EXPECT_NEAR(states.back().austenite_carbon, carbon, 1e-9);
}

TEST(EquilibriumAc3, BuiltInFitsAndTable) {
  Steel steel = c045();
  const std::optional<double> ac3 = equilibrium_ac3(steel);
  ASSERT_TRUE(ac3.has_value());
  std::array<double, 8> comp{};
  comp[0] = steel.composition[0];
  // The fraction reaches 1 there and not a millikelvin below.
  EXPECT_EQ(evaleqvaus(comp, *ac3, steel.ac1), 1.0);
  EXPECT_LT(evaleqvaus(comp, *ac3 - 1e-3, steel.ac1), 1.0);
  EXPECT_GT(*ac3, steel.ac1);

  // A table: its fractions are at most 1, so it first reaches 1 at a row.
  EquilibriumTable::Columns c;
  c.temperature_C = {700.0, 800.0, 850.0, 900.0};
  c.austenite_fraction = {0.0, 0.8, 1.0, 1.0};
  steel.equilibrium = std::make_shared<const EquilibriumTable>(c);
  EXPECT_DOUBLE_EQ(*equilibrium_ac3(steel), 850.0);
  c.austenite_fraction = {0.0, 0.6, 0.9, 0.95};
  steel.equilibrium = std::make_shared<const EquilibriumTable>(c);
  EXPECT_FALSE(equilibrium_ac3(steel).has_value());
}

}  // namespace
}  // namespace austenite::testing
