#pragma once
// Pearlite formed from austenite on cooling (Li, Niebuhr, Meekisho, Atteridge,
// Metall. Mater. Trans. B 29 (1998) 661): the product of model/cooling_kinetics.hpp
// with
//   F  = exp(-4.25 + 4.12 C + 4.36 Mn + 0.44 Si + 1.71 Ni + 3.33 Cr + 5.19 sqrt(Mo))   (s)
//   n1 = 0.32, n2 = 3, dT = Ae1 - T (K)
// composition in wt.%, Mo not negative. The same domain as the ferrite's.

#include <array>

namespace austenite {

inline constexpr double pearlite_n1 = 0.32;
inline constexpr double pearlite_n2 = 3.0;

double pearlite_f(double c, double mn, double si, double ni, double cr, double mo);

// tau(X, T) of the pearlite in s: T and ae1 in deg C; +infinity at and above Ae1.
double pearlite_time(double x, const std::array<double, 7>& composition, double grain_astm, double ae1_C,
                     double temperature_C);

}  // namespace austenite
