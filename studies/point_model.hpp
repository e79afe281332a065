#pragma once
// One integration point of a finite-element code, the way such codes hold
// material state: a model made once (the steel, the network, the steel's
// diagram or table, the resolution, the cooling and the latent-heat data),
// shared read-only by every thread, and a pure step from (t0, T0, state) to
// (t1, T1, state'), the state a fixed-length array of plain doubles that the
// caller keeps in its own state variables, copies with memcpy, writes into its
// restart files and reads back in another process.
//
// The state's layout (version point_state_version): a header of named values,
// then the run's own values (Run::save_flat, ResolvedRun::save_flat):
//
//   index                 what
//   point_version         the layout version (1)
//   point_size            the number of values of this model's states
//   point_model_high/low  the model's fingerprint, two 32-bit halves: the
//                         steel, network, diagram and options the state
//                         belongs to; another model's state is refused
//   point_points          points fed so far (0: the starting state)
//   point_time ...        the state at the last point, as State holds it:
//                         time s, temperature degC, austenite, pearlite,
//                         ferrite (volume fractions), stage (its index),
//                         austenite carbon wt.%, ferrite_massive (0 or 1),
//                         cooling_ferrite, cooling_pearlite, bainite,
//                         martensite, retained_austenite, hardness HV (NaN
//                         before the cooling), hardness carbon capped (0 or 1)
//   point_front_*         the three fronts, m (lamellae, colony, ferrite)
//   point_run             the run's values: the model's record, the colony's
//                         memory, the network's normalised inputs, the caches
//                         that keep the same bits, the stage, the cooling's
//                         memory and, resolved, the bookkeeping of its steps
//
// The header is what a caller may read; the rest is the run's to read. The
// saved bytes of a run (model/run_bytes.hpp) and this state are two formats:
// the bytes are framed and checked by a checksum for files, the state is
// bare doubles for arrays, without the colony's work-saving terms.
//
// A step allocates nothing once its thread has stepped this model before:
// each thread takes a run of the model's from a pool (made at its first step)
// and loads the state into it.

#include "model/engine.hpp"
#include "model/plausibility.hpp"
#include "model/resolve.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace austenite {

inline constexpr int point_state_version = 1;
// The most values of any model's state: the resolved run with the cooling
// needs fewer (tests hold every combination to it); the rest is room for
// what later versions add.
inline constexpr std::size_t point_state_max = 640;

enum PointField : std::size_t {
  point_version,
  point_size,
  point_model_high,
  point_model_low,
  point_points,
  point_time,
  point_temperature,
  point_austenite,
  point_pearlite,
  point_ferrite,
  point_stage,
  point_austenite_carbon,
  point_ferrite_massive,
  point_cooling_ferrite,
  point_cooling_pearlite,
  point_bainite,
  point_martensite,
  point_retained_austenite,
  point_hardness,
  point_hardness_capped,
  point_front_lamellae,
  point_front_colony,
  point_front_ferrite,
  point_run,
};

// The heat the transformations take up, per kilogram, and the density that
// makes it per volume (volume fractions taken as mass fractions).
struct LatentHeatData {
  double pearlite = 82000.0;  // J/kg, pearlite to austenite (19.6 cal/g)
  double ferrite = 16000.0;   // J/kg, ferrite to austenite (about 900 J/mol)
  // J/kg, released as austenite turns to bainite: taken as the pearlite's,
  // the same ferrite-and-carbide product of the same austenite.
  double bainite = 82000.0;
  // J/kg, released as austenite turns to martensite: 640 MJ/m^3 at the
  // density below, the order of the latent heat taken for the martensitic
  // change in quench simulations.
  double martensite = 82000.0;
  double density = 7800.0;  // kg/m^3
};

// J/m^3 taken up between two states (positive while austenite forms, negative
// while the cooling's products form):
//   density * (pearlite * (pearlite before - after) + ferrite * (ferrite before - after)
//              - ferrite * (cooling ferrite after - before) - pearlite * (cooling pearlite after - before)
//              - bainite * (bainite after - before) - martensite * (martensite after - before))
double latent_heat_between(const State& before, const State& after, const LatentHeatData& data);

