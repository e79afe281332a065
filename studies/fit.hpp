#pragma once
// Calibration of a steel's kinetic parameters to measured dilatometry.
//
// Measurements come in two forms:
//   Curve          austenite fraction against time and temperature along one
//                  measured schedule (the lever rule on a dilatation curve). The
//                  model runs resolved on the measured points, and its fraction
//                  at each point is compared with the measured one (the row
//                  convention of model/schedule.hpp: the last point carries
//                  the final state, as in `morvane --csv`).
//   Temperatures   start and finish temperatures of austenite formation at
//                  several heating rates. The model heats from 20 degC at the
//                  rate, continuously, with no hold, up to a peak (1200 degC
//                  unless set); the temperature at which its austenite fraction
//                  first reaches the start (finish) fraction, interpolated
//                  linearly between the points the resolved run processes (as
//                  the continuous-heating diagrams of cht.hpp find theirs),
//                  is compared with the measured one. A fraction the model does not reach
//                  by the peak counts as reached at the peak.
//
// The fit minimises the root-mean-square misfit over every measured value: in
// fraction for curves, in kelvin for temperatures. When both are given, a
// temperature residual counts as residual / kelvin_per_fraction in fraction
// (200 K per unit fraction unless set: 2 K count as 0.01 in fraction), and the
// RMS is then in fraction.
//
// Temperature sets may also hold the 50 % temperature and the temperature at
// which the pearlite is gone (those of the continuous-heating diagrams of
// cht.hpp, whose CSV a set reads as it is); a row that has either is modelled
// by that diagram's heating as well, with no hold.
//
// Parameters, each within bounds and on the scale that suits it:
//   izero    log10 scale; default bounds 1e-4 to 10
//   ac1      deg C; default the starting Ac1 -40 K to +40 K
//   q        linear; default 0.5 to 20
//   lalpha   the ferrite half-thickness, log scale; the pearlite half-
//            thickness follows in proportion and the repeat unit is their sum,
//            so that the steel's pearlite fraction lpearl / lhypo stays as it
//            is (C / 0.77 by the lever rule for a steel of the dialogue) and
//            so does the lever-rule table of ac3; default the starting value
//            /4 to x4
//   lcol     the pearlite colony diameter, log scale; default /4 to x4
//   ac3      the slow-heating Ac3 (deg C) of a lever-rule equilibrium table
//            made for the steel at its Ac1 and its pearlite fraction
//            lpearl / lhypo, as morvane-eqtable makes it (rows every 1 K, up
//            to 1500 deg C); it starts from FitOptions::ac3_start, or else
//            from the first temperature at which the starting steel's table
//            reaches a fraction of 1; default bounds the start -40 K to +40 K,
//            above the highest Ac1 tried.
// The misfit before the fit is that of the starting steel with the starting
// values set (for lalpha, lcol and ac3: what set_parameter makes of them).
//
// The search is deterministic, in two stages: NLopt's DIRECT-L
// samples the whole box (a fixed number of evaluations per parameter), then
// BOBYQA (COBYLA for a single parameter) goes on from the best point found,
// with fixed stopping rules, and starts afresh from its best point with smaller
// steps as long as that lowers the misfit. The first stage is there because the misfit is a
// staircase in Ac1: the model enters its stages only at the points of a run, so
// Ac1 counts only through which processed points lie above it, and a local
// method alone stalls on a step far from the minimum. Model runs of one misfit
// evaluation may go to several threads; each measurement's result has its own
// slot and the sum runs in a fixed order, so the fit is the same to the last
// bit with any number of threads.
//
// Uncertainty: for each parameter, the range over which the RMS stays within
// (1 + tolerance) of its minimum (10 % unless set), found by stepping out from
// the fitted value and bisecting: along its axis, the others at their fitted
// values, and, with more than one parameter, also along the valley of the
// misfit, where the others follow it as a quadratic model of the squared
// misfit says they should (so correlated parameters get their whole range);
// the wider of the two. A parameter whose range is the whole of its bounds does
// not change the misfit enough to be told from these data: it is reported as
// not identifiable.

#include "model/engine.hpp"
#include "datafiles/measurement_files.hpp"
#include "model/resolve.hpp"
#include "studies/stop.hpp"
#include "numtext/error.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace austenite {

struct Measurements {
  std::vector<Curve> curves;
  std::vector<TemperatureSet> temperatures;
};

