// The analysis of measured length-change curves on synthetic records: a known
// fraction curve between two phase lines of different expansion, with noise
// of a laboratory dilatometer, read back.

#include "studies/dilatometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>

namespace austenite {
namespace {

// A heating from 20 degC at `rate` K/s, sampled at `hz`, to `peak`, a hold
// of `hold_s` and, with `cool_to` set, a cooling at the same rate.
struct Synthetic {
  double rate = 1.0;
  double hz = 10.0;
  double peak = 900.0;
  double hold_s = 0.0;
  std::optional<double> cool_to;
  // The phases' lines (strain at 0 degC and per K) and the austenite
  // fraction against temperature on heating, and on cooling.
  double low_intercept = 0.0, low_slope = 1.4e-5;
  double high_intercept = 1.05e-2 - 2.0e-3 - 2.2e-5 * 750.0, high_slope = 2.2e-5;  // 2e-3 below at 750 degC
  double product_intercept = 0.5e-3, product_slope = 1.3e-5;
  std::function<double(double)> heating_fraction;
  std::function<double(double)> cooling_fraction;  // austenite left at T
  double noise = 1.0e-5;   // strain per point
  double noise_T = 0.1;    // K per point
  unsigned seed = 7;

  double low(double T) const { return low_intercept + low_slope * T; }
  double high(double T) const { return high_intercept + high_slope * T; }
  double product(double T) const { return product_intercept + product_slope * T; }
  double heating_strain(double T) const {
    const double f = heating_fraction(T);
    return (1.0 - f) * low(T) + f * high(T);
  }

