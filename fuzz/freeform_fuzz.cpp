// The free-form reader over arbitrary bytes. The first byte seeds the plan of
// reads (counts 1 to 8, or a one-character read); the rest is the text. Reads go
// on until the text is used up, which ends in an EndOfData, or until a value is
// refused, which is an IoError. Checked on the way:
//   - every value read is finite, and each read ends on a later line;
//   - a one-character read gives neither a blank nor a comma;
//   - messages name the source and stay one short printable line;
//   - parse_decimal agrees with strtod on every blank-separated token: what it
//     accepts strtod reads to the same bits, and a plain decimal number that
//     strtod reads as a finite value (not zero by underflow) it accepts.

#include "fuzz/fuzz_support.hpp"

#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <array>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using austenite::fuzzing::finding;

constexpr const char* source_name = "fuzz input";

bool plain_decimal_characters(std::string_view token) {
  for (const char ch : token) {
    if (!((ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.' || ch == 'e' || ch == 'E')) return false;
  }
  return !token.empty();
}

bool has_nonzero_digit_in_mantissa(std::string_view token) {
  for (const char ch : token) {
    if (ch == 'e' || ch == 'E') break;
    if (ch >= '1' && ch <= '9') return true;
  }
  return false;
}

void check_parse_decimal(std::string_view token) {
  const auto parsed = austenite::parse_decimal(token);
  const std::string text(token);
  errno = 0;
  char* end = nullptr;
  const double reference = std::strtod(text.c_str(), &end);
  const bool whole = end == text.c_str() + text.size();
  const bool underflow_to_zero = reference == 0.0 && has_nonzero_digit_in_mantissa(token);

  if (parsed) {
    if (!std::isfinite(*parsed)) finding("parse_decimal gave a non-finite value for '" + text + "'");
    if (!whole) finding("parse_decimal accepted '" + text + "', which strtod does not read whole");
    if (std::memcmp(&*parsed, &reference, sizeof reference) != 0) {
      finding("parse_decimal and strtod differ on '" + text + "'");
    }
  } else if (plain_decimal_characters(token) && whole && std::isfinite(reference) && !underflow_to_zero) {
    finding("parse_decimal refused '" + text + "', a number strtod reads");
  }
}

void check_tokens(std::string_view text) {
  std::size_t k = 0;
  while (k < text.size()) {
    const auto separator = [](char ch) {
      return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f' || ch == ',';
    };
    while (k < text.size() && separator(text[k])) ++k;
    const std::size_t start = k;
    while (k < text.size() && !separator(text[k])) ++k;
    if (k > start && text.substr(start, k - start).find('\0') == std::string_view::npos) {
      check_parse_decimal(text.substr(start, k - start));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint32_t plan = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  check_tokens(text);

  std::istringstream in(text);
  austenite::FreeFormReader reader(in, source_name);
  double values[8];
  const std::array<double*, 8> targets{&values[0], &values[1], &values[2], &values[3],
                                       &values[4], &values[5], &values[6], &values[7]};
  long last_line = 0;
  try {
    for (;;) {  // each read takes at least one line, so the text runs out
      plan = plan * 1103515245u + 12345u;
      const unsigned count = (plan >> 16) % 9;
      if (count == 0) {
        const char ch = reader.read_char();
        if (std::strchr(" \t\r\v\f,", ch) != nullptr && ch != '\0') finding("read_char gave a blank or a comma");
      } else {
        for (double& value : values) value = 0.0;
        reader.read(std::span<double* const>(targets).first(count));
        for (unsigned v = 0; v < count; ++v) {
          if (!std::isfinite(values[v])) finding("a read gave a non-finite value");
        }
      }
      if (reader.line_number() <= last_line) finding("a read did not move on to a later line");
      last_line = reader.line_number();
    }
  } catch (const austenite::IoError& error) {
    if (error.file() != source_name) finding("an error names '" + error.file() + "'");
    austenite::fuzzing::check_message(error.what());
  }
  return 0;
}
