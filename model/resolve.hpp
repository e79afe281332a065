#pragma once
// Resolved runs: answers that do not depend on how finely a schedule is written,
// with steps that answer to what the state is doing.
//
// The model changes stage only at schedule points and takes the equilibrium
// austenite fraction of a whole interval at its starting temperature, so a
// coarse schedule gives a different answer from a fine one of the same heating.
// A ResolvedRun inserts points of its own between the caller's, by linear
// interpolation in time and temperature, and reports the states at the
// caller's points only.
//
// Points are inserted only where something can still change: in the part of an
// interval that lies above Ac1 (an interval that crosses Ac1 gets one point at
// Ac1, the part below it stays one interval), and only while the run is not
// complete. Below Ac1 and after the ferrite is consumed the model records
// states without growth, whatever the spacing.
//
// Above Ac1 every interval is tried and judged by the state it leaves; one
// that fails is undone (what a try changes of the run is kept before it) and
// tried again shorter. Within an interval the fronts follow their growth
// laws in closed form (Run::set_closed_form_growth: a parabolic front's
// square grows by twice its rate times the time, a linear front by its speed
// times the time, each rate the mean of those at a sub-step's two
// temperatures), and a front held by the equilibrium cap follows the cap of
// each sub-step's temperature. An interval is accepted when, in it,
//   - the estimated error of the front's move, from how much its rate changed
//     across the interval, is at most a tenth of `tolerance` of the move;
//   - a front that reaches the end of its stage does so in the last
//     `tolerance` share of the interval (the rest of the interval is lost to
//     the next stage, which begins only at the next point);
//   - no phase fraction changes by more than `tolerance`, and the austenite
//     does not pass the equilibrium cap by more than that;
// and it is planned so that the cap changes by at most `tolerance` over it.
// A failed interval is cut to the length its worst criterion suggests, or
// placed where the front reaches the end of its stage; a front that would
// come within one step of its end gets an interval that lands just past the
// end. Accepted intervals let the next one grow by up to a factor of 2
// while the criteria hold, so after a cap lifts and as a stage begins, the
// steps start small and grow again; at a turn of the temperature the step
// starts again from max_step_s / 2^front_start_halvings. No interval is
// longer than max_step_s or wider than max_step_K, but for the rest of a
// constant temperature once growth has stopped there (the colony or ferrite
// front held by the equilibrium cap, no front or fraction moved in the last
// interval): that is one interval, the many would give the same bits. The
// whole is deterministic: the same points give the same bits.
//
// The defaults come from the convergence study of tools/resolution_study.cpp
// (its figures in docs/resolution.md).

#include "model/engine.hpp"

#include <functional>
#include <memory>

namespace austenite {

struct WalkCheckpoint;  // model/walk.hpp

// Bounds on the work of a resolved run, set from what a physical schedule can
// need: at the default steps an interval from Ac1 to 5000 degC is some 4,300
// pieces and a hold of 100 days 2.2 million; the isothermal holds of morvane-tta
// (1e5 s, steps that shrink at every stage's start) take more than 10 million.
// An interval that would take more pieces,
// or a run more processed intervals in all, is refused with
// std::invalid_argument naming the interval and the bound, rather than run for
// hours. These are the defaults of Resolution's bounds below.
inline constexpr long most_pieces_per_interval = 100'000'000;
inline constexpr long most_intervals_per_run = 1'000'000'000;

struct Resolution {
  double max_step_K = 1.0;   // K, widest temperature span of a processed interval above Ac1
  double max_step_s = 4.0;   // s, longest time span of a processed interval above Ac1
  int substeps = 1;          // sub-steps of every processed interval
  // The largest change of a phase fraction (and of the cap, and the austenite
  // past it) in one interval; a tenth of it bounds the estimated error of a
  // front's move as a share of that move.
  double tolerance = 0.04;
  // The bounds on the work (above): at least 1 each. They bound the work and
  // change no answer, so a saved run keeps neither (a loaded one has the
  // defaults), and the programs and the Python module always use the defaults.
  long most_pieces = most_pieces_per_interval;   // judged pieces of one of the caller's intervals
  long most_intervals = most_intervals_per_run;  // intervals a run processes above Ac1, kept or undone
};

// The defaults of every tool that resolves (the values above).
Resolution default_resolution();

// Halvings of max_step_s for the first interval after a turn of the
// temperature and for the very first interval above Ac1.
inline constexpr int front_start_halvings = 4;

// The finest steps a resolved run takes: finer ones cost work without
// changing an answer (the convergence study needs nothing below 1e-3).
inline constexpr double finest_step_K = 1.0e-6;
inline constexpr double finest_step_s = 1.0e-6;

// Throws std::invalid_argument naming the value for a step that is not
// positive and finite or finer than the finest step, fewer than 1 sub-step, a
// tolerance outside (0, 1), or a bound on the work below 1.
void check_resolution(const Resolution& resolution);

class ResolvedRun {
 public:
  // Throws std::invalid_argument as check_resolution; SteelError as Run.
  ResolvedRun(const Steel& steel, NetworkSource network, Resolution resolution, EventSink* events = nullptr);
  ~ResolvedRun();
  ResolvedRun(ResolvedRun&&) noexcept;
  ResolvedRun& operator=(ResolvedRun&&) noexcept;
  // Copies continue as Run's copies do (the observer and the event sink are
  // the original's).
  ResolvedRun(const ResolvedRun& other);
  ResolvedRun& operator=(const ResolvedRun& other);

