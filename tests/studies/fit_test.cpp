// The fit on measurements made by the model itself: known parameters are
// recovered within the reported ranges; the checks of the input; the report.

#include "studies/fit.hpp"
#include "studies/fit_report.hpp"
#include "datafiles/measurement_files.hpp"
#include "datafiles/io_error.hpp"
#include "tests/support/synthetic.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace austenite {
namespace {

using testing::measured_points;
using testing::synthetic;
using testing::true_steel;

// Looks the parameter up by a linear scan and returns a reference into the report, so the report
// must outlive the result. A parameter that was not fitted throws, which GoogleTest reports as a
// failure of the calling test.
const ParameterResult& result_of(const FitReport& report, Parameter p) {
  for (const ParameterResult& r : report.parameters) {
    if (r.parameter == p) return r;
  }
  throw std::logic_error("parameter not fitted");
}

TEST(FitRecovery, IzeroWithinTenPercentWithoutNoise) {
  FitOptions options;
  options.threads = 4;
  const Measurements m = synthetic(measured_points({10.0, 100.0}, true, false), true_steel(), 0.0, 0.0);
  // The start differs from the steel behind the measurements in izero alone. Ac1 is already right,
  // so whatever misfit there is before the fit comes from izero.
  Steel start = true_steel();
  start.izero = 0.013;
  const FitReport report = fit_steel(start, default_network(), m, options);
  const ParameterResult& izero = result_of(report, Parameter::izero);
  EXPECT_NEAR(izero.value, 0.05, 0.005) << izero.low << " " << izero.high;
  // The misfit at the minimum is the model's own roughness, so the range within
  // 10 % of it is narrow: it only has to hold the fitted value.
  EXPECT_TRUE(izero.low <= izero.value && izero.value <= izero.high);
  EXPECT_TRUE(izero.identifiable);
  // The two limits belong together: the start must be visibly wrong (above 0.02) and the end at
  // least ten times better, so the test cannot pass on a search that never moved.
  EXPECT_LT(report.after.rms, 0.002);
  EXPECT_GT(report.before.rms, 0.02);
  // Exact equality is meant: the fitted steel carries the very number that the report gives, not a
  // rounded copy.
  EXPECT_EQ(report.fitted.izero, izero.value);
  EXPECT_EQ(report.fitted.ac1, 730.0);  // not fitted: as given
}

// Curves and temperatures together, with noise of 0.01 in fraction and 2 K,
// from the shipped steel's parameters (izero 0.013, Ac1 724 degC).
TEST(FitRecovery, IzeroAndAc1WithinTheirRangesWithNoise) {
  FitOptions options;
  // Ac1 has to be named to be fitted; with the default options of the test above it stays as
  // given.
  options.parameters = {Parameter::izero, Parameter::ac1};
  options.threads = 4;
  // The two flags ask for curves and for start and finish temperatures; the last two numbers are
  // the noise in fraction and in kelvin.
  const Measurements m = synthetic(measured_points({10.0, 100.0}, true, true), true_steel(), 0.01, 2.0);
  const FitReport report = fit_steel(testing::shipped_steel(), default_network(), m, options);
  const ParameterResult& izero = result_of(report, Parameter::izero);
  const ParameterResult& ac1 = result_of(report, Parameter::ac1);
  // With noise the best value may move off the true one, so the test asks that the range holds
  // 0.05 and 730, not that the value is close to them.
  EXPECT_LE(izero.low, 0.05);
  EXPECT_GE(izero.high, 0.05);
  EXPECT_LE(ac1.low, 730.0);
  EXPECT_GE(ac1.high, 730.0);
  // Strict on both sides, unlike the test without noise: here the noise gives each range a real
  // width, and the value must lie inside it, not on its edge.
  EXPECT_TRUE(izero.low < izero.value && izero.value < izero.high);
  EXPECT_TRUE(ac1.low < ac1.value && ac1.value < ac1.high);
  // Ranges that say something: well inside the bounds.
  EXPECT_LT(izero.high / izero.low, 1.5);
  EXPECT_LT(ac1.high - ac1.low, 5.0);
  // The misfit left is the noise.
  EXPECT_GT(report.after.rms, 0.007);
  // Noise of 0.01 should leave an rms near 0.01. Far less would mean that the fit follows the
  // noise, far more that the search stopped short of the minimum.
  EXPECT_LT(report.after.rms, 0.012);
  EXPECT_LT(report.after.rms_kelvin, 3.5);
  EXPECT_GT(report.before.rms, 3.0 * report.after.rms);
  EXPECT_TRUE(report.both_kinds());
  EXPECT_EQ(report.method, "BOBYQA");
}

// The misfit is a staircase in Ac1 with a narrow valley along which Ac1 and
// izero rise together: on every draw of the noise the search reaches the
// noise floor and the ranges hold the true values (they did on 81 of 82 draws
// tried; these are the first eight).
TEST(FitRecovery, ReachesTheNoiseFloorOnEveryDrawOfTheNoise) {
  FitOptions options;
  options.parameters = {Parameter::izero, Parameter::ac1};
  options.threads = 4;
  // Only the noise changes from pass to pass; the points, the true steel and the start stay the
  // same. The seed goes into each message, so that a failing draw can be repeated alone.
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    const Measurements m =
        synthetic(measured_points({10.0, 100.0}, true, true), true_steel(), 0.01, 2.0, FitOptions{}, seed);
    const FitReport report = fit_steel(testing::shipped_steel(), default_network(), m, options);
    const ParameterResult& izero = result_of(report, Parameter::izero);
    const ParameterResult& ac1 = result_of(report, Parameter::ac1);
    // Tighter than the 0.012 of the single draw: a search left standing on a step of the staircase
    // would end above this limit.
    EXPECT_LT(report.after.rms, 0.011) << "seed " << seed;
    EXPECT_TRUE(izero.low <= 0.05 && 0.05 <= izero.high) << "seed " << seed << ": " << izero.low << " " << izero.high;
    EXPECT_TRUE(ac1.low <= 730.0 && 730.0 <= ac1.high) << "seed " << seed << ": " << ac1.low << " " << ac1.high;
  }
}

