// Resolved runs: a coarse schedule run resolved gives the answer of the same
// heating written finely; every processed interval above Ac1 keeps within the
// steps, below Ac1 and after completion nothing is inserted; the results repeat
// bit for bit on any number of threads; morvane --resolve end to end.

#include "datafiles/csv.hpp"
#include "apps/frontend/model_run.hpp"
#include "datafiles/network_choice.hpp"
#include "model/resolve.hpp"
#include "datafiles/steel_files.hpp"
#include "tests/support/process.hpp"
#include "tests/support/scratch.hpp"
#include "tests/support/states.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace austenite {
namespace {

using testing::ProgramRun;
using testing::read_file;
using testing::run_program;
using testing::same_bits;
using testing::ScratchDir;

const std::string examples = std::string(AUS_SOURCE_DIR) + "/examples";

Steel shipped_steel(const std::string& name) {
  return read_steel_file(examples + "/" + name + "/heat-1Ks/inputfile3", name + "/inputfile3");
}

struct Point {
  double time, temp;
};
using Schedule = std::vector<Point>;

// Points every `step` K from the last point to `to` at `rate` K/s.
void heat(Schedule& s, double to, double rate, double step) {
  const Point from = s.back();
  const long n = std::lround(std::fabs(to - from.temp) / step);
  for (long k = 1; k <= n; ++k) {
    const double temp = from.temp + (to - from.temp) * static_cast<double>(k) / static_cast<double>(n);
    s.push_back({from.time + std::fabs(temp - from.temp) / rate, temp});
  }
}

// Points every `step` s for `length` s at the last point's temperature.
void hold(Schedule& s, double length, double step) {
  const Point from = s.back();
  const long n = std::lround(length / step);
  for (long k = 1; k <= n; ++k) s.push_back({from.time + length * static_cast<double>(k) / static_cast<double>(n), from.temp});
}

// 1 K/s to an intercritical hold of 300 s at 750 degC, then on to 950 degC and
// held 60 s, written with `step_K` between points and `step_s` in the holds.
Schedule heating_with_hold(double step_K, double step_s) {
  Schedule s{{0.0, 20.0}, {580.0, 600.0}};
  heat(s, 750.0, 1.0, step_K);
  hold(s, 300.0, step_s);
  heat(s, 950.0, 1.0, step_K);
  hold(s, 60.0, step_s);
  return s;
}

// The states at the schedule's points, then the final state.
template <class R>
std::vector<State> run_through(R& run, const Schedule& s) {
  std::vector<State> states;
  for (const Point& p : s) states.push_back(run.feed(p.time, p.temp));
  states.push_back(run.finish());
  return states;
}

std::vector<State> unresolved(const Steel& steel, const Schedule& s) {
  austenite::Run run(steel, default_network());
  return run_through(run, s);
}

std::vector<State> resolved(const Steel& steel, const Schedule& s, const Resolution& r = default_resolution()) {
  ResolvedRun run(steel, default_network(), r);
  return run_through(run, s);
}

// The largest difference of a fraction between two runs at the points of
// `coarse` (all of which `fine` also has).
double largest_difference(const Schedule& coarse, const std::vector<State>& a, const Schedule& fine,
                          const std::vector<State>& b) {
  std::map<std::pair<double, double>, std::size_t> at;
  for (std::size_t k = 0; k < fine.size(); ++k) at[{fine[k].time, fine[k].temp}] = k;
  double worst = 0.0;
  for (std::size_t k = 0; k < coarse.size(); ++k) {
    const auto found = at.find({coarse[k].time, coarse[k].temp});
    if (found == at.end()) {
      ADD_FAILURE() << "point " << coarse[k].time << " s, " << coarse[k].temp << " degC is not in the fine schedule";
      continue;
    }
    const State& x = a[k];
    const State& y = b[found->second];
    worst = std::max({worst, std::fabs(x.austenite - y.austenite), std::fabs(x.pearlite - y.pearlite),
                      std::fabs(x.ferrite - y.ferrite)});
  }
  worst = std::max(worst, std::fabs(a.back().austenite - b.back().austenite));  // the final states
  return worst;
}

TEST(ResolvedRun, CoarseScheduleGivesTheFineScheduleUnresolved) {
  const Schedule coarse = heating_with_hold(50.0, 300.0);  // 50 K points, each hold one interval
  const Schedule fine = heating_with_hold(0.5, 1.0);
  for (const char* name : {"c045-medium", "c020-lowalloy"}) {
    const Steel steel = shipped_steel(name);
    const std::vector<State> reference = unresolved(steel, fine);
    EXPECT_LT(largest_difference(coarse, resolved(steel, coarse), fine, reference), 0.01) << name;
    // Unresolved, the coarse schedule is far off: the test can tell.
    EXPECT_GT(largest_difference(coarse, unresolved(steel, coarse), fine, reference), 0.1) << name;
  }
}

TEST(ResolvedRun, AnswerDoesNotDependOnTheSpacingOfThePoints) {
  const Steel steel = shipped_steel("c045-medium");
  const Schedule one_interval{{0.0, 20.0}, {580.0, 600.0}, {830.0, 850.0}, {890.0, 850.0}};  // 600 to 850 in one
  const std::vector<State> jump = resolved(steel, one_interval);
  EXPECT_EQ(jump[2].stage, Stage::complete);
  EXPECT_NEAR(jump[2].austenite, 1.0, 1e-3);
  // Unresolved, the same jump gets no further than the pearlite.
  const std::vector<State> jump_unresolved = unresolved(steel, one_interval);
  EXPECT_EQ(jump_unresolved[2].stage, Stage::pearlite_lamellae);
  EXPECT_LT(jump_unresolved[2].austenite, 0.6);

  const Schedule fine = heating_with_hold(0.5, 1.0);
  const std::vector<State> reference = resolved(steel, fine);
  for (const double spacing : {2.0, 10.0, 25.0, 50.0}) {
    const Schedule coarse = heating_with_hold(spacing, 300.0);
    EXPECT_LT(largest_difference(coarse, resolved(steel, coarse), fine, reference), 0.01) << spacing << " K points";
  }
}

// Records every processed state and checks the span of each interval.
TEST(ResolvedRun, EveryIntervalAboveAc1KeepsWithinTheSteps) {
  const Steel steel = shipped_steel("c020-lowalloy");
  const Resolution r{2.0, 3.0, 7};
  ResolvedRun run(steel, default_network(), r);
  std::vector<State> seen;
  run.observe([&](const State& s) { seen.push_back(s); });
  // Up through Ac1, a hold in one interval, a fall through Ac1 and up again,
  // time running backwards once (the model takes it as it comes).
  const Schedule s{{0, 20}, {100, 740}, {700, 740}, {760, 700}, {800, 700}, {790, 800}, {900, 1000}, {5000, 1000}};
  std::vector<State> reported = run_through(run, s);
  ASSERT_FALSE(seen.empty());
  // The caller's points come back as they were given, in order, among the
  // observed ones.
  std::size_t next = 0;
  for (const State& o : seen) {
    if (next < s.size() && o.time == s[next].time && o.temperature == s[next].temp) {
      EXPECT_EQ(std::memcmp(&o, &reported[next], sizeof(double) * 5), 0);
      ++next;
    }
  }
  EXPECT_EQ(next, s.size());
  EXPECT_EQ(static_cast<long>(seen.size()), run.intervals());
  State before{0.0, -273.0};
  Stage stage_before = Stage::heating;
  long above = 0;
  int starts = 0;
  for (const State& o : seen) {
    if (std::max(before.temperature, o.temperature) > steel.ac1 && stage_before != Stage::complete) {
      ++above;
      EXPECT_LE(std::fabs(o.temperature - before.temperature), r.max_step_K * (1 + 1e-12)) << o.time;
      EXPECT_LE(std::fabs(o.time - before.time), r.max_step_s * (1 + 1e-12)) << o.time;
      // The interval in which a seeded front starts is short.
      const bool front_starts = (stage_before == Stage::heating && o.stage == Stage::pearlite_lamellae) ||
                                (stage_before == Stage::pearlite_colonies && o.stage == Stage::ferrite);
      if (front_starts) {
        ++starts;
        EXPECT_LE(std::fabs(o.time - before.time), std::ldexp(r.max_step_s, -front_start_halvings) * (1 + 1e-12))
            << o.time;
      }
    }
    before = o;
    stage_before = o.stage;
  }
  // Every interval tried above Ac1 is kept or undone.
  EXPECT_EQ(above + run.rejected_intervals(), run.substepped_intervals());
  EXPECT_GE(starts, 2);  // the lamella front (at every entry) and the ferrite front
  // Nothing is inserted below Ac1 (-273 to 20, 20 to 725, 725 to 700, the hold
  // at 700 and 700 to 725 are one interval each) nor after completion (the
  // rest of the interval in which it comes, and the last hold).
  EXPECT_EQ(seen.back().stage, Stage::complete);
  EXPECT_EQ(run.intervals() - above, 7);
  // The error control's intervals at the default tolerance (2991 when
  // written; 400 or fewer before the intervals answered to the state).
  EXPECT_LT(above, 3600);
}

TEST(ResolvedRun, NothingIsInsertedBelowAc1) {
  const Steel steel = shipped_steel("c045-medium");
  ResolvedRun run(steel, NetworkSource{}, default_resolution());  // needs no network
  const Schedule s{{0, 20}, {1000, 724}, {100000, 724}, {100001, 20}};
  const std::vector<State> states = run_through(run, s);
  EXPECT_EQ(run.intervals(), 4);
  EXPECT_EQ(run.substepped_intervals(), 0);
  EXPECT_EQ(states.back().austenite, 0.0);
}

TEST(ResolvedRun, CoarseDipBelowAc1RestartsTheStageAsAFineScheduleDoes) {
  struct Events final : EventSink {
    std::vector<EventKind> kinds;
    void on_event(const Event& e) override { kinds.push_back(e.kind); }
  };
  const Steel steel = shipped_steel("c045-medium");
  // Just above Ac1 and back below it in two intervals, then up again: the
  // part below Ac1 is an interval of its own, so the stage the run is in
  // starts afresh, as it does along the same dip written in 0.1 K points.
  const Schedule coarse{{0, 20}, {704.2, 724.2}, {724.2, 700}, {800, 740}};
  Schedule fine{{0, 20}, {704.2, 724.2}};
  heat(fine, 700, 24.2 / 20.0, 0.1);
  fine.back() = coarse[2];  // the common points exactly
  heat(fine, 740, 40.0 / 76.0, 0.1);
  fine.back() = coarse[3];
  Events coarse_events, fine_events;
  ResolvedRun coarse_run(steel, default_network(), default_resolution(), &coarse_events);
  const std::vector<State> coarse_states = run_through(coarse_run, coarse);
  ResolvedRun fine_run(steel, default_network(), default_resolution(), &fine_events);
  const std::vector<State> fine_states = run_through(fine_run, fine);
  // A stage entered twice: the dip is seen.
  EXPECT_EQ(fine_events.kinds.size(), 5u);
  EXPECT_EQ(coarse_events.kinds, fine_events.kinds);
  EXPECT_LT(largest_difference(coarse, coarse_states, fine, fine_states), 0.01);
}

TEST(ResolvedRun, RefusesStepsThatAreNotPositiveAndFinite) {
  const Steel steel = shipped_steel("c045-medium");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Resolution& bad : {Resolution{0.0, 1.0, 10}, Resolution{-1.0, 1.0, 10}, Resolution{nan, 1.0, 10},
                                Resolution{1.0, inf, 10}, Resolution{1.0, 0.0, 10}, Resolution{1.0, 1.0, 0},
                                Resolution{1.0, 1.0, 10, 0.005, 0}, Resolution{1.0, 1.0, 10, 0.005, 1, -1}}) {
    EXPECT_THROW(ResolvedRun(steel, default_network(), bad), std::invalid_argument)
        << bad.max_step_K << " K " << bad.max_step_s << " s " << bad.substeps;
  }
}

