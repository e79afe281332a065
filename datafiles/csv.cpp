#include "csv.hpp"

#include "freeform.hpp"
#include "io_error.hpp"

#include <stdexcept>

namespace austenite {
namespace {

bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool needs_quotes(std::string_view text) {
  if (text.empty()) return false;
  return text.find_first_of(",\"\n\r") != std::string_view::npos || is_blank(text.front()) || is_blank(text.back());
}

// Splits `line` into fields: views into `line`, or into `store` for the quoted
// ones. A fault of the quoting is std::invalid_argument.
void split_into(std::string_view line, std::vector<std::string_view>& fields, std::deque<std::string>& store) {
  fields.clear();
  store.clear();
  std::size_t at = 0;
  for (;;) {
    std::size_t start = at;
    while (start < line.size() && is_blank(line[start])) ++start;
    if (start < line.size() && line[start] == '"') {
      std::string text;
      std::size_t k = start + 1;
      for (;; ++k) {
        if (k >= line.size()) {
          throw std::invalid_argument("field " + std::to_string(fields.size() + 1) +
                                      ": a quoted field is not closed on its line (a record does not span lines)");
        }
        if (line[k] == '"') {
          if (k + 1 < line.size() && line[k + 1] == '"') {
            text += '"';
            ++k;
            continue;
          }
          break;
        }
        text += line[k];
      }
      std::size_t after = k + 1;
      while (after < line.size() && is_blank(line[after])) ++after;
      if (after < line.size() && line[after] != ',') {
        throw std::invalid_argument("field " + std::to_string(fields.size() + 1) +
                                    ": text after the closing quote of a quoted field");
      }
      store.push_back(std::move(text));
      fields.push_back(store.back());
      if (after >= line.size()) return;
      at = after + 1;
      continue;
    }
    const auto comma = line.find(',', at);
    fields.push_back(trimmed(line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at)));
    if (comma == std::string_view::npos) return;
    at = comma + 1;
  }
}

}  // namespace

std::string csv_field(std::string_view text) {
  if (!needs_quotes(text)) return std::string(text);
  std::string quoted = "\"";
  for (const char ch : text) {
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  return quoted + '"';
}

std::vector<std::string> split_csv_line(std::string_view line) {
  std::vector<std::string_view> fields;
  std::deque<std::string> store;
  split_into(line, fields, store);
  return {fields.begin(), fields.end()};
}

CsvReader::CsvReader(std::istream& in, std::string name) : in_(in), name_(std::move(name)) {
  if (!read_line()) throw IoError(name_, "is empty: a CSV file starts with a header line naming its columns");
  split();
  for (const auto field : fields_) header_.emplace_back(field);
  for (std::size_t k = 0; k < header_.size(); ++k) {
    if (header_[k].empty()) fail("the header has an empty column name (column " + std::to_string(k + 1) + ")");
    for (std::size_t m = 0; m < k; ++m) {
      if (header_[m] == header_[k]) fail("the header names the column " + shown_token(header_[k]) + " twice");
    }
  }
}

bool CsvReader::read_line() {
  for (;;) {
    if (!std::getline(in_, line_)) {
      if (in_.bad()) throw IoError(name_, "cannot be read");
      return false;
    }
    ++line_no_;
    if (!trimmed(line_).empty()) return true;
  }
}

void CsvReader::split() {
  try {
    split_into(line_, fields_, unquoted_);
  } catch (const std::invalid_argument& e) {
    fail(e.what());
  }
}

void CsvReader::fail(const std::string& what) const {
  throw IoError(name_, "line " + std::to_string(line_no_) + ": " + what);
}

int CsvReader::optional_column(std::string_view name) const {
  for (std::size_t k = 0; k < header_.size(); ++k) {
    if (header_[k] == name) return static_cast<int>(k);
  }
  return -1;
}

int CsvReader::column(std::string_view name) const {
  const int k = optional_column(name);
  if (k >= 0) return k;
  std::string there;
  for (const auto& h : header_) there += (there.empty() ? "" : ",") + h;
  throw IoError(name_, "line 1: no column '" + std::string(name) + "' in the header (it has " +
                           shown_token(there) + ")");
}

bool CsvReader::next() {
  if (!read_line()) return false;
  split();
  if (fields_.size() != header_.size()) {
    fail("has " + std::to_string(fields_.size()) + (fields_.size() == 1 ? " field" : " fields") + " where the header has " +
         std::to_string(header_.size()));
  }
  return true;
}

std::string_view CsvReader::text(int col) const { return fields_.at(static_cast<std::size_t>(col)); }

double CsvReader::number(int col) const {
  const auto value = optional_number(col);
  if (!value) fail("column " + shown_token(header_[static_cast<std::size_t>(col)]) + " is empty; it needs a number");
  return *value;
}

std::optional<double> CsvReader::optional_number(int col) const {
  const std::string_view field = text(col);
  if (field.empty()) return std::nullopt;
  const auto value = parse_decimal(field);
  if (!value) {
    fail("column " + shown_token(header_[static_cast<std::size_t>(col)]) + ": " + shown_token(field) +
         " is not a number (a decimal number with a point, not nan or inf)");
  }
  return value;
}

}  // namespace austenite
