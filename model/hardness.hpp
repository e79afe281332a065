#pragma once
// Vickers hardness of the products of austenite on cooling, after Maynier,
// Jungmann and Dollet, in Hardenability Concepts with Applications to Steel
// (AIME, 1978) 518, as compiled by Trzaska (2013). Composition in wt.%, Vr the
// cooling rate at 700 deg C in K/h (above 0), log the decimal logarithm. Fitted
// to low-alloy steels (about 0.1 to 0.5 C, up to 2 Mn, 4 Ni, 3 Cr, 1 Mo).
//
// The carbon each formula is given is that of the austenite its product formed
// from; the martensite formula, linear in carbon, overshoots beyond about
// 0.6 wt.% (fresh martensite levels off at about 900 HV), so the callers cap
// the carbon at hardness_carbon_cap and say so.

namespace austenite {

inline constexpr double hardness_carbon_cap = 0.6;  // wt.%

// 127 + 949 C + 27 Si + 11 Mn + 8 Ni + 16 Cr + 21 log Vr
double hv_martensite(double c, double si, double mn, double ni, double cr, double vr_K_per_h);

// -323 + 185 C + 330 Si + 153 Mn + 65 Ni + 144 Cr + 191 Mo
//   + (89 + 53 C - 55 Si - 22 Mn - 10 Ni - 20 Cr - 33 Mo) log Vr
double hv_bainite(double c, double si, double mn, double ni, double cr, double mo, double vr_K_per_h);

// Ferrite and pearlite formed on cooling:
// 42 + 223 C + 53 Si + 30 Mn + 12.6 Ni + 7 Cr + 19 Mo + (10 - 19 Si + 4 Ni + 8 Cr + 130 V) log Vr
double hv_ferrite_pearlite(double c, double si, double mn, double ni, double cr, double mo, double v,
                           double vr_K_per_h);

// HV of the retained austenite, as hardening models count it: a soft,
// carbon-rich austenite.
inline constexpr double retained_austenite_hv = 250.0;

// K/h: the normalising rate (1 K/s) at which the ferrite-pearlite formula gives
// the prior structure's hardness unless one is given.
inline constexpr double normalising_rate_K_per_h = 3600.0;

}  // namespace austenite
