#include "python/schedule_run.hpp"

#include "model/plausibility.hpp"
#include "studies/checked_run.hpp"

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

}  // namespace

ScheduleResult run_schedule(const Steel& steel, const std::shared_ptr<const Network>& network,
                            const std::optional<Resolution>& resolution, std::span<const double> time,
                            std::span<const double> temperature, const StopFlag* stop,
                            const std::optional<CoolingOptions>& cooling) {
  if (const std::optional<ScheduleFault> fault = check_schedule(time, temperature)) {
    throw std::invalid_argument(fault->message);
  }
  refuse_impossible_start(steel);
  ScheduleResult result;
  MessageList messages(result.messages);
  RunChecks checks(steel, network.get(), resolution.has_value());
  CheckedRunOptions options;
  options.resolution = resolution;
  options.events = &messages;
  options.stop = stop;
  options.coarse_hint = ", or run with resolve=True";
  options.cooling = cooling;
  ScheduleOutcome run = run_checked(steel, network, options, time, temperature, checks);
  result.states = std::move(run.points);
  result.messages.push_back(final_message(run.final.austenite));
  result.warnings = point_messages(checks);
  return result;
}

}  // namespace austenite
