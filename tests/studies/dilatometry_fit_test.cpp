// The fit from raw length-change records: a record made from the model's own
// fractions of a steel of known izero, read back and fitted, recovers izero as
// well as a fit on the model's fractions themselves.

#include "studies/dilatometry.hpp"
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
