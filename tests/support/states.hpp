#pragma once
// Runs compared to the bit: two lists of engine states are the same when every
// time, temperature, fraction and austenite carbon has the same bits and every stage is the same.

#include "model/engine.hpp"

#include <cstring>
#include <vector>

namespace austenite::testing {

inline bool same_bits(const std::vector<State>& a, const std::vector<State>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double x[] = {a[i].time, a[i].temperature, a[i].austenite, a[i].pearlite, a[i].ferrite, a[i].austenite_carbon};
    const double y[] = {b[i].time, b[i].temperature, b[i].austenite, b[i].pearlite, b[i].ferrite, b[i].austenite_carbon};
    if (std::memcmp(x, y, sizeof x) != 0 || a[i].stage != b[i].stage) return false;
  }
  return true;
}

}  // namespace austenite::testing
