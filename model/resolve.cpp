#include "model/resolve.hpp"

#include "numtext/numtext.hpp"
#include "model/run_bytes.hpp"
#include "model/walk.hpp"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace austenite {
namespace {

// Tries of one interval before the shortest is kept as it is: each try at
// most 0.7 of the last, so this is far below any step that matters.
constexpr int most_tries = 60;
// The cap's change is not followed into intervals narrower than this (the
// built-in fit jumps where its quadratic changes sign).
constexpr double narrowest_cap_step_K = 1.0e-3;  // K
// A piece this close to the end of the caller's interval is the last one.
constexpr double share_left_over = 1.0e-12;
// Largest growth of the step from one kept interval to the next, and the
// margin under a criterion that a new step aims at.
constexpr double most_growth = 2.0;
constexpr double aim = 0.9;
// No interval is cut shorter than this share of the tolerance times the time
// its stage has lasted.
constexpr double shortest_share = 1.0e-3;
constexpr int shortest_halvings = 30;
// A tried interval that fails is tried again at most this share as long.
constexpr double most_cut = 0.7;
// The share of the tolerance that the estimated error of a front's move in
// one interval may reach.
constexpr double front_error_share = 0.1;
// The share of the tolerance of an interval that may be left over after a
// front reached the end of its stage in it (that time is lost to the next
// stage, which begins at the next point): a first-order loss, which is what
// makes an answer jump as the points that the steps fall on move.
constexpr double end_share = 0.1;

void require_step(double step, double finest, const char* what, const char* unit) {
  if (!(step > 0.0) || !std::isfinite(step)) {
    throw std::invalid_argument(std::string(what) + " of a resolved run must be positive and finite, not " +
                                free_number(step));
  }
  if (step < finest) {
    throw std::invalid_argument(std::string(what) + " of a resolved run must be at least " + free_number(finest) +
                                unit + ", not " + free_number(step));
  }
}

[[noreturn]] void too_much_work(const std::string& what, double time0, double temp0, double time, double temp) {
  throw std::invalid_argument("the interval from " + free_number(time0) + " s, " + free_number(temp0) + " degC to " +
                              free_number(time) + " s, " + free_number(temp) + " degC " + what +
                              ": a schedule point far from anything physical, or steps too fine");
}

double clamped_cap(const Steel& steel, double temp) { return std::clamp(equilibrium_cap(steel, temp), 0.0, 1.0); }

}  // namespace

struct ResolvedRun::EventBuffer final : EventSink {
  std::vector<Event> events;
  void on_event(const Event& event) override { events.push_back(event); }
};

Resolution default_resolution() { return Resolution{}; }

void check_resolution(const Resolution& resolution) {
  require_step(resolution.max_step_K, finest_step_K, "the temperature step", " K");
  require_step(resolution.max_step_s, finest_step_s, "the time step", " s");
  if (resolution.substeps < 1) {
    throw std::invalid_argument("a resolved run needs at least 1 sub-step per interval, not " +
                                std::to_string(resolution.substeps));
  }
  if (!(resolution.tolerance > 0.0 && resolution.tolerance < 1.0)) {
    throw std::invalid_argument("the tolerance of a resolved run must lie between 0 and 1, not " +
                                free_number(resolution.tolerance));
  }
  if (resolution.most_pieces < 1 || resolution.most_intervals < 1) {
    throw std::invalid_argument("the bounds on the work of a resolved run must be at least 1, not " +
                                std::to_string(resolution.most_pieces) + " pieces and " +
                                std::to_string(resolution.most_intervals) + " intervals");
  }
}

ResolvedRun::ResolvedRun(const Steel& steel, NetworkSource network, Resolution resolution, EventSink* events)
    : steel_(steel),
      buffer_(std::make_unique<EventBuffer>()),
      events_(events),
      run_(steel, std::move(network), events != nullptr ? buffer_.get() : nullptr),
      mark_(std::make_unique<WalkCheckpoint>()),
      before_(run_),
      resolution_(resolution),
      ac1_(steel.ac1) {
  check_resolution(resolution);
  run_.set_substeps(resolution.substeps);
  run_.set_closed_form_growth(true);
  step_s_ = start_step();
}

