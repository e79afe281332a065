// The fit of the ferrite half-thickness, the colony and the slow-heating Ac3,
// and the sensitivity table, on a 0.35 C steel of the tests' own (not one of
// the shipped ones) whose start and finish temperatures the model itself makes
// from known parameters.

#include "studies/cht.hpp"
#include "studies/fit.hpp"
#include "studies/fit_report.hpp"
#include "prep/lever_rule.hpp"
#include "tests/support/synthetic.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace austenite {
namespace {

// 0.35 C, the ferrite half-thickness 6 um with the lever-rule pearlite, the
// colony 12 um, Ac1 728 degC, izero 0.02.
Steel other_steel() {
  Steel s;
  s.composition = {0.35, 0.30, 0.80, 0.10, 0.05, 0.02, 0.0};
  s.leut = 2.0e-7;
  s.lcol = 1.2e-5;
  s.ac1 = 728.0;
  s.izero = 0.02;
  s.q = 5.334;
  s.lalpha = 6.0e-6;
  // The cell is ferrite plus pearlite, with a pearlite share of 0.35 / 0.77 = 0.4545. With 6 um of
  // ferrite that makes the whole half-thickness 11 um and the pearlite 5 um.
  const CellHalfThicknesses cell = lever_rule_half_thicknesses(0.35, s.lalpha);
  s.lpearl = cell.lpearl;
  s.lhypo = cell.lhypo;
  return s;
}

// Start and finish temperatures of `truth` at the rates, no noise.
Measurements temperatures_at(const Steel& truth, const std::vector<double>& rates, const FitOptions& options) {
  Measurements m;
  TemperatureSet set;
  set.name = "t.csv";
  for (double rate : rates) set.rows.push_back({rate, 0.0, 0.0, 0});
  m.temperatures.push_back(set);
  const Predictions p = predict(truth, default_network(), m, options);
  for (std::size_t r = 0; r < rates.size(); ++r) {
    m.temperatures[0].rows[r].start = p.temperatures[0].start[r];
    m.temperatures[0].rows[r].finish = p.temperatures[0].finish[r];
  }
  return m;
}

// Returns a reference into the report, so the report must outlive it. A parameter that was not
// fitted throws, as there is no entry to refer to.
const ParameterResult& result_of(const FitReport& report, Parameter p) {
  for (const ParameterResult& r : report.parameters) {
    if (r.parameter == p) return r;
  }
  throw std::logic_error("parameter not fitted");
}

const std::vector<double> four_rates{10.0, 30.0, 100.0, 300.0};

TEST(FitLengths, IzeroAndLalphaFromAWrongStartPredictALeftOutRateAndRepeatOnAnyThreads) {
  FitOptions options;
  options.parameters = {Parameter::izero, Parameter::lalpha};
  const Steel truth = other_steel();
  const Measurements m = temperatures_at(truth, four_rates, options);
  Steel start = truth;
  // The start is well off on both parameters: izero is a quarter of the true 0.02, and lalpha is
  // one and a half times the true 6 um.
  start.izero = 0.005;
  set_parameter(start, Parameter::lalpha, 9.0e-6);
  std::string json[2];
  FitReport report;
  // The same fit on one thread and then on three. The report of the second pass is the one
  // examined below, which is enough because the two JSON texts must be equal.
  for (int k = 0; k < 2; ++k) {
    options.threads = k == 0 ? 1 : 3;
    report = fit_steel(start, default_network(), m, options);
    json[k] = fit_report_json(report);
  }
  EXPECT_EQ(json[0], json[1]);
  const ParameterResult& lalpha = result_of(report, Parameter::lalpha);
  EXPECT_NEAR(lalpha.value / 6.0e-6, 1.0, 0.05) << json[0];
  EXPECT_TRUE(lalpha.identifiable);
  // The fitted steel's lengths add up and keep the steel's pearlite share (that
  // of the lever rule here).
  const Steel& fitted = report.fitted;
  EXPECT_EQ(fitted.lalpha, lalpha.value);
  // Fitting lalpha moves the other two lengths with it: if it changed alone, the cell would no
  // longer be the sum of its ferrite and pearlite, and the carbon balance would be lost.
  EXPECT_EQ(fitted.lhypo, fitted.lalpha + fitted.lpearl);
  EXPECT_NEAR(fitted.lpearl / fitted.lhypo, 0.35 / 0.77, 1e-12);
  // Shows that the fit had work to do: a start that already matched would pass the check on the
  // result without testing anything.
  EXPECT_GT(report.before.rms, 5.0);
  EXPECT_LT(report.after.rms, 0.5);
  // The finish at a rate left out of the fit.
  const HeatingTemperatures want = heating_temperatures(truth, default_network(), 1000.0, options);
  const HeatingTemperatures got = heating_temperatures(fitted, default_network(), 1000.0, options);
  // The finish temperatures can be compared only if both heatings reached that level.
  ASSERT_TRUE(want.finish_reached && got.finish_reached);
  EXPECT_NEAR(got.finish, want.finish, 2.0);
}

TEST(FitLengths, WhatTheDataCanTell) {
  FitOptions options;
  const Steel truth = other_steel();
  const Measurements m = temperatures_at(truth, four_rates, options);
  const std::vector<ParameterSensitivity> table =
      sensitivity(truth, default_network(), m, options, {Parameter::lalpha, Parameter::q});
  ASSERT_EQ(table.size(), 2u);
  // lalpha: +10 % raises the finish at 300 K/s by kelvins and leaves the start.
  EXPECT_TRUE(table[0].identifiable);
  // The step is 10 % of the value: 6 um gives 0.6 um.
  EXPECT_DOUBLE_EQ(table[0].step, 6.0e-7);
  ASSERT_EQ(table[0].entries.size(), 8u);  // start and finish at four rates
  // The entries go rate by rate, start before finish, so the last rate, 300 K/s, has its start at
  // index 6 and its finish at 7.
  const SensitivityEntry& finish_300 = table[0].entries[7];
  EXPECT_EQ(finish_300.quantity, "T_finish_C");
  EXPECT_EQ(finish_300.rate, 300.0);
  EXPECT_GT(finish_300.change, 2.0);
  EXPECT_LT(std::fabs(table[0].entries[6].change), sensitivity_floor_kelvin);
  // q moves nothing measured.
  EXPECT_FALSE(table[1].identifiable);
  // A parameter counts as not identifiable when none of its changes rises above the floor, so each
  // entry is checked and not just their average.
  for (const SensitivityEntry& e : table[1].entries) EXPECT_LT(std::fabs(e.change), sensitivity_floor_kelvin);
  const std::string json = sensitivity_json(table);
  EXPECT_NE(json.find("\"q\": {\"value\": 5.334, \"step\": 0.5334, \"identifiable\": false, \"changes\": [{"),
            std::string::npos)
      << json;
  // Fitted alone to the temperatures as a dilatometer reports them (to 0.1 K),
  // q is reported as not identifiable.
  Measurements reported = m;
  for (CharacteristicTemperature& r : reported.temperatures[0].rows) {
    // Scaling by 10 before rounding keeps one decimal: 741.27 becomes 7413 and then 741.3. This
    // removes the tiny differences that noise-free temperatures would otherwise carry about q.
    r.start = std::round(*r.start * 10.0) / 10.0;
    r.finish = std::round(*r.finish * 10.0) / 10.0;
  }
  options.parameters = {Parameter::q};
  Steel start = truth;
  start.q = 2.0;
  const FitReport report = fit_steel(start, default_network(), reported, options);
  EXPECT_FALSE(report.parameters[0].identifiable);
  // The fit itself returns normally and merely flags the parameter; it is this separate call that
  // turns the flag into an error.
  EXPECT_THROW(require_identifiable(report, options), FitError);
}

TEST(FitLengths, SensitivityOfACurveIsItsLargestChange) {
  FitOptions options;
  const Steel steel = other_steel();
  const Measurements m = testing::measured_points({100.0}, true, false, 4.0, 730.0, 900.0);
  const std::vector<ParameterSensitivity> table = sensitivity(steel, default_network(), m, options, {Parameter::lalpha});
  // The measurement is a single curve, and a curve gives one entry however many points it has.
  ASSERT_EQ(table[0].entries.size(), 1u);
  EXPECT_EQ(table[0].entries[0].quantity, "austenite");
  Steel moved = steel;
  set_parameter(moved, Parameter::lalpha, table[0].value + table[0].step);
  // The unchanged value goes through set_parameter as well, so that both steels are built the same
  // way and the difference can be compared exactly with the table's.
  Steel at = steel;
  set_parameter(at, Parameter::lalpha, table[0].value);
  const Predictions before = predict(at, default_network(), m, options);
  const Predictions after = predict(moved, default_network(), m, options);
  double largest = 0.0;
  for (std::size_t k = 0; k < before.curves[0].austenite.size(); ++k) {
    const double d = after.curves[0].austenite[k] - before.curves[0].austenite[k];
    // Sizes are compared without sign but the signed difference is kept: 0.01 and then -0.03
    // leaves -0.03, so the direction of the change survives.
    if (std::fabs(d) > std::fabs(largest)) largest = d;
  }
  EXPECT_EQ(table[0].entries[0].change, largest);
  EXPECT_LT(largest, -0.01);  // thicker ferrite: less austenite at the same temperature
  EXPECT_TRUE(table[0].identifiable);
}

TEST(FitAc3, RecoveredFromSlowHeatingWithinThreeKelvin) {
  FitOptions options;
  options.parameters = {Parameter::ac3};
  options.peak_C = 1000.0;
  // The starting steel has no equilibrium table to take an Ac3 from, so the fit has to be given
  // one.
  options.ac3_start = 770.0;
  Steel truth = other_steel();
  set_parameter(truth, Parameter::ac3, 792.0);
  // Heating this slowly keeps the finish close to the equilibrium one, which is what lets the data
  // determine Ac3.
  const Measurements m = temperatures_at(truth, {0.05, 0.1, 0.3}, options);
  const Steel start = other_steel();  // the built-in equilibrium: the fit makes the table
  const FitReport report = fit_steel(start, default_network(), m, options);
  const ParameterResult& ac3 = result_of(report, Parameter::ac3);
  EXPECT_EQ(ac3.start, 770.0);
  // The lower bound lies above the steel's Ac1 of 728 degC; a table whose Ac3 was at or below Ac1
  // would have no range to rise over.
  EXPECT_EQ(ac3.bounds.low, 730.0);
  EXPECT_NEAR(ac3.value, 792.0, 3.0);
  ASSERT_TRUE(report.fitted.equilibrium);
  // The table made by the fit runs from Ac1 up to the fitted Ac3, where the steel is fully
  // austenitic.
  EXPECT_EQ(report.fitted.equilibrium->lowest_temperature(), 728.0);
  EXPECT_EQ(report.fitted.equilibrium->austenite_fraction(ac3.value), 1.0);
  // The slow finish follows Ac3 kelvin for kelvin.
  const std::vector<ParameterSensitivity> table =
      sensitivity(truth, default_network(), m, options, {Parameter::ac3});
  // The last entry is the finish at 0.3 K/s, the fastest of the three rates, and it should move by
  // about the 10 K that Ac3 is shifted.
  EXPECT_NEAR(table[0].entries.back().change, 10.0, 1.0);
}

TEST(FitParameters, DiagramTemperaturesAreFittedWhereMeasured) {
  // A row with the 50 % and pearlite-gone temperatures and nothing else: the
  // model's are those of the diagram's own heating, with no hold.
  FitOptions options;
  Measurements m;
  TemperatureSet set;
  set.name = "t.csv";
  CharacteristicTemperature row{30.0, std::nullopt, std::nullopt, 2};
  row.half = 760.0;
  row.pearlite_gone = 750.0;
  set.rows = {row};
  m.temperatures.push_back(set);
  const Steel steel = other_steel();
  const Predictions p = predict(steel, default_network(), m, options);
  // The hold is 0 s, so a level can be reached during the heating alone, as in the prediction.
  const ChtRow diagram = cht_row(steel, default_network(), 30.0, options.peak_C, 0.0, options.resolution);
  EXPECT_EQ(p.temperatures[0].half[0], diagram.half_C);
  EXPECT_EQ(p.temperatures[0].pearlite_gone[0], diagram.pearlite_gone_C);
  // The row has no measured start, so none is predicted and none enters the misfit.
  EXPECT_FALSE(p.temperatures[0].start[0]);
  const Misfit f = misfit(m, p, options);
  EXPECT_EQ(f.values, 2);
  // The root of the mean square over the two values: misses of 3 K and 4 K would give the root of
  // 12.5, about 3.5 K.
  EXPECT_DOUBLE_EQ(f.rms_kelvin, std::sqrt((std::pow(*diagram.half_C - 760.0, 2) +
                                            std::pow(*diagram.pearlite_gone_C - 750.0, 2)) / 2.0));
}

TEST(FitParameters, InputTheNewParametersCannotUse) {
  FitOptions base;
  const Measurements m = testing::measured_points({10.0, 100.0}, false, true);
  Measurements measured = m;
  // The rows get a start and a finish, so that the cases below fail on their options or their
  // steel and not for want of data.
  for (CharacteristicTemperature& r : measured.temperatures[0].rows) {
    r.start = 740.0;
    r.finish = 830.0;
  }
  const struct {
    std::vector<Parameter> parameters;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*adjust)(FitOptions&);
    Steel steel;
    const char* message;
  } cases[] = {
      {{Parameter::ac3}, [](FitOptions&) {}, other_steel(),
       "ac3: the starting steel has no equilibrium table to take its Ac3 from"},
      {{Parameter::ac3}, [](FitOptions& o) { o.ac3_bounds = Bounds{720.0, 800.0}; }, other_steel(),
       "the bounds of ac3 must lie above Ac1 (728.0 degC, the highest tried)"},
      {{Parameter::ac1, Parameter::ac3},
       [](FitOptions& o) {
         // With a start given, the lack of a table is no longer the fault. What remains is that
         // Ac1 is fitted too and may go up to 760, so that bound is the limit for Ac3, not the
         // steel's 728.
         o.ac3_start = 790.0;
         o.ac1_bounds = Bounds{700.0, 760.0};
       },
       other_steel(), "the bounds of ac3 must lie above Ac1 (760.0 degC, the highest tried)"},
      {{Parameter::lalpha}, [](FitOptions& o) { o.lalpha_bounds = Bounds{0.0, 1e-5}; }, other_steel(),
       "the bounds of lalpha must be positive (it is fitted on a log scale), not 0.0"},
      {{Parameter::lcol}, [](FitOptions& o) { o.lcol_bounds = Bounds{2e-5, 1e-5}; }, other_steel(),
       "the bounds of lcol must be finite with low < high"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that bounds set by one do not carry over to the next.
    FitOptions options = base;
    options.parameters = c.parameters;
    c.adjust(options);
    try {
      check_fit_input(c.steel, measured, options);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const FitError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // Names must survive the way to text and back; the parameters are listed by hand here, so a new
  // one has to be added to be checked.
  for (Parameter p : {Parameter::izero, Parameter::ac1, Parameter::q, Parameter::lalpha, Parameter::lcol,
                      Parameter::ac3}) {
    EXPECT_EQ(parameter_from_name(parameter_name(p)), p);
  }
}

}  // namespace
}  // namespace austenite
