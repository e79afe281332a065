// volfrac: colony geometry, covered disc areas, the first- and second-stage
// transformed fraction, and the phase fractions with their sum check.

#include "datafiles/freeform.hpp"
#include "micro/micro.hpp"
#include "tests/micro/micro_scratch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace austenite {
namespace {

using namespace micro_test;

constexpr double pi = 3.1415926535898;  // volfrac's value
constexpr double tempk = 1000.0;
constexpr double q_none = 0.0;  // no barrier: a rate that grows with temperature

// One colony model of a run: the arguments as the driver holds them, the
// routine's memory and the network's, in a scratch directory.
struct Colony {
  Colony(double lcol_, double leut_) : lcol(lcol_), leut(leut_) { network.load = files_network(dir.path(), &console); }

  void call(int ctrl, double at_tempk = tempk) {
    volfrac(comp, lalpha, lhypo, leut, lpearl, lcol, rint1, rint2, rint3, vaus, vper, vffr, ctrl, izero, q,
            at_tempk, memory, network, &listener);
  }
  // The rate evali gives this colony, from a network of its own.
  double rate(double at_tempk = tempk) {
    EvgvolMemory own;
    own.load = files_network(dir.path(), &console);
    return evali(izero, q, at_tempk, memory.rcol, comp, own);
  }

  ScratchDir dir;
  std::ostringstream console;
  ConsoleListener listener{console};
  VolfracMemory memory;
  EvgvolMemory network;

