#include "schedule_run.hpp"

#include "fields.hpp"
#include "plausibility.hpp"

#include <cmath>
#include <stdexcept>

namespace austenite {
namespace {

constexpr double absolute_zero_C = -273.0;  // deg C, where every run starts (273.0, as the model converts)

class MessageList final : public EventSink {
 public:
  explicit MessageList(std::vector<std::string>& messages) : messages_(messages) {}
  void on_event(const Event& event) override { messages_.push_back(event.text); }

 private:
  std::vector<std::string>& messages_;
};

std::string point_text(const char* array, std::size_t k, double value, const char* unit) {
  return std::string(array) + "[" + std::to_string(k) + "] = " + free_number(value) + unit;
}

std::string at_point(const Finding& f) {
  return f.tag < 0 ? f.message : "point " + std::to_string(f.tag) + ": " + f.message;
}

Stage stage_of(const Run& run) { return run.stage(); }
Stage stage_of(const ResolvedRun& run) { return run.run().stage(); }

template <class Walk>
void walk(Walk& run, const Steel& steel, const Network& network, std::span<const double> time,
          std::span<const double> temperature, RunCheck& watch, ScheduleResult& result, const StopFlag* stop) {
  for (const Finding& f : check_steel_plausibility(steel, &network)) result.warnings.push_back(f.message);
  ScheduleCheck points(steel.ac1, &network);
  const std::size_t n = time.size();
  result.states.reserve(n);
  State now{0.0, -273.0, 0.0, steel.lpearl / steel.lhypo, steel.lalpha / steel.lhypo, Stage::heating};
  for (std::size_t k = 0; k < n; ++k) {
    stop_if_requested(stop);
    for (Finding& f : points.point(time[k], temperature[k])) {
      f.tag = static_cast<long>(k);
      result.warnings.push_back(at_point(f));
    }
    const Stage before = stage_of(run);
    const State from = now;
    now = run.feed(time[k], temperature[k]);
    if (const auto f = watch.interval(before, from, now, static_cast<long>(k) - 1, static_cast<long>(k))) {
      result.warnings.push_back(at_point(*f));
    }
    result.states.push_back(now);
  }
  const State final_state = run.finish();
  result.states.back() = final_state;
  result.messages.push_back(final_message(final_state.austenite));
}

}  // namespace

void check_schedule(std::span<const double> time, std::span<const double> temperature) {
  if (time.size() != temperature.size()) {
    throw std::invalid_argument("time has " + std::to_string(time.size()) + " points and temperature " +
                                std::to_string(temperature.size()) + ": a schedule needs one temperature per time");
  }
  if (time.empty()) throw std::invalid_argument("the schedule is empty: a run needs at least one point");
  for (std::size_t k = 0; k < time.size(); ++k) {
    if (!std::isfinite(time[k])) throw std::invalid_argument(point_text("time", k, time[k], " s is not a finite number"));
    if (!std::isfinite(temperature[k])) {
      throw std::invalid_argument(point_text("temperature", k, temperature[k], " degC is not a finite number"));
    }
    if (temperature[k] < absolute_zero_C) {
      throw std::invalid_argument(point_text("temperature", k, temperature[k], " degC is below absolute zero (") +
                                  free_number(absolute_zero_C) + " degC)");
    }
    if (time[k] < 0.0) {
      throw std::invalid_argument(point_text("time", k, time[k], " s is negative: a schedule starts at 0 s"));
    }
    if (k > 0 && time[k] < time[k - 1]) {
      throw std::invalid_argument(point_text("time", k, time[k], " s comes before ") +
                                  point_text("time", k - 1, time[k - 1], " s: the times of a schedule must not decrease"));
    }
  }
}

ScheduleResult run_schedule(const Steel& steel, const std::shared_ptr<const Network>& network,
                            const std::optional<Resolution>& resolution, std::span<const double> time,
                            std::span<const double> temperature, const StopFlag* stop) {
  check_schedule(time, temperature);
  ScheduleResult result;
  MessageList messages(result.messages);
  RunCheck watch(steel.ac1);
  if (resolution) {
    // A resolved run steps finely whatever the schedule's spacing: no check of coarse intervals.
    ResolvedRun run(steel, NetworkSource(network), *resolution, &messages);
    walk(run, steel, *network, time, temperature, watch, result, stop);
  } else {
    Run run(steel, NetworkSource(network), &messages);
    walk(run, steel, *network, time, temperature, watch, result, stop);
    if (const auto f = watch.coarse_intervals()) result.warnings.push_back(at_point(*f) + ", or run with resolve=True");
  }
  return result;
}

}  // namespace austenite
