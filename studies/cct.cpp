#include "studies/cct.hpp"

#include "model/cooling.hpp"
#include "model/cooling_bainite.hpp"
#include "model/cooling_kinetics.hpp"
#include "model/plausibility.hpp"
#include "numtext/numtext.hpp"
#include "studies/cht.hpp"
#include "studies/columns.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <stdexcept>

namespace austenite {
namespace {

void require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument(what);
}

// The cooling of one rate from the austenitised state, with the temperatures
// at which each diffusional product's sum passes S(cooling_start_level).
CctRow cooled_row(const CoolingSteel& cooling_steel, const State& austenitised, double from_C, double rate_K_per_s,
                  const StopFlag* stop) {
  Cooling cooling(cooling_steel);
  cooling.start(austenitised.time, austenitised.temperature, austenitised.austenite, austenitised.pearlite,
                austenitised.ferrite, austenitised.austenite_carbon);
  const double start_sum = li_s(cooling_start_level);
  std::array<std::optional<double>, cooling_product_count> start;
  const long points = static_cast<long>(std::ceil((from_C - cct_end_C) / cct_point_step_K - 1e-9));
  double before = from_C;
  for (long k = 1; k <= points; ++k) {
    if ((k & 1023) == 0) stop_if_requested(stop);
    const double t_C = k == points ? cct_end_C : from_C - cct_point_step_K * static_cast<double>(k);
    const std::array<double, cooling_product_count> sums = cooling.memory().sum;
    cooling.advance(austenitised.time + (from_C - t_C) / rate_K_per_s, t_C);
    const CoolingMemory& m = cooling.memory();
    for (int p = 0; p < cooling_product_count; ++p) {
      if (start[p] || !m.begun[p]) continue;
      if (sums[p] == 0.0 && p == cooling_ferrite && m.prior_ferrite > cooling_surviving_ferrite) {
        // Ferrite that grows on the ferrite the heating left starts as soon
        // as it can grow: at Ae3, or where the cooling began below it.
        start[p] = std::min(cooling_steel.ae3_C, from_C);
        continue;
      }
      // Linear in the sum between the points (the sum grows at the rate of
      // the temperature in between, which changes little over the step).
      const double share = (start_sum - sums[p]) / (m.sum[p] - sums[p]);
      start[p] = before + (t_C - before) * std::clamp(share, 0.0, 1.0);
    }
    before = t_C;
  }
  const CoolingMemory& m = cooling.memory();
  const CooledFractions f = cooling.fractions();
  CctRow row;
  row.rate_K_per_s = rate_K_per_s;
  row.ferrite = m.prior_ferrite + f.ferrite;
  row.pearlite = m.prior_pearlite + f.pearlite;
  row.bainite = f.bainite;
  row.martensite = f.martensite;
  row.retained_austenite = f.austenite;
  const std::array<double, cooling_product_count> formed{f.ferrite, f.pearlite, f.bainite};
  std::array<std::optional<double>*, cooling_product_count> starts{&row.ferrite_start_C, &row.pearlite_start_C,
                                                                    &row.bainite_start_C};
  for (int p = 0; p < cooling_product_count; ++p) {
    if (formed[p] >= cct_least_fraction) *starts[p] = start[p];
  }
  if (m.martensite_begun && f.martensite >= cct_least_fraction) {
    // The Koistinen-Marburger share reaches 0.01 of the austenite at Ms.
    const double one_percent_C = m.ms_C - std::log(1.0 / (1.0 - cooling_start_level)) / m.km_alpha;
    if (one_percent_C >= cct_end_C) row.martensite_start_C = one_percent_C;
  }
  const CooledHardness h = cooling.hardness();
  if (!std::isnan(h.hv)) row.hardness_HV = h.hv;
  row.hardness_carbon_capped = h.carbon_capped;
  return row;
}

}  // namespace

std::vector<double> default_cct_rates() {
  // As the decimal texts read, 3e-2 the double nearest to 0.03.
  std::vector<double> rates;
  for (int decade = -2; decade <= 3; ++decade) {
    for (const char* mantissa : {"1", "3"}) {
      const std::string text = std::string(mantissa) + "e" + std::to_string(decade);
      rates.push_back(std::strtod(text.c_str(), nullptr));
      if (decade == 3) return rates;
    }
  }
  return rates;
}

void check_cct_options(const CctOptions& options) {
  require(!options.rates.empty(), "a diagram needs at least one cooling rate");
  for (const double rate : options.rates) {
    require(rate > 0.0 && std::isfinite(rate),
            "cooling rate " + free_number(rate) + " K/s: a cooling rate must be positive and finite");
    require(rate >= slowest_cct_rate && rate <= fastest_cct_rate,
            "cooling rate " + free_number(rate) + " K/s: a diagram takes rates from " + free_number(slowest_cct_rate) +
                " to " + free_number(fastest_cct_rate) + " K/s");
  }
  if (options.from_C) {
    const double from = *options.from_C;
    require(std::isfinite(from) && from > cct_start_C,
            "austenitising temperature " + free_number(from) + " degC: the heating starts at " +
                free_number(cct_start_C) + " degC, so it must lie above it");
    require(from <= hottest_schedule_C, "austenitising temperature " + free_number(from) + " degC: above " +
                                            free_number(hottest_schedule_C) + " degC no physical schedule goes");
  }
  require(options.hold_s >= 0.0 && std::isfinite(options.hold_s),
          "hold " + free_number(options.hold_s) + " s: a hold must be zero or positive and finite");
  require(options.hold_s <= longest_diagram_hold_s, "hold " + free_number(options.hold_s) +
                                                        " s: the longest a diagram takes is " +
                                                        free_number(longest_diagram_hold_s) + " s");
  check_cooling_options(options.cooling);
  check_resolution(options.resolution);
}

