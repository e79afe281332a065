// The engine as a library: whole cases run point by point through Run give the
// bytes of the morvane program and of the independent reference; many runs on
// many threads give the results of the same runs one after another; the
// engine's own refusals.

#include "model/engine.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/network_choice.hpp"
#include "numtext/numtext.hpp"
#include "datafiles/outdat2.hpp"
#include "datafiles/run_context.hpp"
#include "datafiles/steel_files.hpp"
#include "tests/support/schedule.hpp"
#include "tests/support/process.hpp"
#include "tests/support/scratch.hpp"
#include "tests/support/states.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace austenite {
namespace {

using testing::ProgramRun;
using testing::read_file;
using testing::run_program;
using testing::Point;
using testing::read_schedule;
using testing::same_bits;
using testing::ScratchDir;

// Records the engine's events as the model's console lines.
struct Console final : EventSink {
  std::ostringstream text;
  void on_event(const Event& event) override { console_line(text, event.text); }
};

// The results table and the console text of a case, built from the engine's
// values alone: the table's row k shows point k - 1 (the starting state for
// k = 0) with the fractions reached at point k, its last row the final state.
struct EngineRun {
  std::string table;
  std::string console;
};

EngineRun run_engine(const std::filesystem::path& dir) {
  const Steel steel = read_steel_file(dir / "inputfile3", "inputfile3");
  Console console;
  console_line(console.text, " ...and opens output file ...");
  console_line(console.text, "using data from \"inputfile3\"");
  console_line(console.text, "...Opening files ...");
  console_line(console.text, "Output data stored in \"outputfile2\" ");
  console_line(console.text, "... Heating to reaction temperature  ...");
  austenite::Run run(steel, network_source({}, dir, &console.text), &console);
  std::string table = results_header() + "\n";
  const auto row = [&](double time, double temp, const State& s) {
    table += results_row(time, temp, s.austenite, s.pearlite, s.ferrite, 0.0, 0.0,
                         (s.austenite + s.pearlite) + s.ferrite) +
             "\n";
  };
  Point previous{0.0, -273.0};
  for (const Point& p : read_schedule(dir / "temperature")) {
    row(previous.time, previous.temp, run.feed(p.time, p.temp));
    previous = p;
  }
  const State last = run.finish();
  row(previous.time, previous.temp, last);
  console_line(console.text, final_message(last.austenite));
  return {table, console.text.str()};
}

std::vector<std::filesystem::path> case_dirs() {
  std::vector<std::filesystem::path> dirs;
  for (const char* root : {"/examples", "/tests/reference/cases"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(AUS_SOURCE_DIR) + root)) {
      if (entry.is_directory() && std::filesystem::exists(entry.path() / "temperature")) dirs.push_back(entry.path());
    }
  }
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

TEST(Engine, WholeCasesGiveTheBytesOfTheProgramAndOfTheReference) {
  const auto dirs = case_dirs();
  ASSERT_GE(dirs.size(), 14u);
  for (const auto& source : dirs) {
    ScratchDir dir;
    for (const auto& f : {"inputfile3", "temperature", "weightfile", "minmaxfile"}) {
      if (std::filesystem::exists(source / f)) std::filesystem::copy_file(source / f, dir.file(f));
    }
    const EngineRun engine = run_engine(dir.path());
    const ProgramRun program = run_program(MORVANE_EXE, dir.path());
    ASSERT_EQ(program.status, 0) << source << ": " << program.err;
    EXPECT_EQ(engine.table, dir.read("outputfile2")) << source;
    EXPECT_EQ(engine.console, program.out) << source;
    // The checked-in results: the examples' own, or the reference's.
    const bool reference = std::filesystem::exists(source / "outputfile2.ref");
    EXPECT_EQ(engine.table, read_file(source / (reference ? "outputfile2.ref" : "outputfile2"))) << source;
    EXPECT_EQ(engine.console, read_file(source / (reference ? "console.ref" : "console.txt"))) << source;
  }
}

// A family of steels and schedules that walk every phase: heating, dips below
// Ac1 in the first and second stages, holds, completion.
struct Study {
  std::vector<Steel> steels;
  std::vector<std::vector<Point>> schedules;
};

Study make_study(int runs) {
  Study study;
  for (int k = 0; k < runs; ++k) {
    Steel s;
    s.composition = {0.2 + 0.0005 * k, 0.25, 0.8, 0.1 * (k % 3), 0.05, 0.02, 0.0};
    s.lalpha = 2e-6 + 1e-8 * k;
    s.lpearl = 2e-6;
    s.lhypo = s.lalpha + s.lpearl;
    s.leut = 2e-7 + 1e-9 * (k % 7);
    s.lcol = 4e-6 + 1e-8 * (k % 11);
    s.ac1 = 720.0 + (k % 10);
    s.izero = 0.013 * (1 + k % 4);
    study.steels.push_back(s);
    std::vector<Point> points{{0, 20}};
    double t = 0.0, temp = 20.0;
    const double rate = 2.0 + (k % 5) * 10.0;
    while (temp < 740.0 + k % 40) points.push_back({t += 10.0, temp = std::min(temp + rate * 10.0, 900.0)});
    if (k % 3 == 0) points.push_back({t += 20.0, 700.0});  // a dip below Ac1
    points.push_back({t += 30.0, 780.0});
    points.push_back({t += 200.0, 780.0});  // a hold
    points.push_back({t += 20.0, 900.0});
    study.schedules.push_back(points);
  }
  return study;
}

std::vector<State> run_case(const Study& study, int k, const std::shared_ptr<const Network>& network) {
  austenite::Run run(study.steels[k], network);
  run.set_substeps(100 + 50 * (k % 3));
  std::vector<State> states;
  for (const Point& p : study.schedules[k]) states.push_back(run.feed(p.time, p.temp));
  states.push_back(run.finish());
  return states;
}

TEST(EngineThreads, ManyRunsOnSixteenThreadsGiveTheResultsOfOneAtATime) {
  constexpr int runs = 1000;
  const Study study = make_study(runs);
  const auto network = default_network();
  std::vector<std::vector<State>> alone(runs), threaded(runs);
  for (int k = 0; k < runs; ++k) alone[k] = run_case(study, k, network);

  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&] {
      // Interleaved in time: each thread takes the next case as it is free.
      for (int k; (k = next.fetch_add(1)) < runs;) threaded[k] = run_case(study, k, network);
    });
  }
  for (auto& thread : threads) thread.join();

  int completed = 0;
  for (int k = 0; k < runs; ++k) {
    EXPECT_TRUE(same_bits(alone[k], threaded[k])) << "run " << k;
    completed += alone[k].back().stage == Stage::complete;
  }
  // The study does reach the end of the transformation, so every stage ran.
  EXPECT_GT(completed, runs / 4);
}

