#pragma once
// The two lengths of the ferrite-pearlite cell that follow from the others: the
// pearlite half-thickness from the lever rule, so that the pearlite share of the
// repeat unit is C / 0.77 (lever_rule_pearlite_fraction), and the repeat-unit half-thickness as ferrite plus
// pearlite. The dialogue derives them this way, and so may any other front end.

#include "carbon/carbon.hpp"

#include <string>

namespace austenite {

struct CellHalfThicknesses {
  double lpearl = 0.0;  // m, pearlite half-thickness
  double lhypo = 0.0;   // m, repeat-unit (ferrite plus pearlite) half-thickness
};

// `carbon` in wt.%, `lalpha` (ferrite half-thickness) in m. A carbon content of
// 0 gives 0.77 / 0 = inf and thus no pearlite; at 0.77 wt.% and above the result
// is infinite or negative (see hypoeutectoid_problem).
CellHalfThicknesses lever_rule_half_thicknesses(double carbon, double lalpha);

// Empty for a carbon content below the eutectoid; otherwise why no
// ferrite-pearlite cell exists for the model ("carbon content = 0.8 wt.%: the
// model needs a hypoeutectoid steel (below the eutectoid 0.77 wt.%)").
std::string hypoeutectoid_problem(double carbon);

}  // namespace austenite
