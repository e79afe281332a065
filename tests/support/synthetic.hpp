#pragma once
// Measurements made by the model itself from a steel of known parameters, with
// deterministic noise, for the tests of the fit.

#include "studies/fit.hpp"
#include "datafiles/network_choice.hpp"
#include "numtext/numtext.hpp"
#include "datafiles/steel_files.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace austenite::testing {

// The shipped 0.45 C steel as its file gives it (izero 0.013, Ac1 724 degC).
inline Steel shipped_steel() {
  return read_steel_file(std::string(AUS_SOURCE_DIR) + "/examples/c045-medium/heat-1Ks/inputfile3", "inputfile3");
}

// The same steel with the parameters the measurements are made from.
inline Steel true_steel() {
  Steel steel = shipped_steel();
  steel.izero = 0.05;
  steel.ac1 = 730.0;
  return steel;
}

// Uniform noise of standard deviation `sigma` from a fixed linear congruential
// sequence (the same numbers on every machine).
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed) {}
  double next(double sigma) {
    state_ = static_cast<std::uint32_t>((static_cast<std::uint64_t>(state_) * 48271u) % 2147483647u);
    const double u = static_cast<double>(state_ - 1) / 2147483646.0;  // 0..1
    return sigma * std::sqrt(3.0) * (2.0 * u - 1.0);
  }

 private:
  std::uint32_t state_;
};

// Heating from 20 degC at each rate, measured every `spacing` K from `from` to
// `to` degC; start and finish temperatures at the same rates.
inline Measurements measured_points(const std::vector<double>& rates, bool curves, bool temperatures,
                                    double spacing = 2.0, double from = 726.0, double to = 800.0) {
  Measurements m;
  if (curves) {
    for (double rate : rates) {
      Curve c;
      c.name = "heat-" + csv_number(rate) + "Ks.csv";
      for (double t = from; t <= to; t += spacing) c.points.push_back({(t - 20.0) / rate, t, 0.0, 0});
      m.curves.push_back(c);
    }
  }
  if (temperatures) {
    TemperatureSet set;
    set.name = "start-finish.csv";
    for (double rate : rates) set.rows.push_back({rate, 0.0, 0.0, 0});
    m.temperatures.push_back(set);
  }
  return m;
}

// The model's values of `truth` at the points of `m`, plus noise (fractions
// kept within 0..1).
inline Measurements synthetic(Measurements m, const Steel& truth, double fraction_noise, double kelvin_noise,
                              const FitOptions& options = {}, std::uint32_t seed = 2026) {
  const Predictions p = predict(truth, default_network(), m, options);
  Noise noise(seed);
  for (std::size_t c = 0; c < m.curves.size(); ++c) {
    for (std::size_t k = 0; k < m.curves[c].points.size(); ++k) {
      m.curves[c].points[k].austenite = std::clamp(p.curves[c].austenite[k] + noise.next(fraction_noise), 0.0, 1.0);
    }
  }
  for (std::size_t s = 0; s < m.temperatures.size(); ++s) {
    for (std::size_t r = 0; r < m.temperatures[s].rows.size(); ++r) {
      m.temperatures[s].rows[r].start = *p.temperatures[s].start[r] + noise.next(kelvin_noise);
      m.temperatures[s].rows[r].finish = *p.temperatures[s].finish[r] + noise.next(kelvin_noise);
    }
  }
  return m;
}

inline std::string curve_csv(const Curve& curve) {
  std::string text = "time_s,temperature_C,austenite\n";
  for (const CurvePoint& p : curve.points) {
    text += csv_number(p.time) + "," + csv_number(p.temperature) + "," + csv_number(p.austenite) + "\n";
  }
  return text;
}

inline std::string temperatures_csv(const TemperatureSet& set) {
  std::string text = "rate_K_per_s,T_start_C,T_finish_C\n";
  for (const CharacteristicTemperature& r : set.rows) {
    text += csv_number(r.rate) + "," + (r.start ? csv_number(*r.start) : "") + "," +
            (r.finish ? csv_number(*r.finish) : "") + "\n";
  }
  return text;
}

}  // namespace austenite::testing
