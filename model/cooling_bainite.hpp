#pragma once
// Bainite formed from austenite on cooling (Li, Niebuhr, Meekisho, Atteridge,
// Metall. Mater. Trans. B 29 (1998) 661): the product of model/cooling_kinetics.hpp
// with
//   F  = exp(-10.23 + 10.18 C + 0.85 Mn + 0.55 Ni + 0.90 Cr + 0.36 Mo)   (s)
//   n1 = 0.29, n2 = 2, dT = Bs - T (K)
// and its start temperature, in the same paper,
//   Bs = 637 - 58 C - 35 Mn - 15 Ni - 34 Cr - 41 Mo   (deg C)
// composition in wt.%. The same domain as the ferrite's.

#include <array>

namespace austenite {

inline constexpr double bainite_n1 = 0.29;
inline constexpr double bainite_n2 = 2.0;

double bainite_f(double c, double mn, double ni, double cr, double mo);
double bainite_start(double c, double mn, double ni, double cr, double mo);

// Bs of a composition (C, Si, Mn, Cr, Ni, Mo, V), deg C.
double bainite_start_of(const std::array<double, 7>& composition);

// tau(X, T) of the bainite in s: T in deg C; +infinity at and above Bs.
double bainite_time(double x, const std::array<double, 7>& composition, double grain_astm, double temperature_C);

}  // namespace austenite
