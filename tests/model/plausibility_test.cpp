// The plausibility checks at their thresholds: each limit itself is plausible,
// the next value beyond it is not; the once-only and widest-interval rules of a
// run's checks.

#include "datafiles/network_choice.hpp"
#include "model/plausibility.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <tuple>
#include <string>

namespace austenite {
namespace {

// The 0.45 C steel of the examples: Andrews' Ac1 724.475 degC.
const std::array<double, 7> medium_carbon{0.45, 0.25, 0.7, 0.2, 0.1, 0.02, 0.0};

// One row of the threshold table. The check is a plain function pointer taking a single double, so
// a check that needs more arguments goes through one of the small wrappers below, which fixes the
// others.
struct Limit {
  const char* name;
  std::optional<Finding> (*check)(double);
  double value;
  bool found;
};
// GoogleTest finds this overload by argument-dependent lookup and prints a failing row by its name
// instead of as raw bytes.
void PrintTo(const Limit& c, std::ostream* os) { *os << c.name; }

std::optional<Finding> spacing(double m) { return check_length(SteelField::leut, m); }
std::optional<Finding> ac1(double c) { return check_ac1(c, medium_carbon); }
std::optional<Finding> carbon(double wt) { return check_element(SteelField::carbon, wt, default_network().get()); }
std::optional<Finding> vanadium(double wt) {
  return check_element(SteelField::vanadium, wt, default_network().get());
}
std::optional<Finding> colony(double m) { return check_spacing_vs_colony(m, 1e-5); }
std::optional<Finding> ferrite(double m) { return check_ferrite_vs_spacing(m, 2e-7); }
// The colony stage's work: a colony diameter over a spacing of 10 nm.
std::optional<Finding> colony_work(double m) { return check_colony_work(10e-9, m); }

class Threshold : public ::testing::TestWithParam<Limit> {};

TEST_P(Threshold, HoldsAtTheLimitAndWarnsBeyond) {
  const Limit& c = GetParam();
  const auto f = c.check(c.value);
  EXPECT_EQ(f.has_value(), c.found) << (f ? f->message : "no finding");
  // A finding must carry the tested value unchanged, hence the exact comparison.
  if (f) {
    EXPECT_EQ(f->value, c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steel, Threshold,
    ::testing::Values(Limit{"shortest", spacing, 10e-9, false}, Limit{"below_shortest", spacing, 9.99e-9, true},
                      Limit{"longest", spacing, 1e-3, false}, Limit{"above_longest", spacing, 1.001e-3, true},
                      Limit{"ac1_50K_below", ac1, 724.475 - 50.0 + 1e-9, false},
                      Limit{"ac1_beyond_50K_below", ac1, 674.4, true},
                      Limit{"ac1_50K_above", ac1, 774.475 - 1e-9, false},
                      Limit{"ac1_beyond_50K_above", ac1, 774.5, true},
                      // The network's box, its limits read back from its file.
                      Limit{"carbon_lowest_fitted", carbon, 0.05, false},
                      Limit{"carbon_highest_fitted", carbon, 0.77, false},
                      Limit{"carbon_below_fitted", carbon, 0.049, true},
                      Limit{"carbon_negative", carbon, -0.1, true},
                      Limit{"vanadium_is_no_network_input", vanadium, 5.0, false},
                      Limit{"vanadium_negative", vanadium, -0.01, true},
                      Limit{"spacing_below_colony", colony, 0.999e-5, false},
                      Limit{"spacing_equal_to_colony", colony, 1e-5, true},
                      Limit{"ferrite_as_thick_as_spacing", ferrite, 2e-7, false},
                      Limit{"ferrite_thinner_than_spacing", ferrite, 1.99e-7, true},
                      // 1 mm over 10 nm: 50,000 lamellae each side of the middle one.
                      Limit{"colony_of_the_longest_length", colony_work, 1e-3, false},
                      Limit{"colony_two_lamellae_more", colony_work, 1.00004e-3, true},
                      Limit{"ac1_at_absolute_zero", check_ac1_temperature, -273.15, false},
                      Limit{"ac1_below_absolute_zero", check_ac1_temperature, -273.16, true},
                      Limit{"ac1_infinite", check_ac1_temperature, HUGE_VAL, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What the doors that do not take their inputs as they are refuse, by the
// message of its finding; an Ac1 that is no number too.
TEST(Plausibility, ImpossibleStartsAreRefusedWithTheirFinding) {
  Steel steel;
  steel.composition = medium_carbon;
  steel.lalpha = 4e-6, steel.lhypo = 9.625e-6, steel.leut = 1.8e-7, steel.lpearl = 5.625e-6, steel.lcol = 1.5e-5;
  steel.ac1 = 724.0;
  EXPECT_NO_THROW(refuse_impossible_start(steel));
  for (const auto& [lcol, ac1, message] :
       {std::tuple{20.0, 724.0, "gives 1.11111e+08 lamellae per colony, more than the 100001 of any real steel"},
        std::tuple{1.5e-5, -300.0, "Ac1 -300 degC is below absolute zero (-273.15 degC)"},
        std::tuple{1.5e-5, std::nan(""), "Ac1 nan degC is not a finite temperature"}}) {
    Steel s = steel;
    s.lcol = lcol, s.ac1 = ac1;
    try {
      refuse_impossible_start(s);
      ADD_FAILURE() << message;
    } catch (const SteelError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

// 0.0045 lies below the fitted 0.05, but a hundred times it, 0.45, is inside the range, so the
// message can offer that value.
TEST(Plausibility, FractionTypedForPercentIsNamed) {
  const auto f = carbon(0.0045);
  ASSERT_TRUE(f);
  EXPECT_NE(f->message.find("did you mean 0.45 wt.%?"), std::string::npos) << f->message;
}

TEST(Plausibility, ScheduleChecksPointsAboveAc1AgainstTheNetwork) {
  // One object takes the points in order, because the time check compares a point with those
  // before it.
  ScheduleCheck check(724.0, default_network().get());
  EXPECT_TRUE(check.point(0.0, 20.0).empty());
  EXPECT_TRUE(check.point(10.0, 1027.0).empty());  // 1300 K, the top of the fitted range
  const auto hot = check.point(20.0, 1028.0);
  ASSERT_EQ(hot.size(), 1u);
  EXPECT_EQ(hot[0].code, FindingCode::temperature_off_network);
  // Time falls from 20 to 15 s, and the findings come in a fixed order, time first. Exactly two
  // are expected, so this point adds no network finding although it is hotter than the last.
  const auto back = check.point(15.0, 1538.5);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].code, FindingCode::time_backwards);
  EXPECT_EQ(back[1].code, FindingCode::temperature_above_melting);
  // Below Ac1 the network is not used: a cold point outside its range is fine.
  EXPECT_TRUE(ScheduleCheck(724.0, default_network().get()).point(0.0, 600.0).empty());
}

// The stage stays at heating whatever the interval, since the tests pass the stage that counts to
// the check as its own argument.
State at(double time, double temperature, double austenite = 0.0) {
  return {time, temperature, austenite, 0.0, 0.0, Stage::heating};
}

TEST(Plausibility, CoolingAfterAusteniteIsSaidOnceBeyondTwoKelvin) {
  RunCheck check(724.0);
  EXPECT_FALSE(check.interval(Stage::heating, at(0, 20), at(100, 700), 0, 1));
  EXPECT_FALSE(check.interval(Stage::heating, at(100, 700), at(90, 690), 1, 2));  // no austenite yet
  EXPECT_FALSE(check.interval(Stage::heating, at(90, 690), at(130, 730, 0.1), 2, 3));
  EXPECT_FALSE(check.interval(Stage::pearlite_lamellae, at(130, 730), at(131, 728, 0.1), 3, 4));  // 2 K
  // This interval falls by only 0.1 K, but 727.9 is 2.1 K below the 730 reached earlier, so the
  // fall must add up over intervals. The tag is that of the interval's end point, 5.
  const auto f = check.interval(Stage::pearlite_lamellae, at(131, 728), at(132, 727.9, 0.1), 4, 5);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->code, FindingCode::cooling_after_austenite);
  EXPECT_EQ(f->tag, 5);
  // A further fall of 127.9 K stays silent because the finding has already been given.
  EXPECT_FALSE(check.interval(Stage::pearlite_lamellae, at(132, 727.9), at(133, 600, 0.1), 5, 6));
}

// The first interval spans 55 K and 55 s, yet only its last 5 K, from 700 to 705, lie above Ac1,
// so it is not coarse.
TEST(Plausibility, CoarseIntervalsCountThePartAboveAc1BeforeTheRunIsComplete) {
  RunCheck check(700.0);
  // 5 K and 10 s themselves are fine; a part above Ac1 of 6 K is not.
  check.interval(Stage::heating, at(0, 650), at(55, 705), 0, 1);
  check.interval(Stage::pearlite_lamellae, at(55, 705), at(65, 710), 1, 2);
  EXPECT_FALSE(check.coarse_intervals());
  // 6 K in 6 s is too wide by temperature alone, and the next interval, 0 K in 100 s, by time
  // alone. These are the two counted in the message.
  check.interval(Stage::pearlite_lamellae, at(65, 710), at(71, 716), 2, 3);
  check.interval(Stage::ferrite, at(71, 716), at(171, 716), 3, 4);  // 100 s: the widest
  check.interval(Stage::complete, at(171, 716), at(1171, 716), 4, 5);  // complete: not counted
  const auto f = check.coarse_intervals();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->tag, 4);
  EXPECT_NE(f->message.find("the widest of 2 intervals"), std::string::npos) << f->message;
}

}  // namespace
}  // namespace austenite
