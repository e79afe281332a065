#pragma once
// Continuous-heating transformation diagrams: for one steel and one network,
// heating from 20 deg C at each of a list of rates to a peak temperature and
// holding there, the temperatures at which the austenite fraction reaches 1 %,
// 50 % and 99 %, the temperature at which the pearlite is gone, and the
// fraction at the end of the hold.
//
// Every run is a resolved run (model/resolve.hpp), and the temperatures are
// the level crossings of model/schedule.hpp: interpolated linearly between the
// processed states, inserted ones included. A level reached only during the
// hold is reached at the peak temperature. A level a run never reaches is an
// empty value, never a number.
//
// The pearlite is gone when its fraction falls below 1e-4 (pearlite_consumed),
// the fraction at which the model leaves the pearlite colonies for the ferrite.
//
// The rates run in parallel, each in a run of its own over the one shared
// network; the rows are the same, to the last bit, for any number of threads.

#include "model/resolve.hpp"
#include "model/schedule.hpp"
#include "studies/stop.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace austenite {

inline constexpr double cht_start_C = 20.0;  // deg C, where every heating starts

// 0.01 to 1000 K/s, three per decade: 1, 2.15 and 4.64 times each power of ten.
std::vector<double> default_cht_rates();

// The slowest heating rate of a diagram, K/s: slower, one heating from 20 degC
// would take longer than a resolved run does at its most (300 K above Ac1 at
// 1e-4 K/s is 3 million processed intervals of 1 s).
inline constexpr double slowest_cht_rate = 1.0e-4;

// The longest hold of a diagram, s (about 116 days): far beyond any
// austenitising treatment, and still a second or so of a resolved run that
// never completes (a hold below Ac3 is stepped at the longest time step).
inline constexpr double longest_diagram_hold_s = 1.0e7;

struct ChtOptions {
  std::vector<double> rates = default_cht_rates();  // K/s, each positive and finite
  double peak_C = 1000.0;                           // deg C, above cht_start_C
  double hold_s = 60.0;                             // s, at the peak; 0 for none
  Resolution resolution = default_resolution();
  unsigned threads = 0;  // 0: default_threads() (parallel.hpp)
  // Raised from outside: the rates not yet run are not run, and the diagram
  // throws Stopped.
  const StopFlag* stop = nullptr;
  // Called after each rate is done, with its index in `rates`, one call at a
  // time from whichever thread ran it (for a progress bar).
  std::function<void(std::size_t index)> on_rate_done;
};

struct ChtRow {
  double rate_K_per_s = 0.0;
  std::optional<double> start_C;          // deg C, 1 % austenite
  std::optional<double> half_C;           // deg C, 50 % austenite
  std::optional<double> pearlite_gone_C;  // deg C, pearlite below 1e-4
  std::optional<double> finish_C;         // deg C, 99 % austenite
  double final_austenite = 0.0;           // at the end of the hold
  State final_state;                      // the whole state then (for a quench of it)
};

// Throws std::invalid_argument for a rate, a peak or a hold it cannot use
// (naming the value), SteelError for a steel the model refuses; whatever a run
// throws passes through (that of the lowest rate index, whatever the threads).
std::vector<ChtRow> cht_diagram(const Steel& steel, std::shared_ptr<const Network> network,
                                const ChtOptions& options);

// One row: heating at `rate_K_per_s` from cht_start_C to `peak_C`, then the
// hold; Stopped at the next processed state once `stop` is raised.
ChtRow cht_row(const Steel& steel, std::shared_ptr<const Network> network, double rate_K_per_s, double peak_C,
               double hold_s, const Resolution& resolution, const StopFlag* stop = nullptr);

// The temperatures (deg C) at which the austenite fraction first reaches each
// of `levels` on the heating of cht_row, interpolated as there; nullopt for a
// level the run never reaches. For other levels than the diagram's own (the
// calibration to measured start and finish temperatures).
std::vector<std::optional<double>> cht_level_temperatures(const Steel& steel, std::shared_ptr<const Network> network,
                                                          double rate_K_per_s, double peak_C, double hold_s,
                                                          const std::vector<double>& levels,
                                                          const Resolution& resolution,
                                                          const StopFlag* stop = nullptr);

// The schedule of one rate.
std::vector<SchedulePoint> cht_schedule(double rate_K_per_s, double peak_C, double hold_s);

// body(index) for every index of `order` (a permutation of 0..size-1), in that
// order of starting, on `threads` threads (0: default_threads()), by
// parallel_for; `on_done(index)` (may be empty) after each, one call at a time.
// A body that throws stops nothing else; the failure of the lowest index is
// rethrown at the end.
void run_indexed(const std::vector<std::size_t>& order, unsigned threads, const std::function<void(std::size_t)>& body,
                 const std::function<void(std::size_t)>& on_done);

// The checks of cht_diagram on the numbers of the options: std::invalid_argument.
void check_cht_options(const ChtOptions& options);

// The diagram's CSV: the columns of cht_columns() (columns.hpp).
std::string cht_csv_header();
// One row: numbers as csv_number writes them, an empty field for a level not reached.
std::string cht_csv_row(const ChtRow& row);

}  // namespace austenite
