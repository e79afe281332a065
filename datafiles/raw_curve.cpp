#include "datafiles/raw_curve.hpp"

#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace austenite {
namespace {

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool comment_line(std::string_view line) {
  const std::string_view t = trim(line);
  return t.empty() || t.front() == '#' || t.front() == '%' || t.front() == ';' || t.front() == '!';
}

// How the fields of the file are separated, from its header (or first record).
enum class Separator { comma, semicolon, tab, blanks };

Separator separator_of(std::string_view line) {
  if (line.find('\t') != std::string_view::npos) return Separator::tab;
  if (line.find(';') != std::string_view::npos) return Separator::semicolon;
  if (line.find(',') != std::string_view::npos) return Separator::comma;
  return Separator::blanks;
}

std::vector<std::string> split_fields(std::string_view line, Separator separator) {
  std::vector<std::string> fields;
  if (separator == Separator::blanks) {
    std::size_t k = 0;
    while (k < line.size()) {
      while (k < line.size() && (line[k] == ' ' || line[k] == '\r')) ++k;
      if (k >= line.size()) break;
      std::size_t end = k;
      while (end < line.size() && line[end] != ' ' && line[end] != '\r') ++end;
      std::string token(line.substr(k, end - k));
      // A unit in brackets after its name ("Time [s]") belongs to the name.
      if (!fields.empty() && (token.front() == '[' || token.front() == '(')) {
        fields.back() += ' ' + token;
      } else {
        fields.push_back(std::move(token));
      }
      k = end;
    }
    return fields;
  }
  const char sep = separator == Separator::comma ? ',' : separator == Separator::semicolon ? ';' : '\t';
  std::size_t start = 0;
  while (true) {
    const std::size_t end = line.find(sep, start);
    std::string_view field = trim(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
    fields.emplace_back(field);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return fields;
}

// A name folded for matching: ASCII lower case, the micro sign and the Greek
// mu as u, the degree sign dropped, a Greek delta as d.
std::string fold(std::string_view text) {
  std::string out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    const unsigned char next = k + 1 < text.size() ? static_cast<unsigned char>(text[k + 1]) : 0;
    if (c == 0xC2 && next == 0xB5) { out += 'u'; ++k; continue; }   // µ
    if (c == 0xCE && next == 0xBC) { out += 'u'; ++k; continue; }   // μ
    if (c == 0xC2 && next == 0xB0) { ++k; continue; }               // °
    if (c == 0xCE && (next == 0x94 || next == 0xB4)) { out += 'd'; ++k; continue; }  // Δ δ
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  }
  return out;
}

enum class UnitKind { none, time, temperature, length };

struct UnitInfo {
  UnitKind kind = UnitKind::none;
  double scale = 1.0;   // time: to s
  double offset = 0.0;  // temperature: to deg C
  LengthUnit length = LengthUnit::relative;
};

std::optional<UnitInfo> unit_info(std::string_view folded) {
  const std::string u(trim(folded));
  for (const char* s : {"s", "sec", "secs", "second", "seconds"}) {
    if (u == s) return UnitInfo{UnitKind::time, 1.0, 0.0, {}};
  }
  if (u == "ms") return UnitInfo{UnitKind::time, 1.0e-3, 0.0, {}};
  if (u == "min") return UnitInfo{UnitKind::time, 60.0, 0.0, {}};
  if (u == "h" || u == "hr") return UnitInfo{UnitKind::time, 3600.0, 0.0, {}};
  for (const char* c : {"c", "degc", "deg c", "celsius", "degree celsius", "degrees celsius"}) {
    if (u == c) return UnitInfo{UnitKind::temperature, 1.0, 0.0, {}};
  }
  if (u == "k" || u == "kelvin") return UnitInfo{UnitKind::temperature, 1.0, -273.15, {}};
  if (const std::optional<LengthUnit> l = length_unit_from_text(u)) return UnitInfo{UnitKind::length, 1.0, 0.0, *l};
  return std::nullopt;
}

// A header field taken apart: the name as a key (folded, without blanks,
// underscores, hyphens or points), its unit as written (folded), and whether
// the name itself says "relative to the length" (dL/L0).
struct HeaderName {
  std::string key;
  std::string unit;
  bool per_length = false;
};

std::string key_of(std::string_view base) {
  std::string key;
  for (char c : base) {
    if (c != ' ' && c != '_' && c != '-' && c != '.' && c != '\t') key += c;
  }
  // "delta l", "deltal": spelled-out deltas as the letter.
  if (key.rfind("delta", 0) == 0) key.replace(0, 5, "d");
  return key;
}

HeaderName take_apart(std::string_view field) {
  std::string text = fold(trim(field));
  HeaderName name;
  // A unit in brackets or parentheses at the end.
  if (!text.empty() && (text.back() == ']' || text.back() == ')')) {
    const char open = text.back() == ']' ? '[' : '(';
    const std::size_t at = text.rfind(open);
    if (at != std::string::npos) {
      name.unit = std::string(trim(std::string_view(text).substr(at + 1, text.size() - at - 2)));
      text = std::string(trim(std::string_view(text).substr(0, at)));
    }
  }
  // dL/L0 and its spellings: a change relative to the length.
  if (const std::size_t slash = text.find('/'); slash != std::string::npos) {
    const std::string after = key_of(text.substr(slash + 1));
    if (after == "l0" || after == "lo" || after == "l") {
      name.per_length = true;
      text.resize(slash);
    } else if (name.unit.empty() && unit_info(std::string(trim(std::string_view(text).substr(slash + 1))))) {
      name.unit = std::string(trim(std::string_view(text).substr(slash + 1)));
      text.resize(slash);
    }
  }
  // A unit after the last underscore (time_s, temperature_C, dl_um).
  if (name.unit.empty()) {
    if (const std::size_t under = text.rfind('_'); under != std::string::npos && under > 0) {
      const std::string after = text.substr(under + 1);
      if (unit_info(after)) {
        name.unit = after;
        text.resize(under);
      }
    }
  }
  name.key = key_of(text);
  return name;
}

enum class Role { time, temperature, change };

constexpr std::array<std::string_view, 3> role_names{"time", "temperature", "change in length"};

std::optional<Role> role_of(const HeaderName& name) {
  const std::optional<UnitInfo> unit = name.unit.empty() ? std::nullopt : unit_info(name.unit);
  const UnitKind kind = unit ? unit->kind : UnitKind::none;
  const std::string& k = name.key;
  if (k == "t") {
    if (kind == UnitKind::time) return Role::time;
    if (kind == UnitKind::temperature) return Role::temperature;
    return std::nullopt;
  }
  for (const char* n : {"time", "zeit", "elapsedtime", "timeelapsed", "testtime"}) {
    if (k == n) return Role::time;
  }
  for (const char* n : {"temperature", "temp", "temperatur", "sampletemperature", "sampletemp", "specimentemperature", "tsample"}) {
    if (k == n) return Role::temperature;
  }
  for (const char* n : {"dl", "changeinlength", "lengthchange", "elongation", "dilatation", "dilation", "strain",
                        "relativechange", "relativelengthchange", "dll0"}) {
    if (k == n) return Role::change;
  }
  return std::nullopt;
}

bool relative_by_name(const HeaderName& name) {
  return name.per_length || name.key == "strain" || name.key == "dilatation" || name.key == "dilation" ||
         name.key == "relativechange" || name.key == "relativelengthchange" || name.key == "dll0";
}

bool number_field(std::string_view field) { return parse_decimal(trim(field)).has_value(); }

// A line that is a record: its first field and most of the others numbers.
bool record_line(const std::vector<std::string>& fields) {
  if (fields.size() < 2 || !number_field(fields.front())) return false;
  std::size_t numbers = 0, filled = 0;
  for (const std::string& f : fields) {
    if (trim(f).empty()) continue;
    ++filled;
    if (number_field(f)) ++numbers;
  }
  return 2 * numbers >= filled;
}

bool unit_row(const std::vector<std::string>& fields) {
  bool any = false;
  for (const std::string& f : fields) {
    std::string u = fold(trim(f));
    if (!u.empty() && (u.front() == '[' || u.front() == '(') && (u.back() == ']' || u.back() == ')')) {
      u = u.substr(1, u.size() - 2);
    }
    if (u.empty()) continue;
    if (!unit_info(u)) return false;
    any = true;
  }
  return any;
}

struct Line {
  std::string text;
  long number = 0;
};

}  // namespace

std::string_view length_unit_name(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::micrometre: return "um";
    case LengthUnit::nanometre: return "nm";
    case LengthUnit::millimetre: return "mm";
    case LengthUnit::relative: return "relative";
    case LengthUnit::percent: return "%";
    case LengthUnit::per_million: return "um/m";
  }
  return "relative";
}

