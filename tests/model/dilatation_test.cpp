// The predicted dilatation: the phases' strains against rows computed
// independently from the lattice parameters (Python, from the formulas of
// model/dilatation.hpp's comment), the coefficients given and refused, and
// along runs: a heating that forms no austenite expands as its starting
// structure; a full austenitisation gives the austenite's strain against the
// start; a slow cooling back to ferrite and pearlite ends with no
// transformation strain left, a quench with martensite's expansion.

#include "datafiles/default_network.hpp"
#include "model/dilatation.hpp"
#include "model/schedule.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace austenite::testing {
namespace {

// The shipped 0.45 C steel: a lever-rule cell, pearlite 0.5844.
Steel c045() {
  Steel s;
  s.composition = {0.45, 0.25, 0.7, 0.2, 0.1, 0.02, 0.0};
  s.lalpha = 4e-6, s.lhypo = 9.625e-6, s.leut = 1.8e-7, s.lpearl = 5.625e-6, s.lcol = 1.5e-5;
  s.ac1 = 724.0;
  return s;
}

constexpr double alpha_ferrite = 1.480767496871016e-05;   // (a(1000 K) / a0 - 1) / 706.85 K
constexpr double per_carbon_cementite = 0.0012349887524914958;  // strain per wt.% C held as cementite

TEST(Dilatation, PhaseStrainsAgainstLatticeRows) {
  EXPECT_NEAR(ferrite_expansion_default(), alpha_ferrite, 1e-19);
  EXPECT_NEAR(austenite_expansion_default(0.45), 2.3870183330899188e-05, 1e-18);
  struct Row {
    double carbon, temperature, austenite, martensite;
  };
  for (const Row& r : {
           Row{0.0, 900.0, 0.009640284782965015, alpha_ferrite * 880.0},
           Row{0.2, 900.0, 0.010888277111102698, 0.0014157509169698823 + alpha_ferrite * 880.0},
           Row{0.45, 900.0, 0.012404528576382204, 0.0031553211852395346 + alpha_ferrite * 880.0},
           Row{0.77, 900.0, 0.014276273258313273, 0.005333840032762938 + alpha_ferrite * 880.0},
           Row{0.0, 20.0, -0.01228931521703499, 0.0},
           Row{0.45, 20.0, -0.00860123275480908, 0.0031553211852395346},
           Row{0.77, 20.0, -0.006090492579625323, 0.005333840032762938},
       }) {
    SCOPED_TRACE(std::to_string(r.carbon) + " wt.% C at " + std::to_string(r.temperature) + " degC");
    EXPECT_NEAR(austenite_strain(r.carbon, r.temperature), r.austenite, 1e-15);
    EXPECT_NEAR(martensite_strain(r.carbon, r.temperature), r.martensite, 1e-15);
  }
  // Pure iron at 912 degC: fcc 0.33 % shorter than bcc, as the lattices are.
  EXPECT_NEAR(austenite_strain(0.0, 912.0) - ferrite_strain(912.0), -0.00327, 5e-5);
  EXPECT_NEAR(ferrite_cementite_strain(ExpansionPhase::pearlite, 0.77, 20.0), per_carbon_cementite * 0.77, 1e-18);
}

TEST(Dilatation, CoefficientsGivenReplaceTheDefaults) {
  Expansion e;
  e[ExpansionPhase::ferrite] = 2.0e-5;
  e[ExpansionPhase::austenite] = 2.0e-5;
  EXPECT_NEAR(ferrite_strain(520.0, e), 2.0e-5 * 500.0, 1e-18);
  // The austenite turns about its anchor, 1000 K, where its volume stays the lattice's.
  EXPECT_NEAR(austenite_strain(0.45, austenite_anchor_C, e), austenite_strain(0.45, austenite_anchor_C), 1e-16);
  EXPECT_NEAR(austenite_strain(0.45, austenite_anchor_C + 100.0, e) - austenite_strain(0.45, austenite_anchor_C, e),
              2.0e-3, 1e-15);
  // Pearlite and martensite keep the ferrite's default.
  EXPECT_NEAR(ferrite_cementite_strain(ExpansionPhase::pearlite, 0.0, 520.0, e), alpha_ferrite * 500.0, 1e-18);
}

TEST(Dilatation, CoefficientsRefused) {
  for (const double bad : {0.0, -1.5e-5, 1.5e-4, 15.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
    Expansion e;
    e[ExpansionPhase::bainite] = bad;
    try {
      check_expansion(e);
      ADD_FAILURE() << bad << " taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find("bainite"), std::string::npos) << error.what();
    }
    EXPECT_THROW(DilatationReference(c045(), e), std::invalid_argument);
  }
  Expansion fine;
  fine[ExpansionPhase::martensite] = 1.2e-5;
  EXPECT_NO_THROW(check_expansion(fine));
}

TEST(Dilatation, PhaseNames) {
  for (std::size_t k = 0; k < expansion_phase_count; ++k) {
    const auto phase = static_cast<ExpansionPhase>(k);
    EXPECT_EQ(expansion_phase_named(expansion_phase_name(phase)), phase);
  }
  EXPECT_FALSE(expansion_phase_named("Ferrite"));
  EXPECT_FALSE(expansion_phase_named("cementite"));
  EXPECT_EQ(expansion_phase_list(), "ferrite, pearlite, austenite, bainite, martensite");
}

TEST(Dilatation, HeatingStructureTakesPearliteFirst) {
  const double p0 = 0.45 / 0.77;
  const State half = heating_structure(0.45, p0, 0.3, 760.0);
  EXPECT_NEAR(half.pearlite, p0 - 0.3, 1e-15);
  EXPECT_NEAR(half.ferrite, 1.0 - p0, 1e-15);
  EXPECT_NEAR(half.austenite_carbon, 0.77, 1e-12);
  const State most = heating_structure(0.45, p0, 0.9, 800.0);
  EXPECT_EQ(most.pearlite, 0.0);
  EXPECT_NEAR(most.ferrite, 0.1, 1e-15);
  EXPECT_NEAR(most.austenite_carbon, 0.5, 1e-12);
}

ScheduleOptions dilated() {
  ScheduleOptions options;
  options.expansion = Expansion{};
  return options;
}

// Below Ac1 the structure only expands: thermal expansion of the ferrite and
// pearlite from the first point's temperature, no transformation strain.
TEST(Dilatation, HeatingBelowAc1IsThermalExpansionOnly) {
  const std::vector<SchedulePoint> points{{0.0, 100.0}, {30.0, 400.0}, {60.0, 700.0}};
  const ScheduleOutcome out = walk_schedule(c045(), NetworkSource(default_network()), dilated(), points);
  for (const State& s : out.points) {
    SCOPED_TRACE(s.temperature);
    EXPECT_EQ(s.austenite, 0.0);
    EXPECT_NEAR(s.dilatation, alpha_ferrite * (s.temperature - 100.0), 1e-16);
    EXPECT_NEAR(s.transformation_strain, 0.0, 1e-18);
  }
  // Without the option the fields stay 0.
  const ScheduleOutcome plain = walk_schedule(c045(), NetworkSource(default_network()), ScheduleOptions{}, points);
  EXPECT_EQ(plain.final.dilatation, 0.0);
}

// Heated well above Ac3 and held: all austenite at the steel's carbon.
TEST(Dilatation, FullAustenitisationGivesTheAustenitesStrain) {
  const std::vector<SchedulePoint> points{{0.0, 20.0}, {88.0, 900.0}, {300.0, 900.0}};
  const ScheduleOutcome out = walk_schedule(c045(), NetworkSource(default_network()), dilated(), points);
  const State& s = out.final;
  ASSERT_GT(s.austenite, 1.0 - 1e-9);
  // Hand rows: the austenite of 0.45 C at 900 degC against ferrite with 58.4 %
  // pearlite (0.45 wt.% C as cementite) at 900 degC.
  const double start_at_900 = alpha_ferrite * 880.0 + per_carbon_cementite * 0.45;
  EXPECT_NEAR(s.transformation_strain, 0.012404528576382204 - start_at_900, 1e-9);
  EXPECT_NEAR(s.transformation_strain, -0.0011819703347039096, 1e-9);
  EXPECT_NEAR(s.dilatation, s.transformation_strain + alpha_ferrite * 880.0, 1e-15);
}

// Heated to 900 degC and cooled to 20 degC: slowly, the products are ferrite
// and cementite again and hold the steel's carbon, so no transformation
// strain is left; quenched, the martensite (and the austenite retained) leave
// the sample longer than it began.
TEST(Dilatation, CoolingProductsHoldTheCarbon) {
  for (const double rate : {0.5, 300.0}) {
    SCOPED_TRACE(rate);
    std::vector<SchedulePoint> points;
    for (int k = 0; k <= 88; ++k) points.push_back({static_cast<double>(k), 20.0 + 10.0 * k});
    points.push_back({118.0, 900.0});
    for (int k = 1; k <= 880; ++k) points.push_back({118.0 + k / rate, 900.0 - k});
    ScheduleOptions options = dilated();
    options.cooling = CoolingOptions{};
    const ScheduleOutcome out = walk_schedule(c045(), NetworkSource(default_network()), options, points);
    const State& s = out.final;
    EXPECT_EQ(s.temperature, 20.0);
    EXPECT_NEAR(s.dilatation, s.transformation_strain, 1e-18);
    if (rate < 1.0) {
      ASSERT_LT(s.martensite + s.austenite, 1e-6);
      EXPECT_NEAR(s.transformation_strain, 0.0, 1e-8);
    } else {
      ASSERT_GT(s.martensite, 0.9);
      const double expected = s.martensite * 0.0031553211852395346 + s.austenite * -0.00860123275480908 -
                              per_carbon_cementite * 0.45;
      // (the little ferrite or bainite formed above Ms moves it by a few 1e-6)
      EXPECT_NEAR(s.transformation_strain, expected, 1e-5);
      EXPECT_GT(s.transformation_strain, 0.002);
    }
  }
}

}  // namespace
}  // namespace austenite::testing
