// The cooling in the engine: a run that heats and cools follows its products
// past the peak, with fractions summing to 1 in every state; a run that ends at
// its peak is quenched; saved in the middle of the cooling a run continues to
// the same bits; without set_cooling a run is as it always was.

#include "datafiles/default_network.hpp"
#include "model/cooling.hpp"
#include "model/engine.hpp"
#include "model/resolve.hpp"
#include "model/schedule.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace austenite::testing {
namespace {

using PlainRun = austenite::Run;

Steel c045() {
  Steel s;
  s.composition = {0.45, 0.25, 0.7, 0.2, 0.1, 0.02, 0.0};
  s.lalpha = 4e-6, s.lhypo = 9.625e-6, s.leut = 1.8e-7, s.lpearl = 5.625e-6, s.lcol = 1.5e-5;
  s.ac1 = 724.0;
  return s;
}

double total(const State& s) {
  return s.austenite + s.pearlite + s.ferrite + s.cooling_ferrite + s.cooling_pearlite + s.bainite + s.martensite;
}

// Heated at 10 K/s to 900 degC, held 30 s, cooled at `rate` to 20 degC, in
// points 1 s apart (heating) and 1 K apart (cooling).
std::vector<SchedulePoint> heat_and_cool(double rate) {
  std::vector<SchedulePoint> points;
  for (int k = 0; k <= 88; ++k) points.push_back({static_cast<double>(k), 20.0 + 10.0 * k});
  points.push_back({118.0, 900.0});
  for (int k = 1; k <= 880; ++k) points.push_back({118.0 + k / rate, 900.0 - k});
  return points;
}

TEST(CoolingRun, ProductsPastThePeakAndFractionsSumToOne) {
  ScheduleOptions options;
  options.cooling = CoolingOptions{};
  for (const double rate : {0.5, 300.0}) {
    SCOPED_TRACE(rate);
    const ScheduleOutcome out = walk_schedule(c045(), NetworkSource(default_network()), options, heat_and_cool(rate));
    for (const State& s : out.points) ASSERT_NEAR(total(s), 1.0, 1e-9) << s.time;
    ASSERT_NEAR(total(out.final), 1.0, 1e-9);
    ASSERT_TRUE(out.final.hardness_HV.has_value());
    if (rate < 1.0) {
      EXPECT_GT(out.final.cooling_ferrite + out.final.cooling_pearlite, 0.95);
      EXPECT_LT(out.final.martensite, 1e-6);
      EXPECT_LT(*out.final.hardness_HV, 300.0);
    } else {
      EXPECT_GT(out.final.martensite, 0.9);
      EXPECT_GT(*out.final.hardness_HV, 600.0);
      EXPECT_NEAR(out.final.retained_austenite, out.final.austenite, 0.0);
    }
  }
}

TEST(CoolingRun, NoAusteniteFormsOnceTheCoolingBegan) {
  // Heated just into the colony stage and cooled slowly above Ac1: without
  // the cooling the austenite keeps growing on the way down, with it not.
  const std::vector<SchedulePoint> points{{0.0, 20.0}, {73.0, 750.0}, {74.0, 749.0}, {200.0, 730.0}};
  ScheduleOptions plain, cooled;
  cooled.cooling = CoolingOptions{};
  const ScheduleOutcome a = walk_schedule(c045(), NetworkSource(default_network()), plain, points);
  const ScheduleOutcome b = walk_schedule(c045(), NetworkSource(default_network()), cooled, points);
  EXPECT_EQ(a.points[1].austenite, b.points[1].austenite);  // the same heating
  EXPECT_GT(a.final.austenite, a.points[1].austenite);
  EXPECT_LE(b.final.austenite, b.points[1].austenite);
}

TEST(CoolingRun, AHistoryEndingAtItsPeakIsQuenched) {
  PlainRun run(c045(), NetworkSource(default_network()));
  CoolingOptions options;
  options.quench_rate_K_per_s = 500.0;
  run.set_cooling(options);
  run.feed(0.0, 20.0);
  run.feed(88.0, 900.0);
  run.feed(118.0, 900.0);
  const State final = run.finish();
  EXPECT_EQ(final.time, 118.0);
  EXPECT_EQ(final.temperature, 900.0);
  EXPECT_GT(final.martensite, 0.9);
  EXPECT_NEAR(total(final), 1.0, 1e-9);
  ASSERT_TRUE(final.hardness_HV.has_value());
  // Without the cooling the final state is the heating's alone.
  PlainRun plain(c045(), NetworkSource(default_network()));
  plain.feed(0.0, 20.0);
  plain.feed(88.0, 900.0);
  plain.feed(118.0, 900.0);
  const State heated = plain.finish();
  EXPECT_EQ(heated.martensite, 0.0);
  EXPECT_FALSE(heated.hardness_HV.has_value());
  EXPECT_NEAR(final.austenite + final.martensite + final.cooling_ferrite + final.cooling_pearlite + final.bainite,
              heated.austenite, 1e-12);
}

TEST(CoolingRun, SavedInTheMiddleOfTheCoolingContinuesToTheSameBits) {
  const std::vector<SchedulePoint> points = heat_and_cool(5.0);
  PlainRun whole(c045(), NetworkSource(default_network()));
  whole.set_cooling(CoolingOptions{});
  PlainRun first(c045(), NetworkSource(default_network()));
  first.set_cooling(CoolingOptions{});
  const std::size_t half = 89 + 300;
  std::vector<State> want;
  for (const auto& p : points) want.push_back(whole.feed(p.time_s, p.temperature_C));
  for (std::size_t k = 0; k < half; ++k) first.feed(points[k].time_s, points[k].temperature_C);
  PlainRun second = PlainRun::load(first.save(), c045(), NetworkSource(default_network()));
  EXPECT_TRUE(second.cooling_started());
  for (std::size_t k = half; k < points.size(); ++k) {
    const State got = second.feed(points[k].time_s, points[k].temperature_C);
    ASSERT_EQ(got.austenite, want[k].austenite) << k;
    ASSERT_EQ(got.martensite, want[k].martensite) << k;
    ASSERT_EQ(got.bainite, want[k].bainite) << k;
    ASSERT_EQ(got.cooling_pearlite, want[k].cooling_pearlite) << k;
  }
}

TEST(CoolingRun, ResolvedRunsCoolToo) {
  ScheduleOptions options;
  options.cooling = CoolingOptions{};
  options.resolution = Resolution{};
  const ScheduleOutcome out = walk_schedule(c045(), NetworkSource(default_network()), options, heat_and_cool(300.0));
  EXPECT_GT(out.final.martensite, 0.9);
  for (const State& s : out.points) ASSERT_NEAR(total(s), 1.0, 1e-9) << s.time;
}

TEST(CoolingRun, RefusesOptionsItCannotUse) {
  PlainRun run(c045(), NetworkSource(default_network()));
  CoolingOptions bad;
  bad.quench_rate_K_per_s = 0.0;
  EXPECT_THROW(run.set_cooling(bad), std::invalid_argument);
  bad = CoolingOptions{};
  bad.grain_astm = std::nan("");
  EXPECT_THROW(run.set_cooling(bad), std::invalid_argument);
  Steel low = c045();
  low.ac3 = 700.0;  // below Ac1
  try {
    PlainRun r(low, NetworkSource(default_network()));
    EXPECT_THROW(r.set_cooling(CoolingOptions{}), SteelError);
  } catch (const SteelError&) {
    // refused as a steel already
  }
}

}  // namespace
}  // namespace austenite::testing