std::optional<LengthUnit> length_unit_from_text(std::string_view text) {
  const std::string u = fold(trim(text));
  if (u == "um" || u == "micron" || u == "microns" || u == "micrometre" || u == "micrometer") {
    return LengthUnit::micrometre;
  }
  if (u == "nm") return LengthUnit::nanometre;
  if (u == "mm") return LengthUnit::millimetre;
  if (u == "relative" || u == "rel" || u == "1" || u == "-" || u == "m/m") return LengthUnit::relative;
  if (u == "%" || u == "percent") return LengthUnit::percent;
  if (u == "um/m" || u == "ppm") return LengthUnit::per_million;
  return std::nullopt;
}

bool is_absolute(LengthUnit unit) {
  return unit == LengthUnit::micrometre || unit == LengthUnit::nanometre || unit == LengthUnit::millimetre;
}

RawColumnChoice parse_column_choice(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(',', start);
    parts.emplace_back(trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (parts.size() != 3) {
    throw std::invalid_argument("--columns '" + std::string(text) +
                                "': give three columns, TIME,TEMPERATURE,CHANGE (names of the header or numbers from 1)");
  }
  for (const std::string& p : parts) {
    if (p.empty()) throw std::invalid_argument("--columns '" + std::string(text) + "': a column is empty");
  }
  return {parts[0], parts[1], parts[2], std::nullopt};
}

RawCurve read_raw_curve(std::istream& in, const std::string& shown, const RawColumnChoice& choice) {
  // The lines before the first record, then the records.
  std::vector<Line> before;
  std::vector<Line> records;
  std::string text;
  long number = 0;
  std::optional<Separator> separator;
  while (read_bounded_line(in, text, shown, number + 1)) {
    ++number;
    if (number == 1 && text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // a byte-order mark
    if (comment_line(text)) continue;
    if (records.empty()) {
      const Separator s = separator_of(text);
      if (record_line(split_fields(text, s))) {
        separator = s;
        records.push_back({text, number});
      } else {
        before.push_back({text, number});
      }
    } else {
      records.push_back({text, number});
    }
  }
  if (in.bad()) throw IoError(shown, "cannot be read");
  if (records.empty()) {
    // Numbers with decimal commas (a spreadsheet's export in some locales).
    for (const Line& line : before) {
      std::string pointed = line.text;
      const Separator s = separator_of(pointed);
      if (s == Separator::comma) continue;
      std::replace(pointed.begin(), pointed.end(), ',', '.');
      if (record_line(split_fields(pointed, s))) {
        throw IoError(ErrorKind::malformed, shown,
                      "line " + std::to_string(line.number) +
                          ": numbers with a decimal comma: save the file with a decimal point");
      }
    }
    throw IoError(ErrorKind::malformed, shown,
                  before.empty() ? "holds no records (time, temperature and change in length on each line)"
                                 : "holds no records after line " + std::to_string(before.back().number) +
                                       ": no line of numbers (time, temperature and change in length)");
  }

  // The header: the last line before the records (its names), or the one
  // before that when the last holds the units of the names.
  std::vector<std::string> names;
  std::vector<std::string> units;
  RawCurve curve;
  curve.name = shown;
  if (!before.empty()) {
    const Separator header_separator = separator_of(before.back().text);
    std::vector<std::string> last = split_fields(before.back().text, header_separator);
    if (unit_row(last) && before.size() >= 2) {
      const Line& names_line = before[before.size() - 2];
      names = split_fields(names_line.text, separator_of(names_line.text));
      units = std::move(last);
      curve.header_line = names_line.number;
      if (units.size() != names.size()) units.clear();
    } else {
      names = std::move(last);
      curve.header_line = before.back().number;
    }
    separator = header_separator;
  }
  const std::size_t fields = names.empty() ? split_fields(records.front().text, *separator).size() : names.size();
  const std::string header_where = curve.header_line ? "the header on line " + std::to_string(curve.header_line) : "";

  std::vector<HeaderName> parsed;
  for (std::size_t k = 0; k < names.size(); ++k) {
    HeaderName h = take_apart(names[k]);
    if (h.unit.empty() && k < units.size()) {
      std::string u = fold(trim(units[k]));
      if (u.size() >= 2 && (u.front() == '[' || u.front() == '(')) u = u.substr(1, u.size() - 2);
      h.unit = u;
    }
    parsed.push_back(std::move(h));
  }

  // Each role's column: as chosen, else found by name.
  std::array<int, 3> column{-1, -1, -1};
  const std::array<const std::string*, 3> chosen{&choice.time, &choice.temperature, &choice.change};
  for (int r = 0; r < 3; ++r) {
    const std::string& want = *chosen[static_cast<std::size_t>(r)];
    if (want.empty()) continue;
    int index = 0;
    const auto [end, error] = std::from_chars(want.data(), want.data() + want.size(), index);
    if (error == std::errc{} && end == want.data() + want.size()) {
      if (index < 1 || static_cast<std::size_t>(index) > fields) {
        throw IoError(ErrorKind::malformed, shown,
                      "--columns: column " + want + " of the " + std::string(role_names[static_cast<std::size_t>(r)]) +
                          ": the records have " + std::to_string(fields) + " columns");
      }
      column[static_cast<std::size_t>(r)] = index - 1;
      continue;
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (fold(trim(names[k])) == fold(trim(want))) column[static_cast<std::size_t>(r)] = static_cast<int>(k);
    }
    if (column[static_cast<std::size_t>(r)] < 0) {
      std::string there;
      for (const std::string& n : names) there += (there.empty() ? "" : ", ") + n;
      throw IoError(ErrorKind::malformed, shown,
                    "--columns: no column '" + want + "' for the " + std::string(role_names[static_cast<std::size_t>(r)]) +
                        (names.empty() ? std::string(" (the file has no header: give column numbers)")
                                       : " in " + header_where + " (" + there + ")"));
    }
  }
  for (int r = 0; r < 3; ++r) {
    if (column[static_cast<std::size_t>(r)] >= 0) continue;
    if (names.empty()) {
      throw IoError(ErrorKind::malformed, shown,
                    "has no header naming its columns (line " + std::to_string(records.front().number) +
                        " is already a record): choose them with --columns TIME,TEMPERATURE,CHANGE as numbers "
                        "from 1, and the change's unit with --unit");
    }
    for (std::size_t k = 0; k < parsed.size(); ++k) {
      if (role_of(parsed[k]) != static_cast<Role>(r)) continue;
      if (column[static_cast<std::size_t>(r)] >= 0) {
        throw IoError(ErrorKind::malformed, shown,
                      header_where + ": both '" + names[static_cast<std::size_t>(column[static_cast<std::size_t>(r)])] +
                          "' and '" + names[k] + "' are a " + std::string(role_names[static_cast<std::size_t>(r)]) +
                          ": choose one with --columns");
      }
      column[static_cast<std::size_t>(r)] = static_cast<int>(k);
    }
    if (column[static_cast<std::size_t>(r)] < 0) {
      std::string there;
      for (const std::string& n : names) there += (there.empty() ? "" : ", ") + n;
      throw IoError(ErrorKind::malformed, shown,
                    header_where + ": no column of the " + std::string(role_names[static_cast<std::size_t>(r)]) + " among " +
                        there +
                        " (names such as time, temperature and dL [um]; or choose the columns with --columns)");
    }
  }

  const auto name_of = [&](int r) {
    const int k = column[static_cast<std::size_t>(r)];
    return static_cast<std::size_t>(k) < names.size() ? names[static_cast<std::size_t>(k)]
                                                     : "column " + std::to_string(k + 1);
  };
  curve.time_column = name_of(0);
  curve.temperature_column = name_of(1);
  curve.change_column = name_of(2);

  // The units: time and temperature from their names (s and degC unless
  // said), the change from its name or the choice.
  UnitInfo time_unit{UnitKind::time, 1.0, 0.0, {}};
  UnitInfo temperature_unit{UnitKind::temperature, 1.0, 0.0, {}};
  std::optional<LengthUnit> change_unit = choice.unit;
  for (int r = 0; r < 3; ++r) {
    const std::size_t k = static_cast<std::size_t>(column[static_cast<std::size_t>(r)]);
    if (k >= parsed.size()) continue;
    const HeaderName& h = parsed[k];
    if (h.unit.empty()) {
      if (r == 2 && !change_unit && relative_by_name(h)) change_unit = LengthUnit::relative;
      continue;
    }
    const std::optional<UnitInfo> u = unit_info(h.unit);
    const UnitKind want = r == 0 ? UnitKind::time : r == 1 ? UnitKind::temperature : UnitKind::length;
    if (!u || u->kind != want) {
      if (r == 2 && choice.unit) continue;
      throw IoError(ErrorKind::malformed, shown,
                    header_where + ": the " + std::string(role_names[static_cast<std::size_t>(r)]) + " '" + names[k] +
                        "' is in '" + h.unit + "', which is no unit of " +
                        (r == 0 ? "time (s, ms, min, h)"
                                : r == 1 ? "temperature (degC, K)" : "length change (um, nm, mm, relative, %, um/m)"));
    }
    if (r == 0) time_unit = *u;
    if (r == 1) temperature_unit = *u;
    if (r == 2 && !choice.unit) change_unit = u->length;
  }
  if (!change_unit) {
    throw IoError(ErrorKind::malformed, shown,
                  (header_where.empty() ? std::string("the change in length") : header_where + ": the change in length '" +
                                                                                    curve.change_column + "'") +
                      " has no unit: name it in the header (dL [um], dL [mm], dL/L0) or give it with --unit");
  }
  curve.unit = *change_unit;

  curve.points.reserve(records.size());
  for (const Line& line : records) {
    const std::vector<std::string> f = split_fields(line.text, *separator);
    if (f.size() != fields) {
      throw IoError(ErrorKind::malformed, shown,
                    "line " + std::to_string(line.number) + ": " + std::to_string(f.size()) + " fields where " +
                        (names.empty() ? "the first record has " : header_where + " has ") + std::to_string(fields));
    }
    std::array<double, 3> value{};
    for (int r = 0; r < 3; ++r) {
      const std::string& field = f[static_cast<std::size_t>(column[static_cast<std::size_t>(r)])];
      const std::optional<double> v = parse_decimal(trim(field));
      if (!v) {
        const bool decimal_comma = field.find(',') != std::string::npos;
        throw IoError(ErrorKind::malformed, shown,
                      "line " + std::to_string(line.number) + ": the " + std::string(role_names[static_cast<std::size_t>(r)]) +
                          " '" + field + "' is not a number" +
                          (decimal_comma ? " (a decimal comma: save the file with a decimal point)" : ""));
      }
      value[static_cast<std::size_t>(r)] = *v;
    }
    curve.points.push_back({value[0] * time_unit.scale, value[1] + temperature_unit.offset, value[2], line.number});
  }
  return curve;
}

RawCurve read_raw_curve_file(const std::filesystem::path& file, const std::string& shown, const RawColumnChoice& choice) {
  std::ifstream in = open_input(file, shown);
  return read_raw_curve(in, shown, choice);
}

}  // namespace austenite
