#include "resolve.hpp"

#include "numtext.hpp"
#include "run_bytes.hpp"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <stdexcept>
#include <string>

namespace austenite {
namespace {

void require_step(double step, const char* what) {
  if (!(step > 0.0) || !std::isfinite(step)) {
    throw std::invalid_argument(std::string(what) + " of a resolved run must be positive and finite, not " +
                                free_number(step));
  }
}

// Pieces an interval of the given spans is cut into at the given steps.
long pieces(double span_K, double span_s, double step_K, double step_s) {
  const double by_temperature = std::ceil(std::fabs(span_K) / step_K);
  const double by_time = std::ceil(std::fabs(span_s) / step_s);
  const double wanted = std::max({1.0, by_temperature, by_time});
  // A schedule point a year away is still a finite amount of work.
  constexpr double most_pieces = 1.0e9;
  return static_cast<long>(std::min(wanted, most_pieces));
}

}  // namespace

Resolution default_resolution() { return Resolution{}; }

void check_resolution(const Resolution& resolution) {
  require_step(resolution.max_step_K, "the temperature step");
  require_step(resolution.max_step_s, "the time step");
  if (resolution.substeps < 1) {
    throw std::invalid_argument("a resolved run needs at least 1 sub-step per interval, not " +
                                std::to_string(resolution.substeps));
  }
}

ResolvedRun::ResolvedRun(const Steel& steel, NetworkSource network, Resolution resolution, EventSink* events)
    : run_(steel, std::move(network), events), resolution_(resolution), ac1_(steel.ac1) {
  check_resolution(resolution);
  run_.set_substeps(resolution.substeps);
}

void ResolvedRun::set_front_start_halvings(int halvings) {
  if (halvings < 0 || halvings > 60) {
    throw std::invalid_argument("halvings of the time step at a front's start must be 0 to 60, not " +
                                std::to_string(halvings));
  }
  halvings_ = halvings;
}

bool ResolvedRun::front_starts_next() const {
  switch (run_.stage()) {
    case Stage::heating: return true;  // the lamella front, at every entry
    case Stage::pearlite_colonies: return pearlite_ < pearlite_consumed;  // the ferrite front
    default: return false;
  }
}

double ResolvedRun::time_step_now() const {
  const double start_step = std::ldexp(resolution_.max_step_s, -halvings_);
  if (front_starts_next()) return start_step;
  switch (run_.stage()) {
    case Stage::pearlite_lamellae:
    case Stage::pearlite_colonies:
    case Stage::ferrite:
      // No longer than the stage has lasted: the steps grow geometrically
      // with the time since the stage began.
      return std::min(resolution_.max_step_s, std::max(start_step, std::fabs(time_ - stage_began_)));
    default: return resolution_.max_step_s;
  }
}

State ResolvedRun::feed_one(double time, double temperature) {
  const bool above = std::max(temp_, temperature) > ac1_ && run_.stage() != Stage::complete;
  if (above) ++substepped_;
  const Stage stage_before = run_.stage();
  const State state = run_.feed(time, temperature);
  ++intervals_;
  if (state.stage != stage_before) stage_began_ = time_;
  time_ = time;
  temp_ = temperature;
  pearlite_ = state.pearlite;
  if (observer_) observer_(state);
  return state;
}

bool ResolvedRun::insert_between(double time, double temperature) {
  const double time0 = time_;
  const double temp0 = temp_;
  double share = 0.0;  // of the line from (time0, temp0), reached so far
  // Equal pieces of what is left of the line, planned anew whenever the time
  // step changes (as a front grows from its seed).
  for (;;) {
    const double step_s = time_step_now();
    const double rest = 1.0 - share;
    const long n = pieces((temperature - temp0) * rest, (time - time0) * rest, resolution_.max_step_K, step_s);
    const double from = share;
    bool replan = false;
    for (long k = 1; k < n && !replan; ++k) {
      share = from + rest * (static_cast<double>(k) / static_cast<double>(n));
      feed_one(time0 + (time - time0) * share, temp0 + (temperature - temp0) * share);
      if (run_.stage() == Stage::complete) return false;
      replan = time_step_now() != step_s;
    }
    if (!replan) return true;
  }
}

State ResolvedRun::feed(double time, double temperature) {
  if (run_.finished() || !(time >= 0.0)) return run_.feed(time, temperature);  // the run's own refusals
  if (run_.stage() == Stage::complete) return feed_one(time, temperature);
  // Where the interval crosses Ac1, the time interpolated at Ac1 itself.
  const auto at_ac1 = [&] { return time_ + (time - time_) * ((ac1_ - temp_) / (temperature - temp_)); };
  if (temp_ < ac1_ && temperature > ac1_) {
    // Rising through Ac1: one interval up to Ac1, where nothing grows, then
    // the part above it in pieces.
    feed_one(at_ac1(), ac1_);
    insert_between(time, temperature);
  } else if (temp_ > ac1_ && temperature < ac1_) {
    // Falling through Ac1: the part above it in pieces down to Ac1, then one
    // interval below it.
    const double crossing = at_ac1();
    if (insert_between(crossing, ac1_)) feed_one(crossing, ac1_);
  } else if (std::max(temp_, temperature) > ac1_) {
    insert_between(time, temperature);
  }
  return feed_one(time, temperature);
}

State ResolvedRun::finish() { return run_.finish(); }

std::vector<std::byte> ResolvedRun::save() const {
  ByteWriter out;
  run_.write_state(out);
  out.f64(resolution_.max_step_K);
  out.f64(resolution_.max_step_s);
  out.i64(resolution_.substeps);
  out.f64(time_);
  out.f64(temp_);
  out.i64(intervals_);
  out.i64(substepped_);
  out.i64(halvings_);
  out.f64(stage_began_);
  out.f64(pearlite_);
  return frame_run_bytes(RunKind::resolved, out.bytes());
}

ResolvedRun ResolvedRun::load(std::span<const std::byte> bytes, const Steel& steel, NetworkSource network,
                              EventSink* events) {
  ByteReader in(unframe_run_bytes(bytes, RunKind::resolved));
  // The run's own state is first, and its resolution after it: a run of the
  // default resolution is made and both are then read over it.
  ResolvedRun run(steel, std::move(network), default_resolution(), events);
  run.run_.read_state(in);
  Resolution resolution;
  resolution.max_step_K = in.f64();
  resolution.max_step_s = in.f64();
  const std::int64_t substeps = in.i64();
  if (substeps < 1 || substeps > INT32_MAX) throw RunBytesError("saved run: the sub-steps of its resolution are out of range (the buffer is damaged)");
  resolution.substeps = static_cast<int>(substeps);
  check_resolution(resolution);
  run.resolution_ = resolution;
  run.time_ = in.f64();
  run.temp_ = in.f64();
  run.intervals_ = static_cast<long>(in.i64());
  run.substepped_ = static_cast<long>(in.i64());
  const std::int64_t halvings = in.i64();
  if (halvings < 0 || halvings > 60) throw RunBytesError("saved run: halvings out of range (the buffer is damaged)");
  run.halvings_ = static_cast<int>(halvings);
  run.stage_began_ = in.f64();
  run.pearlite_ = in.f64();
  if (!in.at_end()) throw RunBytesError("saved run: bytes left after the state (the buffer is damaged)");
  return run;
}

}  // namespace austenite