// Holds in every stage, with the sub-steps that can only repeat served at once
// and made one by one: the states, the events (a fraction sum that misses 1 is
// told at every sub-step) and the fronts of the model's state are the same
// bits. The steels reach the ferrite stage and stop at the equilibrium fraction
// within the hold, stop in the colony stage, or complete.
TEST(Engine, HoldsServedAtOnceGiveTheBitsOfEverySubStep) {
  struct Events final : EventSink {
    std::vector<std::string> texts;
    void on_event(const Event& event) override { texts.push_back(event.text); }
  };
  struct Outcome {
    std::vector<State> states;
    std::vector<std::string> events;
    std::vector<double> fronts;
    long substeps = 0;
  };
  struct Case {
    const char* name;
    double carbon, lalpha, lpearl, lhypo, hold_C;
    int substeps;
  };
  const Case cases[] = {
      {"ferrite stage stopped at equilibrium, 740 C", 0.30, 8.75e-6, 5.25e-6, 1.4e-5, 740.0, 1000},
      {"ferrite stage, lengths that miss the repeat unit", 0.30, 8.75e-6, 5.25e-6, 1.45e-5, 745.0, 1000},
      {"colony stage hold just above Ac1", 0.45, 8e-6, 6e-6, 1.4e-5, 726.0, 300},
      {"completes during the hold", 0.20, 2e-6, 2e-6, 4e-6, 800.0, 100},
      {"ramp with few sub-steps", 0.30, 8.75e-6, 5.25e-6, 1.4e-5, 760.0, 7},
  };
  const auto network = default_network();
  for (const Case& c : cases) {
    Steel steel;
    steel.composition = {c.carbon, 0.25, 0.8, 0.15, 0.1, 0.03, 0.0};
    steel.lalpha = c.lalpha;
    steel.lpearl = c.lpearl;
    steel.lhypo = c.lhypo;
    steel.leut = 2.5e-7;
    steel.lcol = 1e-5;
    steel.ac1 = 722.0;
    steel.izero = 0.013;
    std::vector<Point> points;
    for (int t = 0; t <= 40; ++t) points.push_back({double(t), std::min(700.0 + t, c.hold_C)});
    for (int t = 41; t <= 400; ++t) points.push_back({double(t), c.hold_C});
    for (int t = 401; t <= 420; ++t) points.push_back({double(t), c.hold_C - 30.0});  // below Ac1
    for (int t = 421; t <= 600; ++t) points.push_back({double(t), c.hold_C});
    const auto run_with = [&](bool shortcuts) {
      Events events;
      austenite::Run run(steel, network, &events);
      run.set_substeps(c.substeps);
      run.set_repeat_shortcuts(shortcuts);
      Outcome out;
      for (const Point& p : points) {
        out.states.push_back(run.feed(p.time, p.temp));
        const ModelState& m = run.model_state();
        for (double v : {m.rint1, m.rint2, m.rint3, m.vint, double(m.vave), m.eqvaus, m.extratime, m.tempk})
          out.fronts.push_back(v);
      }
      out.states.push_back(run.finish());
      out.events = events.texts;
      out.substeps = run.substeps();
      return out;
    };
    const Outcome served = run_with(true), stepped = run_with(false);
    EXPECT_TRUE(same_bits(served.states, stepped.states)) << c.name;
    EXPECT_EQ(served.events, stepped.events) << c.name;
    EXPECT_EQ(served.substeps, stepped.substeps) << c.name;
    ASSERT_EQ(served.fronts.size(), stepped.fronts.size());
    EXPECT_EQ(std::memcmp(served.fronts.data(), stepped.fronts.data(), served.fronts.size() * sizeof(double)), 0)
        << c.name;
  }
}

