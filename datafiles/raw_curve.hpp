#pragma once
// Measured length-change curves as dilatometers export them: time, temperature
// and the change in length of the sample, one record per line, in a CSV file
// (commas, semicolons or tabs between the fields) or in text with blanks
// between the fields.
//
// The layout:
//   - any lines before the header are passed over (an instrument's preamble:
//     the sample, the programme, the date); so are blank lines and lines that
//     begin with #, %, ; or !;
//   - the header is the last line before the first record that is not a
//     record itself; a line of units right under the names (s  degC  um) is
//     read as their units;
//   - a record is a line of as many fields as the header, the three columns
//     read are decimal numbers (a point, not a comma, before the decimals);
//     other columns may hold anything.
// Columns are found by name, in any case, with their unit in brackets or
// parentheses ("Temperature [°C]", "dL (µm)"), after a slash ("Time/s") or
// after an underscore ("time_s", "dl_um"):
//   time          time, zeit, t with a unit of time; s (the default), ms, min, h
//   temperature   temperature, temp, temperatur, t with a unit of temperature; degC (the
//                 default; °C, C, celsius) or K (less 273.15)
//   change        dL, delta L, ΔL, change in length, length change,
//                 elongation, in um (µm, micron), nm or mm; or relative: dL/L0,
//                 strain, dilatation, relative change, as a plain number, in %
//                 or in um/m (ppm)
// or chosen by --columns (RawColumnChoice): a header name or a column number
// from 1 for each. A change with no unit in its name takes the choice's unit;
// without one it is an IoError that says how to give it.
//
// The reader knows no physics: it hands back the values in seconds, degrees
// Celsius and the change in its unit, with the line of each record. Every
// failure is an IoError naming the file, the line and the value.

#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace austenite {

enum class LengthUnit { micrometre, nanometre, millimetre, relative, percent, per_million };

// "um", "nm", "mm", "relative", "%", "um/m".
std::string_view length_unit_name(LengthUnit unit);
// The unit of that text (um, µm, micron, nm, mm, relative, 1, %, um/m, ppm, in
// any case); nullopt for any other.
std::optional<LengthUnit> length_unit_from_text(std::string_view text);
// True for a change in a length (um, nm, mm), which needs the sample's length
// to be a strain.
bool is_absolute(LengthUnit unit);

struct RawPoint {
  double time_s = 0.0;
  double temperature_C = 0.0;
  double change = 0.0;  // in the curve's unit
  long line = 0;        // of its file
};

struct RawColumnChoice {
  // Each empty (found by name) or a header name or a column number from 1.
  std::string time;
  std::string temperature;
  std::string change;
  // The change's unit where its name has none (or to override the name's).
  std::optional<LengthUnit> unit;
};

struct RawCurve {
  std::string name;  // how messages call the file
  std::vector<RawPoint> points;
  LengthUnit unit = LengthUnit::relative;
  // The columns read, as the header names them (or "column N").
  std::string time_column;
  std::string temperature_column;
  std::string change_column;
  long header_line = 0;  // 0: no header (columns by number)
};

RawCurve read_raw_curve(std::istream& in, const std::string& shown, const RawColumnChoice& choice = {});
RawCurve read_raw_curve_file(const std::filesystem::path& file, const std::string& shown,
                             const RawColumnChoice& choice = {});

// "TIME,TEMPERATURE,CHANGE" of --columns: three names or numbers separated by
// commas; std::invalid_argument with the reason otherwise.
RawColumnChoice parse_column_choice(std::string_view text);

}  // namespace austenite
