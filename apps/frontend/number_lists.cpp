#include "apps/frontend/number_lists.hpp"

#include "datafiles/csv.hpp"
#include "datafiles/freeform.hpp"

#include <cmath>
#include <optional>
#include <stdexcept>

namespace austenite {
namespace {

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The items between the separators (one more than there are separators), each
// without the blanks around it.
std::vector<std::string> items_of(const std::string& text, char separator) {
  std::vector<std::string> items;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(separator, from);
    items.push_back(trimmed(text.substr(from, at == std::string::npos ? std::string::npos : at - from)));
    if (at == std::string::npos) return items;
    from = at + 1;
  }
}

double hold_number(const std::string& text, const std::string& item) {
  const std::optional<double> value = parse_decimal(item);
  if (!value) {
    throw std::invalid_argument("--holds " + shown_token(text) + ": " + shown_token(item) +
                                " is not a number (hold temperatures in degC, separated by commas, or FIRST:LAST:STEP)");
  }
  return *value;
}

}  // namespace

std::vector<double> parse_rates(const std::string& text) {
  std::vector<double> rates;
  for (const std::string& item : items_of(text, ',')) {
    const std::optional<double> rate = parse_decimal(item);
    if (!rate) {
      throw std::invalid_argument("--rates " + shown_token(text) + ": " + shown_token(item) +
                                  " is not a number (heating rates in K/s, separated by commas)");
    }
    rates.push_back(*rate);
  }
  return rates;
}

std::vector<double> parse_holds(const std::string& text) {
  std::vector<double> holds;
  if (text.find(':') != std::string::npos) {
    std::vector<double> parts;
    for (const std::string& item : items_of(text, ':')) parts.push_back(hold_number(text, item));
    if (parts.size() != 3) {
      throw std::invalid_argument("--holds " + shown_token(text) + ": a range is FIRST:LAST:STEP, three numbers");
    }
    const double first = parts[0], last = parts[1], step = parts[2];
    if (!(step > 0.0) || !std::isfinite(step) || !(last >= first) || !std::isfinite(first) || !std::isfinite(last)) {
      throw std::invalid_argument("--holds " + shown_token(text) +
                                  ": a range needs a positive step and a last temperature at or above the first");
    }
    const double steps = std::floor((last - first) / step + 1.0e-6);
    if (steps > 10000.0) throw std::invalid_argument("--holds " + shown_token(text) + ": more than 10001 holds");
    for (long k = 0; k <= static_cast<long>(steps); ++k) holds.push_back(first + static_cast<double>(k) * step);
    return holds;
  }
  for (const std::string& item : items_of(text, ',')) holds.push_back(hold_number(text, item));
  return holds;
}

}  // namespace austenite