  // save() and load() as Run's, with the resolution and the inserted points'
  // bookkeeping in the bytes; load() takes the steel and network again.
  std::vector<std::byte> save() const;
  static ResolvedRun load(std::span<const std::byte> bytes, const Steel& steel, NetworkSource network,
                          EventSink* events = nullptr);

  // As Run's flat state, with the bookkeeping of the steps after the run's
  // values; the resolution is the run's own (not in the values).
  std::size_t flat_size() const;
  void save_flat(std::span<double> out) const;
  void load_flat(std::span<const double> in);

  // As Run::feed and Run::finish, at the caller's points.
  State feed(double time, double temperature);
  State finish();

  // `observer` (may be empty) is handed the state at every point the model
  // processes and keeps, inserted or the caller's, in order, as Run::feed
  // returns it: the point's time and temperature, the fractions reached
  // there. For finding where a fraction is crossed more finely than the
  // caller's points. Tried intervals that were undone are not shown.
  void observe(std::function<void(const State&)> observer) { observer_ = std::move(observer); }

  const Run& run() const { return run_; }
  // The cooling half, as Run::set_cooling (before the first point).
  void set_cooling(const CoolingOptions& options) { run_.set_cooling(options); }
  const Resolution& resolution() const { return resolution_; }
  // Intervals processed and kept so far, inserted ones included.
  long intervals() const { return intervals_; }
  // Intervals tried above Ac1 before the run was complete, kept or undone:
  // each costs `substeps` sub-steps of the model (the others one evaluation
  // of the fractions).
  long substepped_intervals() const { return substepped_; }
  // Of those, the ones undone and tried again shorter.
  long rejected_intervals() const { return rejected_; }

  // For convergence studies: the halvings of max_step_s at a turn
  // (front_start_halvings unless set).
  void set_front_start_halvings(int halvings);

 private:
  struct EventBuffer;

  // One interval kept as it is (nothing above Ac1 to judge).
  State feed_one(double time, double temperature);
  // The line from (time_, temp_) to (time, temperature) in judged intervals,
  // the end point included; the state there.
  State walk_to(double time, double temperature);
  // How far the state after an interval is from the criteria: at most 1 when
  // it is accepted; `cut` is the share of the interval to try again with.
  double judge(const StageReport& before, const StageReport& after, double seconds, double& cut) const;
  // s, where the front of the stage reaches its end at its present speed, by
  // its growth law (infinite when it stands still or has no end ahead).
  double time_to_stage_end(const StageReport& stage) const;
  // Keeps the tried interval: its events, counts, observer.
  void keep(const State& state, double time, double temperature);
  double start_step() const;

  Steel steel_;
  std::unique_ptr<EventBuffer> buffer_;  // the run's events while an interval is tried
  EventSink* events_;
  Run run_;
  // The run before the interval tried last: what a try changes of it (the
  // state, volfrac's values, the stage), or the whole run where the cooling
  // half may take over within the try.
  std::unique_ptr<WalkCheckpoint> mark_;
  Run before_;
  Resolution resolution_;
  double ac1_;
  double time_ = 0.0;
  double temp_ = start_temperature_C;
  int heading_ = 0;        // sign of the last temperature change between the caller's points
  double step_s_ = 0.0;    // s, the length the next judged interval is planned with
  double stage_began_ = 0.0;  // s, start of the kept interval in which the current stage began
  long intervals_ = 0;
  long substepped_ = 0;
  long rejected_ = 0;
  int halvings_ = front_start_halvings;
  std::function<void(const State&)> observer_;
};

}  // namespace austenite
