// The isothermal diagram of the library: its times against single resolved
// runs of the same heating and hold, their fall with the hold temperature, a
// level passed during the heating, levels never reached, threads, and the
// value of --holds.

#include "numtext/numtext.hpp"
#include "studies/tta.hpp"
#include "datafiles/network_choice.hpp"
#include "datafiles/steel_files.hpp"

#include "datafiles/csv.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace austenite::testing {
namespace {

const Steel& c045() {
  static const Steel steel = read_steel_file(std::string(AUS_SOURCE_DIR) + "/examples/c045-medium/heat-1Ks/inputfile3",
                                             "inputfile3");
  return steel;
}

constexpr double rate = 100.0;  // K/s
constexpr double longest = 30.0;  // s

// A single resolved run of the diagram's heating to `hold_C`, held `held_s`.
State held(double hold_C, double held_s) {
  ResolvedRun run(c045(), NetworkSource(default_network()), default_tta_resolution());
  const double at_hold = (hold_C - cht_start_C) / rate;
  run.feed(0.0, cht_start_C);
  run.feed(at_hold, hold_C);
  if (held_s > 0.0) run.feed(at_hold + held_s, hold_C);
  return run.finish();
}

std::vector<TtaRow> diagram(const std::vector<double>& holds, unsigned threads) {
  TtaOptions options;
  options.holds = holds;
  options.rate_K_per_s = rate;
  options.longest_hold_s = longest;
  options.threads = threads;
  return tta_diagram(c045(), default_network(), options);
}

// 4 K apart where the pearlite-gone times are fractions of a second: coarse
// time steps made them zigzag from hold to hold.
const std::vector<double> holds{730.0, 740.0, 748.0, 752.0, 756.0, 760.0, 764.0, 800.0};

// A hold longer than its time steps can reach within the bound on a resolved
// interval's pieces is refused at once, with the figures, where it failed on
// the bound after seconds of work; at the longest it takes, a hold runs.
TEST(TtaDiagram, HoldsBeyondWhatTheStepsReachAreRefusedAtOnce) {
  TtaOptions options;
  options.holds = {800.0};
  options.rate_K_per_s = rate;
  options.threads = 1;
  options.longest_hold_s = 1e6;
  try {
    tta_diagram(c045(), default_network(), options);
    FAIL() << "a hold of 1e6 s at 0.01 s steps was taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("longest hold 1e+06 s: at time steps of 0.01 s a hold of more than 5e+05 s "
                                         "needs more pieces than a resolved run takes (1e+08)"),
              std::string::npos)
        << e.what();
  }
  options.resolution.most_pieces = 20'000;  // 100 s of 0.01 s steps
  options.longest_hold_s = 100.0;
  EXPECT_EQ(tta_diagram(c045(), default_network(), options).size(), 1u);
  options.longest_hold_s = 101.0;
  EXPECT_THROW(tta_diagram(c045(), default_network(), options), std::invalid_argument);
}

