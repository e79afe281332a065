#pragma once
// The equilibrium Ac3 of a steel: the lowest temperature at which its
// equilibrium austenite fraction reaches 1, the slow-heating limit of the
// finish of austenite formation.
//
//   built-in fits (no table): the root of evaleqvaus's A3 carbon fit at the
//     steel's carbon, found by bisection above Ac1 to 1e-9 K;
//   the steel's diagram: the steel's Ac3 (steel_ac3);
//   a table: the temperature of its first row whose austenite fraction is 1
//     (fractions are at most 1, so the interpolation reaches 1 only at a row).
//
// deg C; nullopt where the equilibrium never reaches 1 (a table that stops
// short of it).

#include "model/engine.hpp"

#include <optional>

namespace austenite {

std::optional<double> equilibrium_ac3(const Steel& steel);

}  // namespace austenite
