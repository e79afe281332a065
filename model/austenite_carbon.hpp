#pragma once
// The mean carbon content of the austenite, by the mass balance of the carbon
// the model gives each phase: the ferrite is carbon-free and the pearlite holds
// the eutectoid carbon (carbon/carbon.hpp), so that whatever carbon the steel
// has beyond its pearlite's is in the austenite:
//
//   C_austenite = (C_steel - 0.77 * pearlite - 0 * ferrite) / austenite   (wt.%)
//
// with the volume fractions taken as mass fractions (one density for the three
// phases). For a steel whose pearlite fraction is the lever rule's (C / 0.77,
// as kestrovan writes it), the first austenite, grown from pearlite alone, has
// the eutectoid carbon; it falls as the ferrite transforms and is the steel's
// carbon once the steel is all austenite. For other cells it is whatever the
// balance gives.
//
// With no austenite (a fraction of 0 or below) the value is the limit of the
// first austenite grown from pearlite: the eutectoid carbon, 0.77 wt.%.
//
// An equilibrium table's carbon columns change only how fast the fronts move;
// the balance stays that of the phases as the model starts them (carbon-free
// ferrite, pearlite at 0.77 wt.%), whatever the table.
//
// The model follows the mean only: how the carbon is spread within the
// austenite (the carbon-rich austenite from pearlite beside carbon-poor
// austenite from ferrite) is not modelled.

#include "carbon/carbon.hpp"

namespace austenite {

// wt.%; `steel_carbon` in wt.%, `austenite` and `pearlite` volume fractions.
inline double austenite_carbon(double steel_carbon, double austenite, double pearlite) {
  if (!(austenite > 0.0)) return eutectoid_carbon;
  return (steel_carbon - eutectoid_carbon * pearlite) / austenite;
}

}  // namespace austenite
