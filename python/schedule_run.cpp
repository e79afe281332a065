#include "python/schedule_run.hpp"

#include "model/plausibility.hpp"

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

// The findings of a run, each kind said once: its first, with the number of
// the others.
class FindingsByKind {
 public:
  void add(Finding f) {
    for (Entry& e : entries_) {
      if (e.first.code == f.code) {
        ++e.more;
        return;
      }
    }
    entries_.push_back({std::move(f), 0});
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const Entry& e : entries_) {
      std::string m = at_point(e.first);
      // Findings of the steel have no point: the others are more of its values.
      const char* others = e.first.tag < 0 ? " more like it" : e.more == 1 ? " more point" : " more points";
      if (e.more > 0) m += " (and " + std::to_string(e.more) + others + ")";
      out.push_back(std::move(m));
    }
    return out;
  }

 private:
  struct Entry {
    Finding first;
    long more;
  };
  std::vector<Entry> entries_;
};

}  // namespace

ScheduleResult run_schedule(const Steel& steel, const std::shared_ptr<const Network>& network,
                            const std::optional<Resolution>& resolution, std::span<const double> time,
                            std::span<const double> temperature, const StopFlag* stop) {
  if (const std::optional<ScheduleFault> fault = check_schedule(time, temperature)) {
    throw std::invalid_argument(fault->message);
  }
  refuse_impossible_start(steel);
  ScheduleResult result;
  MessageList messages(result.messages);
  FindingsByKind found;
  for (Finding& f : check_steel_plausibility(steel, network.get())) {
    f.tag = -1;
    found.add(std::move(f));
  }
  ScheduleCheck points(steel.ac1, network.get());
  RunCheck watch(steel.ac1, start_sum(steel));
  ScheduleOptions options;
  options.resolution = resolution;
  // A resolved interval is up to millions of processed states: the stop is
  // looked at in every one, not only at the caller's points.
  if (stop != nullptr) options.on_state = [stop](const State&) { stop_if_requested(stop); };
  options.events = &messages;
  // The warnings of point k, then those of the interval that led to it.
  options.on_point = [&](std::size_t k, const State& from, const State& reached) {
    stop_if_requested(stop);
    for (Finding& f : points.point(time[k], temperature[k])) {
      f.tag = static_cast<long>(k);
      found.add(std::move(f));
    }
    if (auto f = watch.interval(from.stage, from, reached, static_cast<long>(k) - 1, static_cast<long>(k))) {
      found.add(std::move(*f));
    }
  };
  ScheduleOutcome run = walk_schedule(steel, NetworkSource(network), options, time, temperature);
  result.states = std::move(run.points);
  watch.result(run.final, static_cast<long>(time.size()) - 1);
  if (auto f = watch.bad_results()) found.add(std::move(*f));
  result.messages.push_back(final_message(run.final.austenite));
  // A resolved run steps finely whatever the schedule's spacing: no check of coarse intervals.
  if (!resolution) {
    if (auto f = watch.coarse_intervals()) {
      f->message += ", or run with resolve=True";
      found.add(std::move(*f));
    }
  }
  result.warnings = found.messages();
  return result;
}

}  // namespace austenite
