#pragma once
// How the walk runs a stage: the unit of the stage's row in the stage table
// (model/stage.hpp). Inside the model library only.
//
// The walk calls a stage at the head of every interval (when the interval's
// end point arrives). The stage processes the interval, or records the state
// without growth, and the walk goes on to the next point; or it ends (or
// leaves for another reason) by entering another stage, which then takes the
// same interval. So a stage is entered and left only at points, and the
// interval at whose head a stage is entered is processed by that stage.

#include "model/model_state.hpp"
#include "model/stage.hpp"

namespace austenite {

class Walk;

struct StageUnit {
  GrowthLaw law = GrowthLaw::none;
  // The growth stops where the austenite reaches the cap (equilibrium_cap).
  bool capped = false;
  // On entry, by Walk::enter at the head of an interval: the stage's event
  // and where its front starts.
  void (*enter)(Walk& walk) = nullptr;
  // At the head of an interval: true when the stage processed it (or recorded
  // it without growth); false when it entered another stage, which is to take
  // the interval.
  bool (*take)(Walk& walk) = nullptr;
  // The stage's part of its report: front, entry_front, limit, speed, and what
  // it hands on (null: a stage without a front, nothing to report).
  void (*report)(const ModelState& s, StageReport& report) = nullptr;
  // m^2/s, for a stage with a parabolic front that the stage before it hands
  // time on to (StageReport::handed_on_s): the front's speed times its size at
  // state `s`, as it moves from its seed. Null for the others.
  double (*seed_rate)(const ModelState& s) = nullptr;
};

constexpr const StageUnit& stage_unit(Stage stage) { return *stage_row(stage).unit; }

}  // namespace austenite
