#pragma once
// Ferrite formed from austenite on cooling (Li, Niebuhr, Meekisho, Atteridge,
// Metall. Mater. Trans. B 29 (1998) 661): the product of model/cooling_kinetics.hpp
// with
//   F  = exp(1.0 + 6.31 C + 1.78 Mn + 0.31 Si + 1.12 Ni + 2.70 Cr + 4.06 Mo)   (s)
//   n1 = 0.41, n2 = 3, dT = Ae3 - T (K)
// composition in wt.%. Fitted to low-alloy steels of about 0.1 to 0.6 C (and up
// to about 2 Mn, 3.5 Ni, 2 Cr, 1 Mo); outside that an extrapolation.

#include <array>

namespace austenite {

inline constexpr double ferrite_n1 = 0.41;
inline constexpr double ferrite_n2 = 3.0;

double ferrite_f(double c, double mn, double si, double ni, double cr, double mo);

// tau(X, T) of the ferrite in s: T in deg C, ae3 in deg C, grain the ASTM number.
// +infinity at and above Ae3.
double ferrite_time(double x, const std::array<double, 7>& composition, double grain_astm, double ae3_C,
                    double temperature_C);

}  // namespace austenite
