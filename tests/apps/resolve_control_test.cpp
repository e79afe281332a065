// Resolved runs that control their own error, on steels other than the shipped
// ones with an equilibrium table: the default resolved run on 1 K points agrees
// with the same heating on 0.05 K points run unresolved; the 0.45 C steel whose
// ferrite went all at once at 738 degC; the finish of the diagram does not fall
// as the rate rises; a run copied mid-way goes on as the original.

#include "studies/cht.hpp"
#include "carbon/equilibrium.hpp"
#include "prep/lever_rule.hpp"
#include "datafiles/network_choice.hpp"
#include "model/resolve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace austenite {
namespace {

// A steel of the dialogue's lever rule: the pearlite and repeat half-thicknesses
// from the carbon and the ferrite half-thickness.
Steel lever_steel(double carbon, double lalpha, double leut, double lcol, double ac1) {
  Steel s;
  s.composition = {carbon, 0.25, 0.7, 0.2, 0.1, 0.02, 0.0};
  const CellHalfThicknesses cell = lever_rule_half_thicknesses(carbon, lalpha);
  s.lalpha = lalpha;
  s.lpearl = cell.lpearl;
  s.lhypo = cell.lhypo;
  s.leut = leut;
  s.lcol = lcol;
  s.ac1 = ac1;
  return s;
}

// The table morvane-eqtable writes for the steel: --ac1 at the steel's Ac1.
void with_lever_table(Steel& s, double ac3) {
  s.equilibrium = std::make_shared<const EquilibriumTable>(
      lever_rule_table(s.composition[0], s.lpearl / s.lhypo, {s.ac1, ac3}, 1.0, 1500.0));
}

struct Point {
  double time, temp;
};

// From 20 degC straight to 700 degC, then points every `step` K up to `top`,
// all at `rate`.
std::vector<Point> heating(double rate, double step, double top) {
  std::vector<Point> points{{0.0, 20.0}, {680.0 / rate, 700.0}};
  const long count = std::lround((top - 700.0) / step);
  for (long k = 1; k <= count; ++k) {
    const double temp = 700.0 + (top - 700.0) * static_cast<double>(k) / static_cast<double>(count);
    points.push_back({(temp - 20.0) / rate, temp});
  }
  return points;
}

// The temperature at which the austenite first reaches `level` along the
// states, linear between the two around it.
double crossing(const std::vector<State>& states, double level) {
  for (std::size_t k = 1; k < states.size(); ++k) {
    if (states[k].austenite >= level) {
      const State& a = states[k - 1];
      const State& b = states[k];
      return a.temperature + (b.temperature - a.temperature) * ((level - a.austenite) / (b.austenite - a.austenite));
    }
  }
  return std::numeric_limits<double>::quiet_NaN();
}

struct Outcome {
  std::vector<State> reported;   // at the caller's points
  std::vector<State> processed;  // at every processed point
};

Outcome resolved(const Steel& steel, const std::vector<Point>& points, const Resolution& r = default_resolution()) {
  Outcome out;
  ResolvedRun run(steel, NetworkSource(default_network()), r);
  run.observe([&](const State& s) { out.processed.push_back(s); });
  for (const Point& p : points) out.reported.push_back(run.feed(p.time, p.temp));
  return out;
}

Outcome unresolved(const Steel& steel, const std::vector<Point>& points) {
  Outcome out;
  Run run(steel, NetworkSource(default_network()));
  for (const Point& p : points) out.reported.push_back(run.feed(p.time, p.temp));
  out.processed = out.reported;
  return out;
}

struct Case {
  const char* name;
  Steel steel;
};

std::vector<Case> other_steels() {
  Steel c30 = lever_steel(0.30, 6e-6, 2.0e-7, 1.2e-5, 728.0);
  with_lever_table(c30, 810.0);
  Steel c60 = lever_steel(0.60, 3e-6, 2.5e-7, 2.5e-5, 722.0);
  with_lever_table(c60, 755.0);
  // The defect's steel: 0.45 C, Ac1 735 degC, ferrite half-thickness 4 um.
  Steel c45 = lever_steel(0.45, 4e-6, 1.8e-7, 1.5e-5, 735.0);
  with_lever_table(c45, 780.0);
  return {{"c30", c30}, {"c60", c60}, {"c45-ac1-735", c45}};
}

TEST(ResolvedRunControl, DefaultOnKelvinPointsAgreesWithFineUnresolvedPoints) {
  for (const Case& c : other_steels()) {
    for (const double rate : {0.05, 0.3, 10.0}) {
      const double top = 880.0;
      const Outcome coarse = resolved(c.steel, heating(rate, 1.0, top));
      const Outcome fine = unresolved(c.steel, heating(rate, 0.05, top));
      const std::string label = std::string(c.name) + " at " + std::to_string(rate) + " K/s";
      // The 1 K points are every 20th of the 0.05 K ones.
      ASSERT_EQ((fine.reported.size() - 2) % 20, 0u) << label;
      double worst = 0.0;
      for (std::size_t k = 0; k < coarse.reported.size(); ++k) {
        const std::size_t f = k < 2 ? k : 2 + (k - 2) * 20 + 19;
        const State& a = coarse.reported[k];
        const State& b = fine.reported[f];
        ASSERT_NEAR(a.temperature, b.temperature, 1e-9) << label;
        worst = std::max({worst, std::fabs(a.austenite - b.austenite), std::fabs(a.pearlite - b.pearlite),
                          std::fabs(a.ferrite - b.ferrite)});
      }
      EXPECT_LT(worst, 0.01) << label;
      const double finish = crossing(coarse.processed, 0.99);
      ASSERT_FALSE(std::isnan(finish)) << label;
      EXPECT_NEAR(finish, crossing(fine.processed, 0.99), 1.5) << label;
    }
  }
}

// The colony stage ended capped by the table with the ferrite front at its
// 10 nm seed while the steps grew to 1 s; when the cap lifted, one step moved
// the front past the whole 4 um ferrite and 99 % austenite came at 738 degC,
// where the fine schedule puts it at 779.4 degC.
TEST(ResolvedRunControl, FerriteDoesNotGoAtOnceWhenTheCapLifts) {
  const Steel steel = other_steels()[2].steel;
  const Outcome run = resolved(steel, heating(0.05, 1.0, 800.0));
  const double finish = crossing(run.processed, 0.99);
  EXPECT_NEAR(finish, 779.4, 1.0);
  // No processed interval takes more than the tolerance of the ferrite (plus
  // the one jump the model makes itself as the last of the pearlite counts as
  // transformed).
  double largest = 0.0;
  for (std::size_t k = 1; k < run.processed.size(); ++k) {
    largest = std::max(largest, run.processed[k - 1].ferrite - run.processed[k].ferrite);
  }
  EXPECT_LE(largest, default_resolution().tolerance * (1.0 + 1e-9));
}

// With a lever table the finish rose with the rate at some rates and fell at
// others (796.4, 797.1, 796.7 degC at 0.01, 0.215, 0.464 K/s).
TEST(ResolvedRunControl, DiagramFinishDoesNotFallAsTheRateRises) {
  const Steel steel = other_steels()[2].steel;
  double last = -std::numeric_limits<double>::infinity();
  for (const double rate : {0.01, 0.0215, 0.0464, 0.1, 0.215, 0.464, 1.0, 2.15}) {
    const ChtRow row = cht_row(steel, default_network(), rate, 1000.0, 0.0, default_resolution());
    ASSERT_TRUE(row.finish_C.has_value()) << rate;
    EXPECT_GE(*row.finish_C, last - 0.3) << rate << " K/s";
    last = std::max(last, *row.finish_C);
  }
}

// The state of a run is its own: a copy taken mid-way and fed the same points
// gives the same bits, and the original is not disturbed by it.
TEST(RunCopy, CopyGoesOnAsTheOriginal) {
  const Steel steel = other_steels()[0].steel;
  const std::vector<Point> points = heating(1.0, 2.0, 850.0);
  austenite::Run original(steel, NetworkSource(default_network()));
  const std::size_t half = points.size() / 2;
  for (std::size_t k = 0; k < half; ++k) original.feed(points[k].time, points[k].temp);
  austenite::Run copy = original.clone();
  austenite::Run rewound = original.clone();
  for (std::size_t k = half; k < half + 5; ++k) rewound.feed(points[k].time, points[k].temp);
  rewound.rewind_to(original);
  for (std::size_t k = half; k < points.size(); ++k) {
    const State a = original.feed(points[k].time, points[k].temp);
    const State b = copy.feed(points[k].time, points[k].temp);
    const State c = rewound.feed(points[k].time, points[k].temp);
    ASSERT_EQ(a.austenite, b.austenite) << k;
    ASSERT_EQ(a.ferrite, b.ferrite) << k;
    ASSERT_EQ(a.austenite, c.austenite) << k;
    ASSERT_EQ(a.stage, c.stage) << k;
  }
}

}  // namespace
}  // namespace austenite