ResolvedRun::~ResolvedRun() = default;
ResolvedRun::ResolvedRun(ResolvedRun&&) noexcept = default;
ResolvedRun& ResolvedRun::operator=(ResolvedRun&&) noexcept = default;

// The copy's runs tell their events to a buffer of its own.
ResolvedRun::ResolvedRun(const ResolvedRun& other)
    : steel_(other.steel_),
      buffer_(std::make_unique<EventBuffer>(*other.buffer_)),
      events_(other.events_),
      run_(other.run_),
      mark_(std::make_unique<WalkCheckpoint>(*other.mark_)),
      before_(other.before_),
      resolution_(other.resolution_),
      ac1_(other.ac1_),
      time_(other.time_),
      temp_(other.temp_),
      heading_(other.heading_),
      step_s_(other.step_s_),
      stage_began_(other.stage_began_),
      intervals_(other.intervals_),
      substepped_(other.substepped_),
      rejected_(other.rejected_),
      halvings_(other.halvings_),
      observer_(other.observer_) {
  // Without a sink of the caller's the events are not gathered (a run that
  // tells no one allocates nothing for them).
  run_.set_events(events_ != nullptr ? buffer_.get() : nullptr);
  before_.set_events(events_ != nullptr ? buffer_.get() : nullptr);
}

// In the storage this run has (a cut-back copies the run kept at the start of
// an increment into the one that is fed, allocating nothing). Every member,
// as the copy constructor has them.
static_assert(sizeof(void*) != 8 || sizeof(ResolvedRun) == 360, "ResolvedRun changed: update its copy assignment");
ResolvedRun& ResolvedRun::operator=(const ResolvedRun& other) {
  if (this == &other) return *this;
  steel_ = other.steel_;
  if (buffer_) {
    *buffer_ = *other.buffer_;
  } else {
    buffer_ = std::make_unique<EventBuffer>(*other.buffer_);
  }
  events_ = other.events_;
  run_ = other.run_;
  if (mark_) {
    *mark_ = *other.mark_;
  } else {
    mark_ = std::make_unique<WalkCheckpoint>(*other.mark_);
  }
  before_ = other.before_;
  resolution_ = other.resolution_;
  ac1_ = other.ac1_;
  time_ = other.time_;
  temp_ = other.temp_;
  heading_ = other.heading_;
  step_s_ = other.step_s_;
  stage_began_ = other.stage_began_;
  intervals_ = other.intervals_;
  substepped_ = other.substepped_;
  rejected_ = other.rejected_;
  halvings_ = other.halvings_;
  observer_ = other.observer_;
  run_.set_events(events_ != nullptr ? buffer_.get() : nullptr);
  before_.set_events(events_ != nullptr ? buffer_.get() : nullptr);
  return *this;
}

void ResolvedRun::set_front_start_halvings(int halvings) {
  if (halvings < 0 || halvings > 60) {
    throw std::invalid_argument("halvings of the time step at a turn must be 0 to 60, not " +
                                std::to_string(halvings));
  }
  halvings_ = halvings;
  step_s_ = std::min(step_s_, start_step());
}

double ResolvedRun::start_step() const { return std::ldexp(resolution_.max_step_s, -halvings_); }

void ResolvedRun::keep(const State& state, double time, double temperature) {
  if (events_ != nullptr) {
    for (const Event& event : buffer_->events) events_->on_event(event);
  }
  buffer_->events.clear();
  ++intervals_;
  time_ = time;
  temp_ = temperature;
  if (observer_) observer_(state);
}

State ResolvedRun::feed_one(double time, double temperature) {
  if (std::max(temp_, temperature) > ac1_ && run_.stage() != Stage::complete) ++substepped_;
  const State state = run_.feed(time, temperature);
  keep(state, time, temperature);
  return state;
}

