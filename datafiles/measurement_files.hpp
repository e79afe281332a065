#pragma once
// Measurements from CSV files (header line, one record per line):
//   a fraction curve      time_s,temperature_C,austenite
//   start and finish      rate_K_per_s,T_start_C,T_finish_C, and where the
//                         user has them T_50_C (50 % austenite) and
//                         T_pearlite_gone_C (the columns of a continuous-
//                         heating diagram); any temperature may be empty
// Columns are found by name; others are passed over. Failures are IoErrors
// naming the file, the line and the value. `shown` is how messages and reports
// call the file.

#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace austenite {

struct CurvePoint {
  double time = 0.0;         // s
  double temperature = 0.0;  // deg C
  double austenite = 0.0;    // volume fraction, 0..1
  long line = 0;             // line of its file, for messages (0: none)
};

struct Curve {
  std::string name;  // how messages and reports call it (the file name)
  std::vector<CurvePoint> points;
};

struct CharacteristicTemperature {
  double rate = 0.0;                // K/s, continuous heating from 20 deg C
  std::optional<double> start;      // deg C at the start fraction
  std::optional<double> finish;     // deg C at the finish fraction
  long line = 0;                    // line of its file, for messages (0: none)
  std::optional<double> half{};         // deg C at 50 % austenite
  std::optional<double> pearlite_gone{};  // deg C where the pearlite is gone
};

struct TemperatureSet {
  std::string name;
  std::vector<CharacteristicTemperature> rows;
};

Curve read_curve(std::istream& in, const std::string& shown);
Curve read_curve_file(const std::filesystem::path& file, const std::string& shown);

TemperatureSet read_temperatures(std::istream& in, const std::string& shown);
TemperatureSet read_temperatures_file(const std::filesystem::path& file, const std::string& shown);

}  // namespace austenite