  std::array<double, 8> comp = steel();
  double lalpha = 6.0e-6, lhypo = 1.0e-5, lpearl = 4.0e-6;
  double lcol, leut;
  double rint1 = 0.0, rint2 = 0.0, rint3 = 0.0;
  double vaus = 0.0, vper = 0.0, vffr = 0.0;
  double izero = 1.0, q = q_none;
};

// ---- set-up ---------------------------------------------------------------

struct GeometryCase {
  const char* name;
  double lcol, leut;
  int n;
  std::vector<double> radii;  // lamella j = -n..n
  double atot_over_pi;        // m^2
};

TEST(Volfrac, SetUpBuildsTheColonyGeometry) {
  const GeometryCase cases[] = {
      {"two lamellae each side", 2.0e-5, 5.0e-6, 2,
       {0.0, std::sqrt(7.5e-11), 1.0e-5, std::sqrt(7.5e-11), 0.0}, 2.5e-10},
      {"outermost quotient beyond 1", 3.0e-5, 5.0e-6, 3,
       {0.0, std::sqrt(1.25e-10), std::sqrt(2.0e-10), 1.5e-5, std::sqrt(2.0e-10), std::sqrt(1.25e-10), 0.0},
       8.75e-10},
      {"spacing beyond the radius", 2.0e-5, 3.0e-5, 0, {1.0e-5}, 1.0e-10},
  };
  for (const auto& c : cases) {
    Colony colony(c.lcol, c.leut);
    colony.call(0);
    const VolfracMemory& m = colony.memory;
    EXPECT_EQ(m.rcol, c.lcol / 2.0) << c.name;
    EXPECT_EQ(m.n, c.n) << c.name;
    ASSERT_EQ(m.disc_radius.size(), c.radii.size()) << c.name;
    for (std::size_t i = 0; i < c.radii.size(); ++i) {
      EXPECT_NEAR(m.disc_radius[i], c.radii[i], tol_sum * m.rcol) << c.name << ", lamella " << i;
      EXPECT_EQ(m.disc_radius[i], volfrac_disc_radius(static_cast<int>(i) - c.n, c.leut, m.rcol)) << c.name;
    }
    EXPECT_TRUE(std::isfinite(m.atot)) << c.name;
    EXPECT_NEAR(m.atot, c.atot_over_pi * pi, tol_sum * c.atot_over_pi * pi) << c.name;
  }
}

TEST(Volfrac, OutermostQuotientBeyondOneIsLimited) {
  // rcol = 1.5e-5 is a whole multiple of leut = 5e-6, and the quotient of the
  // outermost lamella misses 1 in the last digit; unlimited, acos gives NaN.
  const double rcol = 3.0e-5 / 2.0, leut = 5.0e-6;
  ASSERT_GT(std::abs(3 * leut / rcol), 1.0) << "the arithmetic no longer shows the case";
  // Limited to 1 the radius is rcol sin(acos(1)) = 0; at -1, sin of the double
  // nearest pi leaves a last-digit 1e-16 rcol.
  EXPECT_EQ(volfrac_disc_radius(3, leut, rcol), 0.0);
  EXPECT_NEAR(volfrac_disc_radius(-3, leut, rcol), 0.0, tol_exact * rcol);
  EXPECT_EQ(volfrac_disc_radius(0, leut, rcol), rcol);
}

TEST(Volfrac, SetUpChangesNoArgumentAndLoadsNoNetwork) {
  Colony colony(2.0e-5, 5.0e-6);  // no network files in its directory
  colony.rint1 = 3.0e-6;
  colony.rint3 = 4.0e-6;
  colony.vaus = 0.1, colony.vper = 0.2, colony.vffr = 0.3;
  colony.memory.it = 17.0;   // from earlier in the run
  colony.memory.vtrf = 0.4;  // reset by the set-up
  colony.call(0);
  EXPECT_EQ(colony.rint3, 4.0e-6);
  EXPECT_EQ(colony.vaus, 0.1);
  EXPECT_EQ(colony.vper, 0.2);
  EXPECT_EQ(colony.vffr, 0.3);
  EXPECT_EQ(colony.memory.it, 17.0);
  EXPECT_EQ(colony.memory.vtrf, 0.0);
  EXPECT_EQ(colony.network.ctrl, 0);
  EXPECT_EQ(colony.console.str(), "");
}

// ---- covered area of one disc ----------------------------------------------

struct CoveredCase {
  const char* name;
  double rj, rint3;
  double expected;
  double tolerance;  // relative to pi rj^2 (or to the expected value if rj is 0)
};

TEST(Volfrac, CoveredAreaOfALamellaDisc) {
  const double r = 1.0e-5;
  const double full = pi * r * r;
  const CoveredCase cases[] = {
      {"front as long as the radius", r, r, r * r * (2.0 * pi / 3.0 - std::sqrt(3.0) / 2.0), tol_short_pi},
      {"front as long as the radius, quoted", r, r, 1.23 * r * r, 1e-2},
      {"front across the diameter", r, 2.0 * r, full, tol_exact},
      {"front beyond the diameter", r, 3.0 * r, full, tol_exact},
      {"front just short of the diameter", r, 2.0 * r * (1.0 - 1e-9), full, 1e-9},
      {"short front: half a circle", r, 1.0e-3 * r, 0.5 * pi * (1.0e-3 * r) * (1.0e-3 * r), 1e-3 * 1e-6},
      {"disc of radius zero", 0.0, 1.2e-8, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    const double area = volfrac_covered_area(c.rj, c.rint3);
    EXPECT_NEAR(area, c.expected, c.tolerance * full) << c.name;
  }
}

// ---- the two growth steps --------------------------------------------------

struct StepCase {
  const char* name;
  double rint1, rint3;
  bool evaluates;  // the nucleation rate is evaluated (step 1 or step 2 runs)
};

TEST(Volfrac, FrontsChooseTheStepWithStrictAndInclusiveBounds) {
  const double above = std::numeric_limits<double>::infinity();
  const StepCase cases[] = {
      {"before the first stage", 0.0, 0.0, false},
      {"first stage at its start", 1e-08, 0.0, false},
      {"first stage just after its start", std::nextafter(1e-08, above), 0.0, true},
      {"colony front just below its threshold", 2.0e-6, std::nextafter(1.1e-08, 0.0), true},
      {"colony front at its threshold", 2.0e-6, 1.1e-08, false},
      {"colony front just above its threshold", 2.0e-6, std::nextafter(1.1e-08, above), true},
      {"colony front without a first front", 0.0, 1.2e-08, true},
  };
  for (const auto& c : cases) {
    Colony colony(2.0e-5, 5.0e-6);
    write_network_for_driving_force(colony.dir, 1.0e8);
    colony.call(0);
    colony.rint1 = c.rint1;
    colony.rint3 = c.rint3;
    colony.call(1);
    EXPECT_EQ(colony.network.loaded(), c.evaluates) << c.name;
    EXPECT_EQ(colony.memory.it > 0.0, c.evaluates) << c.name;
    if (!c.evaluates) {
      EXPECT_EQ(colony.memory.vtrf, 0.0) << c.name;
    }
    EXPECT_EQ(colony.rint3, c.rint3) << c.name;
  }
}

TEST(Volfrac, FirstStageFractionAndMaximaThatKeepTheirValues) {
  Colony colony(2.0e-5, 5.0e-6);
  colony.izero = 1.0e-3;
  write_network_for_driving_force(colony.dir, 1.0e8);
  colony.call(0);

  colony.rint1 = 2.0e-6;  // rint1 / lcol = 0.1
  colony.call(1);
  const double it = colony.rate();
  EXPECT_EQ(colony.memory.it, it);
  const double vtrf = 1.0 - std::exp(-it * 1e-3);
  EXPECT_NEAR(colony.memory.vtrf, vtrf, tol_sum * vtrf);
  EXPECT_GT(vtrf, 1e-3);

  // A cooler sub-step gives a lower rate and a shorter front: neither maximum moves.
  ASSERT_LT(colony.rate(tempk - 50.0), it);
  colony.rint1 = 1.0e-6;
  const double kept = colony.memory.vtrf;
  colony.call(1, tempk - 50.0);
  EXPECT_EQ(colony.memory.it, it);
  EXPECT_EQ(colony.memory.vtrf, kept);
  EXPECT_NEAR(colony.vper, colony.lpearl * (1.0 - kept) / colony.lhypo, tol_exact);
  EXPECT_NEAR(colony.vaus, colony.lpearl * kept / colony.lhypo, tol_exact);
}

struct CoveredColonyCase {
  const char* name;
  double target;  // 1 - exp(-it / (2n + 1)) aimed at through izero
  bool fully_transformed;
};

TEST(Volfrac, EveryDiscCoveredGivesItOverTheLamellaCount) {
  const CoveredColonyCase cases[] = {
      {"half transformed", 0.5, false},
      {"just below the rule", 0.985, false},
      {"just above the rule", 0.995, true},
      {"saturated", 1.0 - 1e-12, true},
  };
  for (const auto& c : cases) {
    Colony colony(2.0e-5, 5.0e-6);  // n = 2: five discs
    write_network_for_driving_force(colony.dir, 1.0e8);
    colony.call(0);
    colony.izero = 1.0;
    const double it_per_izero = colony.rate();
    colony.izero = -std::log(1.0 - c.target) * 5.0 / it_per_izero;
    const double it = colony.rate();

    colony.rint1 = 2.0e-5;
    colony.rint3 = 1.5 * colony.lcol;  // beyond every disc's diameter
    colony.call(1);
    EXPECT_EQ(colony.memory.it, it) << c.name;
    if (c.fully_transformed) {
      EXPECT_EQ(colony.memory.vtrf, 1.0) << c.name;
      EXPECT_EQ(colony.rint3, colony.lcol) << c.name;
      EXPECT_EQ(colony.vper, 0.0) << c.name;
    } else {
      const double vtrf = 1.0 - std::exp(-it / 5.0);
      EXPECT_NEAR(colony.memory.vtrf, vtrf, tol_sum) << c.name;
      EXPECT_NEAR(colony.memory.vtrf, c.target, 1e-12) << c.name;
      EXPECT_EQ(colony.rint3, 1.5 * colony.lcol) << c.name;
    }

    // Later calls: the fraction never falls back, and once the pearlite is gone
    // the colony front is set to its limit again.
    const double kept = colony.memory.vtrf;
    colony.rint3 = 0.5 * colony.lcol;
    colony.call(1);
    EXPECT_EQ(colony.memory.vtrf, kept) << c.name;
    EXPECT_EQ(colony.rint3, c.fully_transformed ? colony.lcol : 0.5 * colony.lcol) << c.name;
    EXPECT_EQ(colony.console.str(), "") << c.name;
  }
}

TEST(Volfrac, PartlyCoveredDiscsSumTheirLensAreas) {
  Colony colony(2.0e-5, 5.0e-6);
  colony.izero = 1.0e-4;
  write_network_for_driving_force(colony.dir, 1.0e8);
  colony.call(0);
  colony.rint3 = 1.0e-5;  // covers the outer discs, part of the middle three
  colony.call(1);

  const double rmid = 1.0e-5, rside = std::sqrt(7.5e-11);
  const double lens_mid = rmid * rmid * (2.0 * pi / 3.0 - std::sqrt(3.0) / 2.0);  // front = radius
  const double covered = lens_mid + 2.0 * volfrac_covered_area(rside, 1.0e-5);
  const double vtrfe = colony.rate() * covered / (2.5e-10 * pi * 5.0);
  EXPECT_NEAR(colony.memory.vtrf, 1.0 - std::exp(-vtrfe), tol_short_pi * vtrfe);
}

// ---- kept values ------------------------------------------------------------

// What volfrac keeps between calls to save work (the rate of a temperature, the
// disc sum of a front and intensity, its transformed fraction, the whole-disc
// terms, the fractions, where the last sum's whole discs ended) changes no bit:
// along a run of ramps, holds, fronts that stand still, fall back, cover every
// disc and consume the pearlite, every call gives what the same call gives on a
// memory that has forgotten them.
TEST(Volfrac, KeptValuesGiveTheBitsOfAFreshEvaluation) {
  const auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
  Colony colony(2.0e-5, 1.5e-6);  // n = 6: mirror discs, whole and partly covered ones
  colony.izero = 2.0e-3;
  colony.lhypo = 1.02e-5;  // the sum check speaks at every call
  write_network_for_driving_force(colony.dir, 1.0e8);
  colony.call(0);

  struct Step {
    double tempk, rint1, rint2, rint3;
  };
  std::vector<Step> steps;
  for (int k = 1; k <= 5; ++k) steps.push_back({990.0 + k, 1.0e-8 + k * 1.0e-7, 0.0, 0.0});  // first stage
  steps.push_back({995.5, 6.0e-7, 0.0, 9.0e-6});  // the outermost discs whole, then a front that falls back
  for (int k = 0; k <= 40; ++k) steps.push_back({996.0 + 0.1 * k, 6.0e-7, 0.0, 6.0e-7 + k * 2.0e-7});  // ramp
  for (int k = 0; k <= 60; ++k) steps.push_back({1000.0, 6.0e-7, 0.0, 8.6e-6 + k * 3.0e-7});  // hold, covering all
  for (int k = 0; k < 3; ++k) steps.push_back({1000.0, 6.0e-7, 0.0, 2.66e-5});  // a front that stands still
  steps.push_back({1000.0, 6.0e-7, 0.0, 1.0e-5});                                // and falls back
  for (int k = 0; k <= 30; ++k) steps.push_back({1000.0 + k, 6.0e-7, k * 1.0e-7, 1.0e-5 + k * 4.0e-7});
  for (int k = 0; k < 20; ++k) steps.push_back({1040.0, 6.0e-7, 3.0e-6, 2.5e-5});  // held long enough to finish

  std::size_t repeated = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& st = steps[i];
    Colony cold(colony.lcol, colony.leut);
    cold.izero = colony.izero, cold.lhypo = colony.lhypo;
    cold.memory = colony.memory;
    cold.memory.rate_known = cold.memory.sum_known = cold.memory.avrami_known = false;
    cold.memory.fractions_known = cold.memory.whole_terms_known = false;
    cold.memory.first_partly_hint = 0;
    cold.network = colony.network;
    for (Colony* c : {&colony, &cold}) {
      c->rint1 = st.rint1, c->rint2 = st.rint2;
      c->rint3 = st.rint3;
    }
    const double vaus_before = colony.vaus;
    colony.call(1, st.tempk);
    cold.call(1, st.tempk);
    if (same(vaus_before, colony.vaus)) ++repeated;
    for (const auto& [warm, fresh, what] : {std::tuple{colony.vaus, cold.vaus, "vaus"},
                                            std::tuple{colony.vper, cold.vper, "vper"},
                                            std::tuple{colony.vffr, cold.vffr, "vffr"},
                                            std::tuple{colony.rint3, cold.rint3, "rint3"},
                                            std::tuple{colony.memory.it, cold.memory.it, "it"},
                                            std::tuple{colony.memory.sum_vtrfe, cold.memory.sum_vtrfe, "disc sum"},
                                            std::tuple{colony.memory.vtrf, cold.memory.vtrf, "vtrf"}}) {
      ASSERT_TRUE(same(warm, fresh)) << what << " at step " << i << ": " << warm << " kept, " << fresh << " fresh";
    }
    ASSERT_EQ(cold.console.str(), colony.console.str().substr(colony.console.str().size() - cold.console.str().size()))
        << "the sum check at step " << i;
  }
  EXPECT_EQ(colony.memory.vtrf, 1.0) << "the pearlite is consumed";
  EXPECT_GT(repeated, 20u) << "calls that only repeat the last fractions";
  const std::string text = colony.console.str();
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), steps.size())
      << "one message per call";
}