enum class Parameter { izero, ac1, q, lalpha, lcol, ac3 };

// "izero", "ac1", "q", "lalpha", "lcol", "ac3".
std::string_view parameter_name(Parameter parameter);
// The parameter of that name; std::nullopt for any other text.
std::optional<Parameter> parameter_from_name(std::string_view name);

struct Bounds {
  double low = 0.0;
  double high = 0.0;
};

struct FitOptions {
  // Raised from outside: the next model run throws Stopped, which ends the fit.
  const StopFlag* stop = nullptr;
  std::vector<Parameter> parameters{Parameter::izero};
  Bounds izero_bounds{1.0e-4, 10.0};  // izero itself (fitted as log10)
  // deg C; unset: 40 K either side of the starting steel's Ac1.
  std::optional<Bounds> ac1_bounds;
  Bounds q_bounds{0.5, 20.0};
  std::optional<Bounds> lalpha_bounds;  // m; unset: the starting value /4 to x4
  std::optional<Bounds> lcol_bounds;    // m; unset: the starting value /4 to x4
  std::optional<Bounds> ac3_bounds;     // deg C; unset: the starting Ac3 -40 K to +40 K
  std::optional<double> ac3_start;      // deg C; unset: from the starting steel's table
  double tolerance = 0.10;          // relative rise of the RMS that bounds the uncertainty range
  double start_fraction = 0.01;     // austenite fraction that defines the start temperature
  double finish_fraction = 0.99;    // ... and the finish temperature
  double peak_C = 1200.0;           // deg C, end of the continuous heatings (no hold)
  double kelvin_per_fraction = 200.0;  // K of temperature misfit that count as 1 in fraction
  int max_evaluations = 200;        // of the local stage, restarts included (not the global stage, the ranges)
  int threads = 1;                  // for the model runs of one misfit evaluation
  Resolution resolution = default_resolution();
};

// Measurements or options the fit cannot use; the message names the file, the
// line and the value (or the option).
class FitError : public std::runtime_error, public Error {
 public:
  explicit FitError(const std::string& what) : std::runtime_error(what), Error(ErrorKind::refused) {}
};

// The checks fit_steel makes before any model run: bounds (low < high, finite,
// izero's positive), fractions (0 < start < finish < 1), every curve at least
// 3 points that pass check_schedule (model/schedule.hpp) and fractions in 0..1, every
// temperature set at least 3 temperatures with positive rates and start <=
// finish, and no measurement whose temperatures stay at or below the lowest
// Ac1 the fit may use (the model forms no austenite there). FitError.
void check_fit_input(const Steel& start, const Measurements& measurements, const FitOptions& options);

// The model's values at the measured points of one measurement: the fraction at
// each point of a curve; for a temperature set, the start and finish
// temperatures at each rate (nullopt where the measured one is missing, the
// peak where the model does not reach the fraction).
struct Prediction {
  std::vector<double> austenite;                   // curves
  std::vector<std::optional<double>> start;        // temperature sets
  std::vector<std::optional<double>> finish;
  std::vector<std::optional<double>> half;           // where measured
  std::vector<std::optional<double>> pearlite_gone;  // where measured
  std::vector<bool> start_reached;
  std::vector<bool> finish_reached;
};

struct Predictions {
  std::vector<Prediction> curves;
  std::vector<Prediction> temperatures;
};

Predictions predict(const Steel& steel, const std::shared_ptr<const Network>& network,
                    const Measurements& measurements, const FitOptions& options);

// The start and finish temperatures (deg C) of continuous heating at `rate`
// K/s from 20 deg C to options.peak_C with no hold (the heating of the
// continuous-heating diagrams, cht.hpp, at the fit's fractions): the peak
// where a fraction is not reached (reached = false).
struct HeatingTemperatures {
  double start = 0.0;
  double finish = 0.0;
  bool start_reached = false;
  bool finish_reached = false;
};
HeatingTemperatures heating_temperatures(const Steel& steel, const std::shared_ptr<const Network>& network,
                                         double rate, const FitOptions& options);

struct Misfit {
  double rms = 0.0;              // combined, as the fit minimises it
  double rms_fraction = 0.0;     // curves alone (0 without curves)
  double rms_kelvin = 0.0;       // temperatures alone (0 without temperatures)
  std::vector<double> curve_rms;        // per curve, fraction
  std::vector<double> temperature_rms;  // per temperature set, K
  long values = 0;               // measured values compared
};

