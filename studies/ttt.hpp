#pragma once
// Time-temperature transformation (isothermal) diagrams on cooling: for one
// steel, fully austenitic austenite of the steel's carbon quenched instantly
// to each of a list of hold temperatures and held there, the times from the
// start of the hold at which ferrite, pearlite and bainite each reach 1 % and
// 99 % of what they form (model/cooling.hpp, docs/cct-ttt.md).
//
// The hold is the cooling walk of Run::set_cooling (cooling_steel()) at a
// constant temperature: the instant quench forms nothing diffusional (no time
// passes) but martensite where the hold lies below Ms, which then ends the
// diffusional products. At the hold each product's additivity sum grows as
// k(T) t, so its normalised fraction X reaches a level at tau(X, T) =
// S(X) / k(T), Li et al.'s time: the times are those of the formulas, read
// where the walk lets the product reach the level. Each product is normalised
// to its own extent (the ferrite to the equilibrium ferrite of the steel at
// the hold, the pearlite and bainite to the austenite there is when they
// start), so its 99 % is reached even where it takes only part of the volume.
// A level is empty where the product cannot reach it: at or above its start
// temperature (Ae3, Ae1, Bs), below Ms, once the bainite's start has ended the
// ferrite and the pearlite, once no austenite is left, or after the longest
// hold.
//
// The holds run in parallel; the rows are the same for any number of threads.

#include "model/engine.hpp"
#include "studies/stop.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace austenite {

// The normalised fraction at which a product is finished.
inline constexpr double ttt_finish_level = 0.99;
inline constexpr double ttt_default_longest_hold_s = 1.0e6;  // s, about 12 days
inline constexpr double ttt_longest_hold_s = 1.0e9;          // s, the most a diagram takes (32 years)
// K between the holds of the default list.
inline constexpr double ttt_default_hold_step_K = 10.0;

struct TttOptions {
  std::vector<double> holds;  // deg C, finite
  // The grain size and the Ms formula of the cooling; the prior hardness and
  // the quench fields are not used.
  CoolingOptions cooling;
  double longest_hold_s = ttt_default_longest_hold_s;
  unsigned threads = 0;                                 // 0: default_threads()
  const StopFlag* stop = nullptr;                       // raised: Stopped at the next hold
  std::function<void(std::size_t index)> on_hold_done;  // one call at a time
};

struct TttRow {
  double hold_C = 0.0;
  // s from the start of the hold; empty where not reached.
  std::optional<double> ferrite_start_s, ferrite_finish_s;
  std::optional<double> pearlite_start_s, pearlite_finish_s;
  std::optional<double> bainite_start_s, bainite_finish_s;
  // Volume fractions at the end of the hold (the longest hold, or once
  // nothing more forms), for the arrays: ferrite, pearlite, bainite,
  // martensite (of the quench), austenite left.
  double ferrite = 0.0;
  double pearlite = 0.0;
  double bainite = 0.0;
  double martensite = 0.0;
  double austenite = 0.0;
};

struct TttDiagram {
  double ae3_C = 0.0;  // deg C, the cooling's Ae3 (the steel's Ac3)
  double ae1_C = 0.0;  // its Ae1 (the steel's Ac1)
  double bs_C = 0.0;   // Bs of the steel's composition
  double ms_C = 0.0;   // Ms of the steel's carbon, by the options' formula
  double km_alpha = 0.0;  // per K, the Koistinen-Marburger rate at that carbon
  std::vector<TttRow> rows;  // one per hold, in the order given
};

// The holds of a diagram unless given: every ttt_default_hold_step_K from the
// first multiple of it above Ms to the last below Ae3 (deg C).
std::vector<double> default_ttt_holds(const Steel& steel, const CoolingOptions& cooling);

// std::invalid_argument naming the value for options it cannot use; SteelError
// for a steel the model refuses (check_steel) or one whose Ac3 is not above its Ac1.
TttDiagram ttt_diagram(const Steel& steel, const TttOptions& options);
void check_ttt_options(const TttOptions& options);

std::string ttt_csv_header();
std::string ttt_csv_row(const TttRow& row);

}  // namespace austenite
