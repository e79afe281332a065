#include "csv.hpp"

#include "freeform.hpp"
#include "io_error.hpp"

namespace austenite {
namespace {

bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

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
  fields_.clear();
  std::string_view rest = line_;
  for (;;) {
    const auto comma = rest.find(',');
    fields_.push_back(trimmed(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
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
  if (!value) fail("column '" + header_[static_cast<std::size_t>(col)] + "' is empty; it needs a number");
  return *value;
}

std::optional<double> CsvReader::optional_number(int col) const {
  const std::string_view field = text(col);
  if (field.empty()) return std::nullopt;
  const auto value = parse_decimal(field);
  if (!value) {
    fail("column '" + header_[static_cast<std::size_t>(col)] + "': " + shown_token(field) +
         " is not a number (a decimal number with a point, not nan or inf)");
  }
  return value;
}

}  // namespace austenite