// ---- the fractions and their sum check --------------------------------------

struct FractionCase {
  const char* name;
  double lalpha, lpearl, lhypo, rint2;
  bool message;
};

TEST(Volfrac, FractionsAndTheSumCheck) {
  const std::string prefix = " Error in total volume fractions ";
  const FractionCase cases[] = {
      {"consistent cell: the initial fractions", 6.0e-6, 4.0e-6, 1.0e-5, 0.0, false},
      {"consistent cell, ferrite partly austenite", 6.0e-6, 4.0e-6, 1.0e-5, 2.0e-6, false},
      {"sum 0.99", 5.0e-6, 4.9e-6, 1.0e-5, 0.0, true},
      {"sum 1.01", 5.0e-6, 5.1e-6, 1.0e-5, 0.0, true},
      {"sum 1.0009", 5.0e-6, 5.009e-6, 1.0e-5, 0.0, false},
      {"sum 0.9991", 5.0e-6, 4.991e-6, 1.0e-5, 0.0, false},
  };
  for (const auto& c : cases) {
    Colony colony(2.0e-5, 5.0e-6);  // no network files: no step runs
    colony.lalpha = c.lalpha, colony.lpearl = c.lpearl, colony.lhypo = c.lhypo, colony.rint2 = c.rint2;
    colony.call(0);
    colony.call(1);
    EXPECT_NEAR(colony.vper, c.lpearl / c.lhypo, tol_exact) << c.name;
    EXPECT_NEAR(colony.vffr, (c.lalpha - c.rint2) / c.lhypo, tol_exact) << c.name;
    EXPECT_NEAR(colony.vaus, c.rint2 / c.lhypo, tol_exact) << c.name;

    const std::string text = colony.console.str();
    if (!c.message) {
      EXPECT_EQ(text, "") << c.name;
      continue;
    }
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << c.name << ": " << text;
    ASSERT_EQ(text.find('\n'), text.size() - 1) << c.name << ": one line";
    const auto printed = parse_decimal(std::string_view(text).substr(prefix.size(), text.size() - prefix.size() - 1));
    ASSERT_TRUE(printed.has_value()) << text;
    EXPECT_NEAR(*printed, 1.01, 1e-12) << c.name;

    colony.call(1);  // and again on every later call
    EXPECT_EQ(colony.console.str(), text + text) << c.name;
  }
}

}  // namespace
}  // namespace austenite