// A parabolic front (its speed inversely proportional to its size) squares
// to a line in time; a linear one moves by equal steps.
double ResolvedRun::time_to_stage_end(const StageReport& stage) const {
  constexpr double never = std::numeric_limits<double>::infinity();
  if (stage.law == GrowthLaw::none || !(stage.front < stage.limit)) return never;
  const double speed = stage.speed;
  if (!(speed > 0.0)) return never;
  if (stage.law == GrowthLaw::parabolic) {
    return (stage.limit * stage.limit - stage.front * stage.front) / (2.0 * speed * stage.front);
  }
  return (stage.limit - stage.front) / speed;
}

double ResolvedRun::judge(const StageReport& before, const StageReport& after, double seconds, double& cut) const {
  const double tol = resolution_.tolerance;
  double worst = 0.0;
  cut = 1.0;
  const auto weigh = [&](double ratio, double suggested) {
    worst = std::max(worst, ratio);
    if (ratio > 1.0) cut = std::min(cut, suggested);
  };

  // Each phase fraction.
  for (const auto& [from, to] : {std::pair{before.austenite, after.austenite}, std::pair{before.pearlite, after.pearlite},
                                 std::pair{before.ferrite, after.ferrite}}) {
    const double change = std::fabs(to - from);
    if (change > 0.0) weigh(change / tol, aim * tol / change);
  }
  // The austenite beyond the cap of the interval (taken at its start), as far
  // as this interval put it there.
  if (after.capped) {
    const double beyond = after.austenite - std::max(after.cap, before.austenite);
    if (beyond > 0.0) weigh(beyond / tol, 0.5);
  }
  // The front of the stage. Within an interval it follows its growth law in
  // closed form, the rate the mean of those at each sub-step's two
  // temperatures: what is left is the error of that mean where the rate
  // bends with the temperature. For a rate that changes by a share 2 e
  // across the interval (e = |k1 - k0| / (k1 + k0)), as exp(a t) does, the
  // mean's error on the interval's move is about (2 e / n)^2 / 12 of it for n
  // sub-steps; it may be at most a tenth of the tolerance, so that a front's
  // error stays a tenth of the tolerance whatever its move.
  if (after.law != GrowthLaw::none && after.stage == before.stage) {
    const double k0 = after.rate_start;
    const double k1 = after.rate_end;
    if (k0 > 0.0 && k1 > 0.0) {
      const double e = std::fabs(k1 - k0) / (k1 + k0);
      const double n = static_cast<double>(after.substeps);
      const double error = (2.0 * e / n) * (2.0 * e / n) / 12.0;
      const double allowed = front_error_share * tol;
      // The error goes with the square of the interval.
      weigh(error / allowed, std::sqrt(aim * allowed / error));
    }
  }
  // A front that reaches the end of its stage: the rest of the interval is
  // lost to the next stage, and may be at most end_share of the tolerance of
  // it. Its arrival by its law from where it stood at the
  // interval's start (or at the stage's entry, in the interval at whose head
  // the stage began), at the interval's mean rate.
  if (after.law != GrowthLaw::none && after.front >= after.limit && seconds > 0.0) {
    const double front0 = after.stage == before.stage ? before.front : after.entry_front;
    const double mean = 0.5 * (after.rate_start + after.rate_end);
    if (mean > 0.0 && front0 < after.limit) {
      const double arrival = after.law == GrowthLaw::parabolic
                                 ? (after.limit * after.limit - front0 * front0) / (2.0 * mean)
                                 : (after.limit - front0) / mean;
      if (arrival < seconds) {
        const double past = (seconds - arrival) / seconds;
        weigh(past / (end_share * tol), arrival * (1.0 + 0.5 * end_share * tol) / seconds);
      }
    }
  }
  // A stage that ends at the next point and hands on time to the first
  // interval of the next (the colony stage's front beyond its end, to the
  // ferrite's), whose front starts from its seed: that time, spread over the
  // sub-steps, may move the seed by no more than the tolerance (it is one
  // sub-step of the interval in which the stage ended, which the cut
  // shortens).
  if (after.handed_on_s > 0.0) {
    const double speed_times_front = after.next_seed_rate;  // m^2/s
    if (speed_times_front > 0.0) {
      const double grown = (1.0 + tol) * (1.0 + tol) - 1.0;
      const double allowed = grown * front_seed * front_seed / (2.0 * speed_times_front) * after.substeps;
      weigh(after.handed_on_s / allowed, aim * allowed / after.handed_on_s);
    }
  }
  cut = std::min(cut, most_cut);
  return worst;
}

