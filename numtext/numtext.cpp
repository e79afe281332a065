#include "numtext/numtext.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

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

// printf's text of one number, however long: a value of 1e300 with decimals
// needs more than three hundred characters.
std::string printed(const char* format, int precision, double value) {
  char buffer[64];
  const int size = std::snprintf(buffer, sizeof buffer, format, precision, value);
  if (size < 0) return {};
  if (static_cast<std::size_t>(size) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(size));
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, precision, value);
  text.pop_back();
  return text;
}

// The shortest decimal text that reads back to the same double.
std::string shortest(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string free_number(double value) {
  if (!std::isfinite(value)) return non_finite_text(value);
  std::string text = shortest(value);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string csv_number(double value) {
  std::string text;
  append_csv_number(text, value);
  return text;
}

void append_csv_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    return;
  }
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

std::string significant(double value, int digits) { return printed("%.*g", digits, value); }

std::string fixed_number(double value, int decimals) { return printed("%.*f", decimals, value); }

std::string clock_text(double seconds) {
  const long whole = std::lround(std::max(0.0, seconds));
  char text[48];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

namespace {

// The fixed form of to_chars with a precision of up to 4 decimals, for
// magnitudes below 1e15 whose scaled value stays below 2^63, where it can be
// formed exactly in integers: the magnitude times 10^decimals needs at most
// 53 + 10 bits (10^4 = 2^4 5^4, and 5^4 takes 10), so a long double of a 64-bit
// mantissa holds the product without rounding, and rounding that to an integer
// in the current mode (to nearest, ties to even) is the correct rounding printf
// makes. llrintl rounds in that mode and converts in one step (a single x87
// fistp, where nearbyintl saves and restores the floating-point environment
// around a call): the same integer for every value of the range. Null where it
// does not apply.
char* small_fixed(char* buffer, double value, int decimals) {
  if constexpr (std::numeric_limits<long double>::digits < 64) return nullptr;
  const double magnitude = std::fabs(value);
  if (decimals < 0 || decimals > 4 || !(magnitude < 1e15)) return nullptr;
  static constexpr unsigned long long powers[] = {1, 10, 100, 1000, 10000};
  const auto scale = powers[decimals];
  const long double scaled = static_cast<long double>(magnitude) * static_cast<long double>(scale);
  if (!(scaled < 0x1p63L)) return nullptr;  // beyond llrintl's range: 4 decimals from 9.2e14 up
  const auto n = static_cast<unsigned long long>(std::llrintl(scaled));
  char* at = buffer;
  if (std::signbit(value)) *at++ = '-';
  at = std::to_chars(at, at + 24, n / scale).ptr;
  if (decimals > 0) {
    *at++ = '.';
    unsigned long long rest = n % scale;
    for (int k = decimals - 1; k >= 0; --k) {
      at[k] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
    at += decimals;
  }
  return at;
}

}  // namespace

char* put_fixed_field(char* out, double value, int width, int decimals) {
  const auto fill = [&](int size, char ch) {
    std::memset(out, ch, static_cast<std::size_t>(size));
    out += size;
  };
  if (!std::isfinite(value)) {
    const std::string word = non_finite_text(value);
    if (static_cast<int>(word.size()) > width) {
      fill(width, '*');
      return out;
    }
    fill(width - static_cast<int>(word.size()), ' ');
    std::memcpy(out, word.data(), word.size());
    return out + word.size();
  }
  // to_chars in fixed form with a precision rounds the binary value correctly,
  // as printf's %.*f does, and writes no more than the digits.
  char buffer[400];
  char* end = small_fixed(buffer, value, decimals);
  if (end == nullptr) {
    const auto written = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::fixed, decimals);
    // hundreds of digits: no field is that wide
    if (written.ec != std::errc{}) {
      fill(width, '*');
      return out;
    }
    end = written.ptr;
  }
  if (decimals == 0) *end++ = '.';  // the point of a field without decimals ("2." rather than "2")
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (static_cast<int>(text.size()) > width && decimals > 0) {
    // The leading zero of a value below 1 is the one character that may go.
    if (text.starts_with("0.")) {
      text.remove_prefix(1);
    } else if (text.starts_with("-0.")) {
      buffer[1] = '-';
      text = std::string_view(buffer + 1, text.size() - 1);
    }
  }
  const auto size = static_cast<int>(text.size());
  if (size > width) {
    fill(width, '*');
    return out;
  }
  fill(width - size, ' ');
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

void append_fixed_field(std::string& out, double value, int width, int decimals) {
  if (width <= 0) return;
  const auto at = out.size();
  out.resize(at + static_cast<std::size_t>(width));
  out.resize(static_cast<std::size_t>(put_fixed_field(out.data() + at, value, width, decimals) - out.data()));
}

std::string fixed_field(double value, int width, int decimals) {
  std::string field;
  append_fixed_field(field, value, width, decimals);
  return field;
}

std::string exponent_field(double value, int width, int digits) {
  if (!std::isfinite(value)) return right_justified(non_finite_text(value), width);
  std::string field = ".";
  if (value == 0.0) {
    field.append(static_cast<std::size_t>(digits), '0');
    field += "E+00";
    return right_justified(field, width);
  }
  if (value < 0.0) return asterisks(width);  // no room for the sign before the point
  // printf rounds the mantissa correctly and carries into the exponent itself:
  // 9.99995e-3 becomes 1.000e-02, that is .1000E-01. '#' keeps the point even
  // for a one-digit mantissa, so the digits always stand on both sides of it.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%#.*e", digits - 1, value);
  const std::string_view text = buffer;
  const auto e = text.find('e');
  const int exponent = std::atoi(buffer + e + 1) + 1;
  if (exponent > 99 || exponent < -99) return asterisks(width);
  field += text.substr(0, 1);
  field += text.substr(2, e - 2);
  field += 'E';
  field += exponent < 0 ? '-' : '+';
  const int magnitude = std::abs(exponent);
  field += static_cast<char>('0' + magnitude / 10);
  field += static_cast<char>('0' + magnitude % 10);
  return right_justified(field, width);
}

bool field_unreadable(const std::string& field) {
  return field.find('*') != std::string::npos || field.find("NaN") != std::string::npos ||
         field.find("Inf") != std::string::npos;
}

std::string right_aligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string left_aligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

}  // namespace austenite
