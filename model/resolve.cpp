#include "resolve.hpp"

#include "fields.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace austenite {
namespace {

void require_step(double step, const char* what) {
  if (!(step > 0.0) || !std::isfinite(step)) {
    throw std::invalid_argument(std::string(what) + " of a resolved run must be positive and finite, not " +
                                free_number(step));
  }
}

// Pieces an interval of the given spans is cut into.
long pieces(double span_K, double span_s, const Resolution& r) {
  const double by_temperature = std::ceil(std::fabs(span_K) / r.max_step_K);
  const double by_time = std::ceil(std::fabs(span_s) / r.max_step_s);
  const double wanted = std::max({1.0, by_temperature, by_time});
  // A schedule point a year away is still a finite amount of work.
  constexpr double most_pieces = 1.0e9;
  return static_cast<long>(std::min(wanted, most_pieces));
}

}  // namespace

Resolution default_resolution() { return Resolution{}; }

ResolvedRun::ResolvedRun(const Steel& steel, NetworkSource network, Resolution resolution, EventSink* events)
    : run_(steel, std::move(network), events), resolution_(resolution), ac1_(steel.ac1) {
  require_step(resolution.max_step_K, "the temperature step");
  require_step(resolution.max_step_s, "the time step");
  run_.set_substeps(resolution.substeps);
}

State ResolvedRun::feed(double time, double temperature) {
  const bool can_change = std::max(temp_, temperature) > ac1_ && run_.stage() != Stage::complete;
  if (can_change) {
    const long n = pieces(temperature - temp_, time - time_, resolution_);
    for (long k = 1; k < n; ++k) {
      const double share = static_cast<double>(k) / static_cast<double>(n);
      process(time_ + (time - time_) * share, temp_ + (temperature - temp_) * share);
      if (run_.stage() == Stage::complete) break;
    }
  }
  const State state = process(time, temperature);
  time_ = time;
  temp_ = temperature;
  return state;
}

State ResolvedRun::process(double time, double temperature) {
  const State state = run_.feed(time, temperature);
  ++intervals_;
  if (observer_) observer_(state);
  return state;
}

State ResolvedRun::finish() { return run_.finish(); }

}  // namespace austenite
