#pragma once
// Plausibility of the model's input: values the model accepts and runs with,
// but that are almost certainly a mistake (a length typed in micrometres, a
// schedule in kelvin, an Ac1 far from the steel's). Each check takes values and
// returns findings: a code, the value and a message saying what is wrong and
// what was probably meant. Where the value stood (file, line) is the caller's
// to add; nothing here stops a run or changes a result.
//
// The thresholds are defined here, once, with the reason for each.

#include "model/engine.hpp"
#include "micro/network.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace austenite {

// Line 2 of the steel: nothing of a ferrite-pearlite microstructure is below
// 10 nm (the finest pearlite spacings are some 50 nm; 10 nm is a few dozen
// lattice spacings) or above 1 mm (coarser than the ferrite grains and pearlite
// colonies of any wrought steel). A length outside is a length in other units.
inline constexpr double shortest_plausible_length = 10e-9;  // m
inline constexpr double longest_plausible_length = 1e-3;    // m

// The work of the colony stage: every sub-step sums over all 2n + 1 lamella
// discs of a colony, n = (lcol / 2) / leut truncated. The largest colony of a
// wrought steel (1 mm, the longest plausible length) over the finest spacing
// the model runs (above the 10 nm at which the fronts start) has n below
// 50,000, so no real steel needs more: at most 100,001 discs per colony, some
// 100,001 sine and arc-cosine pairs per sub-step. A colony of 20 typed for
// 20 micrometres (20 m) over a 0.2 micrometre spacing has 10^8 discs and keeps
// a run busy for hours.
inline constexpr double most_lamellae_per_half_colony = 50000.0;
inline constexpr double most_lamella_discs = 2.0 * most_lamellae_per_half_colony + 1.0;

// deg C, absolute zero (the model's own conversion takes 273.0; a temperature
// below -273.15 degC is no temperature at all).
inline constexpr double absolute_zero_C = -273.15;

// Andrews' empirical Ac1 reproduces measured values to a few tens of kelvin,
// and heating faster than the slow rates it was fitted on raises Ac1 by about as
// much; an Ac1 more than 50 K from it is more likely a typing error or a value
// in kelvin than a property of the steel.
inline constexpr double ac1_tolerance_K = 50.0;  // K

// At Ac1 the equilibrium austenite is the pearlite; a table whose fraction
// there differs from the steel's pearlite fraction (lpearl / lhypo) by more
// than this was made for another steel, or by another lever rule, and caps the
// colony stage below the pearlite or the ferrite stage above it at once.
inline constexpr double table_pearlite_tolerance = 0.01;

// No steel is solid above the melting point of pure iron.
inline constexpr double iron_melting_point_C = 1538.0;  // deg C

// A measured temperature trace wobbles by a kelvin or so; a fall of more than
// 2 K below the highest temperature reached is a cooling.
inline constexpr double cooling_tolerance_K = 2.0;  // K

// The model enters and leaves a stage only at schedule points and takes the
// equilibrium austenite fraction of a whole interval at its start: above Ac1,
// points 5 K apart already move the temperature of 99 % austenite by 8 K at
// 1 K/s, 10 K apart by 13 K (docs/resolution.md has the
// figures); wider intervals than that are a schedule written too coarsely.
inline constexpr double coarse_interval_K = 5.0;   // K
inline constexpr double coarse_interval_s = 10.0;  // s

