#pragma once
// A generated study of thermal histories, as a heat-transfer simulation might
// give them for the nodes of a part: each node heated from 20 degC at its own
// rate to its own peak and held there, written with points 10 K apart above
// 600 degC. Shared by the tests and the benchmarks.

#include <cmath>
#include <cstdio>
#include <string>

namespace austenite::testing {

struct StudyShape {
  double slowest_K_per_s = 1.0;    // rates spread over a log scale between these
  double fastest_K_per_s = 30.0;
  double lowest_peak_C = 730.0;    // peaks spread between these
  double highest_peak_C = 900.0;
  double longest_hold_s = 20.0;    // holds from 0 to this
};

// The CSV text (header id,time_s,temperature_C) of `histories` histories.
inline std::string study_csv(int histories, const StudyShape& shape = {}) {
  std::string text = "id,time_s,temperature_C\n";
  char row[128];
  for (int h = 0; h < histories; ++h) {
    // Spread the nodes by fixed strides so neighbours differ.
    const double a = static_cast<double>((h * 7) % 11) / 10.0;
    const double b = static_cast<double>((h * 5) % 13) / 12.0;
    const double c = static_cast<double>(h % 3) / 2.0;
    const double rate = shape.slowest_K_per_s * std::pow(shape.fastest_K_per_s / shape.slowest_K_per_s, a);
    const double peak = shape.lowest_peak_C + (shape.highest_peak_C - shape.lowest_peak_C) * b;
    const double hold = shape.longest_hold_s * c;
    const auto point = [&](double time, double temperature) {
      std::snprintf(row, sizeof row, "node-%05d,%.9g,%.9g\n", h, time, temperature);
      text += row;
    };
    point(0.0, 20.0);
    for (double t = 600.0; t < peak; t += 10.0) point((t - 20.0) / rate, t);
    const double top = (peak - 20.0) / rate;
    point(top, peak);
    if (hold > 0.0) point(top + hold, peak);
  }
  return text;
}

}  // namespace austenite::testing
