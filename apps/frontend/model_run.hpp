#pragma once
// The morvane program over the engine: reads "inputfile3" and the schedule
// "temperature" of a run directory, writes the results table "outputfile2"
// there as the run goes (in blocks: a failure or a signal still leaves every
// row made before it, see outdat2.hpp) and the model's console text to
// `console`, exactly as the model always has. Options add to that; they change
// nothing of it.
//
// Input and output failures are IoErrors, thrown where they are found, after
// whatever the model had made by then; the table's rows held in memory are
// written out as the error leaves.

#include "apps/frontend/equilibrium_option.hpp"
#include "datafiles/network_choice.hpp"
#include "studies/quench.hpp"
#include "model/resolve.hpp"
#include "model/schedule.hpp"
#include "studies/columns.hpp"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace austenite {

inline constexpr const char* schedule_name = "temperature";

struct ModelOptions {
  std::filesystem::path dir = ".";  // the run directory of the fixed-name files
  // The steel from this file (in the layout of "inputfile3") in place of the
  // run directory's "inputfile3"; a relative name is taken from the working
  // directory.
  std::optional<std::filesystem::path> steel;
  NetworkChoice network;            // the run directory's own files unless chosen
  EquilibriumChoice equilibrium;    // the built-in fits unless a table is chosen
  // Also the results at full precision, one row per schedule point, written
  // whole or not at all.
  std::optional<std::filesystem::path> csv;
  // The CSV with one more column, austenite_carbon_wt: the mean carbon of the
  // austenite (model/austenite_carbon.hpp).
  bool csv_carbon = false;
  // The CSV with the predicted dilatation's columns (dilatation,
  // transformation_strain) computed with these coefficients.
  std::optional<Expansion> dilatation;
  // A resolved run: points inserted between the schedule's within these steps
  // above Ac1; the table and the CSV still have one row per schedule point.
  std::optional<Resolution> resolution;
  // A resolved run's CSV with every state it computed, the inserted ones
  // among the schedule's points, and the column `inserted` (1 for those).
  bool dense = false;
  // The schedule made from segments (morvane --schedule TEXT,
  // datafiles/schedule_text.hpp) in place of the "temperature" file of the run
  // directory; messages name it `schedule_source` and its points by number.
  std::optional<std::vector<SchedulePoint>> schedule;
  std::string schedule_source = "--schedule";
  // Sub-steps of every interval of a run that is not resolved: the model's own
  // unless set. No option of the program's: the fuzz harnesses bound their work
  // with it (the same code paths as the model's 1000 at a fraction of the cost).
  std::optional<int> substeps;
  // The final state after a quench (apps/quench/quench.hpp), a small CSV
  // written whole or not at all. The critical rate V1 goes to `warnings` as a
  // note, and a cooling slower than it (the schedule's through 700 degC, or
  // `quench_rate_K_per_s`) as a warning.
  std::optional<std::filesystem::path> quench_csv;
  QuenchSettings quench;
  std::optional<double> quench_rate_K_per_s;  // the user's quench; also the Vr of the hardness
  // The cooling half (morvane --cooling): the products on cooling after the
  // peak, a schedule that ends at its peak quenched by --quench-temperature and
  // --quench-rate, the --csv file with the cooling's columns, the quench CSV
  // of the cooled final state. Unset: the heating model alone.
  std::optional<CoolingOptions> cooling;
  // Warnings about input that runs but is probably a mistake, "morvane:
  // warning: ..." lines (standard error for the program); null: none. They
  // change nothing else the run writes.
  std::ostream* warnings = nullptr;
  // morvane without arguments (or with --dir and --no-warnings alone) takes
  // its inputs as they are: a colony of more lamellae than any real steel has
  // (model/plausibility.hpp, the bound on the colony stage's work) is a
  // warning there and refused with any other option, and a schedule file
  // without its terminating point is an error there, and with any other option
  // a warning and the run of the points it has.
  bool as_given = false;
};

void run_model(const ModelOptions& options, std::ostream& console);

// The program as it runs without arguments: run directory `dir` (as_given).
void run_model(const std::filesystem::path& dir, std::ostream& console);

}  // namespace austenite
