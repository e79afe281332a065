#pragma once
// Measurements from CSV files (header line, one record per line):
//   a fraction curve      time_s,temperature_C,austenite
//   start and finish      rate_K_per_s,T_start_C,T_finish_C
//                         (either temperature may be empty)
// Columns are found by name; others are passed over. Failures are IoErrors
// naming the file, the line and the value. `shown` is how messages and reports
// call the file.

#include "fit.hpp"

#include <filesystem>
#include <istream>
#include <string>

namespace austenite {

Curve read_curve(std::istream& in, const std::string& shown);
Curve read_curve_file(const std::filesystem::path& file, const std::string& shown);

TemperatureSet read_temperatures(std::istream& in, const std::string& shown);
TemperatureSet read_temperatures_file(const std::filesystem::path& file, const std::string& shown);

}  // namespace austenite
