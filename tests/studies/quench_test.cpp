// The quench: each formula against rows worked by hand (to the digits
// written), the 0.45 C steel fully austenitised, and what a partial
// austenitisation does to the martensite; the schedule's summary.

#include "studies/quench.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace austenite::testing {
namespace {

// Relative tolerance of figures quoted to about seven digits.
constexpr double quoted = 1e-6;

void expect_quoted(double got, double want, const char* what) {
  EXPECT_NEAR(got, want, quoted * std::fabs(want)) << what;
}

TEST(QuenchFormulas, AustenitisingParameterAndCriticalRate) {
  // Pa in degC with dH = 460 kJ/mol: at 900 degC for 0.5 h,
  // 1 / (1 / 1173.15 + 1.807391e-5 * 0.6931472) - 273.15; equal to the
  // temperature at 1 h. Figures from the formulas at 30 digits.
  expect_quoted(austenitising_parameter(900.0, 0.5), 883.00785024870549, "Pa");
  expect_quoted(austenitising_parameter(850.0, 1.0), 850.0, "Pa at 1 h is T");
  expect_quoted(critical_rate_v1(0.45, 0.7, 0.1, 0.2, 0.02, 883.00785024870549), 163265.95538936868, "V1");
}

TEST(QuenchFormulas, CriticalRatesOfTheGradesAsTheyHarden) {
  // Austenitised 60 s at 900 degC: 42CrMo4 an oil-hardening steel (about
  // 25 K/s), C45E a water-hardening one (about 100 K/s).
  Steel crmo, c45e;
  crmo.composition = {0.415, 0.25, 0.75, 1.05, 0.0, 0.225, 0.0};
  c45e.composition = {0.45, 0.25, 0.65, 0.0, 0.0, 0.0, 0.0};
  const double crmo_v1 = critical_rate_for(crmo, 900.0, 60.0) / seconds_per_hour;
  const double c45e_v1 = critical_rate_for(c45e, 900.0, 60.0) / seconds_per_hour;
  expect_quoted(crmo_v1, 25.112374362772345, "V1 42CrMo4, K/s");
  expect_quoted(c45e_v1, 103.91728150386334, "V1 C45E, K/s");
  EXPECT_GT(crmo_v1, 20.0);
  EXPECT_LT(crmo_v1, 30.0);
  EXPECT_GT(c45e_v1, 90.0);
  EXPECT_LT(c45e_v1, 115.0);
}

Steel c045_composition() {
  Steel steel;
  steel.composition = {0.45, 0.25, 0.7, 0.2, 0.1, 0.02, 0.0};
  steel.ac1 = 724.0;
  return steel;
}

TEST(Quench, FullyAustenitisedSteel) {
  State all_austenite;
  all_austenite.austenite = 1.0;
  all_austenite.austenite_carbon = 0.45;
  const QuenchResult r = quench(c045_composition(), all_austenite);
  // van Bohemen's Ms and rate at 0.45 C; Koistinen-Marburger to 20 degC; the
  // martensite at 300 K/s, 699.2019 HV, and the retained austenite at 250 HV.
  expect_quoted(r.austenite_carbon, 0.45, "carbon");
  expect_quoted(r.ms_C, 325.53562601108844, "Ms");
  expect_quoted(r.martensite, 0.99450354402866051, "martensite");
  expect_quoted(r.retained_austenite, 1.0 - 0.99450354402866051, "retained");
  EXPECT_EQ(r.ferrite, 0.0);
  EXPECT_EQ(r.pearlite, 0.0);
  EXPECT_FALSE(r.carbon_capped);
  expect_quoted(r.hardness_HV, 696.73288040587113, "HV");
  // Andrews' Ms with the 1959 rate, as an option.
  QuenchSettings andrews;
  andrews.ms_formula = MsFormula::andrews;
  const QuenchResult a = quench(c045_composition(), all_austenite, andrews);
  expect_quoted(a.ms_C, 323.03, "Andrews Ms");
  expect_quoted(a.martensite, 1.0 - std::exp(-0.011 * 303.03), "martensite with Andrews");
}

// A state no run reports is refused naming the value; one of a steel whose
// lengths add up only to within 1e-3 (kestrovan's four digits) is quenched.
TEST(Quench, RefusesStatesAndSettingsTheFormulasCannotTake) {
  State state;
  state.austenite = 1.00008;
  state.austenite_carbon = 0.45;
  EXPECT_NO_THROW(quench(c045_composition(), state));
  const auto refused = [&](State s, QuenchSettings q, const std::string& message) {
    try {
      quench(c045_composition(), s, q);
      ADD_FAILURE() << message;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  };
  State impossible = state;
  impossible.austenite = 1.5;
  refused(impossible, {}, "the austenite fraction 1.5 of the state quenched lies outside 0 to 1");
  QuenchSettings cold;
  cold.temperature_C = -300.0;
  refused(state, cold, "quench temperature -300 degC is below absolute zero (-273.15 degC)");
  for (const double rate : {1e300, 1e-300, 2e6}) {
    QuenchSettings q;
    q.rate_K_per_h = quench_rate_K_per_h(rate);
    refused(state, q, "the hardness formulas take cooling rates at 700 degC from");
  }
  QuenchSettings edges;
  edges.temperature_C = -273.15;
  edges.rate_K_per_h = quench_rate_K_per_h(fastest_quench_K_per_s);
  EXPECT_NO_THROW(quench(c045_composition(), state, edges));
  edges.rate_K_per_h = quench_rate_K_per_h(slowest_quench_K_per_s);
  EXPECT_NO_THROW(quench(c045_composition(), state, edges));
}

TEST(Quench, PartialAustenitisationMakesCarbonRichMartensite) {
  const Steel steel = c045_composition();
  State full;
  full.austenite = 1.0;
  full.austenite_carbon = 0.45;
  // Pearlite gone, half the ferrite left: the austenite holds all the carbon.
  State partial;
  partial.austenite = 0.8;
  partial.ferrite = 0.2;
  partial.austenite_carbon = austenite_carbon(0.45, 0.8, 0.0);  // 0.5625
  const QuenchResult a = quench(steel, full);
  const QuenchResult b = quench(steel, partial);
  EXPECT_GT(b.austenite_carbon, a.austenite_carbon);
  EXPECT_LT(b.ms_C, a.ms_C);
  EXPECT_GT(b.retained_austenite / partial.austenite, a.retained_austenite);  // more of the austenite retained
  EXPECT_NEAR(b.martensite + b.retained_austenite + b.ferrite + b.pearlite, 1.0, 1e-15);
  EXPECT_EQ(b.ferrite, 0.2);
  expect_quoted(b.ms_C, 285.6589514243938, "Ms at 0.5625 C");
  // The ferrite left counts at the prior hardness: the ferrite-pearlite
  // formula at 1 K/s, 205.42319313056283 HV.
  const double vr = QuenchSettings{}.rate_K_per_h;
  const double want = b.martensite * hv_martensite(b.austenite_carbon, 0.25, 0.7, 0.1, 0.2, vr) +
                      b.retained_austenite * 250.0 + 0.2 * 205.42319313056283;
  EXPECT_NEAR(b.hardness_HV, want, 1e-9);
  // A given prior hardness instead.
  QuenchSettings prior;
  prior.prior_HV = 180.0;
  EXPECT_NEAR(quench(steel, partial, prior).hardness_HV, want - 0.2 * 205.42319313056283 + 0.2 * 180.0, 1e-9);
  prior.prior_HV = 0.0;
  EXPECT_THROW(quench(steel, partial, prior), std::invalid_argument);
  // Austenite of the eutectoid carbon (pearlite alone transformed): the
  // martensite's hardness at the carbon capped at 0.6 wt.%, and said.
  State eutectoid;
  eutectoid.austenite = 0.55;
  eutectoid.ferrite = 0.45;
  eutectoid.austenite_carbon = 0.77;
  const QuenchResult e = quench(steel, eutectoid);
  EXPECT_TRUE(e.carbon_capped);
  EXPECT_NEAR(e.hardness_HV,
              e.martensite * hv_martensite(0.6, 0.25, 0.7, 0.1, 0.2, vr) + e.retained_austenite * 250.0 +
                  0.45 * 205.42319313056283,
              1e-9);
  // Quenched above Ms: nothing turns.
  QuenchSettings warm;
  warm.temperature_C = 400.0;
  EXPECT_EQ(quench(steel, partial, warm).martensite, 0.0);
  QuenchSettings bad;
  bad.rate_K_per_h = 0.0;
  EXPECT_THROW(quench(steel, partial, bad), std::invalid_argument);
}

TEST(ThermalSummary, PeakTimeAboveAc1AndCoolingAt700) {
  ThermalSummary s(724.0);
  // 20 -> 824 degC in 8 s (100 K/s), held 10 s, cooled to 624 degC in 4 s.
  for (const auto& [t, temp] : {std::pair{0.0, 20.0}, {8.04, 824.0}, {18.04, 824.0}, {22.04, 624.0}}) s.see(t, temp);
  EXPECT_EQ(s.peak_C(), 824.0);
  // 1 s above Ac1 on the way up, 10 s held, 2 s on the way down.
  EXPECT_NEAR(s.time_above_ac1_s(), 13.0, 1e-12);
  ASSERT_TRUE(s.cooling_at_700_K_per_s().has_value());
  EXPECT_NEAR(*s.cooling_at_700_K_per_s(), 50.0, 1e-12);
  ThermalSummary heating_only(724.0);
  heating_only.see(0.0, 20.0);
  heating_only.see(10.0, 1020.0);
  EXPECT_FALSE(heating_only.cooling_at_700_K_per_s().has_value());
}

}  // namespace
}  // namespace austenite::testing
