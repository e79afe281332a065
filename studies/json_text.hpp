#pragma once
// The pieces of the JSON reports of the studies (the fit's, the dilatometry's):
// numbers as csv_number writes them (the shortest text that reads back the
// same), texts with quotes, backslashes and control characters escaped.

#include "numtext/numtext.hpp"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace austenite {

inline std::string json_list(const std::vector<double>& values) {
  std::string out = "[";
  for (std::size_t k = 0; k < values.size(); ++k) out += (k ? ", " : "") + csv_number(values[k]);
  return out + "]";
}

inline std::string json_list(const std::vector<std::optional<double>>& values) {
  std::string out = "[";
  for (std::size_t k = 0; k < values.size(); ++k) {
    out += (k ? ", " : "") + (values[k] ? csv_number(*values[k]) : std::string("null"));
  }
  return out + "]";
}

inline std::string json_list(const std::vector<bool>& values) {
  std::string out = "[";
  for (std::size_t k = 0; k < values.size(); ++k) out += (k ? ", " : "") + std::string(values[k] ? "true" : "false");
  return out + "]";
}

inline std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      std::array<char, 8> hex{};
      std::snprintf(hex.data(), hex.size(), "\\u%04x", c);
      out += hex.data();
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace austenite