enum class FindingCode {
  length_out_of_range,       // a length of line 2 outside 10 nm - 1 mm
  spacing_not_below_colony,  // pearlite spacing >= colony diameter
  ferrite_below_spacing,     // ferrite half-thickness < pearlite spacing
  composition_negative,      // a negative wt.%
  composition_off_network,   // outside the composition range the network was fitted on
  ac1_far_from_andrews,      // more than 50 K from Andrews' Ac1
  temperature_above_melting,  // a schedule temperature above 1538 deg C
  temperature_off_network,   // above Ac1 and outside the network's temperature range
  time_backwards,            // a time earlier than the point before
  cooling_after_austenite,   // a fall after austenite formed (no reverse transformation)
  coarse_intervals,          // intervals above Ac1 wider than 5 K or 10 s
  table_off_pearlite,        // the equilibrium table's fraction at Ac1 is not the steel's pearlite fraction
  lengths_not_adding_up,     // starting fractions (ferrite + pearlite) not summing to 1 within 1e-3
  start_fraction_impossible,  // a starting fraction outside 0 to 1
  result_fraction_off,       // a fraction of a result outside 0 to 1, or their sum off 1
  peak_not_above_ac1,        // a diagram's peak at or below Ac1: no austenite forms
  quench_slower_than_v1,     // a quench slower than the critical rate for a fully martensitic structure
  colony_work_unbounded,     // more lamella discs per colony than any real steel has (most_lamella_discs)
  ac1_below_absolute_zero,   // an Ac1 below -273.15 degC, or not a finite number
  start_in_kelvin,           // a schedule that starts at room temperature written in kelvin (283 to 313)
  values_unread,             // a line of a file with more values than its read takes (a front end's finding)
  hardness_carbon_capped,    // a cooled product's hardness took its carbon capped (hardness_carbon_cap)
};

// The values of "inputfile3" (and iron, the balance of the composition, which
// the network takes as an input of its own).
enum class SteelField {
  carbon, silicon, manganese, chromium, nickel, molybdenum, vanadium, iron,
  lalpha, lhypo, leut, lpearl, lcol, ac1,
};

// "carbon", ..., "ferrite half-thickness", ..., "Ac1".
const char* steel_field_name(SteelField field);

struct Finding {
  FindingCode code;
  double value = 0.0;  // the value found implausible (deg C, m, wt.%, s)
  std::string message;
  SteelField field = SteelField::carbon;  // steel findings: the value's field
  long tag = 0;  // schedule findings of a RunCheck: the tag of the point concerned
};

// Andrews' Ac1 in deg C (723 - 10.7 Mn - 16.9 Ni + 29.1 Si + 16.9 Cr + 290 As
// + 6.38 W, wt.%), with the composition's Si, Mn, Cr, Ni; the steel data carry
// no As or W.
double andrews_ac1(const std::array<double, 7>& composition);

// The steel's equilibrium table against its pearlite fraction at its Ac1
// (nothing without a table, or for a table that does not reach Ac1, which the
// run reports itself).
std::optional<Finding> check_table_at_ac1(const Steel& steel);

// The interval of quantity k (0 iron, 1..6 C, Si, Mn, Cr, Ni, Mo as weight
// fractions, 7 temperature in K) the network was fitted on.
struct TrainedRange {
  double low = 0.0;
  double high = 0.0;
  bool contains(double value) const;
};
TrainedRange trained_range(const Network& network, int k);

// One value as the user typed it, checked alone. `network` may be null (no
// range to compare with). Composition values in wt.%, lengths in m.
std::optional<Finding> check_element(SteelField element, double wt_percent, const Network* network);
std::optional<Finding> check_iron(const std::array<double, 7>& composition, const Network* network);
std::optional<Finding> check_length(SteelField length, double metres);
// The relations of the lengths, once both are known.
std::optional<Finding> check_spacing_vs_colony(double leut, double lcol);
std::optional<Finding> check_ferrite_vs_spacing(double lalpha, double leut);
std::optional<Finding> check_ac1(double ac1, const std::array<double, 7>& composition);

// The lamella discs of a colony (2n + 1, n = (lcol / 2) / leut truncated)
// against most_lamella_discs; nothing for lengths check_steel refuses.
std::optional<Finding> check_colony_work(double leut, double lcol);
// An Ac1 that is not a finite temperature at or above absolute zero.
std::optional<Finding> check_ac1_temperature(double ac1);