TEST(Engine, StatesCarryThePointAndTheStageReached) {
  const Steel steel = read_steel_file(std::string(AUS_FIXTURES) + "/datafiles/inputfile3", "inputfile3");
  austenite::Run run(steel, default_network());
  const State cold = run.feed(0.0, 20.0);
  EXPECT_EQ(cold.stage, Stage::heating);
  EXPECT_EQ(cold.time, 0.0);
  EXPECT_EQ(cold.temperature, 20.0);
  EXPECT_EQ(cold.austenite, 0.0);
  EXPECT_EQ(cold.pearlite, 0.5);
  const State hot = run.feed(78.0, 800.0);
  EXPECT_EQ(hot.stage, Stage::pearlite_lamellae);
  EXPECT_GT(hot.austenite, 0.0);
  const State held = run.feed(1000.0, 800.0);
  EXPECT_NE(held.stage, Stage::heating);
  EXPECT_EQ(run.finish().time, 1000.0);
  EXPECT_TRUE(run.finished());
  EXPECT_THROW(run.feed(1001.0, 800.0), std::logic_error);
  EXPECT_THROW(run.finish(), std::logic_error);

  EXPECT_EQ(stage_name(Stage::heating), "heating");
  EXPECT_EQ(stage_name(Stage::pearlite_lamellae), "pearlite-lamellae");
  EXPECT_EQ(stage_name(Stage::pearlite_colonies), "pearlite-colonies");
  EXPECT_EQ(stage_name(Stage::ferrite), "ferrite");
  EXPECT_EQ(stage_name(Stage::complete), "complete");
}

TEST(Engine, RefusesWhatTheModelCannotRun) {
  Steel steel = read_steel_file(std::string(AUS_FIXTURES) + "/datafiles/inputfile3", "inputfile3");
  austenite::Run run(steel, default_network());
  EXPECT_THROW(run.feed(-1.0, 20.0), std::logic_error);  // the file format's end marker is no point
  EXPECT_THROW(run.set_substeps(0), std::invalid_argument);

  steel.composition[0] = 0.001;  // truncates to a carbon mole fraction of 0
  try {
    austenite::Run refused(steel, default_network());
    FAIL() << "no error";
  } catch (const SteelError& e) {
    EXPECT_NE(std::string(e.what()).find("carbon content 0.001 wt.%"), std::string::npos) << e.what();
  }

  // No network: a run that never rises above Ac1 needs none, one that does says so.
  steel.composition[0] = 0.385;
  austenite::Run cold(steel, NetworkSource{});
  EXPECT_NO_THROW(cold.feed(10.0, 700.0));
  EXPECT_THROW(cold.feed(20.0, 800.0), std::logic_error);
}

}  // namespace
}  // namespace austenite
