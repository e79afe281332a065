#include "studies/tta.hpp"

#include "numtext/numtext.hpp"
#include "model/plausibility.hpp"
#include "studies/columns.hpp"

#include <cmath>
#include <numeric>
#include <stdexcept>

namespace austenite {
namespace {

void require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument(what);
}

// s from the start of the hold at `hold_start` of a crossing: 0 where it lies
// in the heating.
std::optional<double> hold_time(const std::optional<Crossing>& crossing, double hold_start) {
  // An empty result means never reached and stays distinct from 0. With the hold starting at 7.1
  // s, a crossing at 8.5 s gives 1.4 s and one at 6 s gives 0.
  if (!crossing) return std::nullopt;
  return crossing->time_s <= hold_start ? 0.0 : crossing->time_s - hold_start;
}

}  // namespace

Resolution default_tta_resolution() {
  Resolution r = default_resolution();
  r.max_step_s = tta_max_step_s;
  return r;
}

std::vector<SchedulePoint> tta_schedule(double hold_C, double rate_K_per_s, double hold_s) {
  // For 730 deg C at 100 K/s from 20 deg C the hold starts at 710 / 100 = 7.1 s. The rate must be
  // above 0 and the hold above the start for the times to increase; check_tta_options sees to that
  // for a diagram, while a direct caller of tta_row has to do so itself.
  const double at_hold = (hold_C - cht_start_C) / rate_K_per_s;
  return {{0.0, cht_start_C}, {at_hold, hold_C}, {at_hold + hold_s, hold_C}};
}

TtaRow tta_row(const Steel& steel, std::shared_ptr<const Network> network, double hold_C, double rate_K_per_s,
               double hold_s, const Resolution& resolution, const StopFlag* stop) {
  const std::vector<SchedulePoint> schedule = tta_schedule(hold_C, rate_K_per_s, hold_s);
  ScheduleOptions options;
  options.resolution = resolution;
  // The row is made from the crossings and the final state alone, so the points along the way need
  // not be kept.
  options.keep_points = false;
  // The exception leaves through walk_schedule and ends the run. The callback holds only the
  // pointer, so the flag must outlive the run.
  if (stop != nullptr) options.on_state = [stop](const State&) { stop_if_requested(stop); };
  // The shared pointer is moved from here and must not be used below.
  const ScheduleOutcome run = walk_schedule(steel, NetworkSource(std::move(network)), options, schedule);
  const double hold_start = schedule[1].time_s;
  TtaRow row;
  row.hold_C = hold_C;
  // The crossings are indexed by level: 0 for 1 %, 1 for 50 % and 2 for 99 % austenite.
  row.start_s = hold_time(run.austenite_crossings[0], hold_start);
  row.half_s = hold_time(run.austenite_crossings[1], hold_start);
  row.finish_s = hold_time(run.austenite_crossings[2], hold_start);
  row.pearlite_gone_s = hold_time(run.pearlite_gone, hold_start);
  row.final_austenite = run.final.austenite;
  row.final_austenite_carbon = run.final.austenite_carbon;
  row.final_state = run.final;
  return row;
}

void check_tta_options(const TtaOptions& options) {
  require(!options.holds.empty(), "a diagram needs at least one hold temperature");
  for (const double hold : options.holds) {
    require(std::isfinite(hold) && hold > cht_start_C,
            "hold temperature " + free_number(hold) + " degC: the heating starts at " + free_number(cht_start_C) +
                " degC, so a hold must lie above it");
    require(hold <= hottest_schedule_C, "hold temperature " + free_number(hold) + " degC: above " +
                                            free_number(hottest_schedule_C) + " degC no physical schedule goes");
  }
  require(options.rate_K_per_s > 0.0 && std::isfinite(options.rate_K_per_s),
          "heating rate " + free_number(options.rate_K_per_s) + " K/s: a heating rate must be positive and finite");
  // As the diagram of continuous heating: slower heatings are work for hours.
  require(options.rate_K_per_s >= slowest_cht_rate, "heating rate " + free_number(options.rate_K_per_s) +
                                                        " K/s: the slowest a diagram takes is " +
                                                        free_number(slowest_cht_rate) + " K/s");
  require(options.longest_hold_s > 0.0 && std::isfinite(options.longest_hold_s),
          "longest hold " + free_number(options.longest_hold_s) + " s: a hold must be positive and finite");
  require(options.longest_hold_s <= longest_diagram_hold_s, "longest hold " + free_number(options.longest_hold_s) +
                                                               " s: the longest a diagram takes is " +
                                                               free_number(longest_diagram_hold_s) + " s");
  check_resolution(options.resolution);
  // A hold is stepped at the resolution's longest time step all the way: one
  // whose pieces would pass half the bound on a resolved interval's pieces is
  // refused at once, where its run would fail on the bound after seconds.
  const double most_hold_s = 0.5 * double(options.resolution.most_pieces) * options.resolution.max_step_s;
  require(options.longest_hold_s <= most_hold_s,
          "longest hold " + free_number(options.longest_hold_s) + " s: at time steps of " +
              free_number(options.resolution.max_step_s) + " s a hold of more than " + free_number(most_hold_s) +
              " s needs more pieces than a resolved run takes (" +
              free_number(double(options.resolution.most_pieces)) + "); give a shorter hold or a longer time step");
}

std::vector<TtaRow> tta_diagram(const Steel& steel, std::shared_ptr<const Network> network,
                                const TtaOptions& options) {
  check_tta_options(options);
  check_steel(steel);
  refuse_impossible_start(steel);
  const std::size_t count = options.holds.size();
  std::vector<TtaRow> rows(count);
  // The holds nearest Ac1 take longest: start the coolest first.
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return options.holds[a] < options.holds[b]; });
  run_indexed(
      order, options.threads,
      [&](std::size_t index) {
        stop_if_requested(options.stop);
        rows[index] = tta_row(steel, network, options.holds[index], options.rate_K_per_s, options.longest_hold_s,
                              options.resolution, options.stop);
      },
      options.on_hold_done);
  return rows;
}

std::string tta_csv_header() { return header_of(tta_columns(), column_set::diagram); }

std::string tta_csv_row(const TtaRow& row) { return csv_row(tta_columns(), column_set::diagram, row); }

}  // namespace austenite
