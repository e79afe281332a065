#pragma once
// Many thermal histories through the model, in one process on every core.
//
// Each history is one run of the model (a Run, or a ResolvedRun by default) on
// its own steel, over the one shared, immutable driving-force network. Runs
// share no mutable state, so a history's result is the same on any thread and
// in any company; results are handed back in the order of the histories, so
// the output of a batch does not depend on the number of threads or on which
// run finishes first.
//
// A history that fails (a value the model cannot use, a steel it refuses) has
// its message in its result and stops nothing else.

#include "datafiles/column_table.hpp"
#include "model/engine.hpp"
#include "datafiles/equilibrium_choice.hpp"
#include "datafiles/histories.hpp"
#include "studies/parallel.hpp"
#include "model/plausibility.hpp"
#include "studies/quench.hpp"
#include "model/resolve.hpp"
#include "studies/stop.hpp"

#include <any>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace austenite {

struct BatchSettings {
  // A resolved run at `resolution` (the default of every tool that resolves);
  // false: the model's own walk, 1000 sub-steps per interval between the
  // history's points and no points inserted, as morvane runs a schedule.
  bool resolve = true;
  Resolution resolution = default_resolution();
  // Keep the state at every point (false: only the final state is kept).
  bool points = true;
  // Raised from outside: the histories not yet run, and the rest of those
  // under way, fail at once with "stopped by an interrupt".
  const StopFlag* stop = nullptr;
  // Follow each run for the austenite's course (FinalDetail).
  bool detail = false;
  // Quench each final state (quench.hpp) with these settings: the formula
  // quench of a run that stops at its peak, without the cooling only.
  std::optional<QuenchSettings> quench;
  // Follow each history's cooling (Run::set_cooling): the products on cooling
  // after the peak, and a history that ends at its peak quenched as these
  // options say. A job's own grain size (BatchJob::grain_astm) wins over
  // this one's.
  std::optional<CoolingOptions> cooling;
};

// Every setting that changes a result, as text with its numbers to the last
// bit: what the fingerprint of a shard's study holds of the settings, so that
// shards run with other values do not merge. A setting added above that
// changes what a history gives goes in here too.
std::string settings_key(const BatchSettings& settings);

// What a run went through on the way to its final state.
struct FinalDetail {
  // deg C, where the austenite first reached 1 %, 50 % and 99 %, interpolated
  // between the processed states (the level crossings of schedule.hpp); nullopt: never.
  std::optional<double> start_C, half_C, finish_C;
  double time_above_ac1_s = 0.0;  // s, linear between the history's points
};

// A history and the steel it runs on. A `steel_error` that is not empty fails
// the history with that message (the steel was refused or is missing).
// `equilibrium` says where the steel's equilibrium table came from: a history
// that needs the equilibrium at a temperature the table does not cover fails
// with a message naming that file (uncovered_equilibrium).
struct BatchJob {
  History history;
  Steel steel;
  std::string steel_error;
  EquilibriumChoice equilibrium{};
  // The ASTM number of the history's austenite grain, where its steel has one
  // of its own (the cooling's; BatchSettings::cooling's otherwise).
  std::optional<double> grain_astm{};
};

struct HistoryResult {
  std::string id;
  // One state per point of the history, as `morvane --csv` reports a schedule:
  // point k carries the fractions reached at its time and the stage the walk
  // was in on the way there; the last point carries the final state.
  std::vector<State> points;
  State final;                      // the final state: the fractions recomputed at the last point
  double peak_temperature_C = 0.0;  // the highest temperature of the history's points
  std::optional<FinalDetail> detail;     // with BatchSettings::detail
  std::optional<QuenchResult> quenched;  // with BatchSettings::quench: the final state quenched
  std::string error;                // not empty: the history failed; `points` is then empty
  std::string text;                 // what a prepare of stream_batch formed of it (its rows, say)
  std::any prepared;                // the same, of any other kind
  // What the checks of morvane's warnings found in the history's steel, its
  // points and its result (each kind at most once, its first finding); a
  // history that failed may have some too.
  std::vector<Finding> warnings;
  bool ok() const { return error.empty(); }
};

