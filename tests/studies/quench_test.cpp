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

TEST(QuenchFormulas, HandComputedRows) {
  // Andrews: 539 - 423*0.45 - 30.4*0.7 - 17.7*0.1 - 12.1*0.2 - 7.5*0.02.
  expect_quoted(ms_andrews(0.45, 0.7, 0.1, 0.2, 0.02), 323.03, "Ms 0.45 C");
  expect_quoted(ms_andrews(0.77, 0.7, 0.1, 0.2, 0.02), 187.67, "Ms 0.77 C");
  expect_quoted(ms_andrews(0.0, 0.0, 0.0, 0.0, 0.0), 539.0, "Ms iron");
  // Koistinen-Marburger: 1 - exp(-0.011 * 303.03) = 1 - 0.0356741.
  expect_quoted(martensite_share_km(323.03, 20.0), 0.9643259, "KM at 20 degC");
  EXPECT_EQ(martensite_share_km(323.03, 323.03), 0.0);  // none at and above Ms
  EXPECT_EQ(martensite_share_km(100.0, 150.0), 0.0);
  // Pa at 1173 K for 0.5 h: 1 / (8.52515e-4 + 1.98900e-5 * 0.693147).
  expect_quoted(austenitising_parameter(1173.0, 0.5), 1154.332, "Pa");
  expect_quoted(austenitising_parameter(1173.0, 1.0), 1173.0, "Pa at 1 h is T");
  // V1: 10^(9.81 - (2.079 + 0.735 + 0.054 + 0.1 + 0.0132 + 0.00183 * 1154.332)).
  expect_quoted(critical_rate_v1(0.45, 0.7, 0.1, 0.2, 0.02, 1154.3324), 52044.12, "V1");
  // Hardness at Vr = 300 K/s = 1.08e6 K/h, log10 = 6.033424:
  // martensite 572.5 + 21 * 6.033424, ferrite-pearlite 42 + 100.35 + 13.25 +
  // 21 + 1.26 + 1.4 + 0.38 + (10 - 4.75 + 0.4 + 1.6) * 6.033424.
  expect_quoted(hv_martensite(0.45, 0.25, 0.7, 0.1, 0.2, 1.08e6), 699.2019, "HV martensite");
  expect_quoted(hv_ferrite_pearlite(0.45, 0.25, 0.7, 0.1, 0.2, 0.02, 0.0, 1.08e6), 223.3823, "HV F-P");
  // With vanadium, at 10 K/s: 42 + 44.6 + 13.25 + 24 + 1.26 + 1.05 + 0.57 +
  // (10 - 4.75 + 0.4 + 1.2 + 6.5) * 4.556303.
  expect_quoted(hv_ferrite_pearlite(0.2, 0.25, 0.8, 0.1, 0.15, 0.03, 0.05, 36000.0), 187.5566, "HV F-P with V");
  expect_quoted(hv_martensite(0.2, 0.25, 0.8, 0.1, 0.15, 36000.0), 431.2324, "HV martensite 0.2 C");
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
  expect_quoted(r.austenite_carbon, 0.45, "carbon");
  expect_quoted(r.ms_C, 323.03, "Ms");
  expect_quoted(r.martensite, 0.9643259, "martensite");
  expect_quoted(r.retained_austenite, 0.0356741, "retained");
  EXPECT_EQ(r.ferrite, 0.0);
  EXPECT_EQ(r.pearlite, 0.0);
  // 0.9643259 * 699.2019 + 0.0356741 * 250.
  expect_quoted(r.hardness_HV, 683.1770, "HV");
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
  // The ferrite counts at the ferrite-pearlite's hardness.
  const double vr = QuenchSettings{}.rate_K_per_h;
  const double want = b.martensite * hv_martensite(b.austenite_carbon, 0.25, 0.7, 0.1, 0.2, vr) +
                      b.retained_austenite * 250.0 + 0.2 * hv_ferrite_pearlite(0.45, 0.25, 0.7, 0.1, 0.2, 0.02, 0.0, vr);
  EXPECT_NEAR(b.hardness_HV, want, 1e-9);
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
