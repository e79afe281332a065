// Records made by the model: its own predicted dilatation read back with the
// steel's phase lengths gives its fractions; a record made from the model's
// fractions of a steel of known izero, read back and fitted, recovers izero as
// well as a fit on the model's fractions themselves.

#include "studies/dilatometry.hpp"
#include "model/dilatation.hpp"
#include "model/schedule.hpp"
#include "studies/fit.hpp"
#include "tests/support/synthetic.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace austenite {
namespace {

// The record of a heating at `rate` K/s from 20 to 900 degC, 10 points per
// K, of the true steel: its fractions from the model, its strain by the
// phases' lines with noise of 1e-5.
RawCurve record(double rate, std::vector<double>* fractions) {
  Curve schedule;
  schedule.name = "raw-" + csv_number(rate) + "Ks.txt";
  for (double T = 20.0; T <= 900.0; T += 0.1) schedule.points.push_back({(T - 20.0) / rate, T, 0.0, 0});
  Measurements m;
  m.curves.push_back(schedule);
  const Predictions p = predict(testing::true_steel(), default_network(), m, FitOptions{});
  testing::Noise noise(91);
  RawCurve raw;
  raw.name = schedule.name;
  raw.unit = LengthUnit::relative;
  for (std::size_t k = 0; k < schedule.points.size(); ++k) {
    const double T = schedule.points[k].temperature;
    const double f = p.curves[0].austenite[k];
    const double strain = (1.0 - f) * 1.4e-5 * T + f * (1.05e-2 - 2.0e-3 + 2.2e-5 * (T - 750.0));
    raw.points.push_back({schedule.points[k].time, T, strain + noise.next(1.0e-5), static_cast<long>(k + 2)});
  }
  if (fractions) *fractions = p.curves[0].austenite;
  return raw;
}

// A heating of the true steel at `rate` from 20 to 900 degC, 10 points per K:
// the model's states and their predicted dilatation as a relative record.
RawCurve predicted_record(double rate, std::vector<State>* states) {
  const Steel steel = testing::true_steel();
  std::vector<double> time, temperature;
  for (double T = 20.0; T <= 900.0; T += 0.1) {
    time.push_back((T - 20.0) / rate);
    temperature.push_back(T);
  }
  ScheduleOptions options;
  options.resolution = default_resolution();
  *states = walk_schedule(steel, default_network(), options, time, temperature).points;
  DilatationReference reference(steel, Expansion{});
  RawCurve raw;
  raw.name = "predicted-" + csv_number(rate) + "Ks";
  raw.unit = LengthUnit::relative;
  for (std::size_t k = 0; k < states->size(); ++k) {
    State s = (*states)[k];
    reference.fill(s);
    raw.points.push_back({time[k], temperature[k], reference.of(s).dilatation, static_cast<long>(k + 1)});
  }
  return raw;
}

TEST(DilatometryFit, TheSteelsLengthsReadTheModelsOwnDilatationBack) {
  for (double rate : {1.0, 10.0, 100.0}) {
    SCOPED_TRACE(rate);
    std::vector<State> states;
    const RawCurve raw = predicted_record(rate, &states);
    const DilatometryResult aware = analyse_dilatometry(raw, {}, testing::true_steel(), Expansion{}, "inputfile3");
    const DilatometryResult lever = analyse_dilatometry(raw, {});
    EXPECT_EQ(aware.method, "carbon-aware (inputfile3)");
    double worst = 0.0, worst_lever = 0.0;
    for (std::size_t k = 0; k < aware.fraction.size(); ++k) {
      worst = std::max(worst, std::abs(aware.fraction[k].austenite - states[k].austenite));
      worst_lever = std::max(worst_lever, std::abs(lever.fraction[k].austenite - states[k].austenite));
    }
    EXPECT_LT(worst, 0.01) << "the lever rule's worst " << worst_lever;
    // The plain lever rule misses the eutectoid carbon of the first austenite.
    EXPECT_GT(worst_lever, worst);
    // The lines are the model's phases: ferrite and pearlite, austenite at
    // the steel's carbon.
    EXPECT_NEAR(aware.heating.from.slope, ferrite_expansion_default(), 1.0e-7);
    EXPECT_NEAR(aware.heating.to.slope, austenite_expansion_default(testing::true_steel().composition[0]), 1.0e-7);
  }
}

TEST(DilatometryFit, RawRecordsRecoverIzeroAsWellAsTheirFractions) {
  Measurements from_raw, from_fractions;
  for (double rate : {1.0, 10.0}) {
    std::vector<double> truth;
    const RawCurve raw = record(rate, &truth);
    const DilatometryResult read = analyse_dilatometry(raw, {});
    const Curve curve = fit_curve(read);
    // The fit's points: hundreds, not the record's thousands.
    EXPECT_LT(curve.points.size(), 600u);
    EXPECT_GT(curve.points.size(), 100u);
    from_raw.curves.push_back(curve);
    // The same points with the model's own fractions.
    Curve exact = curve;
    for (CurvePoint& p : exact.points) p.austenite = truth[static_cast<std::size_t>(p.line - 2)];
    from_fractions.curves.push_back(exact);
  }
  FitOptions options;
  options.threads = 4;
  // From the steel of the record with the shipped izero, 0.013.
  Steel start = testing::true_steel();
  start.izero = 0.013;
  const FitReport raw = fit_steel(start, default_network(), from_raw, options);
  const FitReport exact = fit_steel(start, default_network(), from_fractions, options);
  const double truth = testing::true_steel().izero;
  const double raw_izero = raw.parameters[0].value;
  const double exact_izero = exact.parameters[0].value;
  EXPECT_NEAR(raw_izero, truth, 0.1 * truth);
  EXPECT_LE(std::abs(raw_izero - truth), std::abs(exact_izero - truth) + 0.05 * truth)
      << "from the record " << raw_izero << ", from its fractions " << exact_izero;
  EXPECT_LE(raw.parameters[0].low, truth);
  EXPECT_GE(raw.parameters[0].high, truth);
}

}  // namespace
}  // namespace austenite