  RawCurve curve() const {
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    RawCurve c;
    c.name = "synthetic.csv";
    c.unit = LengthUnit::relative;
    c.change_column = "dL/L0";
    long line = 2;
    const double dt = 1.0 / hz;
    double t = 0.0;
    const auto add = [&](double T, double strain) {
      c.points.push_back({t, T + noise_T * gauss(random), strain + noise * gauss(random), line++});
      t += dt;
    };
    for (double T = 20.0; T < peak; T = 20.0 + rate * t) add(T, heating_strain(T));
    for (double s = 0.0; s < hold_s; s += dt) add(peak, heating_strain(peak));
    if (cool_to) {
      const double top = peak;
      const double t0 = t;
      for (double T = top; T > *cool_to; T = top - rate * (t - t0)) {
        const double a = cooling_fraction(T);
        add(T, a * high(T) + (1.0 - a) * product(T));
      }
    }
    return c;
  }
};

double logistic(double T, double mid, double width) { return 1.0 / (1.0 + std::exp(-(T - mid) / width)); }

// Where the noise-free curve has left a line by `offset`: the first
// temperature (upwards) at which `deviation` reaches it, by bisection.
double where_reaches(const std::function<double(double)>& deviation, double offset, double lo, double hi) {
  for (int k = 0; k < 80; ++k) {
    const double mid = 0.5 * (lo + hi);
    (deviation(mid) >= offset ? hi : lo) = mid;
  }
  return 0.5 * (lo + hi);
}

Synthetic medium_carbon() {
  Synthetic s;
  // Pearlite first (40 %, quickly above 730 degC), then the ferrite.
  s.heating_fraction = [](double T) {
    return 0.4 * logistic(T, 745.0, 3.0) + 0.6 * logistic(T, 790.0, 8.0) * (T > 700.0 ? 1.0 : 0.0);
  };
  return s;
}

TEST(Dilatometry, RecoversFractionAndCriticalTemperaturesThroughNoise) {
  for (unsigned seed : {1u, 2u, 3u}) {
    Synthetic s = medium_carbon();
    s.seed = seed;
    const DilatometryOptions options;
    const DilatometryResult r = analyse_dilatometry(s.curve(), options);
    SCOPED_TRACE("seed " + std::to_string(seed));
    double worst = 0.0;
    for (const FractionPoint& p : r.fraction) {
      worst = std::max(worst, std::abs(p.austenite - s.heating_fraction(p.temperature_C)));
    }
    // The noisy temperature of a point is compared with the fraction at that
    // noisy temperature: part of the difference is the thermocouple's 0.1 K.
    EXPECT_LT(worst, 0.02);
    const auto off_low = [&](double T) { return s.low(T) - s.heating_strain(T); };
    const auto off_high = [&](double T) { return s.heating_strain(T) - s.high(T); };
    const double ac1 = where_reaches(off_low, options.offset, 600.0, 880.0);
    // Ac3: the last temperature at which the curve is the offset off the high
    // line, from above.
    const double ac3 = where_reaches([&](double T) { return -off_high(T); }, -options.offset, 700.0, 899.0);
    EXPECT_NEAR(r.heating.start.temperature_C, ac1, 2.0);
    EXPECT_NEAR(r.heating.finish.temperature_C, ac3, 2.0);
  }
}

TEST(Dilatometry, PlacesBaselinesOfDifferentExpansionPerPhase) {
  struct Case {
    double low_slope, high_slope, contraction;  // 1/K, 1/K, strain at 750 degC
  };
  for (const Case c : {Case{1.4e-5, 2.2e-5, 2.0e-3}, Case{1.2e-5, 2.5e-5, 3.0e-3}, Case{1.6e-5, 1.8e-5, 1.2e-3}}) {
    Synthetic s = medium_carbon();
    s.low_slope = c.low_slope;
    s.high_slope = c.high_slope;
    s.high_intercept = s.low(750.0) - c.contraction - c.high_slope * 750.0;
    const DilatometryResult r = analyse_dilatometry(s.curve(), {});
    SCOPED_TRACE(std::to_string(c.low_slope) + " " + std::to_string(c.high_slope));
    EXPECT_NEAR(r.heating.from.slope, c.low_slope, 0.02e-5);
    EXPECT_NEAR(r.heating.to.slope, c.high_slope, 0.1e-5);
    // The windows lie clear of the transformation, from a wide stretch of
    // each phase.
    EXPECT_LT(r.heating.from.window.high_C, r.heating.start.temperature_C);
    EXPECT_LT(r.heating.from.window.low_C, 100.0);
    EXPECT_GT(r.heating.to.window.low_C, r.heating.finish.temperature_C);
    EXPECT_GT(r.heating.to.window.high_C - r.heating.to.window.low_C, 30.0);
    const double mid = r.heating.strain_at_C;
    EXPECT_NEAR(r.heating.transformation_strain, s.high(mid) - s.low(mid), 2.0e-5);
  }
}

TEST(Dilatometry, ReadsTheHoldAndTheCoolingAgainstTheirOwnLines) {
  Synthetic s = medium_carbon();
  s.hold_s = 60.0;
  s.cool_to = 20.0;
  s.rate = 2.0;
  // On cooling the austenite turns between 700 and 600 degC into a product
  // on its own line.
  s.cooling_fraction = [](double T) { return logistic(T, 650.0, 10.0); };
  const DilatometryResult r = analyse_dilatometry(s.curve(), {});
  ASSERT_TRUE(r.cooling) << r.cooling_note;
  EXPECT_NEAR(r.cooling->from.slope, s.high_slope, 0.1e-5);
  EXPECT_NEAR(r.cooling->to.slope, s.product_slope, 0.05e-5);
  const auto off_austenite = [&](double T) {
    const double a = s.cooling_fraction(T);
    return (1.0 - a) * (s.product(T) - s.high(T));
  };
  // Going down: the start where the curve has left the austenite's line by
  // the offset, the finish where it comes within the offset of the product's.
  const double start = where_reaches([&](double T) { return -off_austenite(T); }, -5.0e-5, 500.0, 800.0);
  const double finish =
      where_reaches([&](double T) { return s.cooling_fraction(T) * (s.product(T) - s.high(T)); }, 5.0e-5, 450.0, 750.0);
  EXPECT_NEAR(r.cooling->start.temperature_C, start, 2.0);
  EXPECT_NEAR(r.cooling->finish.temperature_C, finish, 2.0);
  double worst = 0.0;
  for (const FractionPoint& p : r.cooling_fraction) {
    worst = std::max(worst, std::abs(p.austenite - s.cooling_fraction(p.temperature_C)));
  }
  EXPECT_LT(worst, 0.02);
  // The hold belongs to the heating's fraction, whole austenite.
  EXPECT_EQ(r.line[r.hold_last], r.fraction.back().line);
  // From 2 K below the peak on heating to 2 K below it on cooling, at 2 K/s:
  // the hold of 60 s and a second either side.
  EXPECT_NEAR(r.time_s[r.hold_last] - r.time_s[r.heating.last], 62.0, 1.0);
  // A thermocouple whose noise takes the hold in and out of the band of the
  // peak (whose highest reading lies some 2 K above 900 degC): the hold
  // still lasts to its end, not to its first dip.
  s.noise_T = 0.6;
  const DilatometryResult noisy = analyse_dilatometry(s.curve(), {});
  EXPECT_GT(noisy.time_s[noisy.hold_last] - noisy.time_s[noisy.heating.last], 58.0);
  ASSERT_TRUE(noisy.cooling) << noisy.cooling_note;
  EXPECT_NEAR(r.fraction.back().austenite, 1.0, 0.02);
}

TEST(Dilatometry, GivenWindowsAreFittedAsGiven) {
  Synthetic s = medium_carbon();
  DilatometryOptions options;
  options.low = TemperatureWindow{200.0, 600.0};
  options.high = TemperatureWindow{850.0, 890.0};
  const DilatometryResult r = analyse_dilatometry(s.curve(), options);
  EXPECT_FALSE(r.heating.from.chosen);
  EXPECT_EQ(r.heating.from.window.low_C, 200.0);
  EXPECT_EQ(r.heating.to.window.high_C, 890.0);
  EXPECT_NEAR(r.heating.from.slope, s.low_slope, 0.05e-5);
  // The points of a window: 400 K at 10 points per K.
  EXPECT_NEAR(static_cast<double>(r.heating.from.points), 4000.0, 20.0);
}

// A record the analysis refuses, and what its message must name.
struct BadRecord {
  const char* label;
  std::function<void(Synthetic&)> change;
  DilatometryOptions options;
  std::vector<std::string> said;
};

TEST(Dilatometry, RefusesBadRecordsSayingWhichAndWhere) {
  DilatometryOptions small_window;
  small_window.low = TemperatureWindow{20.0, 21.0};
  const std::vector<BadRecord> cases{
      {"never leaves: heated below Ac1", [](Synthetic& s) { s.peak = 700.0; }, {}, {"never leaves", "low-temperature"}},
      {"short", [](Synthetic& s) { s.peak = 80.0; }, {}, {"too short", "over 55.9 K, lines 22 to 580 (21.9 to 77.8 degC)"}},
      {"noisy", [](Synthetic& s) { s.noise = 2.0e-4; }, {}, {"too noisy", "scatters by 0.0002 per point over lines 22 to", "--offset"}},
      {"still transforming at the peak", [](Synthetic& s) { s.peak = 790.0; }, {}, {"does not reach", "line "}},
      {"a window without points", [](Synthetic&) {}, small_window, {"window 20.0 to 21.0 degC holds"}},
  };
  for (const BadRecord& c : cases) {
    SCOPED_TRACE(c.label);
    Synthetic s = medium_carbon();
    c.change(s);
    try {
      analyse_dilatometry(s.curve(), c.options);
      ADD_FAILURE() << "accepted";
    } catch (const DilatometryError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("synthetic.csv: ", 0), 0u) << what;
      for (const std::string& part : c.said) EXPECT_NE(what.find(part), std::string::npos) << what;
    }
  }
}

TEST(Dilatometry, ChangeInLengthNeedsTheSampleLength) {
  RawCurve c = medium_carbon().curve();
  c.unit = LengthUnit::micrometre;
  for (RawPoint& p : c.points) p.change *= 10000.0;  // um on a 10 mm sample
  try {
    analyse_dilatometry(c, {});
    ADD_FAILURE() << "accepted";
  } catch (const DilatometryError& e) {
    EXPECT_NE(std::string(e.what()).find("--length-mm"), std::string::npos) << e.what();
  }
  DilatometryOptions options;
  options.length_mm = 10.0;
  const DilatometryResult in_um = analyse_dilatometry(c, options);
  const DilatometryResult relative = analyse_dilatometry(medium_carbon().curve(), {});
  EXPECT_NEAR(in_um.heating.start.temperature_C, relative.heating.start.temperature_C, 1e-6);
}

}  // namespace
}  // namespace austenite
