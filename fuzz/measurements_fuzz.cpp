// The measurements of morvane-fit over arbitrary bytes, as a fraction curve and
// as a set of characteristic temperatures, each then put through the checks the
// fit makes before any model run. A curve that passes has at least 3 points,
// finite values, times from 0 up that do not decrease and fractions in 0..1; a
// set of temperatures that passes has at least 3 temperatures, positive finite
// rates and start <= finish. Anything else ends in an IoError naming the file or
// a FitError, in one short printable line.

#include "fuzz/fuzz_support.hpp"

#include "studies/fit.hpp"
#include "datafiles/io_error.hpp"
#include "datafiles/measurement_files.hpp"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

using austenite::fuzzing::check_message;
using austenite::fuzzing::finding;

// The steel of the fit's checks: a 0.385 C steel with Ac1 725 degC.
austenite::Steel steel() {
  austenite::Steel s;
  s.composition = {0.385, 0.25, 0.8, 0.1, 0.05, 0.02, 0.0};
  s.lalpha = 5e-6;
  s.lhypo = 1e-5;
  s.leut = 2e-7;
  s.lpearl = 5e-6;
  s.lcol = 1e-5;
  s.ac1 = 725.0;
  return s;
}

template <typename Read, typename Accepted>
void read_and_check(const std::string& bytes, const char* shown, Read read, Accepted accepted) {
  std::istringstream in(bytes);
  austenite::Measurements measurements;
  try {
    read(in, shown, measurements);
  } catch (const austenite::IoError& e) {
    if (e.file() != shown) finding("the error names '" + e.file() + "'");
    check_message(e.what());
    return;
  }
  try {
    austenite::check_fit_input(steel(), measurements, austenite::FitOptions{});
  } catch (const austenite::FitError& e) {
    check_message(e.what());
    return;
  } catch (const austenite::IoError& e) {
    check_message(e.what());
    return;
  }
  accepted(measurements);
}

void curve(const std::string& bytes) {
  read_and_check(
      bytes, "curve.csv",
      [](std::istream& in, const char* shown, austenite::Measurements& m) {
        m.curves.push_back(austenite::read_curve(in, shown));
      },
      [](const austenite::Measurements& m) {
        const auto& points = m.curves.front().points;
        if (points.size() < 3) finding("a curve of " + std::to_string(points.size()) + " points");
        for (std::size_t k = 0; k < points.size(); ++k) {
          const auto& p = points[k];
          if (!std::isfinite(p.time) || !std::isfinite(p.temperature) || !std::isfinite(p.austenite)) {
            finding("a value that is not finite");
          }
          if (p.time < 0.0 || (k > 0 && p.time < points[k - 1].time)) finding("times that decrease");
          if (p.austenite < 0.0 || p.austenite > 1.0) finding("a fraction outside 0..1");
        }
      });
}

void temperatures(const std::string& bytes) {
  read_and_check(
      bytes, "temperatures.csv",
      [](std::istream& in, const char* shown, austenite::Measurements& m) {
        m.temperatures.push_back(austenite::read_temperatures(in, shown));
      },
      [](const austenite::Measurements& m) {
        std::size_t given = 0;
        for (const auto& row : m.temperatures.front().rows) {
          if (!(row.rate > 0.0) || !std::isfinite(row.rate)) finding("a rate that is not positive and finite");
          given += row.start.has_value() + row.finish.has_value();
          if (row.start && row.finish && *row.start > *row.finish) finding("a start above its finish");
          if ((row.start && !std::isfinite(*row.start)) || (row.finish && !std::isfinite(*row.finish))) {
            finding("a temperature that is not finite");
          }
        }
        if (given < 3) finding("a set of " + std::to_string(given) + " temperatures");
      });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  curve(bytes);
  temperatures(bytes);
  return 0;
}
