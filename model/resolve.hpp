#pragma once
// Resolved runs: answers that do not depend on how finely a schedule is written.
//
// The model changes stage only at schedule points and takes the interface
// carbon of a whole interval from its start, so a coarse schedule gives a
// different answer from a fine one of the same heating. A ResolvedRun inserts
// points of its own between the caller's, by linear interpolation in time and
// temperature, so that every interval the model processes spans at most
// `max_step_K` in temperature and `max_step_s` in time, and reports the states
// at the caller's points only. Points are inserted only where something can
// still change: in intervals that reach above Ac1, while the run is not
// complete.

#include "engine.hpp"

#include <functional>

namespace austenite {

struct Resolution {
  double max_step_K = 0.5;  // K, widest temperature span of a processed interval
  double max_step_s = 1.0;  // s, longest time span of a processed interval
  int substeps = 1000;      // sub-steps of every processed interval
};

// The defaults of every tool that resolves.
Resolution default_resolution();

class ResolvedRun {
 public:
  // Throws std::invalid_argument for a step that is not positive and finite,
  // or fewer than 1 sub-step; SteelError as Run.
  ResolvedRun(const Steel& steel, NetworkSource network, Resolution resolution, EventSink* events = nullptr);

  // As Run::feed and Run::finish, at the caller's points.
  State feed(double time, double temperature);
  State finish();

  // `observer` (may be empty) is handed the state at every point the model
  // processes, inserted or the caller's, in order, as Run::feed returns it:
  // the point's time and temperature, the fractions reached there. For finding
  // where a fraction is crossed more finely than the caller's points.
  void observe(std::function<void(const State&)> observer) { observer_ = std::move(observer); }

  const Run& run() const { return run_; }
  const Resolution& resolution() const { return resolution_; }
  // Intervals processed so far, inserted ones included.
  long intervals() const { return intervals_; }

 private:
  Run run_;
  Resolution resolution_;
  double ac1_;
  double time_ = 0.0;
  double temp_ = -273.0;
  long intervals_ = 0;
  std::function<void(const State&)> observer_;

  State process(double time, double temperature);
};

}  // namespace austenite
