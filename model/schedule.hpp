#pragma once
// A whole schedule through the engine: the one walk every front end uses.
//
// walk_schedule() feeds the points of a time-temperature schedule, one after
// another, to a run that is plain (Run: the model's own walk, 1000 sub-steps
// per interval) or resolved (ResolvedRun, when a Resolution is given: points
// inserted above Ac1), ends it with finish(), and hands back
//   - the row convention of every front end's results: point k carries the
//     state reached at its time (its time and temperature as given, the
//     fractions reached there, the stage the walk was in on the way there); the
//     last point carries the final state, the fractions recomputed at its
//     temperature by finish();
//   - the final state;
//   - the level crossings (below);
//   - the work: the intervals the model processed and their sub-steps.
// On the way it hands every processed state to an observer, and each of the
// caller's points, as the run passes it, to a per-point callback: a front end
// that writes rows as the run proceeds writes them there.
//
// Level crossings. The processed states of a run are the starting state
// (0 s, -273 degC), the state at every interval the model processes (inserted
// points included) and, last, the final state. A level is crossed at the first
// processed state at or past it: the austenite fraction at or above an
// austenite level, the pearlite fraction below pearlite_consumed. Its
// temperature and time are interpolated linearly between that state and the
// processed state before it, at the share of the interval that brings the
// fraction to the level; where the state before is already past the level
// (only the starting state can be), the crossing is at the state itself. A
// level no processed state reaches has no crossing.
//
// Errors pass through: those of the Run or ResolvedRun (SteelError, invalid
// resolution, a network that cannot be read, an EquilibriumRangeError), and
// whatever the callbacks throw. The run is then abandoned.

#include "model/dilatation.hpp"
#include "model/engine.hpp"
#include "model/resolve.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace austenite {

struct SchedulePoint {
  double time_s = 0.0;         // s, not negative
  double temperature_C = 0.0;  // deg C
};

// The state every run starts from: 0 s at start_temperature_C, no austenite,
// the steel's pearlite and ferrite fractions.
State starting_state(const Steel& steel);

// Austenite fractions of the start, the middle and the finish of austenite
// formation (continuous-heating diagrams, the resolution study).
inline constexpr double austenite_start_level = 0.01;
inline constexpr double austenite_half_level = 0.5;
inline constexpr double austenite_finish_level = 0.99;

struct Crossing {
  double temperature_C = 0.0;
  double time_s = 0.0;
};

// The crossings along the processed states of one run, as defined above.
class LevelCrossings {
 public:
  LevelCrossings(const State& start, std::vector<double> austenite_levels);
  void see(const State& state);
  // One per austenite level, in the order given; empty where not reached.
  const std::vector<std::optional<Crossing>>& austenite() const { return austenite_; }
  const std::optional<Crossing>& pearlite_gone() const { return pearlite_gone_; }

 private:
  std::vector<double> levels_;
  std::vector<std::optional<Crossing>> austenite_;
  std::optional<Crossing> pearlite_gone_;
  State previous_;
};

struct ScheduleOptions {
  // Resolved when set; the model's own walk otherwise.
  std::optional<Resolution> resolution;
  // For convergence studies: the halvings of a resolved run's time step at a
  // front's start (front_start_halvings unless set).
  std::optional<int> front_start_halvings;
  // Sub-steps of every interval of the plain walk (Run::set_substeps): the
  // model's own number unless set. For work bounded by the caller (the fuzz
  // harnesses: the code paths of 1000 sub-steps at a fraction of the work); a
  // resolved walk takes its resolution's, and both set is std::invalid_argument.
  std::optional<int> substeps;
  // The cooling half (Run::set_cooling) when set: the products on cooling
  // after the peak, and the quench of a schedule that ends at its peak.
  std::optional<CoolingOptions> cooling;
  // The dilatation of every state (State::dilatation, model/dilatation.hpp)
  // with these coefficients, against the starting structure at the first
  // point's temperature, when set (check_expansion); 0 otherwise.
  std::optional<Expansion> expansion;
  // The model's console lines; may be null. Must outlive the walk.
  EventSink* events = nullptr;
  // Keep the states of the points (the row convention); false: only the final
  // state and the crossings.
  bool keep_points = true;
  std::vector<double> austenite_levels{austenite_start_level, austenite_half_level, austenite_finish_level};
  // Every processed state in order: inserted points, the caller's points, the
  // final state last. May be empty.
  std::function<void(const State&)> on_state;
  // Each of the caller's points as the run passes it: its index (from 0), the
  // state of the point before (the starting state for the first) and the state
  // reached at it (before finish(), also for the last point). May be empty.
  std::function<void(std::size_t index, const State& from, const State& reached)> on_point;
};