// The bounds on the work: a run that would need more pieces in one of the
// caller's intervals, or more intervals in all, is refused naming the interval
// and the bound. The default bounds take hours to reach; small ones here.
std::string refusal(const Resolution& r, const Schedule& s) {
  try {
    resolved(shipped_steel("c045-medium"), s, r);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "(no refusal)";
}

TEST(ResolvedRun, WorkBeyondItsBoundsIsRefusedNamingTheInterval) {
  EXPECT_EQ(default_resolution().most_pieces, 100'000'000);
  EXPECT_EQ(default_resolution().most_intervals, 1'000'000'000);
  // Ac1 is 724 degC. From 725 to 800 degC in one interval the whole
  // transformation takes some 160 pieces (the first, from Ac1 to 725 degC,
  // some 10).
  Resolution r = default_resolution();
  r.most_pieces = 100;
  EXPECT_EQ(refusal(r, {{0.0, 20.0}, {705.0, 725.0}, {780.0, 800.0}}),
            "the interval from 705.0 s, 725.0 degC to 780.0 s, 800.0 degC needs more than 100 resolved pieces: a schedule "
            "point far from anything physical, or steps too fine");
  // The same heating in points 1 K apart: at most 70 pieces each, 150 in all.
  Schedule fine{{0.0, 20.0}, {705.0, 725.0}};
  heat(fine, 800.0, 1.0, 1.0);
  EXPECT_EQ(refusal(r, fine), "(no refusal)");
  r.most_intervals = 120;
  const std::string beyond = refusal(r, fine);
  EXPECT_EQ(beyond.rfind("the interval from ", 0), 0u) << beyond;
  EXPECT_NE(beyond.find(" degC takes the run beyond 120 processed intervals: "), std::string::npos) << beyond;
}

TEST(ResolvedRun, SameBitsOnAnyNumberOfThreadsAndFromRunToRun) {
  struct Case {
    Steel steel;
    Schedule schedule;
  };
  std::vector<Case> cases;
  for (const char* name : {"c020-lowalloy", "c045-medium"}) {
    for (const double spacing : {1.0, 7.0, 50.0}) {
      for (const double rate : {0.5, 20.0, 400.0}) {
        Schedule s{{0.0, 20.0}, {580.0 / rate, 600.0}};
        heat(s, 760.0, rate, spacing);
        hold(s, 200.0, 200.0);
        heat(s, 950.0, rate, spacing);
        cases.push_back({shipped_steel(name), s});
      }
    }
  }
  std::vector<std::vector<State>> alone;
  for (const Case& c : cases) alone.push_back(resolved(c.steel, c.schedule));
  for (const Case& c : cases) EXPECT_TRUE(same_bits(resolved(c.steel, c.schedule), alone[&c - cases.data()]));

  constexpr int rounds = 4;  // every case several times, interleaved over the threads
  const int runs = static_cast<int>(cases.size()) * rounds;
  std::vector<std::vector<State>> threaded(runs);
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int k; (k = next.fetch_add(1)) < runs;) {
        const Case& c = cases[k % cases.size()];
        threaded[k] = resolved(c.steel, c.schedule);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int k = 0; k < runs; ++k) EXPECT_TRUE(same_bits(threaded[k], alone[k % cases.size()])) << "run " << k;
}

// ---- morvane --resolve end to end ----

struct RunDir {
  ScratchDir dir;
  explicit RunDir(const std::string& schedule) {
    for (const char* f : {"inputfile3", "weightfile", "minmaxfile"}) {
      std::filesystem::copy_file(examples + "/c045-medium/heat-1Ks/" + f, dir.file(f));
    }
    dir.write("temperature", schedule);
  }
};

std::string schedule_text(const Schedule& s) {
  std::ostringstream text;
  text.precision(17);
  for (const Point& p : s) text << p.time << ' ' << p.temp << '\n';
  text << "-1 0\n";
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(MorvaneResolve, OneRowPerPointWithTheResolvedFractions) {
  const Schedule s = heating_with_hold(50.0, 300.0);
  RunDir plain(schedule_text(s));
  const ProgramRun unresolved_run = run_program(MORVANE_EXE, plain.dir.path());
  ASSERT_EQ(unresolved_run.status, 0) << unresolved_run.err;
  RunDir dir(schedule_text(s));
  const ProgramRun run = run_program(MORVANE_EXE, dir.dir.path(), "", {"--resolve", "--csv", "r.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  // No warning; the one note says that the rows of the coarse schedule are sparse.
  EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
  EXPECT_EQ(lines_of(run.err).size(), 1u) << run.err;
  EXPECT_NE(run.err.find("morvane: note: temperature: line "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--csv FILE --dense writes them all"), std::string::npos) << run.err;

  // The same rows, times and temperatures as unresolved; other fractions.
  const auto table = lines_of(dir.dir.read("outputfile2"));
  const auto plain_table = lines_of(plain.dir.read("outputfile2"));
  ASSERT_EQ(table.size(), s.size() + 2);  // header, the starting state, one row per point
  ASSERT_EQ(table.size(), plain_table.size());
  for (std::size_t k = 0; k < table.size(); ++k) EXPECT_EQ(table[k].substr(0, 16), plain_table[k].substr(0, 16));
  EXPECT_NE(table, plain_table);
  EXPECT_NE(run.out.find("Austenitisation of ferrite completed"), std::string::npos);
  EXPECT_NE(run.out.find(".......Final Vaus=  1.0"), std::string::npos);

  // The CSV has the user's points with the engine's resolved states, and the
  // table shows them rounded.
  ResolvedRun engine(shipped_steel("c045-medium"), default_network(), default_resolution());
  std::vector<State> states = run_through(engine, s);
  std::ifstream in(dir.dir.file("r.csv"));
  CsvReader csv(in, "r.csv");
  const int time_col = csv.column("time_s"), temp_col = csv.column("temperature_C");
  const int a_col = csv.column("austenite"), p_col = csv.column("pearlite"), f_col = csv.column("ferrite");
  std::size_t k = 0;
  for (; csv.next(); ++k) {
    ASSERT_LT(k, s.size());
    const State& want = k + 1 == s.size() ? states.back() : states[k];  // the last point has the final state
    EXPECT_EQ(csv.number(time_col), s[k].time);
    EXPECT_EQ(csv.number(temp_col), s[k].temp);
    EXPECT_EQ(csv.number(a_col), want.austenite) << k;
    EXPECT_EQ(csv.number(p_col), want.pearlite) << k;
    EXPECT_EQ(csv.number(f_col), want.ferrite) << k;
    char austenite[16];
    std::snprintf(austenite, sizeof austenite, "%6.4f", want.austenite);
    EXPECT_EQ(table[k + 1].substr(16, 8), std::string("  ") + austenite) << k;  // the row after point k - 1
  }
  EXPECT_EQ(k, s.size());
}

// morvane --resolve over a bound on the work, through the library (the
// program has the default bounds): the run stops with the message of the
// resolved run (the program's "morvane: error: ..." line, exit status 1) after
// the rows of the points before the interval, as any failure of a run does.
TEST(MorvaneResolve, WorkBeyondTheBoundStopsTheRunNamingTheInterval) {
  RunDir dir(schedule_text({{0.0, 20.0}, {705.0, 725.0}, {780.0, 800.0}}));
  ModelOptions options;
  options.dir = dir.dir.path();
  options.resolution = default_resolution();
  options.resolution->most_pieces = 100;
  std::ostringstream console;
  std::string message = "(no refusal)";
  try {
    run_model(options, console);
  } catch (const std::invalid_argument& e) {
    message = e.what();
  }
  EXPECT_EQ(message.rfind("the interval from 705.0 s, 725.0 degC to 780.0 s, 800.0 degC needs more than 100 "
                          "resolved pieces",
                          0),
            0u)
      << message;
  EXPECT_EQ(lines_of(dir.dir.read("outputfile2")).size(), 3u) << "the header and the rows before the interval";
}

TEST(MorvaneResolve, StepsSetOnTheCommandLine) {
  const Schedule s = heating_with_hold(50.0, 300.0);
  RunDir dir(schedule_text(s));
  const ProgramRun run =
      run_program(MORVANE_EXE, dir.dir.path(), "", {"--resolve", "--resolve-dT", "3", "--resolve-dt", "2.5", "--csv", "r.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  Resolution r = default_resolution();
  r.max_step_K = 3.0;
  r.max_step_s = 2.5;
  const std::vector<State> want = resolved(shipped_steel("c045-medium"), s, r);
  std::ifstream in(dir.dir.file("r.csv"));
  CsvReader csv(in, "r.csv");
  const int a_col = csv.column("austenite");
  std::size_t k = 0;
  for (; csv.next(); ++k) EXPECT_EQ(csv.number(a_col), (k + 1 == s.size() ? want.back() : want[k]).austenite) << k;
  EXPECT_EQ(k, s.size());
}

TEST(MorvaneResolve, BadStepsAreUsageErrorsTouchingNothing) {
  struct Bad {
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Bad> cases{
      {{"--resolve-dt", "1"}, "--resolve-dt needs --resolve"},
      {{"--resolve-dT", "1"}, "--resolve-dT needs --resolve"},
      {{"--resolve", "--resolve-dT", "0"}, "positive and finite"},
      {{"--resolve", "--resolve-dt", "-2"}, "positive and finite"},
      {{"--resolve", "--resolve-dT", "inf"}, "positive and finite"},
      {{"--resolve", "--resolve-dt", "2,5"}, "'2,5' is not a number"},
      {{"--resolve", "--resolve-dT"}, "--resolve-dT"},
  };
  for (const Bad& c : cases) {
    RunDir dir("0 20\n100 800\n-1 0\n");
    dir.dir.write("outputfile2", "an earlier table\n");
    const ProgramRun run = run_program(MORVANE_EXE, dir.dir.path(), "", c.args);
    EXPECT_EQ(run.status, 2) << c.args.back();
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(dir.dir.read("outputfile2"), "an earlier table\n");
  }
}

}  // namespace
}  // namespace austenite
