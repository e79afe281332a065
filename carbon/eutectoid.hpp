#pragma once
// The eutectoid carbon content: the carbon of pearlite, and of the first
// austenite that grows from it.

namespace austenite {

inline constexpr double eutectoid_carbon = 0.77;  // wt.%

}  // namespace austenite