struct PointOptions {
  std::optional<Resolution> resolution;                  // resolved when set
  std::optional<CoolingOptions> cooling = CoolingOptions{};  // the cooling half unless none
  LatentHeatData latent;
  // K: the derivative of the latent heat against T1 is the central
  // difference of two more evaluations of the step, at T1 + derivative_step_K
  // and T1 - derivative_step_K (a one-sided difference of 0.01 K misses the
  // central one by up to 2.2 % in resolved runs, and smaller steps by more:
  // the sub-steps' single-precision colony speed and the stages' entries at
  // points make the heat kinked at the 1e-3 K scale); 0 leaves it out (0).
  double derivative_step_K = 0.01;
};

// The result of a step: the state at t1 and what an FE code's heat balance
// and time stepping need.
struct PointStep {
  State state;
  double latent_heat = 0.0;       // J/m^3 taken up over the step
  double latent_heat_rate = 0.0;  // W/m^3, over the step's time (0 for a step of no time)
  double latent_heat_dT1 = 0.0;   // J/(m^3 K), d(latent_heat)/dT1
  // s: the step after which no fraction would have moved by more than the
  // resolution's tolerance (the default's for a plain run) and no front by
  // more than that share of its position, at the rates of this step; at
  // most twice this step; infinite while nothing transforms.
  double suggested_step_s = std::numeric_limits<double>::infinity();
  std::uint32_t warnings = 0;  // bit 1 << FindingCode of each finding of the step
};

class PointModel {
 public:
  // SteelError for a steel the model refuses, std::invalid_argument for an
  // option out of range (naming it).
  PointModel(Steel steel, std::shared_ptr<const Network> network, PointOptions options);
  ~PointModel();
  PointModel(const PointModel&) = delete;
  PointModel& operator=(const PointModel&) = delete;

  const Steel& steel() const { return steel_; }
  const std::shared_ptr<const Network>& network() const { return network_; }
  const PointOptions& options() const { return options_; }
  std::uint64_t fingerprint() const { return fingerprint_; }

  // The number of values of this model's states (at most point_state_max).
  std::size_t state_size() const { return size_; }
  // The starting state (0 s, -273 degC, no point fed) into `out`.
  void initial_state(std::span<double> out) const;
  // The state a header holds (throws RunBytesError for a state of another
  // model or layout, or one too short).
  State state_of(std::span<const double> state) const;

  // The step from (t0, T0) to (t1, T1): `in` stands at (t0, T0) (its last
  // point; from the starting state, (t0, T0) is fed first), `out` gets the
  // state at (t1, T1) (it may be `in` itself). Refused (nothing written):
  // t1 before t0 (KindError out_of_order naming both), a t0 or T0 that is not
  // the state's, a time or temperature not finite or out of the schedule's
  // range, a step of no time that changes the temperature, a state of another
  // model or damaged (RunBytesError).
  PointStep step(double t0, double T0, double t1, double T1, std::span<const double> in,
                 std::span<double> out) const;

  // A run of this model (what the step loads a state into), and the states
  // of such runs: a run's state as values and a run at a state, so that a
  // code can move between runs and steps.
  struct Point;
  std::unique_ptr<Point> make_point() const;
  void save_point(const Point& point, std::span<double> out) const;
  void load_point(Point& point, std::span<const double> in) const;

 private:
  void check_state(std::span<const double> state) const;
  std::unique_ptr<Point> acquire() const;
  void release(std::unique_ptr<Point> point) const;
  State advance(Point& point, std::span<const double> in, double t0, double T0, double t1, double T1, State* from,
                StageReport* before) const;

  Steel steel_;
  std::shared_ptr<const Network> network_;
  PointOptions options_;
  std::optional<TrainedRange> kelvin_range_;
  std::uint64_t fingerprint_ = 0;
  std::size_t size_ = 0;
  mutable std::mutex pool_mutex_;
  mutable std::vector<std::unique_ptr<Point>> pool_;
};

// A run of a PointModel: plain or resolved as the model is, with the number
// of points it was fed and the state of its last point.
struct PointModel::Point {
  std::optional<Run> plain;
  std::optional<ResolvedRun> resolved;
  long points = 0;
  State last;

  State feed(double time, double temperature) {
    last = resolved ? resolved->feed(time, temperature) : plain->feed(time, temperature);
    ++points;
    return last;
  }
  StageReport stage_report() const { return resolved ? resolved->run().stage_report() : plain->stage_report(); }
  const ModelState& model_state() const { return resolved ? resolved->run().model_state() : plain->model_state(); }
};

}  // namespace austenite
