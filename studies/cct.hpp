#pragma once
// Continuous-cooling transformation diagrams: for one steel, austenitised by
// the heating model and then cooled at each of a list of constant rates to
// 20 deg C, the temperatures at which ferrite, pearlite, bainite and
// martensite start and what the steel is made of at the end, with its
// hardness (model/cooling.hpp, docs/cct-ttt.md).
//
// The austenitising: heated from 20 deg C at cct_heating_rate to `from_C`
// (by default the steel's Ac3 + 50 K) and held there for `hold_s` (by default
// 300 s), in one resolved run (model/resolve.hpp) whose state at the end of
// the hold every rate starts its cooling from. The cooling is the cooling
// walk of Run::set_cooling (cooling_steel()), fed points cct_point_step_K
// apart: a row equals, to the bit, a run with the cooling fed the same
// heating and the same cooling points (cct_schedule).
//
// A product starts where it reaches 1 % of what it forms: the diffusional
// products where their normalised fraction X reaches cooling_start_level, that
// is where the additivity sum of the product, the integral of its rate k(T)
// over the cooling from its start temperature, reaches S(0.01) (on the
// cooling's own sub-steps; linearly interpolated between the points); the
// martensite where the Koistinen-Marburger share of the austenite at Ms
// reaches 0.01, at Ms - ln(1/0.99) / alpha. A product that never starts, or
// forms less than cct_least_fraction of the volume by the end, has no start.
//
// The rates run in parallel, each a cooling of its own from the one
// austenitised state; the rows are the same for any number of threads.

#include "model/engine.hpp"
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

inline constexpr double cct_start_C = 20.0;         // deg C, where the heating starts
inline constexpr double cct_end_C = 20.0;           // deg C, where every cooling ends
inline constexpr double cct_heating_rate = 10.0;    // K/s, to the austenitising temperature
inline constexpr double cct_above_ac3_K = 50.0;     // the default austenitising temperature: Ac3 + this
inline constexpr double cct_default_hold_s = 300.0;  // s, the default hold there
// K between the points of a cooling: the starts are interpolated between
// them, and the ferrite's near Ae3 (its rate grows as the cube of the
// undercooling) wants them close.
inline constexpr double cct_point_step_K = 0.1;
// A product that forms less than this volume fraction has no start.
inline constexpr double cct_least_fraction = 1.0e-3;
// The slowest and fastest rates a diagram takes, K/s: slower, a cooling from
// 1000 degC is a month; faster, beyond any quench.
inline constexpr double slowest_cct_rate = 1.0e-3;
inline constexpr double fastest_cct_rate = 1.0e5;

// K/s: 0.01 to 1000, at 1 and 3 times each power of ten.
std::vector<double> default_cct_rates();

struct CctOptions {
  std::vector<double> rates = default_cct_rates();  // K/s, each positive and finite
  std::optional<double> from_C;                     // deg C; unset: the steel's Ac3 + cct_above_ac3_K
  double hold_s = cct_default_hold_s;               // s, at from_C; 0 for none
  // The grain size, the Ms formula and the prior hardness of the cooling; the
  // quench fields are not used (every cooling is followed to cct_end_C).
  CoolingOptions cooling;
  Resolution resolution = default_resolution();  // of the austenitising run
  unsigned threads = 0;                          // 0: default_threads() (parallel.hpp)
  const StopFlag* stop = nullptr;                // raised: Stopped at the next rate or point
  std::function<void(std::size_t index)> on_rate_done;  // one call at a time, for a progress bar
};

struct CctRow {
  double rate_K_per_s = 0.0;
  // deg C, where each product starts; empty where it does not.
  std::optional<double> ferrite_start_C;
  std::optional<double> pearlite_start_C;
  std::optional<double> bainite_start_C;
  std::optional<double> martensite_start_C;
  // Volume fractions at cct_end_C, summing to 1: the ferrite and pearlite
  // count what the austenitising left besides what formed on cooling.
  double ferrite = 0.0;
  double pearlite = 0.0;
  double bainite = 0.0;
  double martensite = 0.0;
  double retained_austenite = 0.0;
  std::optional<double> hardness_HV;  // the rule of mixtures of the phases
  bool hardness_carbon_capped = false;
};

struct CctDiagram {
  double from_C = 0.0;       // deg C, the austenitising temperature
  double hold_s = 0.0;       // s
  State austenitised;        // the state at the end of the hold
  double ae3_C = 0.0;        // deg C, the cooling's Ae3 (the steel's Ac3)
  double ae1_C = 0.0;        // its Ae1 (the steel's Ac1)
  double bs_C = 0.0;         // Bs of the steel's composition
  double ms_C = 0.0;         // Ms of the steel's carbon, by the options' formula
  std::vector<CctRow> rows;  // one per rate, in the order given
};

// std::invalid_argument naming the value for options it cannot use;
// SteelError for a steel the model refuses (or one whose Ac3 is not above its
// Ac1); whatever a run throws passes through.
CctDiagram cct_diagram(const Steel& steel, std::shared_ptr<const Network> network, const CctOptions& options);
void check_cct_options(const CctOptions& options);

// The austenitising temperature of `options` for `steel`, deg C.
double cct_from_C(const Steel& steel, const CctOptions& options);

// The heating and hold of the austenitising, then the cooling at
// `rate_K_per_s` to cct_end_C in points cct_point_step_K apart: the whole
// schedule of one row (for a run that checks it).
std::vector<SchedulePoint> cct_heating_schedule(double from_C, double hold_s);
std::vector<SchedulePoint> cct_schedule(double from_C, double hold_s, double rate_K_per_s);

// Where the Ae3 and Ae1 of the diagrams on cooling come from, as their
// titles and console lines say: "the steel's Ac3 from inputfile3" (or "by
// Andrews' formula", "from the equilibrium table") and "the steel's Ac1 from
// inputfile3", `steel_shown` naming the steel.
struct CoolingLineSources {
  std::string ae3;
  std::string ae1;
};
CoolingLineSources cooling_line_sources(const Steel& steel, const std::string& steel_shown);

// The diagram's CSV: the columns of cct_columns() (columns.hpp).
std::string cct_csv_header();
std::string cct_csv_row(const CctRow& row);

}  // namespace austenite
