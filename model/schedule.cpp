#include "model/schedule.hpp"

#include "numtext/numtext.hpp"

#include <cmath>
#include <stdexcept>

namespace austenite {

State starting_state(const Steel& steel) {
  return State{0.0, start_temperature_C, 0.0, steel.lpearl / steel.lhypo, steel.lalpha / steel.lhypo, Stage::heating};
}

// austenite_ is sized from levels_ and not from the parameter, which has been moved from by then;
// levels_ must therefore stay declared before austenite_.
LevelCrossings::LevelCrossings(const State& start, std::vector<double> austenite_levels)
    : levels_(std::move(austenite_levels)), austenite_(levels_.size()), previous_(start) {}

namespace {

// The crossing `share` of the way from `a` to `b`.
Crossing between(const State& a, const State& b, double share) {
  // From 700 degC at 10 s to 720 degC at 14 s, a share of 0.25 gives 705 degC at 11 s.
  return Crossing{a.temperature + (b.temperature - a.temperature) * share, a.time + (b.time - a.time) * share};
}

Crossing at(const State& s) { return Crossing{s.temperature, s.time}; }

}  // namespace

// States must arrive in order, since each is compared with the one before. Only the first crossing
// of a level is kept; a later fall and second rise change nothing.
void LevelCrossings::see(const State& s) {
  const State& a = previous_;
  for (std::size_t k = 0; k < levels_.size(); ++k) {
    const double level = levels_[k];
    // Written as a negated >= so that a NaN on either side counts as not reached.
    if (austenite_[k] || !(s.austenite >= level)) continue;
    // A level already met by the earlier state, such as 0 at the start, has nothing to interpolate
    // and takes the present state. Otherwise a.austenite < level <= s.austenite, so the divisor is
    // positive: level 0.5 between 0.4 and 0.6 gives a share of 0.5.
    austenite_[k] = a.austenite >= level ? at(s) : between(a, s, (level - a.austenite) / (s.austenite - a.austenite));
  }
  if (!pearlite_gone_ && s.pearlite < pearlite_consumed) {
    pearlite_gone_ = a.pearlite < pearlite_consumed ? at(s)
                                                    : between(a, s, (a.pearlite - pearlite_consumed) / (a.pearlite - s.pearlite));
  }
  // Has to come last, because `a` refers to previous_ itself.
  previous_ = s;
}

namespace {

// `points`: how many the schedule has, where known (0 otherwise).
ScheduleOutcome walk(const Steel& steel, NetworkSource network, const ScheduleOptions& options,
                     const PointSource& next, std::size_t points) {
  ScheduleOutcome out;
  if (options.keep_points) out.points.reserve(points);
  const State start = starting_state(steel);
  LevelCrossings crossings(start, options.austenite_levels);
  std::optional<DilatationReference> dilatation;
  if (options.expansion) dilatation.emplace(steel, *options.expansion);
  // A processed state, its dilatation filled where asked.
  const auto processed = [&](const State& s) {
    crossings.see(s);
    if (options.on_state) options.on_state(s);
  };
  // The inserted states of a resolved run come as the run makes them.
  const auto inserted = [&](const State& s) {
    if (!dilatation || !options.on_state) return processed(s);
    State filled = s;
    dilatation->fill(filled);
    processed(filled);
  };
  std::optional<Run> plain;
  std::optional<ResolvedRun> resolved;
  if (options.resolution && options.substeps) {
    throw std::invalid_argument("a resolved walk takes the sub-steps of its resolution, not ScheduleOptions::substeps");
  }
  if (options.resolution) {
    resolved.emplace(steel, std::move(network), *options.resolution, options.events);
    if (options.front_start_halvings) resolved->set_front_start_halvings(*options.front_start_halvings);
    resolved->observe(inserted);
    if (options.cooling) resolved->set_cooling(*options.cooling);
  } else {
    plain.emplace(steel, std::move(network), options.events);
    if (options.substeps) plain->set_substeps(*options.substeps);
    if (options.cooling) plain->set_cooling(*options.cooling);
  }
  State from = start;
  SchedulePoint point;
  std::size_t k = 0;
  while (next(point)) {
    // The dilatation's start temperature is the first point's, whatever a
    // resolved run inserts before it.
    if (dilatation && k == 0) dilatation->set_start_temperature(point.temperature_C);
    State reached;
    if (resolved) {
      reached = resolved->feed(point.time_s, point.temperature_C);
    } else {
      reached = plain->feed(point.time_s, point.temperature_C);
      if (dilatation) dilatation->fill(reached);
      processed(reached);
    }
    if (resolved && dilatation) dilatation->fill(reached);
    if (options.on_point) options.on_point(k, from, reached);
    if (options.keep_points) out.points.push_back(reached);
    from = reached;
    ++k;
  }
  out.final = resolved ? resolved->finish() : plain->finish();
  if (dilatation) dilatation->fill(out.final);
  processed(out.final);
  if (!out.points.empty()) out.points.back() = out.final;
  out.austenite_crossings = crossings.austenite();
  out.pearlite_gone = crossings.pearlite_gone();
  out.intervals = resolved ? resolved->intervals() : static_cast<long>(k);
  out.substeps = resolved ? resolved->run().substeps() : plain->substeps();
  return out;
}

}  // namespace

ScheduleOutcome walk_schedule(const Steel& steel, NetworkSource network, const ScheduleOptions& options,
                              const PointSource& next) {
  // The length of a streamed schedule is unknown, so nothing is reserved.
  return walk(steel, std::move(network), options, next, 0);
}

ScheduleOutcome walk_schedule(const Steel& steel, NetworkSource network, const ScheduleOptions& options,
                              std::span<const double> time, std::span<const double> temperature) {
  if (time.size() != temperature.size()) {
    throw std::invalid_argument("a schedule needs one temperature per time");
  }
  std::size_t k = 0;
  const auto next = [&](SchedulePoint& p) {
    if (k == time.size()) return false;
    p = SchedulePoint{time[k], temperature[k]};
    ++k;
    return true;
  };
  return walk(steel, std::move(network), options, next, time.size());
}

ScheduleOutcome walk_schedule(const Steel& steel, NetworkSource network, const ScheduleOptions& options,
                              std::span<const SchedulePoint> points) {
  std::size_t k = 0;
  const auto next = [&](SchedulePoint& p) {
    if (k == points.size()) return false;
    p = points[k++];
    return true;
  };
  return walk(steel, std::move(network), options, next, points.size());
}

std::string array_element(std::string_view quantity, std::size_t k, std::size_t) {
  return std::string(quantity) + "[" + std::to_string(k) + "]";
}

std::optional<PointFault> check_schedule_point(double time, double temperature, std::optional<double> time_before,
                                               const PointNamer& name) {
  const auto value = [&](std::string_view quantity, bool before, double v, const char* unit) {
    return name(quantity, before) + " = " + free_number(v) + unit;
  };
  const auto fault = [](bool out_of_order, std::string message) {
    return PointFault{out_of_order, std::move(message)};
  };
  if (!std::isfinite(time)) return fault(false, value("time", false, time, " s is not a finite number"));
  if (!std::isfinite(temperature)) {
    return fault(false, value("temperature", false, temperature, " degC is not a finite number"));
  }
  if (temperature < start_temperature_C) {
    return fault(false, value("temperature", false, temperature, " degC is below absolute zero (") +
                            free_number(start_temperature_C) + " degC)");
  }
  if (temperature > hottest_schedule_C) {
    return fault(false, value("temperature", false, temperature, " degC is above ") +
                            free_number(hottest_schedule_C) + " degC: no physical schedule goes there");
  }
  if (time < 0.0) return fault(true, value("time", false, time, " s is negative: a schedule starts at 0 s"));
  if (time_before && time < *time_before) {
    return fault(true, value("time", false, time, " s comes before ") + value("time", true, *time_before, " s") +
                           ": the times of a schedule must not decrease");
  }
  return std::nullopt;
}

std::optional<ScheduleFault> check_schedule(std::span<const double> time, std::span<const double> temperature,
                                            const ValueNamer& name) {
  if (time.size() != temperature.size()) {
    return ScheduleFault{0, "time has " + std::to_string(time.size()) + " points and temperature " +
                                std::to_string(temperature.size()) + ": a schedule needs one temperature per time"};
  }
  if (time.empty()) return ScheduleFault{0, "the schedule is empty: a run needs at least one point"};
  for (std::size_t k = 0; k < time.size(); ++k) {
    const auto named = [&](std::string_view quantity, bool before) { return name(quantity, before ? k - 1 : k, k); };
    const std::optional<double> time_before = k > 0 ? std::optional<double>(time[k - 1]) : std::nullopt;
    if (auto fault = check_schedule_point(time[k], temperature[k], time_before, named)) {
      return ScheduleFault{k, std::move(fault->message)};
    }
  }
  return std::nullopt;
}

}  // namespace austenite
