#include "studies/cht.hpp"

#include "model/plausibility.hpp"

#include "numtext/numtext.hpp"
#include "studies/parallel.hpp"
#include "studies/columns.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <numeric>
#include <stdexcept>

namespace austenite {
namespace {

std::optional<double> temperature_of(const std::optional<Crossing>& crossing) {
  return crossing ? std::optional<double>(crossing->temperature_C) : std::nullopt;
}

// The heating of one rate, resolved, with the crossings of `levels`.
ScheduleOutcome heating(const Steel& steel, std::shared_ptr<const Network> network, double rate_K_per_s,
                        double peak_C, double hold_s, const Resolution& resolution, std::vector<double> levels,
                        const StopFlag* stop) {
  ScheduleOptions options;
  options.resolution = resolution;
  // A slow heating is millions of processed states: the stop is looked at in
  // every one.
  if (stop != nullptr) options.on_state = [stop](const State&) { stop_if_requested(stop); };
  options.keep_points = false;
  options.austenite_levels = std::move(levels);
  return walk_schedule(steel, NetworkSource(std::move(network)), options,
                       cht_schedule(rate_K_per_s, peak_C, hold_s));
}

void require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument(what);
}

}  // namespace

std::vector<double> default_cht_rates() {
  // Three steps per decade, as the decimal texts read (a double of 2.15e-2 is
  // the nearest to 0.0215, which 2.15 * 0.01 need not be).
  std::vector<double> rates;
  // Five full decades give 15 rates from 0.01 to 464 K/s, and the last decade adds only 1000.
  for (int decade = -2; decade <= 3; ++decade) {
    for (const char* mantissa : {"1", "2.15", "4.64"}) {
      const std::string text = std::string(mantissa) + "e" + std::to_string(decade);
      rates.push_back(std::strtod(text.c_str(), nullptr));
      if (decade == 3) return rates;
    }
  }
  return rates;
}

void check_cht_options(const ChtOptions& options) {
  require(!options.rates.empty(), "a diagram needs at least one heating rate");
  for (const double rate : options.rates) {
    // NaN fails the first comparison and infinity the second, so both get this message before the
    // limit below is tried.
    require(rate > 0.0 && std::isfinite(rate),
            "heating rate " + free_number(rate) + " K/s: a heating rate must be positive and finite");
    require(rate >= slowest_cht_rate, "heating rate " + free_number(rate) + " K/s: the slowest a diagram takes is " +
                                          free_number(slowest_cht_rate) + " K/s");
  }
  // A peak equal to the start would take no time to reach and put two points of the schedule at
  // time zero.
  require(std::isfinite(options.peak_C) && options.peak_C > cht_start_C,
          "peak temperature " + free_number(options.peak_C) + " degC: the heating starts at " +
              free_number(cht_start_C) + " degC, so the peak must lie above it");
  require(options.peak_C <= hottest_schedule_C, "peak temperature " + free_number(options.peak_C) +
                                                    " degC: above " + free_number(hottest_schedule_C) +
                                                    " degC no physical schedule goes");
  require(options.hold_s >= 0.0 && std::isfinite(options.hold_s),
          "hold " + free_number(options.hold_s) + " s: a hold must be zero or positive and finite");
  require(options.hold_s <= longest_diagram_hold_s, "hold " + free_number(options.hold_s) +
                                                        " s: the longest a diagram takes is " +
                                                        free_number(longest_diagram_hold_s) + " s");
}

std::vector<SchedulePoint> cht_schedule(double rate_K_per_s, double peak_C, double hold_s) {
  // At 2 K/s a peak 100 K above the start is reached after 50 s, and a hold of 10 s then ends at
  // 60 s. The rate must not be zero.
  const double at_peak = (peak_C - cht_start_C) / rate_K_per_s;
  std::vector<SchedulePoint> points{{0.0, cht_start_C}, {at_peak, peak_C}};
  // Without a hold this point would repeat the time of the peak.
  if (hold_s > 0.0) points.push_back({at_peak + hold_s, peak_C});
  return points;
}

ChtRow cht_row(const Steel& steel, std::shared_ptr<const Network> network, double rate_K_per_s, double peak_C,
               double hold_s, const Resolution& resolution, const StopFlag* stop) {
  const ScheduleOutcome run =
      heating(steel, std::move(network), rate_K_per_s, peak_C, hold_s, resolution,
              {austenite_start_level, austenite_half_level, austenite_finish_level}, stop);
  ChtRow row;
  row.rate_K_per_s = rate_K_per_s;
  row.start_C = temperature_of(run.austenite_crossings[0]);
  row.half_C = temperature_of(run.austenite_crossings[1]);
  row.finish_C = temperature_of(run.austenite_crossings[2]);
  row.pearlite_gone_C = temperature_of(run.pearlite_gone);
  row.final_austenite = run.final.austenite;
  row.final_state = run.final;
  return row;
}

std::vector<std::optional<double>> cht_level_temperatures(const Steel& steel, std::shared_ptr<const Network> network,
                                                          double rate_K_per_s, double peak_C, double hold_s,
                                                          const std::vector<double>& levels,
                                                          const Resolution& resolution, const StopFlag* stop) {
  const ScheduleOutcome run =
      heating(steel, std::move(network), rate_K_per_s, peak_C, hold_s, resolution, levels, stop);
  std::vector<std::optional<double>> found;
  for (const std::optional<Crossing>& crossing : run.austenite_crossings) found.push_back(temperature_of(crossing));
  return found;
}

std::vector<ChtRow> cht_diagram(const Steel& steel, std::shared_ptr<const Network> network,
                                const ChtOptions& options) {
  check_cht_options(options);
  check_steel(steel);
  refuse_impossible_start(steel);
  const std::size_t count = options.rates.size();
  std::vector<ChtRow> rows(count);

  // The slowest heatings take longest: start them first.
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return options.rates[a] < options.rates[b]; });

  run_indexed(
      order, options.threads,
      [&](std::size_t index) {
        stop_if_requested(options.stop);
        rows[index] = cht_row(steel, network, options.rates[index], options.peak_C, options.hold_s,
                              options.resolution, options.stop);
      },
      options.on_rate_done);
  return rows;
}

void run_indexed(const std::vector<std::size_t>& order, unsigned threads, const std::function<void(std::size_t)>& body,
                 const std::function<void(std::size_t)>& on_done) {
  std::mutex report;
  parallel_for(
      order.size(), threads,
      [&](std::size_t index) {
        // An index is done whether its body succeeded or failed.
        std::exception_ptr failure;
        try {
          body(index);
        } catch (...) {
          // Held back so that on_done hears of the index first; the rethrow below then passes the
          // failure to parallel_for.
          failure = std::current_exception();
        }
        if (on_done) {
          // One report at a time, so on_done needs no lock of its own, but a slow one makes the
          // other threads wait.
          const std::lock_guard lock(report);
          on_done(index);
        }
        if (failure) std::rethrow_exception(failure);
      },
      order);
}

std::string cht_csv_header() { return header_of(cht_columns(), column_set::diagram); }

std::string cht_csv_row(const ChtRow& row) { return csv_row(cht_columns(), column_set::diagram, row); }

}  // namespace austenite
