// The diagram of the library: its temperatures against single resolved runs of
// the same heating, its rows for any number of threads, the levels a heating
// never reaches, the checks of its options, and the observer of resolved runs
// it is built on.

#include "studies/cht.hpp"
#include "datafiles/network_choice.hpp"
#include "datafiles/steel_files.hpp"

#include "datafiles/csv.hpp"
#include "numtext/numtext.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cmath>
#include <mutex>
#include <set>

namespace austenite::testing {
namespace {

const Steel& c045() {
  static const Steel steel = read_steel_file(std::string(AUS_SOURCE_DIR) + "/examples/c045-medium/heat-1Ks/inputfile3",
                                             "inputfile3");
  return steel;
}

// The state of a single resolved run heated at `rate` from 20 degC straight to
// `temperature`, at that point.
State heated_to(double rate, double temperature) {
  ResolvedRun run(c045(), NetworkSource(default_network()), default_resolution());
  run.feed(0.0, cht_start_C);
  return run.feed((temperature - cht_start_C) / rate, temperature);
}

struct ShippedRow {
  double rate;
  std::optional<double> start, half, gone, finish;
  double final_austenite;
};

// The rows of examples/c045-medium/cht/cht.csv (1000 degC peak, 60 s hold).
std::vector<ShippedRow> shipped_rows() {
  const std::string name = std::string(AUS_SOURCE_DIR) + "/examples/c045-medium/cht/cht.csv";
  std::ifstream in(name);
  CsvReader csv(in, name);
  std::vector<ShippedRow> rows;
  while (csv.next()) {
    rows.push_back({csv.number(csv.column("rate_K_per_s")), csv.optional_number(csv.column("T_start_C")),
                    csv.optional_number(csv.column("T_50_C")), csv.optional_number(csv.column("T_pearlite_gone_C")),
                    csv.optional_number(csv.column("T_finish_C")), csv.number(csv.column("final_austenite"))});
  }
  return rows;
}

// Each temperature of the shipped diagram is where a single resolved run of
// the same heating, stopped a little below it, has not yet reached the level,
// and stopped a little above it, has. The margin is two of the resolution's
// temperature steps: stopping the run elsewhere moves where it inserts its
// points, which shifts the fractions by about one step's worth. The final
// fraction is that of a resolved run of the whole schedule, to the last bit.
TEST(ChtDiagram, ShippedDiagramMatchesSingleResolvedRuns) {
  const double margin = 2.0 * default_resolution().max_step_K;
  const std::vector<ShippedRow> rows = shipped_rows();
  ASSERT_EQ(rows.size(), 16u);
  for (const std::size_t k : {2u, 9u, 15u}) {  // 0.0464, 10 and 1000 K/s
    const ShippedRow& row = rows[k];
    SCOPED_TRACE("rate " + csv_number(row.rate) + " K/s");
    struct Level {
      const char* name;
      std::optional<double> at;
      double level;
    };
    for (const Level& l : {Level{"1 %", row.start, austenite_start_level}, Level{"50 %", row.half, austenite_half_level},
                           Level{"99 %", row.finish, austenite_finish_level}}) {
      ASSERT_TRUE(l.at.has_value()) << l.name;
      EXPECT_LT(heated_to(row.rate, *l.at - margin).austenite, l.level) << l.name << " at " << *l.at;
      EXPECT_GE(heated_to(row.rate, *l.at + margin).austenite, l.level) << l.name << " at " << *l.at;
    }
    ASSERT_TRUE(row.gone.has_value());
    EXPECT_GE(heated_to(row.rate, *row.gone - margin).pearlite, pearlite_consumed);
    EXPECT_LT(heated_to(row.rate, *row.gone + margin).pearlite, pearlite_consumed);

    ResolvedRun run(c045(), NetworkSource(default_network()), default_resolution());
    run.feed(0.0, 20.0);
    run.feed(980.0 / row.rate, 1000.0);
    run.feed(980.0 / row.rate + 60.0, 1000.0);
    EXPECT_EQ(run.finish().austenite, row.final_austenite);
  }
}

// The library gives the shipped rows, and a row of its own.
TEST(ChtDiagram, RowOfTheLibraryIsTheShippedRow) {
  const ShippedRow shipped = shipped_rows()[9];
  const ChtRow row = cht_row(c045(), default_network(), shipped.rate, 1000.0, 60.0, default_resolution());
  EXPECT_EQ(row.rate_K_per_s, shipped.rate);
  EXPECT_EQ(row.start_C, shipped.start);
  EXPECT_EQ(row.half_C, shipped.half);
  EXPECT_EQ(row.pearlite_gone_C, shipped.gone);
  EXPECT_EQ(row.finish_C, shipped.finish);
  EXPECT_EQ(row.final_austenite, shipped.final_austenite);
}

// An intercritical peak leaves the steel part ferritic: no finish; a peak
// below Ac1 forms nothing at all. Neither is a made-up number.
TEST(ChtDiagram, LevelsNeverReachedAreEmpty) {
  const ChtRow intercritical = cht_row(c045(), default_network(), 10.0, 735.0, 30.0, default_resolution());
  EXPECT_TRUE(intercritical.start_C.has_value());
  EXPECT_FALSE(intercritical.finish_C.has_value());
  EXPECT_LT(intercritical.final_austenite, austenite_finish_level);
  const std::string text = cht_csv_row(intercritical);
  EXPECT_NE(text.find(",," + csv_number(intercritical.final_austenite)), std::string::npos) << text;

  const ChtRow below = cht_row(c045(), default_network(), 10.0, 700.0, 60.0, default_resolution());
  EXPECT_FALSE(below.start_C || below.half_C || below.pearlite_gone_C || below.finish_C);
  EXPECT_EQ(below.final_austenite, 0.0);
  EXPECT_EQ(cht_csv_row(below), "10,,,,,0");
}

// A level reached only in the hold is reached at the peak.
TEST(ChtDiagram, LevelReachedInTheHoldIsAtThePeak) {
  const ChtRow row = cht_row(c045(), default_network(), 100.0, 760.0, 600.0, default_resolution());
  ASSERT_TRUE(row.half_C.has_value());
  EXPECT_EQ(*row.half_C, 760.0);
  EXPECT_GT(heated_to(100.0, 760.0).austenite, 0.0);
  EXPECT_LT(heated_to(100.0, 760.0).austenite, austenite_half_level);
}

TEST(ChtDiagram, RowsAreTheSameForAnyThreadCountAndOrder) {
  ChtOptions options;
  options.rates = {1000.0, 0.1, 4.64, 21.5, 0.0464, 215.0, 1.0};
  options.hold_s = 10.0;
  options.threads = 1;
  const std::vector<ChtRow> one = cht_diagram(c045(), default_network(), options);
  ASSERT_EQ(one.size(), options.rates.size());
  for (const unsigned threads : {3u, 16u}) {
    options.threads = threads;
    std::set<std::size_t> reported;
    std::mutex guard;
    options.on_rate_done = [&](std::size_t index) {
      std::lock_guard lock(guard);
      EXPECT_TRUE(reported.insert(index).second) << "rate " << index << " reported twice";
    };
    const std::vector<ChtRow> many = cht_diagram(c045(), default_network(), options);
    EXPECT_EQ(reported.size(), options.rates.size());
    ASSERT_EQ(many.size(), one.size());
    for (std::size_t k = 0; k < one.size(); ++k) {
      EXPECT_EQ(cht_csv_row(many[k]), cht_csv_row(one[k])) << threads << " threads, row " << k;
      EXPECT_EQ(many[k].rate_K_per_s, options.rates[k]);
    }
  }
}

TEST(ChtDiagram, DefaultRatesAreThreePerDecade) {
  std::string text;
  for (const double rate : default_cht_rates()) text += csv_number(rate) + ' ';
  EXPECT_EQ(text, "0.01 0.0215 0.0464 0.1 0.215 0.464 1 2.15 4.64 10 21.5 46.4 100 215 464 1000 ");
}

TEST(ChtDiagram, ScheduleHeatsFromTwentyAndHolds) {
  const auto points = cht_schedule(2.0, 1000.0, 60.0);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].time_s, 0.0);
  EXPECT_EQ(points[0].temperature_C, 20.0);
  EXPECT_EQ(points[1].time_s, 490.0);
  EXPECT_EQ(points[1].temperature_C, 1000.0);
  EXPECT_EQ(points[2].time_s, 550.0);
  EXPECT_EQ(cht_schedule(2.0, 1000.0, 0.0).size(), 2u);  // no hold, no third point
}

