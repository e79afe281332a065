#include "datafiles/measurement_files.hpp"

#include "datafiles/csv.hpp"
#include "datafiles/freeform.hpp"

#include <fstream>
#include <utility>

namespace austenite {

Curve read_curve(std::istream& in, const std::string& shown) {
  CsvReader csv(in, shown);
  const int time = csv.column("time_s");
  const int temperature = csv.column("temperature_C");
  const int austenite = csv.column("austenite");
  Curve curve;
  curve.name = shown;
  while (csv.next()) {
    // Braces evaluate from left to right, so of several bad fields in a record the time is met
    // first, then the temperature.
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
  const int half = csv.optional_column("T_50_C");
  const int gone = csv.optional_column("T_pearlite_gone_C");
  TemperatureSet set;
  set.name = shown;
  while (csv.next()) {
    CharacteristicTemperature row;
    row.rate = csv.number(rate);
    row.start = csv.optional_number(start);
    row.finish = csv.optional_number(finish);
    row.line = csv.line_number();
    // A negative index means the header lacks the column; the value then stays empty, just as for
    // an empty field.
    if (half >= 0) row.half = csv.optional_number(half);
    if (gone >= 0) row.pearlite_gone = csv.optional_number(gone);
    set.rows.push_back(std::move(row));
  }
  return set;
}

TemperatureSet read_temperatures_file(const std::filesystem::path& file, const std::string& shown) {
  std::ifstream in = open_input(file, shown);
  return read_temperatures(in, shown);
}

}  // namespace austenite
