#pragma once
// Isothermal austenitisation (time-temperature-austenitisation) diagrams: for
// one steel and one network, heating from 20 deg C at one rate to each of a
// list of hold temperatures and holding there, the times from the start of the
// hold to 1 %, 50 % and 99 % austenite and to the pearlite gone, and the
// fraction at the end of the longest hold.
//
// Every run is a resolved run (model/resolve.hpp); the times are the level
// crossings of model/schedule.hpp, interpolated linearly between the processed
// states, inserted ones included, as the continuous-heating diagram's
// temperatures. A
// level already reached during the heating is reached at time 0 of the hold; a
// level not reached by the end of the longest hold is an empty value.
//
// The holds run in parallel, each in a run of its own over the one shared
// network; the rows are the same, to the last bit, for any number of threads.

#include "studies/cht.hpp"

namespace austenite {

// The resolution of the diagram's runs: that of every tool, with time steps of
// at most 0.01 s. Times of a hold are read off the processed intervals, and a
// stage ends up to one interval late, so the default 1 s steps would quantise
// the sub-second times of the hotter holds (the pearlite-gone times then zigzag
// from one hold to the next by a few tenths of a second); with 0.01 s they fall
// smoothly. A hold that has reached its equilibrium costs little however long.
inline constexpr double tta_max_step_s = 0.01;
Resolution default_tta_resolution();

struct TtaOptions {
  std::vector<double> holds;       // deg C, each above cht_start_C and finite
  double rate_K_per_s = 100.0;     // heating rate to the hold, positive and finite
  double longest_hold_s = 1.0e5;   // s, positive and finite
  Resolution resolution = default_tta_resolution();
  unsigned threads = 0;  // 0: one per core
  // Called after each hold is done, with its index in `holds`, one call at a
  // time (for a progress bar).
  std::function<void(std::size_t index)> on_hold_done;
  // Raised from outside: every run stops at its next processed state (a hold
  // near Ac1 takes seconds) with Stopped.
  const StopFlag* stop = nullptr;
};

struct TtaRow {
  double hold_C = 0.0;
  std::optional<double> start_s;          // s from the start of the hold, 1 % austenite
  std::optional<double> half_s;           // 50 %
  std::optional<double> pearlite_gone_s;  // pearlite below 1e-4
  std::optional<double> finish_s;         // 99 %
  double final_austenite = 0.0;           // at the end of the longest hold
  // wt.%, the austenite's mean carbon at the end of the hold.
  double final_austenite_carbon = 0.0;
  State final_state;  // the whole final state (for a quench of it)
};

// Throws std::invalid_argument for options it cannot use (naming the value),
// SteelError for a steel the model refuses; whatever a run throws passes
// through (that of the lowest hold index, whatever the threads).
std::vector<TtaRow> tta_diagram(const Steel& steel, std::shared_ptr<const Network> network,
                                const TtaOptions& options);

// One row: heating at `rate_K_per_s` from cht_start_C to `hold_C`, held for
// `hold_s`; stopped as TtaOptions::stop says.
TtaRow tta_row(const Steel& steel, std::shared_ptr<const Network> network, double hold_C, double rate_K_per_s,
               double hold_s, const Resolution& resolution, const StopFlag* stop = nullptr);

// The schedule of one hold: (0 s, 20 deg C), (start of the hold, hold_C),
// (end of the hold, hold_C).
std::vector<SchedulePoint> tta_schedule(double hold_C, double rate_K_per_s, double hold_s);

void check_tta_options(const TtaOptions& options);

// The diagram's CSV: the columns of tta_columns() (columns.hpp).
std::string tta_csv_header();
std::string tta_csv_row(const TtaRow& row);

}  // namespace austenite