Misfit misfit(const Measurements& measurements, const Predictions& predictions, const FitOptions& options);

// The parameters' values in `steel`: ac3 is the slow-heating Ac3 of its
// equilibrium (FitOptions::ac3_start, else the first temperature at which its
// table reaches a fraction of 1); FitError for ac3 of a steel with neither.
double parameter_value(const Steel& steel, Parameter parameter, const FitOptions& options);

// `steel` with one parameter set to `value`: lalpha with the pearlite
// half-thickness in proportion and the repeat unit their sum (the pearlite
// fraction kept), ac3 as a new lever-rule table at the steel's Ac1 and
// pearlite fraction (so set ac1 and lalpha before ac3).
void set_parameter(Steel& steel, Parameter parameter, double value);

// What the measurements can tell: for each parameter, how much each modelled
// value moves when the parameter changes by 10 % (lengths, izero, q: times
// 1.1) or, for the temperatures Ac1 and Ac3, by 10 K, from the starting steel
// (with ac3 among the parameters and no table of its own: with the lever-rule
// table of its starting Ac3, for every parameter alike).
// Per curve the largest change of the fraction over its points; per rate of a
// temperature set the change of each measured temperature, in K. A parameter
// that moves no measured value by more than 0.5 K (or 0.005 in fraction) is not
// identifiable from these measurements: that is less than a dilatometer
// resolves, and changes of a few tenths of a kelvin are also the model's own
// jitter (the level crossings move with the processed points of a run).
struct SensitivityEntry {
  std::string measurement;  // the curve, or the set and its rate
  std::string quantity;     // "austenite", "T_start_C", "T_50_C", "T_pearlite_gone_C", "T_finish_C"
  double rate = 0.0;        // K/s (0 for a curve)
  double change = 0.0;      // K or fraction
};
struct ParameterSensitivity {
  Parameter parameter = Parameter::izero;
  double value = 0.0;  // at the start
  double step = 0.0;   // the change applied, in the parameter's own unit
  std::vector<SensitivityEntry> entries;
  bool identifiable = true;
};
inline constexpr double sensitivity_share = 0.10;
inline constexpr double sensitivity_kelvin = 10.0;  // the step of ac1 and ac3
inline constexpr double sensitivity_floor_kelvin = 0.5;
inline constexpr double sensitivity_floor_fraction = 0.005;
// Every parameter of `parameters` (in that order); the same to the last bit on
// any number of threads.
std::vector<ParameterSensitivity> sensitivity(const Steel& start, const std::shared_ptr<const Network>& network,
                                              const Measurements& measurements, const FitOptions& options,
                                              const std::vector<Parameter>& parameters);

struct ParameterResult {
  Parameter parameter = Parameter::izero;
  double start = 0.0;   // the starting value (clipped into the bounds)
  double value = 0.0;   // fitted
  double low = 0.0;     // uncertainty range
  double high = 0.0;
  Bounds bounds;        // as used (izero itself, not its log)
  bool identifiable = true;
  bool low_at_bound = false;   // the range reaches the bound
  bool high_at_bound = false;
};

struct FitReport {
  std::vector<ParameterResult> parameters;  // in the order of options.parameters
  Steel fitted;                             // the starting steel with the fitted values
  Misfit before;                            // the starting steel
  Misfit after;                             // the fitted steel
  Predictions predictions_before;
  Predictions predictions_after;
  int evaluations = 0;                      // misfit evaluations in all
  std::string method;                       // the optimiser, as NLopt names it
  std::string stop_reason;                  // why it stopped
  bool both_kinds() const;                  // curves and temperatures both given
};

// Fits the parameters of options.parameters, starting from `start`'s values.
// Throws FitError for input check_fit_input refuses, and for model runs that
// fail (naming the measurement). A parameter that is not identifiable is
// reported in the result (identifiable = false), not thrown: see
// require_identifiable.
FitReport fit_steel(const Steel& start, const std::shared_ptr<const Network>& network,
                    const Measurements& measurements, const FitOptions& options);

// FitError naming every parameter of `report` that is not identifiable from
// the data, with the range it was tried over.
void require_identifiable(const FitReport& report, const FitOptions& options);

}  // namespace austenite
