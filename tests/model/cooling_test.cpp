// The cooling half: the Li kinetics (S(X), the times of each product), Bs, Ms
// and the Koistinen-Marburger rate, the hardness formulas, each against rows
// computed independently (mpmath at 30 digits, the formulas as published);
// the starts on continuous cooling against the additivity sums; the products
// of C45E and 42CrMo4 at the rates where their behaviour is known.

#include "model/cooling.hpp"
#include "model/cooling_bainite.hpp"
#include "model/cooling_ferrite.hpp"
#include "model/cooling_kinetics.hpp"
#include "model/cooling_pearlite.hpp"
#include "model/hardness.hpp"
#include "model/martensite.hpp"

#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace austenite::testing {
namespace {

// Relative tolerances: of the quadrature's S(X), and of figures computed to
// 17 digits from the formulas (a few ulps of their arithmetic).
constexpr double integrated = 1e-9;
constexpr double formula = 1e-13;

const std::array<double, 7> c45e{0.45, 0.25, 0.65, 0.0, 0.0, 0.0, 0.0};
const std::array<double, 7> crmo{0.415, 0.25, 0.75, 1.05, 0.0, 0.225, 0.0};

struct SRow {
  double x;
  double s;  // mpmath quad, 30 digits
};

TEST(LiS, IntegralAgainstIndependentQuadrature) {
  const SRow rows[] = {
      {1e-8, 2.6414885786384332e-5}, {0.001, 0.026385068431460589}, {0.01, 0.10434035495645358},
      {0.1, 0.40119263168189267},    {0.5, 1.0258820001043594},     {0.9, 1.650571368526826},
      {0.99, 1.9474236452522651},    {0.999999, 2.0513453533769553}, {1.0, 2.0517640002087187},
  };
  for (const auto& row : rows) {
    EXPECT_NEAR(li_s(row.x), row.s, integrated * row.s) << "S(" << row.x << ")";
    EXPECT_NEAR(li_s_inverse(row.s), row.x, 1e-10 * std::max(row.x, 1e-3)) << "S^-1 at X = " << row.x;
  }
  EXPECT_NEAR(li_s_of_one(), 2.0517640002087187, integrated * 2.05);
  // The integrand is symmetric about 1/2, so S(1) = 2 S(1/2).
  EXPECT_NEAR(li_s(1.0), 2.0 * li_s(0.5), 1e-12);
  EXPECT_EQ(li_s(0.0), 0.0);
  EXPECT_EQ(li_s_inverse(0.0), 0.0);
  EXPECT_EQ(li_s_inverse(-1.0), 0.0);
  EXPECT_EQ(li_s_inverse(3.0), 1.0);
  EXPECT_THROW(li_s(-0.1), std::domain_error);
  EXPECT_THROW(li_s(1.5), std::domain_error);
  EXPECT_THROW(li_s(std::numeric_limits<double>::quiet_NaN()), std::domain_error);
  EXPECT_THROW(li_s_inverse(std::numeric_limits<double>::quiet_NaN()), std::domain_error);
  // The inverse is increasing and continuous across the table's nodes.
  double previous = 0.0;
  for (int k = 1; k <= 4000; ++k) {
    const double x = li_s_inverse(li_s_of_one() * k / 4000.0);
    ASSERT_GE(x, previous) << k;
    previous = x;
  }
}

struct TimeRow {
  const char* what;
  double (*time)();
  double want;  // s, mpmath from the published F, n1, n2 and S
};

TEST(LiTimes, EachProductAgainstTheFormulas) {
  const TimeRow rows[] = {
      {"ferrite C45E X=0.01 700 degC Ae3 780 G 8", [] { return ferrite_time(0.01, c45e, 8.0, 780.0, 700.0); },
       5.0335009117050561},
      {"ferrite 42CrMo4 X=0.5 720 degC Ae3 790 G 10", [] { return ferrite_time(0.5, crmo, 10.0, 790.0, 720.0); },
       1278.2291355670178},
      {"pearlite C45E X=0.5 650 degC Ae1 735 G 8", [] { return pearlite_time(0.5, c45e, 8.0, 735.0, 650.0); },
       1.5892226868009834},
      {"pearlite 42CrMo4 X=0.01 600 degC Ae1 745 G 4", [] { return pearlite_time(0.01, crmo, 4.0, 745.0, 600.0); },
       96.661580916342818},
      {"bainite 42CrMo4 X=0.99 450 degC G 6", [] { return bainite_time(0.99, crmo, 6.0, 450.0); }, 184.71662274689714},
      {"bainite C45E X=0.1 400 degC G 8", [] { return bainite_time(0.1, c45e, 8.0, 400.0); }, 11.794102132941216},
  };
  for (const auto& row : rows) EXPECT_NEAR(row.time(), row.want, integrated * row.want) << row.what;
  EXPECT_NEAR(ferrite_f(0.45, 0.65, 0.25, 0.0, 0.0, 0.0), 159.81229974684774, formula * 160.0);
  EXPECT_NEAR(pearlite_f(0.415, 0.75, 0.25, 0.0, 1.05, 0.225), 896.17271658230731, formula * 900.0);
  EXPECT_NEAR(bainite_f(0.415, 0.75, 0.0, 1.05, 0.225), 0.01301308355918143, formula * 0.013);
  EXPECT_NEAR(bainite_start_of(crmo), 541.755, formula * 541.0);
  EXPECT_NEAR(bainite_start_of(c45e), 588.15, formula * 588.0);
  // At and above each start temperature nothing forms.
  EXPECT_TRUE(std::isinf(ferrite_time(0.5, c45e, 8.0, 780.0, 780.0)));
  EXPECT_TRUE(std::isinf(pearlite_time(0.5, c45e, 8.0, 735.0, 740.0)));
  EXPECT_TRUE(std::isinf(bainite_time(0.5, c45e, 8.0, 600.0)));
  EXPECT_EQ(li_rate(1.0, 0.41, 3.0, 8.0, 0.0, 700.0), 0.0);
}

TEST(Martensite, VanBohemenAndrewsAndKoistinenMarburger) {
  // C45E at its carbon; 42CrMo4's alloying at the eutectoid carbon.
  EXPECT_NEAR(ms_van_bohemen(0.45, 0.25, 0.65, 0.0, 0.0, 0.0), 331.12562601108844, formula * 331.0);
  EXPECT_NEAR(km_alpha_van_bohemen(0.45, 0.25, 0.65, 0.0, 0.0, 0.0), 0.017069243888714499, formula * 0.017);
  EXPECT_NEAR(ms_van_bohemen(0.77, 0.25, 0.75, 1.05, 0.0, 0.225), 211.79745562237563, formula * 212.0);
  EXPECT_NEAR(km_alpha_van_bohemen(0.77, 0.25, 0.75, 1.05, 0.0, 0.225), 0.013072243313494238, formula * 0.013);
  EXPECT_NEAR(ms_van_bohemen(0.415, 0.25, 0.75, 1.05, 0.0, 0.225), 328.1360499460461, formula * 328.0);
  // Andrews: 539 - 423*0.45 - 30.4*0.7 - 17.7*0.1 - 12.1*0.2 - 7.5*0.02.
  EXPECT_NEAR(ms_andrews(0.45, 0.7, 0.1, 0.2, 0.02), 323.03, formula * 323.0);
  // KM with van Bohemen's rate for C45E to 20 degC.
  EXPECT_NEAR(martensite_share_km(331.12562601108844, 20.0, 0.017069243888714499), 0.99506142865196841, 1e-15);
  EXPECT_NEAR(martensite_share_km(323.03, 20.0), 1.0 - std::exp(-0.011 * 303.03), 1e-15);
  EXPECT_EQ(martensite_share_km(300.0, 300.0, 0.017), 0.0);
  EXPECT_EQ(martensite_share_km(300.0, 350.0, 0.017), 0.0);
}

TEST(Hardness, HandComputedRows) {
  struct Row {
    const char* what;
    double got;
    double want;  // the published formula evaluated at 30 digits
  };
  const double si = 0.25, mn = 0.75, ni = 0.0, cr = 1.05, mo = 0.225;
  const Row rows[] = {
      {"martensite 42CrMo4 10 K/s", hv_martensite(0.415, si, mn, ni, cr, 36000.0), 648.31735251611303},
      {"martensite 0.6 C 300 K/s", hv_martensite(0.6, si, mn, ni, cr, 1.08e6), 854.90189886522594},
      {"bainite 42CrMo4 1 K/s", hv_bainite(0.415, si, mn, ni, cr, mo, 3600.0), 331.26574684014447},
      {"bainite C45E 10 K/s", hv_bainite(0.45, 0.25, 0.65, 0.0, 0.0, 0.0, 36000.0), 328.57445206506596},
      {"ferrite-pearlite 42CrMo4 1 K/s", hv_ferrite_pearlite(0.415, si, mn, ni, cr, mo, 0.0, 3600.0),
       230.46352913547347},
      {"ferrite-pearlite C45E 1 K/s", hv_ferrite_pearlite(0.45, 0.25, 0.65, 0.0, 0.0, 0.0, 0.0, 3600.0),
       193.77058812902826},
      {"ferrite-pearlite with V, 0.1 K/s", hv_ferrite_pearlite(0.2, 0.3, 1.2, 0.5, 0.4, 0.1, 0.08, 360.0),
       200.37041976526902},
  };
  for (const auto& row : rows) EXPECT_NEAR(row.got, row.want, formula * row.want) << row.what;
}

CoolingSteel cooling_steel(const std::array<double, 7>& w, double ae1, double ae3, double grain = 8.0) {
  CoolingSteel s;
  s.composition = w;
  s.ae1_C = ae1;
  s.ae3_C = ae3;
  s.grain_astm = grain;
  return s;
}

// Cools a fully austenitic steel linearly from `from` to `to` at `rate` K/s in
// points 0.1 K apart; checks the fractions' sum at every point.
Cooling cooled(const CoolingSteel& steel, double rate, double from = 900.0, double to = 20.0, double carbon = -1.0) {
  Cooling cooling(steel);
  cooling.start(0.0, from, 1.0, 0.0, 0.0, carbon < 0.0 ? steel.composition[0] : carbon);
  const int points = static_cast<int>((from - to) / 0.1);
  for (int k = 1; k <= points; ++k) {
    const double t = from - (from - to) * k / points;
    cooling.advance((from - t) / rate, t);
    const CooledFractions f = cooling.fractions();
    const double sum = f.ferrite + f.pearlite + f.bainite + f.martensite + f.austenite;
    if (std::fabs(sum - 1.0) > 1e-12) {
      ADD_FAILURE() << "fractions sum to " << sum << " at " << t << " degC";
      break;
    }
  }
  return cooling;
}

// The temperature where the additivity sum of a product reaches S(0.01) on a
// linear cooling from its start at `rate`: the root of
//   integral from T to start of k(T') dT' / rate = S(0.01),
// by Gauss-Kronrod and bisection, apart from the walk.
double start_by_sum(const CoolingProduct& product, const CoolingSteel& steel, double rate) {
  const double top = product.start_C(steel);
  auto sum = [&](double t) {
    return boost::math::quadrature::gauss_kronrod<double, 31>::integrate(
               [&](double x) { return product_rate(product, steel, x); }, t, top, 15, 1e-13) /
           rate;
  };
  double lo = 0.0, hi = top;
  const double target = li_s(cooling_start_level);
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    (sum(mid) > target ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

TEST(Cooling, StartsOnContinuousCoolingEqualTheAdditivitySums) {
  struct Case {
    const char* what;
    CoolingSteel steel;
    int product;
    double rate;
  };
  const Case cases[] = {
      {"C45E ferrite at 0.3 K/s", cooling_steel(c45e, 735.0, 780.0), cooling_ferrite, 0.3},
      {"C45E ferrite at 1 K/s", cooling_steel(c45e, 735.0, 780.0), cooling_ferrite, 1.0},
      {"42CrMo4 ferrite at 0.1 K/s", cooling_steel(crmo, 745.0, 790.0), cooling_ferrite, 0.1},
  };
  for (const auto& c : cases) {
    const double want = start_by_sum(cooling_products[c.product], c.steel, c.rate);
    Cooling cooling(c.steel);
    cooling.start(0.0, 900.0, 1.0, 0.0, 0.0, c.steel.composition[0]);
    double seen = std::numeric_limits<double>::quiet_NaN();
    for (int k = 1; k <= 9000 && std::isnan(seen); ++k) {
      const double t = 900.0 - 0.1 * k;
      cooling.advance((900.0 - t) / c.rate, t);
      if (cooling.memory().begun[c.product]) seen = t;
    }
    // The walk sees the start at its first point past it, 0.1 K apart.
    EXPECT_LE(seen, want) << c.what;
    EXPECT_GT(seen, want - 0.1 - 1e-9) << c.what;
  }
  // Pearlite and bainite: the sum itself against the quadrature at one point
  // of a 42CrMo4 cooling (the pearlite's above Bs, where the bainite ends it).
  const CoolingSteel steel = cooling_steel(crmo, 745.0, 790.0);
  for (const int product : {cooling_pearlite, cooling_bainite}) {
    Cooling cooling(steel);
    cooling.start(0.0, 900.0, 1.0, 0.0, 0.0, 0.415);
    const double rate = 5.0, end = product == cooling_pearlite ? 560.0 : 420.0;
    cooling.advance((900.0 - end) / rate, end);
    const double want = boost::math::quadrature::gauss_kronrod<double, 31>::integrate(
                            [&](double x) { return product_rate(cooling_products[product], steel, x); }, end,
                            cooling_products[product].start_C(steel), 15, 1e-13) /
                        rate;
    EXPECT_NEAR(cooling.memory().sum[product], want, 1e-5 * want) << cooling_products[product].name;
  }
}

TEST(Cooling, C45ESlowlyCooledIsFerriteAndPearliteByTheLeverRule) {
  const Cooling cooling = cooled(cooling_steel(c45e, 735.0, 780.0), 0.1);
  const CooledFractions f = cooling.fractions();
  const double lever_ferrite = 1.0 - 0.45 / 0.77;
  EXPECT_NEAR(f.ferrite, lever_ferrite, 0.03);
  EXPECT_NEAR(f.pearlite, 1.0 - lever_ferrite, 0.03);
  EXPECT_LT(f.martensite, 1e-9);
  EXPECT_LT(f.bainite, 1e-6);
  EXPECT_LT(f.austenite, 1e-6);
}

TEST(Cooling, C45ECoarseGrainQuenchedIsMartensite) {
  const Cooling cooling = cooled(cooling_steel(c45e, 735.0, 780.0, 4.0), 300.0);
  const CooledFractions f = cooling.fractions();
  // About 0.96 martensite, 0.03 pearlite formed on the way through 650 degC.
  EXPECT_GT(f.martensite, 0.95);
  EXPECT_LT(f.ferrite + f.pearlite + f.bainite, 0.04);
  // Ms at the steel's carbon, raised by a trace of carbon-free ferrite.
  EXPECT_NEAR(cooling.memory().ms_C, 331.12562601108844, 0.05);
}

TEST(Cooling, BainiteIn42CrMo4AtOneKelvinPerSecondNotInC45E) {
  const CooledFractions crmo_f = cooled(cooling_steel(crmo, 745.0, 790.0), 1.0).fractions();
  const CooledFractions c45_f = cooled(cooling_steel(c45e, 735.0, 780.0), 1.0).fractions();
  EXPECT_GT(crmo_f.bainite, 0.05);
  EXPECT_LT(c45_f.bainite, 0.01);
}

TEST(Cooling, FerriteEnrichesTheAusteniteAndLowersMs) {
  // Ferrite only (cooling held above Ae1): the austenite's carbon by the balance.
  Cooling cooling(cooling_steel(c45e, 735.0, 780.0));
  cooling.start(0.0, 900.0, 1.0, 0.0, 0.0, 0.45);
  cooling.advance(100.0, 740.0);
  cooling.advance(10000.0, 740.0);
  const CooledFractions f = cooling.fractions();
  EXPECT_GT(f.ferrite, 0.3);
  EXPECT_LE(f.ferrite, lever_rule_ferrite(0.45, 735.0, 780.0, 740.0) + 1e-12);
  EXPECT_NEAR(f.austenite_carbon * f.austenite, 0.45, 1e-12);
  EXPECT_LT(cooling.ms_now(), ms_van_bohemen(0.45, 0.25, 0.65, 0.0, 0.0, 0.0));
}

TEST(Cooling, SurvivingFerriteGrowsWithoutIncubation) {
  // The same austenite (carbon-rich, from an intercritical heating) with and
  // without ferrite left beside it: the ferrite starts at once on the old.
  const CoolingSteel steel = cooling_steel(c45e, 735.0, 780.0);
  Cooling bare(steel), seeded(steel);
  bare.start(0.0, 770.0, 0.7, 0.0, 0.0, 0.45 / 0.7);
  seeded.start(0.0, 770.0, 0.7, 0.0, 0.3, 0.45 / 0.7);
  EXPECT_EQ(seeded.memory().sum[cooling_ferrite], 0.0);
  bare.advance(0.001, 769.999);
  seeded.advance(0.001, 769.999);
  EXPECT_FALSE(bare.memory().begun[cooling_ferrite]);
  EXPECT_TRUE(seeded.memory().begun[cooling_ferrite]);
}

TEST(Cooling, HardnessByPhaseComputedByHand) {
  // A state set by hand: 0.2 ferrite left by the heating, 0.1 ferrite and
  // 0.1 pearlite formed on cooling from austenite of 0.5625 C, 0.2 bainite
  // of 0.65 C, 0.35 martensite of 0.7 C, 0.05 retained; Vr 10 K/s.
  Cooling cooling(cooling_steel(crmo, 745.0, 790.0));
  cooling.start(0.0, 800.0, 0.8, 0.0, 0.2, 0.5625);
  CoolingMemory& m = cooling.memory();
  m.formed = {0.1, 0.1, 0.2};
  m.bainite_carbon = 0.2 * 0.65;
  m.martensite = 0.35;
  m.martensite_carbon = 0.7;
  m.austenite = 0.05;
  m.rate_at_700 = 10.0;
  const CooledHardness h = cooling.hardness();
  // Vr = 36000 K/h, log10 = 4.5563025007672873. With the carbon capped at 0.6:
  //   martensite 127 + 569.4 + 6.75 + 8.25 + 0 + 16.8 + 21 * 4.5563025 = 823.8823525
  //   bainite -323 + 111 + 82.5 + 114.75 + 151.2 + 42.975 + (89 + 31.8 - 13.75 - 16.5 - 21 - 7.425) 4.5563025
  //          = 179.425 + 62.125 * 4.5563025 = 462.4852929
  //   ferrite-pearlite 42 + 125.4375 + 13.25 + 22.5 + 7.35 + 4.275 + (10 - 4.75 + 8.4) 4.5563025
  //          = 214.8125 + 13.65 * 4.5563025 = 277.0060291
  //   prior 230.4635291 (the ferrite-pearlite formula at 3600 K/h, the steel's carbon)
  const double want = 0.35 * 823.88235251611303 + 0.2 * 462.48529286016772 + 0.2 * 277.00602913547347 +
                      0.05 * 250.0 + 0.2 * 230.46352913547347;
  EXPECT_NEAR(h.hv, want, 1e-9);
  EXPECT_TRUE(h.carbon_capped);
  EXPECT_NEAR(h.highest_carbon, 0.7, 1e-15);
  EXPECT_EQ(h.rate_K_per_h, 36000.0);
  // A given prior hardness replaces the formula's.
  CoolingSteel given = cooling_steel(crmo, 745.0, 790.0);
  given.prior_HV = 200.0;
  Cooling other(given);
  other.start(0.0, 800.0, 0.8, 0.0, 0.2, 0.5625);
  other.memory() = m;
  EXPECT_NEAR(other.hardness().hv, want - 0.2 * 230.46352913547347 + 0.2 * 200.0, 1e-9);
}

TEST(Cooling, RefusesWhatItCannotUse) {
  CoolingSteel s = cooling_steel(c45e, 735.0, 730.0);
  EXPECT_THROW(Cooling{s}, std::invalid_argument);  // Ae3 below Ae1
  s = cooling_steel(c45e, 735.0, 780.0, std::numeric_limits<double>::infinity());
  EXPECT_THROW(Cooling{s}, std::invalid_argument);
  s = cooling_steel(c45e, 735.0, 780.0);
  s.prior_HV = -1.0;
  EXPECT_THROW(Cooling{s}, std::invalid_argument);
  Cooling cooling(cooling_steel(c45e, 735.0, 780.0));
  EXPECT_THROW(cooling.advance(1.0, 700.0), std::logic_error);  // not started
  cooling.start(5.0, 900.0, 1.0, 0.0, 0.0, 0.45);
  EXPECT_THROW(cooling.advance(4.0, 800.0), std::logic_error);  // back in time
  EXPECT_TRUE(std::isnan(Cooling(cooling_steel(c45e, 735.0, 780.0)).hardness().hv));
}

TEST(Ac3Andrews, ShortForm) {
  // 910 - 203 sqrt(0.45) + 44.7 * 0.25 = 910 - 136.1757 + 11.175.
  EXPECT_NEAR(ac3_andrews(c45e), 910.0 - 203.0 * std::sqrt(0.45) + 11.175, 1e-12);
}

}  // namespace
}  // namespace austenite::testing