// The starting state of the steel: ferrite lalpha / lhypo and pearlite
// lpearl / lhypo. They must sum to 1 (the repeat unit is the ferrite layer
// plus the pearlite layer) within 1e-3, and each lie in 0 to 1.
inline constexpr double start_sum_tolerance = 1e-3;
std::optional<Finding> check_start_sum(const Steel& steel);
std::optional<Finding> check_start_range(const Steel& steel);
// The refusals of the doors that do not keep the old console's behaviour
// (every program but morvane and kestrovan, the Python module and the C
// interface), for a steel no run should start from: a SteelError with the
// message of its finding for a starting fraction outside 0 to 1 (with the
// lengths), an Ac1 below absolute zero, and a colony of more lamella discs
// than any real steel has (the bound on the colony stage's work). The first
// two are warnings of morvane and kestrovan; so is the third of morvane
// without arguments, which takes its inputs as they are (morvane with options
// refuses it).
void refuse_impossible_start(const Steel& steel);
// Whether refuse_impossible_start refuses a steel of a finding of this code.
bool refused_as_impossible_start(FindingCode code);
// The colony's refusal alone, for morvane with options.
void refuse_colony_work(const Steel& steel);

// A state of a result: any fraction outside [-1e-9, 1 + 1e-9], or a sum of
// the three off 1 by more than 1e-6, is a result that cannot be right.
inline constexpr double result_fraction_slack = 1e-9;
inline constexpr double result_sum_tolerance = 1e-6;
// The sum is compared with the steel's starting sum (start_sum()), which the
// model keeps: a steel whose lengths add up to within 1e-3 starts off 1 by as
// much.
std::optional<Finding> check_result(const State& state, double expected_sum = 1.0);
// (lalpha + lpearl) / lhypo as the model forms its starting fractions.
double start_sum(const Steel& steel);

// The temperature a diagram heats to: at or below Ac1, and the checks of a
// schedule point at that temperature (above the melting point, outside the
// network's range).
std::vector<Finding> check_peak(double peak_C, double ac1, const Network* network);

// All of the above for a whole steel, in the order of "inputfile3".
std::vector<Finding> check_steel_plausibility(const Steel& steel, const Network* network);

// The checks of single schedule points, fed in order: a first point at room
// temperature written in kelvin (283 to 313, 10 to 40 degC as K), a time
// earlier than the point before, a temperature above the melting point of
// iron, and, above Ac1, one outside the network's temperature range
// (`network` may be null).
class ScheduleCheck {
 public:
  ScheduleCheck(double ac1, const Network* network);
  std::vector<Finding> point(double time, double temperature);

 private:
  double ac1_;
  std::optional<TrainedRange> kelvin_range_;
  std::optional<double> last_time_;
};

// The checks that follow a run: each interval with the stage the run was in
// before it and the state reached at its end. Tags are the caller's names for
// points (the programs use line numbers).
class RunCheck {
 public:
  // `expected_sum`: the steel's start_sum(), which the fractions keep.
  explicit RunCheck(double ac1, double expected_sum = 1.0) : ac1_(ac1), expected_sum_(expected_sum) {}
  // The run follows the cooling (Run::set_cooling): a cooling after austenite
  // formed is then no finding.
  void cooling_is_followed() { said_cooling_ = true; }

  // A cooling by more than 2 K below the highest temperature reached since
  // austenite formed: a finding the first time only.
  std::optional<Finding> interval(Stage before, const State& from, const State& to, long from_tag, long to_tag);

  // After the last interval: the intervals above Ac1, processed before the run
  // was complete, wider than 5 K or 10 s in their part above Ac1, with the
  // widest of them (tag: its end point). None if there were none.
  std::optional<Finding> coarse_intervals() const;
  // The intervals above Ac1 wider than coarse_interval_K or coarse_interval_s
  // so far (a resolved run's rows at those points are sparse).
  long coarse_count() const { return coarse_count_; }

  // A state of the result checked by check_result() (interval() checks the
  // state at its end; the caller adds the final state of the run).
  void result(const State& state, long tag);
  // After the last interval: the states checked by check_result() that failed,
  // the first of them with the count (tag: the first one's end point).
  std::optional<Finding> bad_results() const;

 private:
  double ac1_;
  double expected_sum_;
  bool said_cooling_ = false;
  std::optional<double> hottest_with_austenite_;
  long coarse_count_ = 0;
  double widest_excess_ = 0.0;  // the larger of dT / 5 K and dt / 10 s of the widest
  State widest_from_, widest_to_;
  double widest_dT_ = 0.0, widest_dt_ = 0.0;
  long widest_from_tag_ = 0, widest_to_tag_ = 0;
  long bad_results_ = 0;
  std::optional<Finding> first_bad_result_;
};

}  // namespace austenite
