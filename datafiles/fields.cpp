/*
 * Formats doubles as text, either into fields of fixed width or as the shortest free form. The two
 * field functions first settle non-finite values, then build the digits with snprintf and hand
 * them to right_justified, which pads with blanks or gives asterisks when the text is too wide.
 */
#include "fields.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace austenite {
namespace {

std::string asterisks(int width) { return std::string(static_cast<std::size_t>(width), '*'); }

std::string right_justified(const std::string& text, int width) {
  if (static_cast<int>(text.size()) > width) return asterisks(width);
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

std::string non_finite_text(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Inf" : "Inf";
}

}  // namespace

std::string fixed_field(double value, int width, int decimals) {
  if (!std::isfinite(value)) return right_justified(non_finite_text(value), width);
  // The largest double has 309 digits before the point, so sign, point, terminator and up to 88
  // decimals fit.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  if (static_cast<int>(text.size()) > width) {
    // The leading zero of a value below 1 is the one character that may go.
    if (text.rfind("0.", 0) == 0) {
      text.erase(0, 1);
    } else if (text.rfind("-0.", 0) == 0) {
      text.erase(1, 1);
    }
  }
  return right_justified(text, width);
}

std::string exponent_field(double value, int width, int digits) {
  if (!std::isfinite(value)) return right_justified(non_finite_text(value), width);
  // Zero needs its own case: the shift of the exponent below would make it .0000E+01. Negative
  // zero compares equal and comes out unsigned.
  if (value == 0.0) return right_justified("." + std::string(static_cast<std::size_t>(digits), '0') + "E+00", width);
  if (value < 0.0) return asterisks(width);  // no room for the sign before the point
  // printf rounds the mantissa correctly and carries into the exponent itself:
  // 9.99995e-3 becomes 1.0000e-02, that is .1000E-01.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, value);
  const std::string text = buffer;
  const auto e = text.find('e');
  // Moving the point in front of the first digit raises the exponent by one: 123.4 prints as
  // 1.234e+02 and becomes .1234E+03. Needs digits of at least 2, since with one digit printf
  // writes no point to skip.
  std::string mantissa = text.substr(0, 1) + text.substr(2, e - 2);
  const int exponent = std::atoi(text.c_str() + e + 1) + 1;
  // Tested after the shift: 1e99 would need E+100 and overflows, while 1e-100 still fits as
  // .1000E-99.
  if (exponent > 99 || exponent < -99) return asterisks(width);
  char exponent_text[8];
  std::snprintf(exponent_text, sizeof exponent_text, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return right_justified("." + mantissa + exponent_text, width);
}

std::string free_number(double value) {
  if (!std::isfinite(value)) return non_finite_text(value);
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminating null, so the end comes from result.ptr.
  std::string text(buffer, result.ptr);
  // Keeps a whole number recognisable as a real one: 5 becomes 5.0, while 1e+20 stays as it is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

bool field_unreadable(const std::string& field) {
  // The words must match the spelling of non_finite_text, case included.
  return field.find('*') != std::string::npos || field.find("NaN") != std::string::npos ||
         field.find("Inf") != std::string::npos;
}

}  // namespace austenite