// One history. Never throws for a failure of the history: that is its error.
HistoryResult run_history(const BatchJob& job, const std::shared_ptr<const Network>& network,
                          const BatchSettings& settings);

// All jobs on `threads` threads (0: default_threads()); the results in the
// order of the jobs.
std::vector<HistoryResult> run_batch(const std::vector<BatchJob>& jobs, const std::shared_ptr<const Network>& network,
                                     const BatchSettings& settings, int threads = 0);

// The streaming form, for batches that do not fit in memory: `next` fills in
// the next job (false when there is none) and `done` takes each result, in the
// order of the jobs. `next` is called on a thread of its own, one call at a
// time, while the histories run, and `done` on the calling thread only, so
// that reading, running and writing overlap; `prepare`, where given, is called
// on the thread that ran the history, right after it (to format its rows
// there, say: any number of results at once; a std::bad_alloc of it fails
// that history alone, "out of memory: the rows of its N points ..."). Jobs read but
// not yet handed to `done` are held, at most `window` of them (0: 64 per
// thread, so that a history much slower than the others does not leave the
// threads idle), and beyond 2 * threads of them no more than
// `most_held_points` points in all, so memory stays flat however many jobs
// there are and however long each is. An exception from `next` or `done`
// stops the work (the runs under way are finished and dropped) and passes
// through.
inline constexpr std::size_t most_held_points = 2000000;  // about 130 MB of histories and results
void stream_batch(const std::function<bool(BatchJob&)>& next, const std::function<void(HistoryResult&)>& done,
                  const std::shared_ptr<const Network>& network, const BatchSettings& settings, int threads = 0,
                  std::size_t window = 0, const std::function<void(HistoryResult&)>& prepare = {});

// The results files of a batch. Per point:
//   id,time_s,temperature_C,austenite,pearlite,ferrite,stage
// one row per point of every history that did not fail, the rows of
// `morvane --csv` with the id in front. Final (--final):
//   id,end_time_s,peak_temperature_C,austenite,pearlite,ferrite,stage
// one row per history: the time of its last point, its highest temperature and
// the final fractions and stage. With the detail, then
//   austenite_carbon_wt,T_1_C,T_50_C,T_99_C,time_above_ac1_s
// the austenite's mean carbon in the final state (without the cooling the peak
// of the austenite; with it, of the austenite left), the temperatures of
// 1 %, 50 % and 99 % austenite (empty where not reached) and the time above
// Ac1; with the quench, then martensite,retained_austenite,hardness_HV; with
// the cooling, then
//   cooling_ferrite,cooling_pearlite,bainite,martensite,retained_austenite,hardness_HV
// what formed on cooling in the final state (the quench's columns among them),
// and the rows per point have the same columns as `morvane --cooling --csv`.
// (The columns, their headers and how each is read: columns.hpp.)
void write_points_rows(std::ostream& out, const HistoryResult& result, bool cooled = false);
void write_points_rows(std::string& out, const HistoryResult& result, bool cooled = false);  // appended to `out`
// With the columns of the detail and the quench where the result has them, and
// of the cooling where `cooled`.
std::string final_row(const HistoryResult& result, bool cooled = false);
// The same rows as values for a table of columns (column_table.hpp), whose
// columns are batch_points_columns() and batch_final_columns() (id and stage
// texts, the rest numbers; an empty field is NaN).
void add_points_columns(ColumnBlock& block, const HistoryResult& result, bool cooled = false);
void add_final_columns(ColumnBlock& block, const HistoryResult& result, bool cooled = false);

// The error file: "id,kind,message", a row "id,error,..." per failed history
// and a row "id,warning,..." per warning of a history, the message in double
// quotes (a quote within it doubled), since it may hold commas.
std::string error_row(const HistoryResult& result);
// A warning of a history in the error file: id,warning,"the message".
std::string warning_row(const std::string& id, const std::string& message);

}  // namespace austenite
