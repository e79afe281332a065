#include "resolve.hpp"

#include "numtext.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace austenite {
namespace {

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
  require_step(resolution.max_step_K, finest_step_K, "the temperature step", " K");
  require_step(resolution.max_step_s, finest_step_s, "the time step", " s");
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
  long fed = 0;        // pieces processed so far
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
      if (++fed > most_pieces_per_interval) {
        too_much_work("needs more than " + std::to_string(most_pieces_per_interval) + " resolved pieces", time0, temp0,
                      time, temperature);
      }
      if (intervals_ >= most_intervals_per_run) {
        too_much_work("takes the run beyond " + std::to_string(most_intervals_per_run) + " processed intervals", time0,
                      temp0, time, temperature);
      }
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

}  // namespace austenite
