// The steel's own diagram in runs: a grade from its datasheet starts and
// finishes slow heating at its Ac1 and Ac3, a hold above Ac1 ends at the lever
// rule of the diagram, nothing grows below Ac1; fronts start from zero speed
// just above it.

#include "datafiles/network_choice.hpp"
#include "carbon/phase_diagram.hpp"
#include "model/engine.hpp"
#include "studies/cht.hpp"
#include "studies/steel_words.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace austenite {
namespace {

// 42CrMo4 of the grade table: ferrite half-thickness 5 um, spacing 0.2 um,
// colony 10 um; datasheet Ac1 745, Ac3 790 degC.
Steel grade_steel(const char* name) {
  SteelInWords words;
  words.grade = &builtin_grade(name);
  words.composition = words.grade->composition;
  words.lalpha = 5e-6;
  words.leut = 2e-7;
  words.lcol = 1e-5;
  Steel steel = steel_from_words(words).steel;
  steel.diagram = Diagram::steel;
  return steel;
}

// The state after holding `hold_s` at `temp` (deg C), reached from 20 degC in
// 10 s, on points a second apart.
State held(const Steel& steel, double temp, double hold_s) {
  Run run(steel, NetworkSource(default_network()));
  run.feed(0.0, 20.0);
  run.feed(10.0, temp);
  for (double t = 11.0; t <= 10.0 + hold_s; t += 1.0) run.feed(t, temp);
  return run.finish();
}

TEST(SteelDiagramRun, SlowHeatingStartsAtAc1AndFinishesAtAc3) {
  const Steel steel = grade_steel("42CrMo4");
  ASSERT_EQ(steel.ac1, 745.0);
  ASSERT_EQ(steel.ac3, 790.0);
  const ChtRow row = cht_row(steel, default_network(), 0.05, 850.0, 0.0, default_resolution());
  ASSERT_TRUE(row.start_C && row.finish_C);
  EXPECT_NEAR(*row.start_C, 745.0, 2.0);
  EXPECT_GT(*row.start_C, 745.0);
  EXPECT_NEAR(*row.finish_C, 790.0, 3.0);
  // The built-in fits put both elsewhere: the datasheet comes from the diagram.
  Steel builtin = steel;
  builtin.diagram = Diagram::builtin;
  const ChtRow fits = cht_row(builtin, default_network(), 0.05, 850.0, 0.0, default_resolution());
  ASSERT_TRUE(fits.finish_C);
  EXPECT_GT(std::fabs(*fits.finish_C - 790.0), 10.0);
}

TEST(SteelDiagramRun, HoldAboveAc1EndsAtTheLeverRuleAndNothingGrowsBelow) {
  const Steel steel = grade_steel("42CrMo4");
  const SteelDiagram diagram(steel.composition[0], steel.ac1, *steel.ac3);
  const State above = held(steel, steel.ac1 + 5.0, 600.0);
  EXPECT_NEAR(above.austenite, diagram.austenite_fraction(steel.ac1 + 5.0), 0.02);
  EXPECT_GT(above.austenite, 0.5);
  const State below = held(steel, steel.ac1 - 2.0, 36000.0);
  EXPECT_EQ(below.austenite, 0.0);
  EXPECT_EQ(below.stage, Stage::heating);
}

// Just above Ac1 the lamella front's drive is the gap between two lines that
// meet at Ac1: the closer to Ac1, the less austenite a fixed hold forms.
TEST(SteelDiagramRun, FrontsStartFromZeroSpeedJustAboveAc1) {
  const Steel steel = grade_steel("C45E");
  double before = 0.0;
  for (const double above : {0.0, 0.01, 0.1, 1.0}) {
    const State s = held(steel, steel.ac1 + above, 60.0);
    if (above == 0.0) {
      EXPECT_EQ(s.austenite, 0.0);
    } else {
      EXPECT_GT(s.austenite, before) << above;
    }
    before = s.austenite;
  }
}

// A coarse 0.2 C steel heated at 1000 K/s: carbon diffusion alone would take
// the last ferrite far beyond 900 degC; once the ferrite's own Ae3 is passed
// it turns without diffusion, and the heating finishes there. The built-in
// fits keep their diffusion to the end.
TEST(UnstableFerrite, FastHeatingFinishesAtTheFerritesAe3) {
  SteelInWords words;
  words.grade = &builtin_grade("C22E");
  words.composition = words.grade->composition;
  words.lalpha = 2e-5;
  words.leut = 2e-7;
  words.lcol = 1e-5;
  Steel steel = steel_from_words(words).steel;
  steel.diagram = Diagram::steel;
  const double ferrite_ae3 = andrews_ac3_at(steel.composition, ferrite_carbon);
  const ChtRow row = cht_row(steel, default_network(), 1000.0, 1100.0, 0.0, default_resolution());
  ASSERT_TRUE(row.finish_C);
  EXPECT_NEAR(*row.finish_C, ferrite_ae3, 5.0);
  EXPECT_TRUE(row.final_state.ferrite_massive);
  EXPECT_EQ(row.final_state.ferrite, 0.0);
  Steel builtin = steel;
  builtin.diagram = Diagram::builtin;
  const ChtRow fits = cht_row(builtin, default_network(), 1000.0, 1100.0, 0.0, default_resolution());
  EXPECT_FALSE(fits.final_state.ferrite_massive);
  // (Not even by 1100 degC.)
  EXPECT_TRUE(!fits.finish_C || *fits.finish_C > ferrite_ae3 + 20.0);
  // Slow heating finishes below the ferrite's Ae3, by diffusion.
  const ChtRow slow = cht_row(steel, default_network(), 0.1, 1000.0, 0.0, default_resolution());
  EXPECT_FALSE(slow.final_state.ferrite_massive);
}

}  // namespace
}  // namespace austenite