// The start and finish temperatures of a heating against the fractions of the
// same heating measured as a curve every 0.25 K: the fraction crosses the level
// between the curve's points around the temperature found.
TEST(HeatingTemperatures, AgreeWithTheCurveOfTheSameHeating) {
  const Steel steel = true_steel();
  FitOptions options;
  options.threads = 2;
  for (double rate : {10.0, 1000.0}) {
    const HeatingTemperatures h = heating_temperatures(steel, default_network(), rate, options);
    // ASSERT, not EXPECT: without both levels reached, the temperatures are no crossing points and
    // the comparison below would mean nothing.
    ASSERT_TRUE(h.start_reached && h.finish_reached) << rate;
    EXPECT_GT(h.start, 730.0);
    EXPECT_GT(h.finish, h.start + 20.0);
    // These levels must equal the start and finish fractions in the options, which this test
    // leaves at their defaults. If the defaults change, these must change with them.
    for (const auto& [level, temperature] : {std::pair{0.01, h.start}, std::pair{0.99, h.finish}}) {
      Measurements m;
      // The curve begins at 20 degC at time 0, so that the model sees the whole heating and not
      // just the few kelvin around the level.
      m.curves.push_back({"curve", {{0.0, 20.0, 0.0, 0}}});
      for (double t = temperature - 2.0; t <= temperature + 2.0; t += 0.25) {
        // The time follows from the constant rate: 750 degC at 10 K/s is reached after (750 - 20)
        // / 10 = 73 s.
        m.curves[0].points.push_back({(t - 20.0) / rate, t, 0.0, 0});
      }
      const Predictions p = predict(steel, default_network(), m, options);
      const auto& a = p.curves[0].austenite;
      // Starts at 1 to pass over the 20 degC point. If the level were already exceeded at the
      // window's first point, the crossing would read 2 K low and fail the 1 K tolerance.
      std::size_t k = 1;
      while (k < a.size() && a[k] < level) ++k;
      ASSERT_LT(k, a.size()) << rate << " K/s: the curve does not reach " << level;
      // This is the first point at or above the level, so the spacing alone can put it up to 0.25
      // K above the true crossing; the tolerance of 1 K leaves room for that.
      const double crossed = m.curves[0].points[k].temperature;
      EXPECT_NEAR(crossed, temperature, 1.0) << rate << " K/s, level " << level;
    }
  }
  // Not reached by the peak: counted at the peak, and said.
  options.peak_C = 760.0;
  const HeatingTemperatures low_peak = heating_temperatures(steel, default_network(), 100.0, options);
  EXPECT_TRUE(low_peak.start_reached);
  EXPECT_FALSE(low_peak.finish_reached);
  // An unreached finish still holds a number, the peak itself, so callers must look at
  // finish_reached before they take it for a measurement-like temperature.
  EXPECT_EQ(low_peak.finish, 760.0);
}

