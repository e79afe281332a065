#pragma once
// The default table of driving forces for austenite formation from ferrite +
// cementite, from which the shipped network is fitted.
//
// First-order approximation in the superheating above the eutectoid temperature:
//   dG = dH (T - Ae1) / Ae1        J/kg, positive above Ae1, negative below
// with dH the enthalpy of the eutectoid reaction per unit mass and Ae1 in K from
// the empirical Ac1 formula of Andrews (1965). Sources, values and limits are in
// docs/network.md.
//
// Compositions and temperatures are drawn deterministically over a fixed box
// (the 128 corners, then a Halton sequence) and rounded to short decimals, so
// the table text is the same on every IEEE machine.

#include <cstddef>
#include <string>

namespace austenite::tools {

// Enthalpy of pearlite -> austenite per unit mass, J/kg (see docs/network.md for source
// and uncertainty, about +-30 %).
inline constexpr double eutectoid_enthalpy = 77000.0;

// 0 degC in K, for the table's physical temperatures.
inline constexpr double celsius_zero = 273.15;

// Andrews' Ac1 in degC from weight percents of Si, Mn, Cr, Ni (As and W taken as
// zero; neither C nor Mo enters the formula). Meant for low-alloy steels within
// the formula's data range; outside it the formula extrapolates linearly.
double andrews_ac1(double si, double mn, double cr, double ni);

// dG = dh (tk - ae1k) / ae1k in J/kg, for tk and ae1k in K (ae1k > 0) and dh in
// J/kg. Zero at Ae1, positive above it.
double first_order_driving_force(double tk, double ae1k, double dh);

// Radical inverse of index in the given base: the index's base-b digits
// mirrored about the point, a value in [0, 1).
double radical_inverse(std::size_t index, unsigned base);

// Box of the default table: weight percents and K.
struct TableBox {
  double lo[7];
  double hi[7];
};
inline constexpr TableBox default_box = {{0.05, 0.0, 0.0, 0.0, 0.0, 0.0, 950.0},   // C Si Mn Cr Ni Mo T
                                         {0.77, 1.5, 2.0, 2.0, 3.0, 1.0, 1300.0}};

// The whole CSV text: header fe,c,si,mn,cr,ni,mo,t_k,dg_j_per_kg, the 128
// corners of the box, then `points` Halton points (indices 1..points, bases
// 2, 3, 5, 7, 11, 13, 17 for C, Si, Mn, Cr, Ni, Mo, T). Weight fractions are
// rounded to 1e-6 (1e-4 wt%), temperatures to 0.01 K and dG to 0.001 J/kg.
std::string make_driving_force_table(std::size_t points, double dh);

}  // namespace austenite::tools
