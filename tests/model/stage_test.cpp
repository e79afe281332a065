// The stage table is the one list of the stages: their names, and the
// constants of the C header and the Fortran module (which cannot include it)
// are its rows. Each stage's report says how its front moves, and the front
// moves so.

#include "datafiles/default_network.hpp"
#include "model/engine.hpp"
#include "model/stage.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace austenite {
namespace {

namespace fs = std::filesystem;

TEST(StageTable, NamesAreTheResultsNames) {
  const std::string expected[] = {"heating", "pearlite-lamellae", "pearlite-colonies", "ferrite", "complete"};
  ASSERT_EQ(stage_count, std::size(expected));
  for (std::size_t k = 0; k < stage_count; ++k) {
    EXPECT_EQ(static_cast<std::size_t>(stage_table[k].stage), k);
    EXPECT_EQ(stage_name(stage_table[k].stage), expected[k]);
    EXPECT_EQ(stage_name(stage_table[k].stage).data()[expected[k].size()], '\0') << "a literal, for the C interface";
  }
  EXPECT_TRUE(is_stage_index(0));
  EXPECT_TRUE(is_stage_index(static_cast<long long>(stage_count) - 1));
  EXPECT_FALSE(is_stage_index(-1));
  EXPECT_FALSE(is_stage_index(static_cast<long long>(stage_count)));
}

// MORVANE_STAGE_<NAME> = <index> in a source file, by name.
std::map<std::string, int> stage_constants(const fs::path& file) {
  const std::string text = testing::read_file(file);
  std::map<std::string, int> found;
  const std::regex constant(R"(MORVANE_STAGE_([A-Z_]+)\s*=\s*([0-9]+))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), constant); it != std::sregex_iterator(); ++it) {
    found[(*it)[1].str()] = std::stoi((*it)[2].str());
  }
  return found;
}

std::map<std::string, int> table_constants() {
  std::map<std::string, int> rows;
  for (std::size_t k = 0; k < stage_count; ++k) {
    std::string name(stage_table[k].name);
    for (char& ch : name) ch = ch == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    rows[name] = static_cast<int>(k);
  }
  return rows;
}

// The plot script reads the results' stage column without the module: its
// list of the stages' names is the table's.
TEST(StageTable, ThePlotScriptKnowsItsNames) {
  const std::string script = testing::read_file(fs::path(AUS_SOURCE_DIR) / "tools" / "plot_results.py");
  std::smatch set;
  ASSERT_TRUE(std::regex_search(script, set, std::regex(R"(\nSTAGES = \{([^}]*)\})")));
  std::set<std::string> names;
  const std::string listed = set[1].str();
  const std::regex quoted("\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(listed.begin(), listed.end(), quoted); it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1].str());
  }
  std::set<std::string> table;
  for (const StageRow& row : stage_table) table.insert(std::string(row.name));
  EXPECT_EQ(names, table);
}

TEST(StageTable, TheCAndFortranConstantsAreItsRows) {
  const fs::path capi = fs::path(AUS_SOURCE_DIR) / "capi";
  for (const fs::path& file : {capi / "include" / "morvane.h", capi / "morvane.f90"}) {
    SCOPED_TRACE(file.string());
    EXPECT_EQ(stage_constants(file), table_constants());
  }
}

// A hold at 770 degC (above the steel's Ac3: the cap is 1), reached from Ac1
// in one step and then walked with points 1.05 times further apart each:
// every growth stage in turn. Between two points of one stage the front moves
// as the report of the first says: by speed x time for a linear front (its
// speed at a constant temperature does not change: to the rounding of the
// sub-steps' additions), and so that its square grows by 2 x speed x front x
// time for a parabolic one (to the error of the sub-steps' Euler steps, a few
// 1e-5 once the front is three seeds long).
TEST(StageReport, FrontsMoveAsTheirStagesReport) {
  Steel steel;
  steel.composition = {0.45, 0.25, 0.7, 0.2, 0.1, 0.02, 0.0};
  steel.lalpha = 4.0e-6, steel.lhypo = 9.625e-6, steel.leut = 1.8e-7, steel.lpearl = 5.625e-6, steel.lcol = 1.5e-5;
  steel.ac1 = 724.0;
  austenite::Run run(steel, NetworkSource(default_network()));
  run.feed(0.0, 20.0);
  run.feed(10.0, 724.0);
  EXPECT_EQ(run.stage_report().law, GrowthLaw::none);  // heating: no front

  const double limits[] = {0.0, steel.leut, steel.lcol, steel.lalpha, 0.0};
  const double entries[] = {0.0, front_seed, steel.leut, front_seed, 0.0};
  const GrowthLaw laws[] = {GrowthLaw::none, GrowthLaw::parabolic, GrowthLaw::linear, GrowthLaw::parabolic,
                            GrowthLaw::none};
  const bool capped[] = {false, false, true, true, false};
  int checked[stage_count] = {};
  double time = 10.0, step = 1.0e-5;
  StageReport before = run.stage_report();
  bool handed_on = false;
  while (run.stage() != Stage::complete) {
    ASSERT_LT(time, 100.0) << "the hold should complete the ferrite";
    time += step;
    step *= 1.05;
    run.feed(time, 770.0);
    const StageReport r = run.stage_report();
    const auto k = static_cast<std::size_t>(r.stage);
    SCOPED_TRACE(std::string(stage_name(r.stage)) + " at " + std::to_string(time) + " s");
    ASSERT_EQ(r.stage, run.stage());
    EXPECT_EQ(r.law, laws[k]);
    EXPECT_EQ(r.capped, capped[k]);
    EXPECT_EQ(r.limit, limits[k]);
    EXPECT_EQ(r.entry_front, entries[k]);
    EXPECT_EQ(r.substeps, 1000);
    if (r.law != GrowthLaw::none) {
      EXPECT_LE(r.front, r.limit);
      EXPECT_GE(r.front, r.entry_front);
    }
    // The colony stage hands the time its front spent beyond lcol to the
    // ferrite's first interval, with the rate at which that moves its seed.
    if (r.handed_on_s > 0.0) {
      EXPECT_EQ(r.stage, Stage::pearlite_colonies);
      EXPECT_LT(r.pearlite, pearlite_consumed);
      EXPECT_GT(r.next_seed_rate, 0.0);
      handed_on = true;
    }
    const bool moving = r.stage == before.stage && r.law != GrowthLaw::none && r.front < r.limit &&
                        before.front > 3.0 * front_seed && (!r.capped || r.austenite < r.cap);
    if (moving) {
      const double dt = step / 1.05;
      const double moved = r.front - before.front;
      if (r.law == GrowthLaw::linear) {
        EXPECT_NEAR(moved / (before.speed * dt), 1.0, 1e-9);
      } else {
        const double squared = r.front * r.front - before.front * before.front;
        EXPECT_NEAR(squared / (2.0 * before.speed * before.front * dt), 1.0, 1e-3);
      }
      ++checked[k];
    }
    before = r;
  }
  EXPECT_GT(checked[1], 10);
  EXPECT_GT(checked[2], 10);
  EXPECT_GT(checked[3], 10);
  EXPECT_TRUE(handed_on);
  EXPECT_EQ(run.stage_report().law, GrowthLaw::none);  // complete: no front
}

}  // namespace
}  // namespace austenite