TEST(TtaDiagram, TimesAgreeWithSingleResolvedRunsAndFallWithTheHold) {
  const std::vector<TtaRow> rows = diagram(holds, 4);
  ASSERT_EQ(rows.size(), holds.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const TtaRow& row = rows[k];
    SCOPED_TRACE("hold " + csv_number(row.hold_C));
    // The fraction at the end of the hold is that of the whole schedule.
    EXPECT_EQ(row.final_austenite, held(row.hold_C, longest).austenite);
    // A single run held a margin short of a time has not reached the level;
    // one held a margin longer has. Stopping a run elsewhere moves the points
    // it inserts, and a stage ends up to one interval late, so the margin is
    // 20 % of the time or two of the resolution's longest steps, whichever is
    // more (a run held 0 s is the state at the start of the hold).
    const auto margin = [](double t) { return std::max(0.2 * t, 2.0 * tta_max_step_s); };
    const auto before = [&](double t) { return std::max(0.0, t - margin(t)); };
    struct Level {
      std::optional<double> at;
      double level;
    };
    for (const Level& l : {Level{row.start_s, austenite_start_level}, Level{row.half_s, austenite_half_level},
                           Level{row.finish_s, austenite_finish_level}}) {
      if (!l.at || *l.at == 0.0) continue;
      EXPECT_LT(held(row.hold_C, before(*l.at)).austenite, l.level) << l.level << " at " << *l.at;
      EXPECT_GE(held(row.hold_C, *l.at + margin(*l.at)).austenite, l.level) << l.level << " at " << *l.at;
    }
    if (row.pearlite_gone_s && *row.pearlite_gone_s > 0.0) {
      const double t = *row.pearlite_gone_s;
      EXPECT_GE(held(row.hold_C, before(t)).pearlite, pearlite_consumed) << t;
      EXPECT_LT(held(row.hold_C, t + margin(t)).pearlite, pearlite_consumed) << t;
    }
    if (k == 0) continue;
    // Hotter holds transform sooner: each time at most that of the hold below,
    // strictly less where it is not yet 0.
    const TtaRow& cooler = rows[k - 1];
    for (const auto& [now, before] : {std::pair{row.start_s, cooler.start_s}, std::pair{row.half_s, cooler.half_s},
                                      std::pair{row.pearlite_gone_s, cooler.pearlite_gone_s}}) {
      ASSERT_TRUE(now.has_value());
      ASSERT_TRUE(before.has_value());
      if (*before > 0.0) {
        EXPECT_LT(*now, *before);
      } else {
        EXPECT_EQ(*now, 0.0);
      }
    }
  }
  // The near-Ac1 holds reach their times; only the hotter ones finish.
  EXPECT_GT(*rows[0].start_s, 0.0);
  EXPECT_FALSE(rows[0].finish_s.has_value());
  EXPECT_TRUE(rows.back().finish_s.has_value());
}

TEST(TtaDiagram, ALevelPassedDuringTheHeatingIsReachedAtTimeZero) {
  const TtaRow row = diagram({800.0}, 1)[0];
  // At 100 K/s the pearlite is gone before 800 degC is reached.
  ASSERT_LT(held(800.0, 0.0).pearlite, pearlite_consumed);
  EXPECT_EQ(row.start_s, 0.0);
  EXPECT_EQ(row.half_s, 0.0);
  EXPECT_EQ(row.pearlite_gone_s, 0.0);
  ASSERT_TRUE(row.finish_s.has_value());
  EXPECT_GT(*row.finish_s, 0.0);
}

TEST(TtaDiagram, RowsAndCsvDoNotDependOnThreads) {
  const std::vector<TtaRow> one = diagram({730.0, 760.0, 745.0}, 1);
  const std::vector<TtaRow> three = diagram({730.0, 760.0, 745.0}, 3);
  for (std::size_t k = 0; k < one.size(); ++k) EXPECT_EQ(tta_csv_row(one[k]), tta_csv_row(three[k]));
  EXPECT_EQ(tta_csv_header(), "hold_C,t_start_s,t_50_s,t_pearlite_gone_s,t_finish_s,final_austenite");
  // A level not reached (the finish at 730 degC) is an empty field.
  ASSERT_FALSE(one[0].finish_s.has_value());
  const std::string row = tta_csv_row(one[0]);
  const std::string tail = ",," + csv_number(one[0].final_austenite);
  EXPECT_EQ(row.substr(row.size() - tail.size()), tail);
}

TEST(TtaDiagram, Options) {
  TtaOptions options;
  options.holds = {750.0};
  EXPECT_NO_THROW(check_tta_options(options));
  for (const auto& change : std::vector<std::function<void(TtaOptions&)>>{
           [](TtaOptions& o) { o.holds.clear(); }, [](TtaOptions& o) { o.holds = {10.0}; },
           [](TtaOptions& o) { o.rate_K_per_s = 0.0; }, [](TtaOptions& o) { o.longest_hold_s = -1.0; },
           [](TtaOptions& o) { o.longest_hold_s = std::numeric_limits<double>::infinity(); }}) {
    TtaOptions o = options;
    change(o);
    EXPECT_THROW(check_tta_options(o), std::invalid_argument);
  }
}

}  // namespace
}  // namespace austenite::testing
