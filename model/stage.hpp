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
// static_asserts and a test), and a new stage is one row here.

#include <array>
#include <cstddef>
#include <string_view>

namespace austenite {

// The index of a stage is its row in stage_table, and its value in the C
// interface, the Python arrays and the saved runs.
enum class Stage { heating, pearlite_lamellae, pearlite_colonies, ferrite, complete };

struct StageRow {
  Stage stage;
  // The stage's name in every result: lower case, words joined by '-'; the C
  // and Fortran constants are MORVANE_STAGE_ and the name in upper case with
  // '_' for '-'.
  std::string_view name;
};

inline constexpr std::array stage_table{
    StageRow{Stage::heating, "heating"},
    StageRow{Stage::pearlite_lamellae, "pearlite-lamellae"},
    StageRow{Stage::pearlite_colonies, "pearlite-colonies"},
    StageRow{Stage::ferrite, "ferrite"},
    StageRow{Stage::complete, "complete"},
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

}  // namespace austenite
