#include "model/plausibility.hpp"

#include "model/clip.hpp"
#include "model/constants.hpp"
#include "numtext/numtext.hpp"

#include <algorithm>
#include <cmath>

namespace austenite {
namespace {

constexpr double micrometre = 1e-6;     // m
constexpr double percent = 100.0;       // wt.% per weight fraction

// A value read back from a file or formed as minimum + range may miss a limit
// by a rounding; that is not outside.
constexpr double range_slack = 1e-9;  // of the range's width

// A number as the findings show it: six significant digits at most ("5e-06",
// "722.56", "0.2").
std::string shown_number(double value) { return significant(value, 6); }

std::string wt(double value) { return shown_number(value) + " wt.%"; }
std::string metres(double value) { return shown_number(value) + " m"; }
std::string celsius(double value) { return shown_number(value) + " degC"; }

// Sets the field after the aggregate initialisation, which covers the code, the value and the
// message. The findings on states and schedules are built without this helper because they concern
// no field of the steel.
Finding steel_finding(FindingCode code, SteelField field, double value, std::string message) {
  Finding f{code, value, std::move(message)};
  f.field = field;
  return f;
}

// Relies on the five lengths standing together in SteelField with lalpha first and lcol last; a
// field declared between them would count as a length.
bool is_length(SteelField field) { return field >= SteelField::lalpha && field <= SteelField::lcol; }
// Both limits belong to the range, and a NaN is outside it.
bool within_lengths(double value) {
  return value >= shortest_plausible_length && value <= longest_plausible_length;
}

}  // namespace

const char* steel_field_name(SteelField field) {
  switch (field) {
    case SteelField::carbon: return "carbon";
    case SteelField::silicon: return "silicon";
    case SteelField::manganese: return "manganese";
    case SteelField::chromium: return "chromium";
    case SteelField::nickel: return "nickel";
    case SteelField::molybdenum: return "molybdenum";
    case SteelField::vanadium: return "vanadium";
    case SteelField::iron: return "iron";
    case SteelField::lalpha: return "ferrite half-thickness";
    case SteelField::lhypo: return "repeat-unit half-thickness";
    case SteelField::leut: return "pearlite spacing";
    case SteelField::lpearl: return "pearlite half-thickness";
    case SteelField::lcol: return "pearlite colony diameter";
    case SteelField::ac1: return "Ac1";
  }
  // Reached only by a value that is no enumerator. The switch has no default, so compilers that
  // check enum switches can warn when a new field lacks its name.
  return "value";
}

// Takes wt.% in the order of Steel::composition; carbon, molybdenum and vanadium do not enter.
// With 0.3 Si and 1.5 Mn and nothing else it gives 723 - 16.05 + 8.73 = 715.68 deg C.
double andrews_ac1(const std::array<double, 7>& c) {
  const double si = c[1], mn = c[2], cr = c[3], ni = c[4];
  return 723.0 - 10.7 * mn - 16.9 * ni + 29.1 * si + 16.9 * cr;
}

// The slack scales with the width, so one constant serves both weight fractions and kelvin: a
// range from 0 to 0.01 gets 1e-11 at either end. A NaN is not contained.
bool TrainedRange::contains(double value) const {
  const double slack = range_slack * (high - low);
  return value >= low - slack && value <= high + slack;
}

// The network stores a minimum and a width, so the upper limit is their sum. Input 0 is iron, 1 to
// 6 are C to Mo, all as weight fractions, and 7 is the temperature in K; callers must convert to
// these units before comparing.
TrainedRange trained_range(const Network& network, int k) {
  return {network.minimum[k], network.minimum[k] + network.range[k]};
}

// The sign is tested before the network is looked at, so a negative content is reported even
// without a network and hides the range finding for the same element. The index arithmetic below
// needs SteelField to start with carbon to molybdenum in the network's order.
std::optional<Finding> check_element(SteelField element, double value, const Network* network) {
  const char* name = steel_field_name(element);
  if (value < 0.0) {
    return steel_finding(FindingCode::composition_negative, element, value,
                         std::string(name) + " " + wt(value) + " is negative; did you mean " + wt(-value) + "?");
  }
  if (network == nullptr || element > SteelField::molybdenum) return std::nullopt;  // V is no network input
  const int k = static_cast<int>(element) + 1;  // network input: iron first, then C .. Mo
  const TrainedRange range = trained_range(*network, k);
  // The network's range is in weight fractions, the value in wt.%: 0.2 wt.% is compared as 0.002.
  // If 0.002 was typed instead, 0.00002 is compared here, and the undivided 0.002 is tried below
  // to see whether a fraction was meant.
  if (range.contains(value / percent)) return std::nullopt;
  std::string message = std::string(name) + " " + wt(value) + " lies outside " + shown_number(range.low * percent) +
                        " to " + wt(range.high * percent) +
                        ", the range the driving-force network was fitted on: its driving force is extrapolated";
  // A weight fraction typed for a percentage is a hundred times too small.
  if (range.contains(value)) message += "; the composition is in wt.%: did you mean " + wt(value * percent) + "?";
  return steel_finding(FindingCode::composition_off_network, element, value, std::move(message));
}

std::optional<Finding> check_iron(const std::array<double, 7>& c, const Network* network) {
  if (network == nullptr) return std::nullopt;
  double iron = 100.0;  // the balance, as the network forms its input
  // Stops before vanadium, which is no network input, so its content stays counted as iron. With
  // 0.2 C, 0.3 Si and 1.5 Mn the balance is 98 wt.%.
  for (int k = 0; k < 6; ++k) iron -= c[k];
  const TrainedRange range = trained_range(*network, 0);
  if (range.contains(iron / percent)) return std::nullopt;
  return steel_finding(FindingCode::composition_off_network, SteelField::iron, iron,
                       "iron (100 wt.% less C, Si, Mn, Cr, Ni, Mo) " + wt(iron) + " lies outside " +
                           shown_number(range.low * percent) + " to " + wt(range.high * percent) +
                           ", the range the driving-force network was fitted on: its driving force is extrapolated");
}

// Zero and negative lengths give no finding here, since check_steel refuses them with an error of
// its own. A field that is no length is passed over as well.
std::optional<Finding> check_length(SteelField length, double value) {
  if (!is_length(length) || within_lengths(value) || !(value > 0.0)) return std::nullopt;
  // The limits in brackets are fixed text, while the numbers before them come from the constants;
  // a change of either constant needs the text changed too.
  std::string message = "lengths are in metres: a " + std::string(steel_field_name(length)) + " of " + metres(value) +
                        " lies outside " + shown_number(shortest_plausible_length) + " to " +
                        metres(longest_plausible_length) + " (10 nm to 1 mm)";
  // A length too large is tried as micrometres: 5 becomes 5e-06 m, which is plausible, and is
  // suggested. If the converted value is still outside, the message makes no suggestion.
  if (value > longest_plausible_length && within_lengths(value * micrometre)) {
    message += "; did you mean " + shown_number(value * micrometre) + " (" + shown_number(value) + " micrometres)?";
  } else if (value < shortest_plausible_length && within_lengths(value / micrometre)) {
    // The opposite slip is a value converted to metres twice: 5e-12 divided by 1e-06 gives back
    // 5e-06.
    message += "; did you mean " + shown_number(value / micrometre) + "?";
  }
  return steel_finding(FindingCode::length_out_of_range, length, value, std::move(message));
}

// Equal values are reported too, since a colony as wide as one spacing cannot hold many lamellae.
std::optional<Finding> check_spacing_vs_colony(double leut, double lcol) {
  if (leut < lcol) return std::nullopt;
  return steel_finding(FindingCode::spacing_not_below_colony, SteelField::leut, leut,
                       "the pearlite spacing " + metres(leut) + " is not smaller than the colony diameter " +
                           metres(lcol) + ": a colony holds many lamellae; are the two values swapped?");
}

std::optional<Finding> check_ferrite_vs_spacing(double lalpha, double leut) {
  if (lalpha >= leut) return std::nullopt;
  return steel_finding(FindingCode::ferrite_below_spacing, SteelField::lalpha, lalpha,
                       "the ferrite half-thickness " + metres(lalpha) + " is smaller than the pearlite spacing " +
                           metres(leut) + ": a ferrite layer is many lamella spacings thick; check the two values");
}

std::optional<Finding> check_ac1(double ac1, const std::array<double, 7>& composition) {
  const double andrews = andrews_ac1(composition);
  const double off = ac1 - andrews;
  if (std::abs(off) <= ac1_tolerance_K) return std::nullopt;
  std::string message = "Ac1 " + celsius(ac1) + " is " + shown_number(std::abs(off)) + " K " +
                        (off < 0.0 ? "below " : "above ") + celsius(andrews) +
                        ", Andrews' Ac1 for this composition (more than " + shown_number(ac1_tolerance_K) +
                        " K off); check the value";
  if (std::abs(ac1 - constants::zerokelvin - andrews) <= ac1_tolerance_K) {
    message += ": Ac1 is in degC, did you mean " + celsius(ac1 - constants::zerokelvin) + " (" + shown_number(ac1) + " K)?";
  }
  return steel_finding(FindingCode::ac1_far_from_andrews, SteelField::ac1, ac1, std::move(message));
}

// Compares the table's austenite fraction at Ac1 with the pearlite fraction of the lengths: lpearl
// 2e-06 over lhypo 1e-05 should meet about 0.2 in the table. The finding is filed under Ac1, but
// its value is the table's fraction.
std::optional<Finding> check_table_at_ac1(const Steel& steel) {
  if (!steel.equilibrium || !(steel.lhypo > 0.0)) return std::nullopt;
  double at_ac1 = 0.0;
  try {
    at_ac1 = steel.equilibrium->austenite_fraction(steel.ac1);
  } catch (const EquilibriumRangeError&) {
    // A table that does not cover Ac1 leaves nothing to compare, so this check stays silent about
    // it.
    return std::nullopt;
  }
  const double pearlite = steel.lpearl / steel.lhypo;
  // Written as a negated "greater than", so a NaN difference gives no finding, unlike in
  // check_result, where the negation makes a NaN a finding.
  if (!(std::abs(at_ac1 - pearlite) > table_pearlite_tolerance)) return std::nullopt;
  return steel_finding(FindingCode::table_off_pearlite, SteelField::ac1, at_ac1,
                       "the equilibrium table gives an austenite fraction of " + shown_number(at_ac1) + " at Ac1 " +
                           celsius(steel.ac1) + ", but the steel's pearlite fraction (lpearl / lhypo) is " +
                           shown_number(pearlite) + " (more than " + shown_number(table_pearlite_tolerance) +
                           " apart): the table was made for another steel or by another lever rule; "
                           "morvane-eqtable makes one from the steel's own");
}

// The caller must make sure that lhypo is positive, because it is the divisor. With lalpha 8e-06
// and lpearl 2e-06, an lhypo of 1e-05 gives 0.8 + 0.2 = 1, while 9e-06 gives about 1.11.
std::optional<Finding> check_start_sum(const Steel& s) {
  const double ferrite = s.lalpha / s.lhypo;
  const double pearlite = s.lpearl / s.lhypo;
  const double sum = ferrite + pearlite;
  if (std::abs(sum - 1.0) <= start_sum_tolerance) return std::nullopt;
  return steel_finding(FindingCode::lengths_not_adding_up, SteelField::lhypo, s.lhypo,
                       "the repeat-unit half-thickness " + metres(s.lhypo) +
                           " is not the ferrite half-thickness plus the pearlite half-thickness (" +
                           metres(s.lalpha + s.lpearl) + "): the starting fractions, ferrite " +
                           shown_number(ferrite) + " and pearlite " + shown_number(pearlite) + ", sum to " +
                           shown_number(sum) + " where they must sum to 1");
}

// Gives one finding at most: if both fractions are impossible, the ferrite one is reported. The
// finding names the length as its field but carries the fraction as its value. A NaN fails the
// comparisons and so counts as impossible.
std::optional<Finding> check_start_range(const Steel& s) {
  const double ferrite = s.lalpha / s.lhypo;
  const double pearlite = s.lpearl / s.lhypo;
  const bool ferrite_ok = ferrite >= 0.0 && ferrite <= 1.0;
  const bool pearlite_ok = pearlite >= 0.0 && pearlite <= 1.0;
  if (ferrite_ok && pearlite_ok) return std::nullopt;
  const bool bad_ferrite = !ferrite_ok;
  return steel_finding(FindingCode::start_fraction_impossible, bad_ferrite ? SteelField::lalpha : SteelField::lpearl,
                       bad_ferrite ? ferrite : pearlite,
                       std::string("the starting ") + (bad_ferrite ? "ferrite" : "pearlite") + " fraction " +
                           (bad_ferrite ? "(ferrite half-thickness " + metres(s.lalpha)
                                        : "(pearlite half-thickness " + metres(s.lpearl)) +
                           " over the repeat-unit half-thickness " + metres(s.lhypo) + ") is " +
                           shown_number(bad_ferrite ? ferrite : pearlite) +
                           ", outside 0 to 1: a layer cannot be thicker than the repeat unit it is part of");
}

std::optional<Finding> check_colony_work(double leut, double lcol) {
  if (!(leut > 0.0) || !(lcol > 0.0)) return std::nullopt;
  // As volfrac counts them: the colony radius over the spacing, truncated.
  const double half = std::trunc((lcol / 2.0) / leut);
  if (half <= most_lamellae_per_half_colony) return std::nullopt;
  return steel_finding(FindingCode::colony_work_unbounded, SteelField::lcol, lcol,
                       "a colony diameter of " + metres(lcol) + " over a pearlite spacing of " + metres(leut) +
                           " gives " + shown_number(2.0 * half + 1.0) + " lamellae per colony, more than the " +
                           shown_number(most_lamella_discs) +
                           " of any real steel (a colony of 1 mm over a spacing of 10 nm), which every sub-step "
                           "of the colony stage sums over: lengths are in metres");
}

std::optional<Finding> check_ac1_temperature(double ac1) {
  if (std::isfinite(ac1) && ac1 >= absolute_zero_C) return std::nullopt;
  return steel_finding(FindingCode::ac1_below_absolute_zero, SteelField::ac1, ac1,
                       "Ac1 " + celsius(ac1) + " is " +
                           (std::isfinite(ac1) ? "below absolute zero (" + celsius(absolute_zero_C) + ")"
                                               : std::string("not a finite temperature")) +
                           ": Ac1 is in degC");
}

bool refused_as_impossible_start(FindingCode code) {
  return code == FindingCode::start_fraction_impossible || code == FindingCode::ac1_below_absolute_zero ||
         code == FindingCode::colony_work_unbounded;
}

void refuse_colony_work(const Steel& steel) {
  if (const auto f = check_colony_work(steel.leut, steel.lcol)) throw SteelError(f->message);
}

void refuse_impossible_start(const Steel& steel) {
  if (const auto f = check_start_range(steel)) throw SteelError(f->message);
  if (const auto f = check_ac1_temperature(steel.ac1)) throw SteelError(f->message);
  refuse_colony_work(steel);
}

// The total of the starting state, which need not be 1 when the lengths do not add up.
double start_sum(const Steel& s) { return s.lpearl / s.lhypo + s.lalpha / s.lhypo; }

std::optional<Finding> check_result(const State& state, double expected_sum) {
  const double low = -result_fraction_slack;
  const double high = 1.0 + result_fraction_slack;
  const std::array<std::pair<const char*, double>, 3> fractions{
      {{"austenite", state.austenite}, {"pearlite", state.pearlite}, {"ferrite", state.ferrite}}};
  for (const auto& [name, value] : fractions) {
    if (!(value >= low && value <= high)) {
      return Finding{FindingCode::result_fraction_off, value,
                     std::string("the ") + name + " fraction " + shown_number(value) + " at " +
                         shown_number(state.time) + " s lies outside 0 to 1: the result cannot be right"};
    }
  }
  // With the products of the cooling (0 without it).
  const double sum = state.austenite + state.pearlite + state.ferrite + state.cooling_ferrite +
                     state.cooling_pearlite + state.bainite + state.martensite;
  if (!(std::abs(sum - expected_sum) <= result_sum_tolerance)) {
    return Finding{FindingCode::result_fraction_off, sum,
                   "the fractions at " + shown_number(state.time) + " s sum to " + shown_number(sum) +
                       ", off the starting state's " + shown_number(expected_sum) + " by more than " +
                       shown_number(result_sum_tolerance) + ": the result cannot be right"};
  }
  return std::nullopt;
}

std::vector<Finding> check_steel_plausibility(const Steel& s, const Network* network) {
  std::vector<Finding> found;
  const auto add = [&](std::optional<Finding> f) {
    if (f) found.push_back(std::move(*f));
  };
  for (int k = 0; k < 7; ++k) add(check_element(static_cast<SteelField>(k), s.composition[k], network));
  add(check_iron(s.composition, network));
  const std::array<double, 5> lengths{s.lalpha, s.lhypo, s.leut, s.lpearl, s.lcol};
  for (int k = 0; k < 5; ++k) {
    add(check_length(static_cast<SteelField>(static_cast<int>(SteelField::lalpha) + k), lengths[k]));
  }
  add(check_spacing_vs_colony(s.leut, s.lcol));
  add(check_ferrite_vs_spacing(s.lalpha, s.leut));
  add(check_colony_work(s.leut, s.lcol));
  if (s.lhypo > 0.0) {
    add(check_start_sum(s));
    add(check_start_range(s));
  }
  if (const auto below = check_ac1_temperature(s.ac1)) {
    add(below);
  } else {
    add(check_ac1(s.ac1, s.composition));
  }
  add(check_table_at_ac1(s));
  return found;
}

std::vector<Finding> check_peak(double peak_C, double ac1, const Network* network) {
  std::vector<Finding> found;
  // Negated so that a NaN peak is reported as well; a peak exactly at Ac1 counts as not above it.
  if (!(peak_C > ac1)) {
    found.push_back({FindingCode::peak_not_above_ac1, peak_C,
                     "the peak " + celsius(peak_C) + " is not above Ac1 " + celsius(ac1) +
                         " of the steel: no austenite forms"});
  }
  // A fresh check that sees a single point has no earlier time to compare, so only the temperature
  // findings can come out of it.
  ScheduleCheck check(ac1, network);
  for (Finding& f : check.point(0.0, peak_C)) found.push_back(std::move(f));
  return found;
}

// Without a network the range stays unset, and point() then skips the comparison with the fitted
// temperatures. Input 7 is in K, hence the conversion there.
ScheduleCheck::ScheduleCheck(double ac1, const Network* network) : ac1_(ac1) {
  if (network != nullptr) kelvin_range_ = trained_range(*network, 7);
}

std::vector<Finding> ScheduleCheck::point(double time, double temperature) {
  std::vector<Finding> found;
  // A schedule starts at room temperature; one that starts at 283 to 313 was
  // most likely written in kelvin, which no later point shows where the whole
  // schedule stays below the network's range (an intercritical hold at 1013 K
  // would run as a full austenitisation at 1013 degC).
  if (!last_time_ && temperature >= 10.0 + constants::zerokelvin && temperature <= 40.0 + constants::zerokelvin) {
    found.push_back({FindingCode::start_in_kelvin, temperature,
                     "the schedule starts at " + celsius(temperature) +
                         ", room temperature in kelvin: temperatures are in degC (" + shown_number(temperature) +
                         " K would be " + celsius(temperature - constants::zerokelvin) + ")"});
  }
  if (last_time_ && time < *last_time_) {
    found.push_back({FindingCode::time_backwards, time,
                     "time " + shown_number(time) + " s is earlier than " + shown_number(*last_time_) +
                         " s of the point before: times must increase; the model takes the interval as it stands"});
  }
  last_time_ = time;
  // Formed only for a finding: the batch checks every point of every history.
  const auto in_kelvin = [temperature] {
    return "temperatures are in degC (" + shown_number(temperature) + " K would be " +
           celsius(temperature - constants::zerokelvin) + ")";
  };
  if (temperature > iron_melting_point_C) {
    found.push_back({FindingCode::temperature_above_melting, temperature,
                     celsius(temperature) + " lies above " + celsius(iron_melting_point_C) +
                         ", the melting point of iron; " + in_kelvin()});
  } else if (temperature > ac1_ && kelvin_range_ && !kelvin_range_->contains(temperature + constants::zerokelvin)) {
    const TrainedRange& r = *kelvin_range_;
    std::string message = celsius(temperature) + " lies above Ac1 and outside " + shown_number(r.low - constants::zerokelvin) +
                          " to " + celsius(r.high - constants::zerokelvin) + " (" + shown_number(r.low) + " to " +
                          shown_number(r.high) +
                          " K), the temperatures the driving-force network was fitted on: its driving force is "
                          "extrapolated";
    if (temperature + constants::zerokelvin > r.high) message += "; " + in_kelvin();
    found.push_back({FindingCode::temperature_off_network, temperature, std::move(message)});
  }
  return found;
}

// Call once per interval, with the stage the run was in before it. The returned finding is about
// cooling alone; coarse intervals and bad fractions are tallied for coarse_intervals() and
// bad_results(). The tags are stored untouched, so that the caller can tell which points a finding
// belongs to.
std::optional<Finding> RunCheck::interval(Stage before, const State& from, const State& to, long from_tag,
                                          long to_tag) {
  std::optional<Finding> cooling;
  if (hottest_with_austenite_) {
    // The fall is measured from the hottest temperature so far and not from the point before, so a
    // slow cooling in small steps is noticed once the steps add up to more than the tolerance. The
    // flag limits the report to one per RunCheck.
    if (!said_cooling_ && to.temperature < *hottest_with_austenite_ - cooling_tolerance_K) {
      said_cooling_ = true;
      Finding f{FindingCode::cooling_after_austenite, to.temperature,
                celsius(to.temperature) + " is below " + celsius(*hottest_with_austenite_) +
                    ", reached after austenite formed: the model has no reverse transformation and keeps the "
                    "fractions on cooling (austenite " +
                    shown_number(to.austenite) + " here); later coolings are not reported"};
      f.tag = to_tag;
      cooling = std::move(f);
    }
    hottest_with_austenite_ = std::max(*hottest_with_austenite_, to.temperature);
  } else if (to.austenite > 0.0) {
    // The interval in which austenite first appears only sets the reference, from its hotter end;
    // the cooling test begins with the next interval.
    hottest_with_austenite_ = std::max(from.temperature, to.temperature);
  }

  result(to, to_tag);

  // The part above Ac1 of an interval the stages process.
  if (before != Stage::complete) {
    const ProcessedPart part = clip_interval(from.time, from.temperature, to.time, to.temperature, ac1_, true);
    if (part.kind != ClipCase::none) {
      // The changes are negative on cooling or when time runs backwards; the width is what counts.
      const double dT = std::abs(part.inctemp);
      const double dt = std::abs(part.inctime);
      // Each width is expressed in units of its limit and the larger ratio decides, so one limit
      // exceeded is enough. With limits of 10 K and 60 s, for instance, 25 K in 30 s would give
      // max(2.5, 0.5) = 2.5.
      const double excess = std::max(dT / coarse_interval_K, dt / coarse_interval_s);
      if (excess > 1.0) {
        ++coarse_count_;
        // A strict comparison, so the earliest of equally wide intervals is kept. The two states
        // and tags are stored with it because the message is formed later, in coarse_intervals().
        if (excess > widest_excess_) {
          widest_excess_ = excess;
          widest_from_ = from;
          widest_to_ = to;
          widest_dT_ = dT;
          widest_dt_ = dt;
          widest_from_tag_ = from_tag;
          widest_to_tag_ = to_tag;
        }
      }
    }
  }
  return cooling;
}

// Sums up the intervals seen so far in one finding about the widest, with its kelvin width as the
// value and the tag of its end point. It changes nothing, so it may be asked in the middle of a
// run and again later.
std::optional<Finding> RunCheck::coarse_intervals() const {
  if (coarse_count_ == 0) return std::nullopt;
  Finding f{FindingCode::coarse_intervals, widest_dT_,
            "the widest of " + std::to_string(coarse_count_) + (coarse_count_ == 1 ? " interval" : " intervals") +
                " above Ac1 wider than " + shown_number(coarse_interval_K) + " K or " +
                shown_number(coarse_interval_s) + " s ends here: " + celsius(widest_from_.temperature) + " at " +
                shown_number(widest_from_.time) + " s to " + celsius(widest_to_.temperature) + " at " +
                shown_number(widest_to_.time) + " s, " + shown_number(widest_dT_) + " K and " +
                shown_number(widest_dt_) +
                " s above Ac1; the model changes stage only at schedule points, so its result depends on how "
                "finely the schedule is written: see docs/resolution.md"};
  f.tag = widest_to_tag_;
  return f;
}

void RunCheck::result(const State& state, long tag) {
  if (auto bad = check_result(state, expected_sum_)) {
    // The increment counts every bad state, while the old value of 0 lets the first alone be
    // stored with its tag.
    if (bad_results_++ == 0) {
      bad->tag = tag;
      first_bad_result_ = std::move(bad);
    }
  }
}

std::optional<Finding> RunCheck::bad_results() const {
  if (!first_bad_result_) return std::nullopt;
  // Works on a copy, so that asking twice does not append the count twice. With four bad states
  // the message of the first ends in "(and 3 later states like it)".
  Finding f = *first_bad_result_;
  if (bad_results_ > 1) {
    f.message += " (and " + std::to_string(bad_results_ - 1) + " later states like it)";
  }
  return f;
}

}  // namespace austenite
