#pragma once
// The stages of the walk along a schedule, in one table.
//
// A run is always in one stage: heating (below Ac1 before the first growth,
// and after a fall below Ac1 in the first stage), the three growth stages of
// austenite (in the pearlite lamellae, across the pearlite colonies, into the
// ferrite), and complete. The table below is the one list of them: the names
// of the results (CSV, HDF5, Python's STAGES, the C interface's
// morvane_stage_name) are its names, the C enum morvane_stage and the Fortran
// module's MORVANE_STAGE_* parameters are its indices (tied to it by
// static_asserts and a test), and the walk runs a stage through the unit of its
// row. A new stage is one file that defines its unit, and one row here.
//
// A unit (model/stage_unit.hpp, inside the model library) owns all of its
// stage's physics: what happens on entry, an interval of the stage (its front
// and the front's speed and limit, the sub-steps), when the stage ends and
// which stage comes next, and its report (below) to a step that answers to
// the growth.

#include <array>
#include <cstddef>
#include <string_view>

namespace austenite {

// The index of a stage is its row in stage_table, and its value in the C
// interface, the Python arrays and the saved runs.
enum class Stage { heating, pearlite_lamellae, pearlite_colonies, ferrite, complete };

struct StageUnit;
// The units of the stages: heating and complete are the walk's own
// (model/engine.cpp), the growth stages each in a file of its own.
extern const StageUnit heating_unit;   // model/engine.cpp
extern const StageUnit lamellae_unit;  // model/stage_lamellae.cpp
extern const StageUnit colonies_unit;  // model/stage_colonies.cpp
extern const StageUnit ferrite_unit;   // model/stage_ferrite.cpp
extern const StageUnit complete_unit;  // model/engine.cpp

struct StageRow {
  Stage stage;
  // The stage's name in every result: lower case, words joined by '-'; the C
  // and Fortran constants are MORVANE_STAGE_ and the name in upper case with
  // '_' for '-'.
  std::string_view name;
  const StageUnit* unit;
};

inline constexpr std::array stage_table{
    StageRow{Stage::heating, "heating", &heating_unit},
    StageRow{Stage::pearlite_lamellae, "pearlite-lamellae", &lamellae_unit},
    StageRow{Stage::pearlite_colonies, "pearlite-colonies", &colonies_unit},
    StageRow{Stage::ferrite, "ferrite", &ferrite_unit},
    StageRow{Stage::complete, "complete", &complete_unit},
};

inline constexpr std::size_t stage_count = stage_table.size();

constexpr bool stage_table_in_order() {
  for (std::size_t k = 0; k < stage_count; ++k)
    if (static_cast<std::size_t>(stage_table[k].stage) != k) return false;
  return true;
}
static_assert(stage_table_in_order(), "row k of stage_table is the stage of index k");

// Whether `index` (of a saved run, the C interface) is a stage.
constexpr bool is_stage_index(long long index) { return index >= 0 && index < static_cast<long long>(stage_count); }

constexpr const StageRow& stage_row(Stage stage) { return stage_table[static_cast<std::size_t>(stage)]; }

// "heating", "pearlite-lamellae", "pearlite-colonies", "ferrite", "complete":
// literals, so data() is ended by a zero.
constexpr std::string_view stage_name(Stage stage) { return stage_row(stage).name; }

// How a stage's front moves in time at a steady temperature: not at all (no
// front), by equal steps (its speed does not depend on where it is), or with
// the square root of the time (its speed goes inversely with its size, so that
// its square grows linearly).
enum class GrowthLaw { none, linear, parabolic };

// A stage's account of itself at a state of a run (Run::stage_report()), for a
// step that answers to the growth: what its front does, and what the run's
// fractions are. The front's part is 0 for a stage without one.
struct StageReport {
  Stage stage = Stage::heating;
  GrowthLaw law = GrowthLaw::none;
  double front = 0.0;        // m, where the stage's front is
  double entry_front = 0.0;  // m, where the front stood when the stage was entered
  double limit = 0.0;        // m, where the front ends the stage
  double speed = 0.0;        // m/s, the front's speed at the last sub-step
  // The growth law's rate at the start and at the last sub-step of the
  // interval just processed, whether or not the cap held the front: m^2/s
  // for a parabolic front (its speed times its size), m/s for a linear one.
  // Formed only by a walk whose growth is in closed form (a resolved run's),
  // and 0 otherwise; valid in the report taken right after a point.
  double rate_start = 0.0;
  double rate_end = 0.0;
  // Whether the stage's growth stops where the austenite reaches the cap, the
  // equilibrium fraction of the last interval (taken at its start).
  bool capped = false;
  double cap = 0.0;
  // s, time the stage hands on to the first interval of the stage after it,
  // which it enters at the next point (0: none); with the speed times the size
  // of that stage's front at its seed (m^2/s, a parabolic front), which that
  // time moves the seed by.
  double handed_on_s = 0.0;
  double next_seed_rate = 0.0;
  int substeps = 0;  // sub-steps of every processed interval
  double austenite = 0.0, pearlite = 0.0, ferrite = 0.0;  // volume fractions
};

}  // namespace austenite