State ResolvedRun::walk_to(double time, double temperature) {
  const double time0 = time_;
  const double temp0 = temp_;
  const double duration = time - time0;
  const double span = temperature - temp0;
  const double tol = resolution_.tolerance;
  double share = 0.0;  // of the line from (time0, temp0), kept so far
  double retry_share = std::numeric_limits<double>::infinity();  // after an interval was undone
  int tries = 0;
  double worst_before = 0.0;  // of the interval undone last
  long fed = 0;               // pieces tried so far
  for (;;) {
    if (run_.stage() == Stage::complete) return feed_one(time, temperature);
    // No step below what the times can tell apart, or below 2^-30 of the
    // longest (a front at its seed needs some 1e-7 s at the highest
    // diffusivities).
    const double shortest_s = std::max(std::ldexp(resolution_.max_step_s, -shortest_halvings),
                                       64.0 * std::numeric_limits<double>::epsilon() * std::fabs(time_));
    const double planned_s = std::clamp(step_s_, shortest_s, resolution_.max_step_s);
    double piece = 1.0 - share;
    if (duration != 0.0) piece = std::min(piece, planned_s / std::fabs(duration));
    if (span != 0.0) piece = std::min(piece, resolution_.max_step_K / std::fabs(span));
    piece = std::min(piece, retry_share);
    // The cap is taken at an interval's start: it may change by no more than
    // the tolerance across it. A table that does not cover the temperature is
    // the run's to report, where it needs the value.
    if (span != 0.0) {
      try {
        const double cap0 = clamped_cap(steel_, temp0 + span * share);
        for (int k = 0; k < most_tries; ++k) {
          if (std::fabs(span) * piece < narrowest_cap_step_K) break;
          if (std::fabs(clamped_cap(steel_, temp0 + span * (share + piece)) - cap0) <= tol) break;
          piece *= 0.5;
        }
      } catch (const EquilibriumRangeError&) {
      }
    }
    const bool last = share + piece >= 1.0 - share_left_over;
    const double next = last ? 1.0 : share + piece;
    const double t1 = last ? time : time0 + duration * next;
    const double temp1 = last ? temperature : temp0 + span * next;
    const double seconds = std::fabs(t1 - time_);

    // The work bounded (see most_pieces_per_interval).
    if (++fed > resolution_.most_pieces) {
      too_much_work("needs more than " + std::to_string(resolution_.most_pieces) + " resolved pieces", time0, temp0,
                    time, temperature);
    }
    if (substepped_ >= resolution_.most_intervals) {
      too_much_work("takes the run beyond " + std::to_string(resolution_.most_intervals) + " processed intervals",
                    time0, temp0, time, temperature);
    }
    // Only what the try changes is kept to take it back, unless the cooling
    // may take over within it.
    const bool whole = run_.cooling();
    if (whole) {
      before_ = run_;
    } else {
      run_.walk_->mark(*mark_);
    }
    const StageReport before = run_.stage_report();
    ++substepped_;
    const State state = run_.feed(t1, temp1);
    double cut = 1.0;
    const StageReport after = run_.stage_report();
    const double worst = judge(before, after, seconds, cut);
    // An interval is kept when it meets the criteria; when it is as short as
    // matters in its stage; and when cutting it did not help (a jump of the
    // model's own, such as the last of the pearlite counted as transformed,
    // or the time carried over into the first interval of the ferrite).
    const bool stage_changed = run_.stage() != before.stage;
    const double in_stage = stage_changed ? 0.0 : std::fabs(time_ - stage_began_);
    const bool shortest = tries >= most_tries || seconds <= shortest_s * (1.0 + 1.0e-9) ||
                          seconds <= shortest_share * tol * in_stage;
    const bool futile = tries > 0 && worst > aim * worst_before;
    if (worst <= 1.0 || shortest || futile) {
      if (stage_changed) stage_began_ = time_;
      keep(state, t1, temp1);
      share = next;
      tries = 0;
      retry_share = std::numeric_limits<double>::infinity();
      // The next step grows while the criteria hold, and lands just past the
      // end of the stage where the front would reach it.
      const double growth = worst > 0.0 ? std::min(most_growth, aim / worst) : most_growth;
      if (seconds > 0.0) {
        const bool held_back = seconds < planned_s * (1.0 - 1.0e-9);
        step_s_ = seconds * growth;
        if (held_back && growth >= 1.0) step_s_ = std::max(step_s_, planned_s);
      }
      const double arrival = time_to_stage_end(after);
      if (arrival < step_s_) step_s_ = arrival * (1.0 + 0.5 * end_share * tol);
      if (last) return state;
    } else {
      if (whole) {
        run_.rewind_to(before_);
      } else {
        run_.walk_->restore(*mark_);
      }
      buffer_->events.clear();
      ++rejected_;
      ++tries;
      worst_before = worst;
      retry_share = duration != 0.0 ? std::max(piece * cut, shortest_s / std::fabs(duration)) : piece * cut;
      if (seconds > 0.0) step_s_ = seconds * cut;
    }
  }
}

