#include "measurement_files.hpp"

#include "csv.hpp"
#include "freeform.hpp"

#include <fstream>

namespace austenite {

Curve read_curve(std::istream& in, const std::string& shown) {
  CsvReader csv(in, shown);
  const int time = csv.column("time_s");
  const int temperature = csv.column("temperature_C");
  const int austenite = csv.column("austenite");
  Curve curve;
  curve.name = shown;
  while (csv.next()) {
    curve.points.push_back({csv.number(time), csv.number(temperature), csv.number(austenite), csv.line_number()});
  }
  return curve;
}

Curve read_curve_file(const std::filesystem::path& file, const std::string& shown) {
  std::ifstream in = open_input(file, shown);
  return read_curve(in, shown);
}

TemperatureSet read_temperatures(std::istream& in, const std::string& shown) {
  CsvReader csv(in, shown);
  const int rate = csv.column("rate_K_per_s");
  const int start = csv.column("T_start_C");
  const int finish = csv.column("T_finish_C");
  TemperatureSet set;
  set.name = shown;
  while (csv.next()) {
    set.rows.push_back({csv.number(rate), csv.optional_number(start), csv.optional_number(finish), csv.line_number()});
  }
  return set;
}

TemperatureSet read_temperatures_file(const std::filesystem::path& file, const std::string& shown) {
  std::ifstream in = open_input(file, shown);
  return read_temperatures(in, shown);
}

}  // namespace austenite