double cct_from_C(const Steel& steel, const CctOptions& options) {
  return options.from_C ? *options.from_C : steel_ac3(steel).value + cct_above_ac3_K;
}

std::vector<SchedulePoint> cct_heating_schedule(double from_C, double hold_s) {
  const double at_from = (from_C - cct_start_C) / cct_heating_rate;
  std::vector<SchedulePoint> points{{0.0, cct_start_C}, {at_from, from_C}};
  if (hold_s > 0.0) points.push_back({at_from + hold_s, from_C});
  return points;
}

std::vector<SchedulePoint> cct_schedule(double from_C, double hold_s, double rate_K_per_s) {
  std::vector<SchedulePoint> points = cct_heating_schedule(from_C, hold_s);
  const double start = points.back().time_s;
  const long count = static_cast<long>(std::ceil((from_C - cct_end_C) / cct_point_step_K - 1e-9));
  for (long k = 1; k <= count; ++k) {
    const double t_C = k == count ? cct_end_C : from_C - cct_point_step_K * static_cast<double>(k);
    points.push_back({start + (from_C - t_C) / rate_K_per_s, t_C});
  }
  return points;
}

CctDiagram cct_diagram(const Steel& steel, std::shared_ptr<const Network> network, const CctOptions& options) {
  check_cct_options(options);
  check_steel(steel);
  refuse_impossible_start(steel);
  const CoolingSteel cooling_steel_of_options = cooling_steel(steel, options.cooling);
  CctDiagram diagram;
  diagram.from_C = cct_from_C(steel, options);
  diagram.hold_s = options.hold_s;
  require(diagram.from_C > steel.ac1 && diagram.from_C > cct_end_C,
          "austenitising temperature " + free_number(diagram.from_C) + " degC: at or below the steel's Ac1 (" +
              free_number(steel.ac1) + " degC) no austenite forms to transform on cooling");
  require(diagram.from_C <= hottest_schedule_C, "austenitising temperature " + free_number(diagram.from_C) +
                                                    " degC: above " + free_number(hottest_schedule_C) +
                                                    " degC no physical schedule goes");
  diagram.ae3_C = cooling_steel_of_options.ae3_C;
  diagram.ae1_C = cooling_steel_of_options.ae1_C;
  diagram.bs_C = bainite_start_of(steel.composition);
  const auto& w = steel.composition;  // C, Si, Mn, Cr, Ni, Mo, V
  diagram.ms_C = options.cooling.ms_formula == MsFormula::andrews ? ms_andrews(w[0], w[2], w[4], w[3], w[5])
                                                                  : ms_van_bohemen(w[0], w[1], w[2], w[3], w[4], w[5]);

  // The austenitising, once for every rate: the state at its last point (the
  // cooling takes over from there, not from finish()'s recomputed one).
  ScheduleOptions heating;
  heating.resolution = options.resolution;
  heating.keep_points = false;
  if (options.stop != nullptr) heating.on_state = [&](const State&) { stop_if_requested(options.stop); };
  const std::vector<SchedulePoint> schedule = cct_heating_schedule(diagram.from_C, options.hold_s);
  heating.on_point = [&](std::size_t index, const State&, const State& reached) {
    if (index + 1 == schedule.size()) diagram.austenitised = reached;
  };
  walk_schedule(steel, NetworkSource(std::move(network)), heating, schedule);
  require(diagram.austenitised.austenite > 0.0,
          "austenitising at " + free_number(diagram.from_C) + " degC for " + free_number(options.hold_s) +
              " s forms no austenite to transform on cooling; give a higher --from or a longer --hold");

  const std::size_t count = options.rates.size();
  diagram.rows.resize(count);
  // The slowest coolings take longest: start them first.
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return options.rates[a] < options.rates[b]; });
  run_indexed(
      order, options.threads,
      [&](std::size_t index) {
        stop_if_requested(options.stop);
        diagram.rows[index] =
            cooled_row(cooling_steel_of_options, diagram.austenitised, diagram.from_C, options.rates[index], options.stop);
      },
      options.on_rate_done);
  return diagram;
}

CoolingLineSources cooling_line_sources(const Steel& steel, const std::string& steel_shown) {
  CoolingLineSources sources;
  switch (steel_ac3(steel).source) {
    case Ac3Source::given: sources.ae3 = "the steel's Ac3 from " + steel_shown; break;
    case Ac3Source::table: sources.ae3 = "the steel's Ac3 from the equilibrium table"; break;
    case Ac3Source::andrews: sources.ae3 = "the steel's Ac3 by Andrews' formula"; break;
  }
  sources.ae1 = "the steel's Ac1 from " + steel_shown;
  return sources;
}

std::string cct_csv_header() { return header_of(cct_columns(), column_set::diagram); }

std::string cct_csv_row(const CctRow& row) { return csv_row(cct_columns(), column_set::diagram, row); }

}  // namespace austenite