State ResolvedRun::feed(double time, double temperature) {
  if (run_.finished() || !(time >= 0.0)) return run_.feed(time, temperature);  // the run's own refusals
  // The cooling divides its intervals itself.
  if (run_.cools_next(temperature)) return feed_one(time, temperature);
  // At a turn of the temperature (and at the first rise) the steps start short.
  const int heading = temperature > temp_ ? 1 : (temperature < temp_ ? -1 : 0);
  if (heading != heading_) {
    step_s_ = std::min(step_s_, start_step());
    heading_ = heading;
  }
  if (run_.stage() == Stage::complete) return feed_one(time, temperature);
  // Where the interval crosses Ac1, the time interpolated at Ac1 itself.
  const auto at_ac1 = [&] { return time_ + (time - time_) * ((ac1_ - temp_) / (temperature - temp_)); };
  if (temp_ < ac1_ && temperature > ac1_) {
    // Rising through Ac1: one interval up to Ac1, where nothing grows, then
    // the part above it in judged pieces.
    feed_one(at_ac1(), ac1_);
    return walk_to(time, temperature);
  }
  if (temp_ > ac1_ && temperature < ac1_) {
    // Falling through Ac1: the part above it in judged pieces down to Ac1,
    // then one interval below it.
    walk_to(at_ac1(), ac1_);
    return feed_one(time, temperature);
  }
  if (std::max(temp_, temperature) > ac1_) return walk_to(time, temperature);
  return feed_one(time, temperature);
}

State ResolvedRun::finish() {
  const State state = run_.finish();
  if (events_ != nullptr) {
    for (const Event& event : buffer_->events) events_->on_event(event);
  }
  buffer_->events.clear();
  return state;
}

// The resolution first (a run is made with it), then the run's own state, then
// the bookkeeping of the steps. The run before the interval tried last is
// work space of a feed, set before it is read, and the event buffer is empty
// between the caller's points: neither is saved.
std::vector<std::byte> ResolvedRun::save() const {
  ByteWriter out;
  out.f64(resolution_.max_step_K);
  out.f64(resolution_.max_step_s);
  out.i64(resolution_.substeps);
  out.f64(resolution_.tolerance);
  run_.write_state(out);
  out.f64(time_);
  out.f64(temp_);
  out.i64(heading_);
  out.f64(step_s_);
  out.f64(stage_began_);
  out.i64(intervals_);
  out.i64(substepped_);
  out.i64(rejected_);
  out.i64(halvings_);
  return frame_run_bytes(RunKind::resolved, out.bytes());
}

