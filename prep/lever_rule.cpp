#include "prep/lever_rule.hpp"

#include "numtext/numtext.hpp"

namespace austenite {

CellHalfThicknesses lever_rule_half_thicknesses(double carbon, double lalpha) {
  CellHalfThicknesses cell;
  cell.lpearl = lalpha / ((eutectoid_carbon / carbon) + (-1.0));
  cell.lhypo = lalpha + cell.lpearl;
  return cell;
}

std::string hypoeutectoid_problem(double carbon) {
  // At the eutectoid content the pearlite half-thickness is infinite, above it
  // negative: no ferrite-pearlite cell exists for the model.
  if (!(carbon >= eutectoid_carbon)) return {};
  return "carbon content = " + free_number(carbon) + " wt.%: the model needs a hypoeutectoid steel (below the eutectoid " +
         free_number(eutectoid_carbon) + " wt.%)";
}

}  // namespace austenite