struct ScheduleOutcome {
  std::vector<State> points;  // one per point, the row convention (keep_points)
  State final;                // after finish()
  // Of each of ScheduleOptions::austenite_levels, in order; and the pearlite.
  std::vector<std::optional<Crossing>> austenite_crossings;
  std::optional<Crossing> pearlite_gone;
  long intervals = 0;  // processed by the model, inserted ones included
  long substeps = 0;   // sub-steps of the model over them (its work)
};

// The next point of a schedule into `point`; false at its end. For schedules
// read as the run goes (a file).
using PointSource = std::function<bool(SchedulePoint& point)>;

ScheduleOutcome walk_schedule(const Steel& steel, NetworkSource network, const ScheduleOptions& options,
                              const PointSource& next);
// A schedule at hand: time[k] with temperature[k] (spans of one length, else
// std::invalid_argument; check_schedule says more).
ScheduleOutcome walk_schedule(const Steel& steel, NetworkSource network, const ScheduleOptions& options,
                              std::span<const double> time, std::span<const double> temperature);
ScheduleOutcome walk_schedule(const Steel& steel, NetworkSource network, const ScheduleOptions& options,
                              std::span<const SchedulePoint> points);

// What makes a schedule unfit to run: the point (index from 0; for the
// lengths and the empty schedule, 0) and the message.
struct ScheduleFault {
  std::size_t point = 0;
  std::string message;
};

// How a message about the point at fault names the value of point k (that
// point or the one before it): `quantity` is "time" or "temperature". The
// default names array elements, "time[3]"; a front end that prefixes the place
// of the point at fault ("file: line 5: ") may name that point's value plainly
// ("the time") and the other by its place ("the time on line 4").
using ValueNamer = std::function<std::string(std::string_view quantity, std::size_t k, std::size_t at_fault)>;
std::string array_element(std::string_view quantity, std::size_t k, std::size_t at_fault = 0);

// The checks of check_schedule for one point fed after another (the C
// interface's feed): its time and temperature, with the time of the point
// before it where there is one. `name(quantity, before)` names the value of
// this point (before false) or of the one before it ("time", "temperature").
// `out_of_order` marks a time that is negative or before the one before it
// (the others are values out of range).
struct PointFault {
  bool out_of_order = false;
  std::string message;
};
using PointNamer = std::function<std::string(std::string_view quantity, bool before)>;
std::optional<PointFault> check_schedule_point(double time, double temperature, std::optional<double> time_before,
                                               const PointNamer& name);

// The checks of every front end that refuses schedules, in this order:
// one temperature per time, at least one point, and for each point in turn a
// finite time and temperature, a temperature not below start_temperature_C
// (absolute zero as the model converts), a time not negative and not before
// that of the point ahead of it. Empty for a schedule that passes. The
// messages name the values and the rule (a temperature above
// hottest_schedule_C is refused too), e.g. "time[2] = 2.0 s comes before
// time[1] = 5.0 s: the times of a schedule must not decrease".
std::optional<ScheduleFault> check_schedule(std::span<const double> time, std::span<const double> temperature,
                                            const ValueNamer& name = array_element);

}  // namespace austenite
