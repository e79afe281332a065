#include "schedule_run.hpp"

#include "plausibility.hpp"

#include <stdexcept>

namespace austenite {
namespace {

class MessageList final : public EventSink {
 public:
  explicit MessageList(std::vector<std::string>& messages) : messages_(messages) {}
  void on_event(const Event& event) override { messages_.push_back(event.text); }

 private:
  std::vector<std::string>& messages_;
};

std::string at_point(const Finding& f) {
  return f.tag < 0 ? f.message : "point " + std::to_string(f.tag) + ": " + f.message;
}

}  // namespace

ScheduleResult run_schedule(const Steel& steel, const std::shared_ptr<const Network>& network,
                            const std::optional<Resolution>& resolution, std::span<const double> time,
                            std::span<const double> temperature, const StopFlag* stop) {
  if (const std::optional<ScheduleFault> fault = check_schedule(time, temperature)) {
    throw std::invalid_argument(fault->message);
  }
  ScheduleResult result;
  MessageList messages(result.messages);
  for (const Finding& f : check_steel_plausibility(steel, network.get())) result.warnings.push_back(f.message);
  ScheduleCheck points(steel.ac1, network.get());
  RunCheck watch(steel.ac1);
  ScheduleOptions options;
  options.resolution = resolution;
  options.events = &messages;
  // The warnings of point k, then those of the interval that led to it.
  options.on_point = [&](std::size_t k, const State& from, const State& reached) {
    stop_if_requested(stop);
    for (Finding& f : points.point(time[k], temperature[k])) {
      f.tag = static_cast<long>(k);
      result.warnings.push_back(at_point(f));
    }
    if (const auto f = watch.interval(from.stage, from, reached, static_cast<long>(k) - 1, static_cast<long>(k))) {
      result.warnings.push_back(at_point(*f));
    }
  };
  ScheduleOutcome run = walk_schedule(steel, NetworkSource(network), options, time, temperature);
  result.states = std::move(run.points);
  result.messages.push_back(final_message(run.final.austenite));
  // A resolved run steps finely whatever the schedule's spacing: no check of coarse intervals.
  if (!resolution) {
    if (const auto f = watch.coarse_intervals()) result.warnings.push_back(at_point(*f) + ", or run with resolve=True");
  }
  return result;
}

}  // namespace austenite
