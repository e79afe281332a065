#pragma once
// Martensite from austenite on cooling: the start temperature Ms and the
// Koistinen-Marburger law of the fraction below it.
//
// Composition in wt.%, temperatures deg C; C is the carbon of the austenite at
// the moment it reaches Ms, not the steel's.

namespace austenite {

// van Bohemen, Mater. Sci. Technol. 28 (2012) 487:
//   Ms = 565 - (31 Mn + 13 Si + 10 Cr + 18 Ni + 12 Mo) - 600 (1 - exp(-0.96 C))   (deg C)
// fitted to steels of up to about 1.1 C (and the alloying of low-alloy steels);
// its exponential carbon term levels off where Andrews' linear one keeps falling.
double ms_van_bohemen(double c, double si, double mn, double cr, double ni, double mo);

// The rate of the Koistinen-Marburger law in van Bohemen's form, per K:
//   alpha = 1e-3 (27.2 - (0.14 Mn + 0.21 Si + 0.11 Cr + 0.08 Ni + 0.05 Mo) - 19.8 (1 - exp(-1.56 C)))
double km_alpha_van_bohemen(double c, double si, double mn, double cr, double ni, double mo);

// Andrews, J. Iron Steel Inst. 203 (1965) 721, the linear formula:
//   Ms = 539 - 423 C - 30.4 Mn - 17.7 Ni - 12.1 Cr - 7.5 Mo   (deg C)
// fitted to low-alloy steels of up to 0.6 C, 4.9 Mn, 5 Ni, 5 Cr, 5.4 Mo;
// outside that a linear extrapolation (a negative Ms is returned as such).
double ms_andrews(double c, double mn, double ni, double cr, double mo);

// The rate the Koistinen-Marburger law was first given with (1959), per K,
// which goes with Andrews' Ms.
inline constexpr double km_rate_per_K = 0.011;

// Koistinen and Marburger, Acta Metall. 7 (1959) 59: the share of the austenite
// (at Ms) that has turned into martensite on cooling to t,
//   1 - exp(-alpha (ms - t))   for t below ms, 0 at and above it.
// deg C, alpha per K; a share from 0 to 1.
double martensite_share_km(double ms_C, double t_C, double alpha_per_K = km_rate_per_K);

// Which Ms (and rate) a cooling uses.
enum class MsFormula { van_bohemen, andrews };

}  // namespace austenite
