#include "datafiles/csv.hpp"

#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"

#include <algorithm>
#include <stdexcept>

namespace austenite {
namespace {

// The carriage return is among them, so a line ending in CR LF loses it in trimming. The line feed
// is not: needs_quotes() tests for it itself.
bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// Two neighbouring fields that read as one number written with a decimal comma
// (0,45 split into 0 and 45).
bool has_decimal_comma(const std::vector<std::string>& fields) {
  for (std::size_t k = 0; k + 1 < fields.size(); ++k) {
    const std::string_view whole = fields[k];
    // The pair is joined with a point and must parse: 0 and 45 give 0.45, while id and 7 fail at
    // the first test. Plain counts such as 1 and 2 pass as well, so csv_record_fault() asks only
    // when a line has too many fields.
    if (!whole.empty() && whole.back() >= '0' && whole.back() <= '9' && all_digits(fields[k + 1].substr(0, 1)) &&
        parse_decimal(std::string(whole) + "." + fields[k + 1])) {
      return true;
    }
  }
  return false;
}


bool needs_quotes(std::string_view text) {
  // front() and back() below need a character. Blanks at the ends call for quotes because
  // split_fields() drops them from unquoted fields.
  if (text.empty()) return false;
  return text.find_first_of(",\"\n\r") != std::string_view::npos || is_blank(text.front()) || is_blank(text.back());
}

// Splits `line` into its fields, unquoted, blanks around them dropped, and
// counts the semicolons outside quotes. A fault of the quoting is
// std::invalid_argument.
void split_fields(std::string_view line, std::vector<std::string>& fields, std::size_t& semicolons) {
  fields.clear();
  semicolons = 0;
  std::size_t at = 0;
  // One field a pass. The end is tested before the comma is skipped, so "a," gives a and an empty
  // field, and an empty line gives one empty field.
  for (;;) {
    while (at < line.size() && is_blank(line[at])) ++at;
    std::string field;
    if (at < line.size() && line[at] == '"') {
      ++at;  // the opening quote
      for (;;) {
        if (at >= line.size()) {
          throw std::invalid_argument("field " + std::to_string(fields.size() + 1) +
                                      ": a quoted field is not closed on its line (a record does not span lines; "
                                      "\"\" is a quote inside it)");
        }
        if (line[at] == '"') {
          // A doubled quote is one quote of the text, a single one closes the field: "a""b" gives
          // a"b.
          if (at + 1 < line.size() && line[at + 1] == '"') {
            field += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        field += line[at++];
      }
      while (at < line.size() && is_blank(line[at])) ++at;
      if (at < line.size() && line[at] == ';') {
        throw std::invalid_argument("field " + std::to_string(fields.size() + 1) +
                                    ": a semicolon after a quoted field: the fields are apart by semicolons, not "
                                    "commas: " + csv_save_hint);
      }
      if (at < line.size() && line[at] != ',') {
        throw std::invalid_argument("field " + std::to_string(fields.size() + 1) +
                                    ": text after the closing quote of a quoted field");
      }
    } else {
      // A quote further inside an unquoted field is an ordinary character: 5"x stays as it is.
      const std::size_t comma = std::min(line.find(',', at), line.size());
      const std::string_view raw = line.substr(at, comma - at);
      semicolons += static_cast<std::size_t>(std::count(raw.begin(), raw.end(), ';'));
      field = trimmed(raw);
      at = comma;
    }
    fields.push_back(std::move(field));
    if (at >= line.size()) break;
    ++at;  // the comma
  }
}

}  // namespace

// Folds ASCII letters only, whatever the locale; other bytes must be equal.
bool same_column_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
    if (lower(a[k]) != lower(b[k])) return false;
  }
  return true;
}

std::string csv_field(std::string_view text) {
  std::string field;
  append_csv_field(field, text);
  return field;
}

void append_csv_field(std::string& out, std::string_view text) {
  if (!needs_quotes(text)) {
    out += text;
    return;
  }
  out += '"';
  for (const char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

std::vector<std::string> split_csv_line(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t semicolons = 0;
  split_fields(line, fields, semicolons);
  return fields;
}

// Returns an empty string for a line without fault. Quoting is judged first, then the number of
// fields, and semicolons win over decimal commas as the explanation. Under a header of 2 fields,
// "0,45,1" has 3, and 0 with 45 reads as 0.45, so the hint names decimal commas.
std::string csv_record_fault(std::string_view line, std::size_t header_fields) {
  std::vector<std::string> fields;
  std::size_t semicolons = 0;
  try {
    split_fields(line, fields, semicolons);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  if (fields.size() == header_fields) return {};
  std::string hint;
  if (semicolons > 0) {
    hint = " (its fields are apart by semicolons: " + std::string(csv_save_hint) + ")";
  } else if (fields.size() > header_fields && has_decimal_comma(fields)) {
    hint = " (it looks as if it had decimal commas: " + std::string(csv_save_hint) + ")";
  }
  return "has " + std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") + " where the header has " +
         std::to_string(header_fields) + hint;
}

// Expects a field already found not to be a number. A quoted field can hold a comma: "0,45"
// becomes 0.45, which parses, so the decimal comma is named; "1,2,3" becomes 1.2.3 and gets the
// plain message.
std::string csv_number_fault(std::string_view column, std::string_view field) {
  if (field.empty()) return "column " + shown_token(column) + " is empty; it needs a number";
  std::string comma_point(field);
  std::replace(comma_point.begin(), comma_point.end(), ',', '.');
  const bool decimal_comma = comma_point != field && parse_decimal(comma_point);
  return "column " + shown_token(column) + ": " + shown_token(field) +
         (decimal_comma ? " has a decimal comma: " + std::string(csv_save_hint)
                        : std::string(" is not a number (a decimal number with a point, not nan or inf)"));
}

bool CsvRecordSplitter::split(std::string_view line, std::size_t header_fields) {
  // Without quotes the fields are what stands between the commas, blanks
  // dropped: one pass over the line.
  fields_.clear();
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t k = 0; k < line.size(); ++k) {
    if (line[k] == ',') {
      fields_.push_back(trimmed(line.substr(start, k - start)));
      start = k + 1;
    } else if (line[k] == '"') {
      quoted = true;
      // The views gathered so far are dropped; the assign() below replaces them.
      break;
    }
  }
  if (!quoted) {
    fields_.push_back(trimmed(line.substr(start)));
  } else {
    // Quoted fields are rare: they take the one splitter that undoes quoting.
    std::size_t semicolons = 0;
    try {
      split_fields(line, unquoted_, semicolons);
    } catch (const std::invalid_argument&) {
      fault_ = csv_record_fault(line, header_fields);
      return false;
    }
    // fields_ holds views, so the unquoted strings must live on in a member. On the path without
    // quotes the views point into the caller's line, which must outlive them.
    fields_.assign(unquoted_.begin(), unquoted_.end());
  }
  // fault_ is not cleared on success, so it has a meaning only after a false return.
  if (fields_.size() == header_fields) return true;
  fault_ = csv_record_fault(line, header_fields);
  return false;
}

CsvReader::CsvReader(std::istream& in, std::string name) : in_(in), name_(std::move(name)) {
  if (!read_line()) throw IoError(ErrorKind::malformed, name_, "is empty: a CSV file starts with a header line naming its columns");
  split();
  if (semicolons_ >= fields_.size()) {
    fail("the header " + shown_token(trimmed(line_)) + " has its columns apart by semicolons, not commas: " +
         csv_save_hint);
  }
  header_ = fields_;
  for (std::size_t k = 0; k < header_.size(); ++k) {
    if (header_[k].empty()) fail("the header has an empty column name (column " + std::to_string(k + 1) + ")");
    for (std::size_t m = 0; m < k; ++m) {
      if (same_column_name(header_[m], header_[k])) {
        fail("the header names the column " + shown_token(header_[k]) +
             (header_[m] == header_[k] ? std::string() : " (as " + shown_token(header_[m]) + ")") + " twice");
      }
    }
  }
}

// Skips blank lines but counts them, so the line numbers in messages match the input. The end of
// the input gives false; a read error is told from it by bad() and thrown.
bool CsvReader::read_line() {
  for (;;) {
    if (!read_bounded_line(in_, line_, name_, line_no_ + 1)) {
      if (in_.bad()) throw IoError(name_, "cannot be read");
      return false;
    }
    ++line_no_;
    // The byte-order mark a spreadsheet may put in front of a UTF-8 file.
    if (line_no_ == 1 && line_.starts_with(utf8_bom)) line_.erase(0, utf8_bom.size());
    if (!trimmed(line_).empty()) return true;
  }
}

void CsvReader::split() {
  try {
    split_fields(line_, fields_, semicolons_);
  } catch (const std::invalid_argument& e) {
    fail(e.what());
  }
}

void CsvReader::fail(const std::string& what) const {
  throw IoError(ErrorKind::malformed, name_, "line " + std::to_string(line_no_) + ": " + what);
}

int CsvReader::optional_column(std::string_view name) const { return optional_column_any({name}); }

int CsvReader::optional_column_any(std::initializer_list<std::string_view> names) const {
  int found = -1;
  for (const std::string_view name : names) {
    for (std::size_t k = 0; k < header_.size(); ++k) {
      if (!same_column_name(header_[k], name)) continue;
      if (found >= 0 && found != static_cast<int>(k)) {
        throw IoError(ErrorKind::malformed, name_, "line 1: the columns " + shown_token(header_[static_cast<std::size_t>(found)]) + " and " +
                                 shown_token(header_[k]) + " are two names of one quantity; give one of them");
      }
      found = static_cast<int>(k);
    }
  }
  return found;
}

int CsvReader::column(std::string_view name) const { return column_any({name}); }

int CsvReader::column_any(std::initializer_list<std::string_view> names) const {
  const int k = optional_column_any(names);
  if (k >= 0) return k;
  // Each name once (a quantity whose column and keyword are the same word).
  std::string wanted;
  std::vector<std::string_view> said;
  for (const std::string_view name : names) {
    if (std::find(said.begin(), said.end(), name) != said.end()) continue;
    said.push_back(name);
    wanted += (wanted.empty() ? "'" : " or '") + std::string(name) + "'";
  }
  std::string there;
  for (const auto& h : header_) there += (there.empty() ? "" : ",") + h;
  throw IoError(ErrorKind::malformed, name_, "line 1: no column " + wanted + " in the header (it has " + shown_token(there) + ")");
}

// Views from text() can point into line_, so they hold until the next call.
bool CsvReader::next() {
  if (!read_line()) return false;
  if (!record_.split(line_, header_.size())) fail(record_.fault());
  return true;
}

// A column of -1, the optional lookups' answer for none, becomes a huge index at which at() throws
// std::out_of_range; test for it first.
std::string_view CsvReader::text(int col) const { return record_.fields().at(static_cast<std::size_t>(col)); }

double CsvReader::number(int col) const {
  const auto value = optional_number(col);
  // What is left here is the empty field, as optional_number() has thrown for other faults; the
  // empty argument picks the message for it.
  if (!value) fail(csv_number_fault(header_[static_cast<std::size_t>(col)], {}));
  return *value;
}

std::optional<double> CsvReader::optional_number(int col) const {
  const std::string_view field = text(col);
  if (field.empty()) return std::nullopt;
  const auto value = parse_decimal(field);
  if (!value) fail(csv_number_fault(header_[static_cast<std::size_t>(col)], field));
  return value;
}

}  // namespace austenite
