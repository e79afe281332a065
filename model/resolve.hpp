#pragma once
// Resolved runs: answers that do not depend on how finely a schedule is written.
//
// The model changes stage only at schedule points and takes the equilibrium
// austenite fraction of a whole interval at its starting temperature, so a
// coarse schedule gives a different answer from a fine one of the same heating.
// A ResolvedRun inserts points of its own between the caller's, by linear
// interpolation in time and temperature, so that every interval the model
// processes above Ac1 spans at most `max_step_K` in temperature and
// `max_step_s` in time, and reports the states at the caller's points only.
//
// Points are inserted only where something can still change: in the part of an
// interval that lies above Ac1 (an interval that crosses Ac1 gets one point at
// Ac1, the part below it stays one interval), and only while the run is not
// complete. Below Ac1 and after the ferrite is consumed the model records
// states without growth, whatever the spacing.
//
// The fronts of the lamella and ferrite stages start from a seed of 1e-8 m and
// advance at a speed inversely proportional to their size, so the first
// sub-steps of a front set how far it overshoots: in the time steps of a
// continuous heating the front would cross a whole lamella spacing in its first
// sub-step, and the time it spends beyond its limit is carried over to the next
// stage. The interval in which the lamella or the ferrite front starts is
// therefore max_step_s / 2^front_start_halvings long, and every interval of a
// growth stage at most as long as that stage has lasted so far (so the steps
// grow geometrically), up to max_step_s. Everything else is first order in the
// steps: the stages change late by up to one interval and the equilibrium
// fraction lags by up to one temperature step.
//
// The defaults come from the convergence study of tools/resolution_study.cpp
// (its figures in docs/resolution.md).

#include "engine.hpp"

#include <functional>

namespace austenite {

struct Resolution {
  double max_step_K = 0.25;  // K, widest temperature span of a processed interval above Ac1
  double max_step_s = 1.0;   // s, longest time span of a processed interval above Ac1
  int substeps = 5;          // sub-steps of every processed interval
};

// The defaults of every tool that resolves (the values above).
Resolution default_resolution();

// Halvings of max_step_s for the interval in which a front starts (see above).
inline constexpr int front_start_halvings = 4;

// Throws std::invalid_argument naming the value for a step that is not
// positive and finite, or fewer than 1 sub-step.
void check_resolution(const Resolution& resolution);

class ResolvedRun {
 public:
  // Throws std::invalid_argument as check_resolution; SteelError as Run.
  ResolvedRun(const Steel& steel, NetworkSource network, Resolution resolution, EventSink* events = nullptr);

  // Copies continue as Run's copies do (the observer is copied with the run).
  // save() and load() as Run's, with the resolution and the inserted points'
  // bookkeeping in the bytes; load() takes the steel and network again.
  std::vector<std::byte> save() const;
  static ResolvedRun load(std::span<const std::byte> bytes, const Steel& steel, NetworkSource network,
                          EventSink* events = nullptr);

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
  // Of those, the ones that reached above Ac1 before the run was complete:
  // each costs `substeps` sub-steps of the model (the others one evaluation of
  // the fractions).
  long substepped_intervals() const { return substepped_; }

  // For convergence studies: the halvings of the time step at a front's start
  // (front_start_halvings unless set; 0 starts a front at max_step_s).
  void set_front_start_halvings(int halvings);

 private:
  State feed_one(double time, double temperature);
  // Feeds points along the line from (time_, temp_) to (time, temperature),
  // the end point excluded, so that every interval keeps within the steps;
  // false once the run is complete.
  bool insert_between(double time, double temperature);
  // True when the next interval above Ac1 starts a front from its seed.
  bool front_starts_next() const;
  // s, the longest the next interval above Ac1 may last.
  double time_step_now() const;

  Run run_;
  Resolution resolution_;
  double ac1_;
  double time_ = 0.0;
  double temp_ = start_temperature_C;
  long intervals_ = 0;
  long substepped_ = 0;
  int halvings_ = front_start_halvings;
  double stage_began_ = 0.0;  // s, start of the interval in which the current stage began
  double pearlite_ = 1.0;  // pearlite fraction of the last point
  std::function<void(const State&)> observer_;
};

}  // namespace austenite