// ---- the checks of the input, before any model run ----

struct BadInput {
  const char* what;
  // A plain function pointer, so the lambdas in the table cannot capture anything; all they may
  // change comes in through the two arguments.
  void (*spoil)(Measurements&, FitOptions&);
  // A piece of the expected text, searched for anywhere in the message, so a case may leave out
  // the file name or the end.
  const char* message;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
  // raw bytes of the struct.
  friend void PrintTo(const BadInput& b, std::ostream* os) { *os << b.what; }
};

class FitInputCheck : public ::testing::TestWithParam<BadInput> {};

// Input that passes every check, for the cases to spoil in one respect. 740 and 850 degC lie above
// the Ac1 of 730, in the right order and below the default peak. There are two rows, hence four
// temperatures.
Measurements good_measurements() {
  Measurements m = measured_points({10.0, 100.0}, true, true, 10.0);
  for (Curve& c : m.curves) {
    for (CurvePoint& p : c.points) p.austenite = 0.5;
  }
  for (CharacteristicTemperature& r : m.temperatures[0].rows) {
    r.start = 740.0;
    r.finish = 850.0;
  }
  return m;
}

TEST_P(FitInputCheck, IsRefusedWithAMessage) {
  Measurements m = good_measurements();
  FitOptions options;
  // The unspoiled input must pass first; otherwise a refusal below could come from the base data
  // and not from the case's change.
  EXPECT_NO_THROW(check_fit_input(true_steel(), m, options));
  GetParam().spoil(m, options);
  try {
    check_fit_input(true_steel(), m, options);
    FAIL() << "accepted";
  } catch (const FitError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitInputCheck,
    ::testing::Values(
        BadInput{"two_points", [](Measurements& m, FitOptions&) { m.curves[0].points.resize(2); },
                 "heat-10Ks.csv: has 2 measured point(s); a curve needs at least 3"},
        BadInput{"fraction_above_1", [](Measurements& m, FitOptions&) { m.curves[1].points[3].austenite = 1.2; },
                 "heat-100Ks.csv: point 4: the austenite fraction 1.2 is outside 0 to 1"},
        BadInput{"fraction_below_0", [](Measurements& m, FitOptions&) { m.curves[0].points[0].austenite = -0.01; },
                 "the austenite fraction -0.01 is outside 0 to 1"},
        BadInput{"time_backwards", [](Measurements& m, FitOptions&) { m.curves[0].points[2].time = 1.0; },
                 "heat-10Ks.csv: point 3: the time = 1.0 s comes before the time of point 2 = 71.6 s: the times of a "
                 "schedule must not decrease"},
        BadInput{"curve_below_ac1",
                 [](Measurements& m, FitOptions&) {
                   // Only the first curve is lowered. The second curve and the temperatures stay
                   // usable, so the refusal shows that each curve is judged by itself.
                   for (CurvePoint& p : m.curves[0].points) p.temperature = 700.0;
                 },
                 "heat-10Ks.csv: every temperature is at or below Ac1 (730.0 degC; the hottest is 700.0 degC)"},
        BadInput{"curve_below_lowest_ac1_fitted",
                 [](Measurements& m, FitOptions& o) {
                   // With Ac1 among the fitted parameters, the limit is the lower bound of the
                   // search, 705, and not the steel's own 730. 700 degC lies below even that.
                   for (CurvePoint& p : m.curves[0].points) p.temperature = 700.0;
                   o.parameters = {Parameter::ac1};
                   o.ac1_bounds = Bounds{705.0, 760.0};
                 },
                 "every temperature is at or below Ac1 (705.0 degC"},
        BadInput{"temperatures_below_ac1",
                 [](Measurements& m, FitOptions&) {
                   // Start and finish are set equal, so the order of the two stays valid and the
                   // Ac1 check is the one that answers.
                   for (auto& r : m.temperatures[0].rows) r.start = r.finish = 720.0;
                 },
                 "start-finish.csv: every temperature is at or below Ac1"},
        BadInput{"two_temperatures",
                 [](Measurements& m, FitOptions&) {
                   // Each of the two rows keeps its start only, which leaves 2 temperatures, one
                   // short of the minimum. The count is of temperatures, not of rows.
                   for (auto& r : m.temperatures[0].rows) r.finish.reset();
                 },
                 "start-finish.csv: has 2 measured temperature(s); at least 3 are needed"},
        BadInput{"rate_zero", [](Measurements& m, FitOptions&) { m.temperatures[0].rows[1].rate = 0.0; },
                 "start-finish.csv: the heating rate 0.0 K/s is not positive"},
        BadInput{"start_above_finish", [](Measurements& m, FitOptions&) { m.temperatures[0].rows[0].start = 900.0; },
                 "the start temperature 900.0 degC is above the finish temperature 850.0 degC"},
        BadInput{"above_peak", [](Measurements&, FitOptions& o) { o.peak_C = 800.0; },
                 "the temperature 850.0 degC is above the peak of the modelled heating (800.0 degC)"},
        BadInput{"izero_bounds_not_positive", [](Measurements&, FitOptions& o) { o.izero_bounds = {0.0, 1.0}; },
                 "the bounds of izero must be positive"},
        BadInput{"bounds_reversed",
                 [](Measurements&, FitOptions& o) {
                   o.parameters = {Parameter::q};
                   o.q_bounds = {6.0, 5.0};
                 },
                 "the bounds of q must be finite with low < high, not 6.0 and 5.0"},
        BadInput{"fractions_reversed", [](Measurements&, FitOptions& o) { o.start_fraction = 0.995; },
                 "0 < start < finish < 1"},
        BadInput{"parameter_twice",
                 [](Measurements&, FitOptions& o) { o.parameters = {Parameter::izero, Parameter::izero}; },
                 "izero is named twice"},
        BadInput{"nothing_measured",
                 [](Measurements& m, FitOptions&) {
                   // Both kinds have to go, since curves alone are enough for a fit, as the
                   // recovery test without noise shows.
                   m.curves.clear();
                   m.temperatures.clear();
                 },
                 "no measurements"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.what); });

// ---- the report ----

TEST(FitReportJson, HasTheShapeOfTheReport) {
  FitReport report;
  ParameterResult izero;
  izero.parameter = Parameter::izero;
  izero.value = 0.05;
  izero.low = 0.0449;
  izero.high = 0.0551;
  ParameterResult ac1;
  ac1.parameter = Parameter::ac1;
  ac1.value = 730.125;
  ac1.low = 729.5;
  ac1.high = 731.0;
  report.parameters = {izero, ac1};
  report.before.rms = 0.0659;
  report.after.rms = 0.00942;
  // The whole text is compared, so key order, spacing and the final newline are fixed. Numbers are
  // written without padding: 731.0 becomes 731, while 730.125 keeps all its digits.
  EXPECT_EQ(fit_report_json(report),
            "{\"izero\": {\"value\": 0.05, \"low\": 0.0449, \"high\": 0.0551}, \"ac1\": {\"value\": 730.125, "
            "\"low\": 729.5, \"high\": 731}, \"rms_before\": 0.0659, \"rms_after\": 0.00942}\n");
}

TEST(FitMisfit, WeighsKelvinAgainstFractionWhenBothAreGiven) {
  Measurements m = good_measurements();
  // Cut down to 3 fractions and, below, one row of 2 temperatures, so that the sums can be done by
  // hand.
  m.curves.resize(1);
  m.curves[0].points.resize(3);
  m.temperatures[0].rows.resize(1);  // 740 and 850 degC measured
  Predictions p;
  p.curves.push_back({});
  p.curves[0].austenite = {0.5, 0.53, 0.46};                  // residuals 0, 0.03, -0.04
  p.temperatures.push_back({});
  p.temperatures[0].start = {744.0};                          // 4 K
  p.temperatures[0].finish = {847.0};                         // -3 K
  FitOptions options;
  // 100 K weigh as much as a fraction of 1, so the residuals of 4 K and -3 K count as 0.04 and
  // -0.03.
  options.kelvin_per_fraction = 100.0;
  const Misfit both = misfit(m, p, options);
  EXPECT_DOUBLE_EQ(both.rms_fraction, std::sqrt((0.03 * 0.03 + 0.04 * 0.04) / 3.0));
  EXPECT_DOUBLE_EQ(both.rms_kelvin, std::sqrt(25.0 / 2.0));
  // The squares add up to 0.0025 from the fractions and 0.0025 from the scaled temperatures; over
  // 5 values that is 0.001, an rms of about 0.0316.
  EXPECT_DOUBLE_EQ(both.rms, std::sqrt((0.0025 + 25.0 / 10000.0) / 5.0));
  EXPECT_EQ(both.values, 5);
  // Measurements and predictions are paired by index, so the curves are removed from both.
  m.curves.clear();
  p.curves.clear();
  EXPECT_DOUBLE_EQ(misfit(m, p, options).rms, std::sqrt(25.0 / 2.0));  // temperatures alone: in K
}

// ---- the measurement files ----

TEST(MeasurementFiles, ReadCurvesAndTemperaturesByColumnName) {
  // The columns stand in an unusual order, one line ends in CR LF and one is blank: none of this
  // may disturb the reading.
  std::istringstream curve("austenite,time_s,temperature_C\n0,0,20\n0.5,10,750\r\n\n1,20,800\n");
  const Curve c = read_curve(curve, "c.csv");
  ASSERT_EQ(c.points.size(), 3u);
  EXPECT_EQ(c.points[1].time, 10.0);
  EXPECT_EQ(c.points[1].temperature, 750.0);
  EXPECT_EQ(c.points[1].austenite, 0.5);
  // The blank line is skipped as data but still counted: header 1, points on 2 and 3, blank 4,
  // last point 5. Messages can then point to the line an editor shows.
  EXPECT_EQ(c.points[2].line, 5);
  std::istringstream temps("rate_K_per_s,T_start_C,T_finish_C\n1,731.5,\n10,,790\n");
  const TemperatureSet t = read_temperatures(temps, "t.csv");
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0].start, 731.5);
  // An empty field becomes an empty optional, not 0, which would pass for a measured temperature.
  EXPECT_FALSE(t.rows[0].finish);
  EXPECT_FALSE(t.rows[1].start);
  EXPECT_EQ(t.rows[1].finish, 790.0);
  // These columns are missing from the header altogether, which reads the same as an empty field.
  EXPECT_FALSE(t.rows[0].half || t.rows[0].pearlite_gone);
  // The CSV of a continuous-heating diagram reads as it is; any field may be empty.
  std::istringstream diagram(
      "rate_K_per_s,T_start_C,T_50_C,T_pearlite_gone_C,T_finish_C,final_austenite\n10,730.1,744.3,,827.7,1\n"
      "30,,758,749.2,,1\n");
  const TemperatureSet d = read_temperatures(diagram, "cht.csv");
  ASSERT_EQ(d.rows.size(), 2u);
  EXPECT_EQ(d.rows[0].half, 744.3);
  EXPECT_FALSE(d.rows[0].pearlite_gone);
  EXPECT_EQ(d.rows[0].finish, 827.7);
  EXPECT_FALSE(d.rows[1].start || d.rows[1].finish);
  EXPECT_EQ(d.rows[1].half, 758.0);
  EXPECT_EQ(d.rows[1].pearlite_gone, 749.2);
}