struct BadOptions {
  const char* name;
  std::vector<double> rates;
  double peak;
  double hold;
  const char* message;
};

TEST(ChtDiagram, RefusesOptionsItCannotUse) {
  const double inf = INFINITY;
  const double nan = NAN;
  for (const BadOptions& c : {
           BadOptions{"no rates", {}, 1000.0, 60.0, "at least one heating rate"},
           BadOptions{"zero rate", {1.0, 0.0}, 1000.0, 60.0, "heating rate 0.0 K/s"},
           BadOptions{"negative rate", {-5.0}, 1000.0, 60.0, "heating rate -5.0 K/s"},
           BadOptions{"infinite rate", {inf}, 1000.0, 60.0, "positive and finite"},
           BadOptions{"nan rate", {nan}, 1000.0, 60.0, "positive and finite"},
           BadOptions{"peak at the start", {1.0}, 20.0, 60.0, "peak temperature 20.0 degC"},
           BadOptions{"peak nan", {1.0}, nan, 60.0, "peak must lie above"},
           BadOptions{"negative hold", {1.0}, 1000.0, -1.0, "hold -1.0 s"},
           BadOptions{"infinite hold", {1.0}, 1000.0, inf, "hold Inf s"},
       }) {
    ChtOptions options;
    options.rates = c.rates;
    options.peak_C = c.peak;
    options.hold_s = c.hold;
    try {
      cht_diagram(c045(), default_network(), options);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

// The observer sees every processed interval in order, the caller's points
// among them, with the states feed() returns there.
TEST(ResolvedRunObserver, SeesEveryProcessedIntervalInOrder) {
  ResolvedRun run(c045(), NetworkSource(default_network()), default_resolution());
  std::vector<State> seen;
  run.observe([&](const State& s) { seen.push_back(s); });
  const State first = run.feed(0.0, 20.0);
  const State second = run.feed(100.0, 800.0);
  ASSERT_EQ(static_cast<long>(seen.size()), run.intervals());
  ASSERT_GT(seen.size(), 20u);  // points were inserted
  EXPECT_EQ(seen.front().austenite, first.austenite);
  EXPECT_EQ(seen.back().time, second.time);
  EXPECT_EQ(seen.back().austenite, second.austenite);
  EXPECT_EQ(seen.back().stage, second.stage);
  for (std::size_t k = 1; k < seen.size(); ++k) {
    ASSERT_GT(seen[k].time, seen[k - 1].time) << k;
    ASSERT_GE(seen[k].austenite, seen[k - 1].austenite) << k;
  }
  // The same run without an observer gives the same states.
  ResolvedRun plain(c045(), NetworkSource(default_network()), default_resolution());
  plain.feed(0.0, 20.0);
  EXPECT_EQ(plain.feed(100.0, 800.0).austenite, second.austenite);
}

}  // namespace
}  // namespace austenite::testing
