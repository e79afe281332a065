#include "studies/ttt.hpp"

#include "model/cooling.hpp"
#include "model/cooling_bainite.hpp"
#include "model/cooling_kinetics.hpp"
#include "numtext/numtext.hpp"
#include "studies/cht.hpp"
#include "studies/columns.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace austenite {
namespace {

void require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument(what);
}

// s: the first point of a hold, and the points per decade after it. The
// times of the levels do not depend on them (the sums grow linearly at a
// constant temperature and each time is taken from the rate); they set how
// soon a hold that has nothing left to form ends.
constexpr double first_point_s = 1.0e-3;
constexpr int points_per_decade = 20;

struct SteelConstants {
  double ms_C;
  double km_alpha;
};

SteelConstants martensite_of(const std::array<double, 7>& w, MsFormula formula) {
  // w: C, Si, Mn, Cr, Ni, Mo, V
  if (formula == MsFormula::andrews) return {ms_andrews(w[0], w[2], w[4], w[3], w[5]), km_rate_per_K};
  return {ms_van_bohemen(w[0], w[1], w[2], w[3], w[4], w[5]), km_alpha_van_bohemen(w[0], w[1], w[2], w[3], w[4], w[5])};
}

TttRow held_row(const CoolingSteel& steel, double hold_C, double longest_hold_s, const StopFlag* stop) {
  Cooling cooling(steel);
  // Fully austenitic at the steel's carbon, quenched in no time to the hold.
  cooling.start(0.0, std::max(steel.ae3_C, hold_C), 1.0, 0.0, 0.0, steel.composition[0]);
  cooling.advance(0.0, hold_C);
  const std::array<double, 2> levels{li_s(cooling_start_level), li_s(ttt_finish_level)};
  std::array<double, cooling_product_count> rate{};
  for (int p = 0; p < cooling_product_count; ++p) rate[p] = product_rate(cooling_products[p], steel, hold_C);
  std::array<std::array<std::optional<double>, 2>, cooling_product_count> times;
  double t0 = 0.0;
  for (long j = 0; t0 < longest_hold_s; ++j) {
    const CoolingMemory& m = cooling.memory();
    bool more = m.austenite > 0.0 && !m.martensite_begun;
    if (more) {
      more = false;
      for (int p = 0; p < cooling_product_count; ++p) {
        if (!m.closed[p] && rate[p] > 0.0 && !times[p][1]) more = true;
      }
    }
    if (!more) break;
    if ((j & 63) == 0) stop_if_requested(stop);
    const double t1 =
        std::min(first_point_s * std::pow(10.0, static_cast<double>(j) / points_per_decade), longest_hold_s);
    const std::array<double, cooling_product_count> before = m.sum;
    cooling.advance(t1, hold_C);
    for (int p = 0; p < cooling_product_count; ++p) {
      for (int level = 0; level < 2; ++level) {
        if (times[p][level] || !(before[p] < levels[level] && cooling.memory().sum[p] >= levels[level])) continue;
        // The sum grew at the one rate of the hold until it passed the level
        // (a product ended within the interval stopped after that).
        times[p][level] = t0 + (levels[level] - before[p]) / rate[p];
      }
    }
    t0 = t1;
  }
  TttRow row;
  row.hold_C = hold_C;
  row.ferrite_start_s = times[cooling_ferrite][0];
  row.ferrite_finish_s = times[cooling_ferrite][1];
  row.pearlite_start_s = times[cooling_pearlite][0];
  row.pearlite_finish_s = times[cooling_pearlite][1];
  row.bainite_start_s = times[cooling_bainite][0];
  row.bainite_finish_s = times[cooling_bainite][1];
  const CooledFractions f = cooling.fractions();
  row.ferrite = f.ferrite;
  row.pearlite = f.pearlite;
  row.bainite = f.bainite;
  row.martensite = f.martensite;
  row.austenite = f.austenite;
  return row;
}

}  // namespace

std::vector<double> default_ttt_holds(const Steel& steel, const CoolingOptions& cooling) {
  const CoolingSteel c = cooling_steel(steel, cooling);
  const double ms = martensite_of(c.composition, cooling.ms_formula).ms_C;
  const double step = ttt_default_hold_step_K;
  std::vector<double> holds;
  for (double k = std::floor(std::max(ms, 20.0) / step) + 1.0; k * step < c.ae3_C; k += 1.0) holds.push_back(k * step);
  return holds;
}

void check_ttt_options(const TttOptions& options) {
  require(!options.holds.empty(), "a diagram needs at least one hold temperature");
  for (const double hold : options.holds) {
    require(std::isfinite(hold), "hold temperature " + free_number(hold) + " degC: it must be finite");
    require(hold > start_temperature_C && hold <= hottest_schedule_C,
            "hold temperature " + free_number(hold) + " degC: a hold lies above " + free_number(start_temperature_C) +
                " and at most " + free_number(hottest_schedule_C) + " degC");
  }
  require(options.longest_hold_s > 0.0 && options.longest_hold_s <= ttt_longest_hold_s,
          "longest hold " + free_number(options.longest_hold_s) + " s: a hold must be positive and at most " +
              free_number(ttt_longest_hold_s) + " s");
  check_cooling_options(options.cooling);
}

TttDiagram ttt_diagram(const Steel& steel, const TttOptions& options) {
  check_ttt_options(options);
  check_steel(steel);
  const CoolingSteel c = cooling_steel(steel, options.cooling);
  TttDiagram diagram;
  diagram.ae3_C = c.ae3_C;
  diagram.ae1_C = c.ae1_C;
  diagram.bs_C = bainite_start_of(c.composition);
  const SteelConstants martensite = martensite_of(c.composition, options.cooling.ms_formula);
  diagram.ms_C = martensite.ms_C;
  diagram.km_alpha = martensite.km_alpha;
  const std::size_t count = options.holds.size();
  diagram.rows.resize(count);
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  run_indexed(
      order, options.threads,
      [&](std::size_t index) {
        stop_if_requested(options.stop);
        diagram.rows[index] = held_row(c, options.holds[index], options.longest_hold_s, options.stop);
      },
      options.on_hold_done);
  return diagram;
}

std::string ttt_csv_header() { return header_of(ttt_columns(), column_set::diagram); }

std::string ttt_csv_row(const TttRow& row) { return csv_row(ttt_columns(), column_set::diagram, row); }

}  // namespace austenite