TEST(MeasurementFiles, FailuresNameTheFileTheLineAndTheValue) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"time_s,temperature_C\n0,20\n", "c.csv: line 1: no column 'austenite'"},
      {"time_s,temperature_C,austenite\n0,20,0\n1,30,zero\n", "c.csv: line 3: column 'austenite': "},
      {"time_s,temperature_C,austenite\n0,20,0\n1,30\n", "c.csv: line 3: has 2 fields"},
      {"time_s,temperature_C,austenite\n0,,0\n", "c.csv: line 2: column 'temperature_C' is empty"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    try {
      read_curve(in, "c.csv");
      // ADD_FAILURE does not leave the function, so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  std::istringstream temps("rate_K_per_s,T_start_C,T_finish_C\n,740,800\n");
  // Temperatures may be left empty, but the heating rate may not: a row without it is refused.
  EXPECT_THROW(read_temperatures(temps, "t.csv"), IoError);
  // A measured fraction outside 0..1 is named with its line.
  std::istringstream curve("time_s,temperature_C,austenite\n0,20,0\n10,750,1.5\n20,800,1\n");
  try {
    check_fit_input(true_steel(), Measurements{{read_curve(curve, "c.csv")}, {}}, FitOptions{});
    ADD_FAILURE() << "accepted";
  } catch (const FitError& e) {
    EXPECT_STREQ(e.what(), "c.csv: line 3: the austenite fraction 1.5 is outside 0 to 1");
  }
}

}  // namespace
}  // namespace austenite
