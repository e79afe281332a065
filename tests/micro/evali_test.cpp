// evali: the nucleation rate, fed with chosen driving forces through zero-weight
// networks.

#include "micro/micro.hpp"
#include "tests/micro/micro_scratch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace austenite {
namespace {

using namespace micro_test;

// The routine's constants, for the closed forms below.
constexpr double r = 8.314, k = 1.38e-23, h = 6.624e-34, m3mol = 7.105e-06;

// izero (3 / rcol) (k T / h) exp(-E / (r T)) for an activation energy E in J/mol.
double rate_for(double izero, double rcol, double tempk, double activation) {
  return izero * (3.0 / rcol) * (k * tempk / h) * std::exp(-activation / (r * tempk));
}

struct Rate {
  explicit Rate(double gvol) {
    write_network_for_driving_force(dir, gvol);
    network.load = files_network(dir.path(), &console);
  }
  double operator()(double izero, double q, double tempk, double rcol) {
    return evali(izero, q, tempk, rcol, steel(), network);
  }
  ScratchDir dir;
  std::ostringstream console;
  EvgvolMemory network;
};

struct FigureCase {
  const char* name;
  double izero, q, tempk, rcol, gvol;
  double figure;  // as quoted, to three digits
};

TEST(Evali, QuotedFigures) {
  const FigureCase cases[] = {
      {"no barrier (q = 0)", 1.0, 0.0, 1000.0, 1.0e-5, 1.0e8, 4.92e4},
      {"fitted case", 0.013, 5.334, 1000.0, 1.0e-5, 1.0e8, 611.0},
      {"no sites (izero = 0)", 0.0, 5.334, 1000.0, 1.0e-5, 1.0e8, 0.0},
  };
  for (const auto& c : cases) {
    Rate rate(c.gvol);
    EXPECT_NEAR(rate(c.izero, c.q, c.tempk, c.rcol), c.figure, tol_3_digits * c.figure) << c.name;
  }
}

TEST(Evali, NoBarrierIsTheBareArrheniusRate) {
  Rate rate(1.0e8);
  for (const double tempk : {1000.0, 1050.0, 1200.0}) {
    const double expected = rate_for(1.0, 1.0e-5, tempk, 270000.0);
    EXPECT_NEAR(rate(1.0, 0.0, tempk, 1.0e-5), expected, tol_sum * expected) << tempk;
  }
}

TEST(Evali, BarrierPerMoleIsHeldInSinglePrecision) {
  // gmol = q m3mol gvol / 10, stored as a float and added to 270000 in float.
  struct Case {
    const char* name;
    double gvol;
  };
  for (const Case c : {Case{"positive driving force", 1.0e8}, Case{"negative driving force", -1.0e8}}) {
    Rate rate(c.gvol);
    const double q = 5.334, izero = 0.013, rcol = 1.0e-5, tempk = 1000.0;
    const double gvol = evgvol(tempk, steel(), rate.network);  // as the network returns it
    const float gmol = static_cast<float>(q * m3mol * gvol / 10.0);
    const double single = rate_for(izero, rcol, tempk, static_cast<double>(gmol + 270000.0f));
    const double wholly_double = rate_for(izero, rcol, tempk, q * m3mol * gvol / 10.0 + 270000.0);

    const double got = rate(izero, q, tempk, rcol);
    EXPECT_NEAR(got, single, tol_sum * single) << c.name;
    EXPECT_NEAR(got, wholly_double, tol_single * wholly_double) << c.name;
    // The case is sharp enough to tell the two apart.
    EXPECT_GT(std::abs(single - wholly_double), 1e-9 * wholly_double) << c.name;
  }
  // A negative driving force lowers the total activation energy.
  Rate negative(-1.0e8);
  Rate none(1.0e8);
  EXPECT_GT(negative(0.013, 5.334, 1000.0, 1.0e-5), none(0.013, 0.0, 1000.0, 1.0e-5));
}

TEST(Evali, ZeroDrivingForceUsesTheLimitOfNoBarrier) {
  Rate rate(0.0);
  ASSERT_EQ(evgvol(1000.0, steel(), rate.network), 0.0);
  const double got = rate(0.013, 5.334, 1000.0, 1.0e-5);
  EXPECT_TRUE(std::isfinite(got));
  EXPECT_EQ(got, rate(0.013, 0.0, 1000.0, 1.0e-5));
  EXPECT_NEAR(got, rate_for(0.013, 1.0e-5, 1000.0, 270000.0), tol_sum * got);
}

TEST(Evali, HalvingTheColonyRadiusDoublesTheRate) {
  Rate rate(1.0e8);
  EXPECT_EQ(rate(0.013, 5.334, 1000.0, 0.5e-5), 2.0 * rate(0.013, 5.334, 1000.0, 1.0e-5));
}

}  // namespace
}  // namespace austenite