ResolvedRun ResolvedRun::load(std::span<const std::byte> bytes, const Steel& steel, NetworkSource network,
                              EventSink* events) {
  ByteReader in(unframe_run_bytes(bytes, RunKind::resolved));
  Resolution resolution;
  resolution.max_step_K = in.f64();
  resolution.max_step_s = in.f64();
  const std::int64_t substeps = in.i64();
  if (substeps < 1 || substeps > INT32_MAX) {
    throw RunBytesError("saved run: the sub-steps of its resolution are out of range (the buffer is damaged)");
  }
  resolution.substeps = static_cast<int>(substeps);
  resolution.tolerance = in.f64();
  try {
    check_resolution(resolution);
  } catch (const std::invalid_argument& e) {
    throw RunBytesError(std::string("saved run: ") + e.what() + " (the buffer is damaged)");
  }
  ResolvedRun run(steel, std::move(network), resolution, events);
  run.run_.read_state(in);
  run.before_ = run.run_;
  run.time_ = in.f64();
  run.temp_ = in.f64();
  const std::int64_t heading = in.i64();
  if (heading < -1 || heading > 1) throw RunBytesError("saved run: a heading out of range (the buffer is damaged)");
  run.heading_ = static_cast<int>(heading);
  run.step_s_ = in.f64();
  run.stage_began_ = in.f64();
  run.intervals_ = static_cast<long>(in.i64());
  run.substepped_ = static_cast<long>(in.i64());
  run.rejected_ = static_cast<long>(in.i64());
  const std::int64_t halvings = in.i64();
  if (halvings < 0 || halvings > 60) throw RunBytesError("saved run: halvings out of range (the buffer is damaged)");
  run.halvings_ = static_cast<int>(halvings);
  if (!in.at_end()) throw RunBytesError("saved run: bytes left after the state (the buffer is damaged)");
  return run;
}

}  // namespace austenite

namespace austenite {

// The run's values, then the bookkeeping of the steps, as save() has them.
namespace {
constexpr std::size_t resolved_flat_fields = 9;
}

std::size_t ResolvedRun::flat_size() const { return run_.flat_size() + resolved_flat_fields; }

void ResolvedRun::save_flat(std::span<double> out) const {
  const std::size_t n = run_.flat_size();
  if (out.size() < n + resolved_flat_fields) {
    throw std::invalid_argument("flat state: " + std::to_string(out.size()) + " values hold no state of " +
                                std::to_string(n + resolved_flat_fields));
  }
  run_.save_flat(out.first(n));
  double* b = out.data() + n;
  b[0] = time_, b[1] = temp_, b[2] = heading_, b[3] = step_s_, b[4] = stage_began_;
  b[5] = static_cast<double>(intervals_), b[6] = static_cast<double>(substepped_);
  b[7] = static_cast<double>(rejected_), b[8] = halvings_;
}

void ResolvedRun::load_flat(std::span<const double> in) {
  if (in.size() < resolved_flat_fields) throw RunBytesError("flat state: shorter than the run's state (the values are damaged)");
  const std::size_t n = in.size() - resolved_flat_fields;
  run_.load_flat(in.first(n));
  const double* b = in.data() + n;
  const auto whole = [](double v, double low, double high) {
    if (!(v >= low && v <= high) || v != std::floor(v)) {
      throw RunBytesError("flat state: a counter of the resolved steps out of range (the values are damaged)");
    }
    return v;
  };
  time_ = b[0], temp_ = b[1];
  heading_ = static_cast<int>(whole(b[2], -1.0, 1.0));
  step_s_ = b[3], stage_began_ = b[4];
  intervals_ = static_cast<long>(whole(b[5], 0.0, 9007199254740992.0));
  substepped_ = static_cast<long>(whole(b[6], 0.0, 9007199254740992.0));
  rejected_ = static_cast<long>(whole(b[7], 0.0, 9007199254740992.0));
  halvings_ = static_cast<int>(whole(b[8], 0.0, 60.0));
  buffer_->events.clear();
}

}  // namespace austenite
