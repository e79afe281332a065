#pragma once
// The kinetics shared by the diffusional products of austenite on cooling
// (ferrite, pearlite, bainite), after Li, Niebuhr, Meekisho and Atteridge,
// Metall. Mater. Trans. B 29 (1998) 661.
//
// The time to a normalised fraction X of a product at a constant temperature T is
//
//   tau(X, T) = F / (2^(n1 G) * dT^n2 * exp(-Q / (R T))) * S(X),
//   S(X)      = integral from 0 to X of dx / (x^(0.4 (1 - x)) * (1 - x)^(0.4 x)),
//
// with F a function of the composition (wt.%), n1 and n2 the product's
// exponents, G the ASTM grain size number of the austenite, dT the undercooling
// below the product's start temperature (K), Q = 27,500 cal/mol,
// R = 1.987 cal/(mol K) and T in kelvin as deg C + 273.15 (the temperatures the
// model was fitted with, not the 273.0 of the heating model). The time is
// separable, tau = S(X) / k(T) with the rate k = 2^(n1 G) dT^n2 exp(-Q/(RT)) / F,
// so the additivity rule over a varying temperature is exact for this form:
// the fraction reached at time t is the X with S(X) = integral of k(T(t)) dt.
// The integral of k along a schedule is a product's additivity sum
// (model/cooling.hpp); S^-1 turns it back into the fraction.

namespace austenite {

inline constexpr double li_activation_cal_per_mol = 27500.0;  // Q
inline constexpr double li_gas_constant = 1.987;              // R, cal/(mol K)
inline constexpr double li_celsius_to_kelvin = 273.15;

// S(X) for 0 <= X <= 1 (dimensionless), by tanh-sinh quadrature (Boost.Math),
// which takes the integrable end singularities (x^-0.4 at 0, (1-x)^-0.4 at 1)
// in its stride; relative error below 1e-12. S(0) = 0; S is increasing and
// finite at 1 (li_s_of_one). std::domain_error outside [0, 1] or for NaN.
double li_s(double x);
double li_s_of_one();

// The X in [0, 1] with S(X) = sum; 0 for a sum at or below 0, 1 for a sum at or
// above S(1). Accurate to about 1e-12 in X (Newton's method on S from a table
// of S formed once per process). std::domain_error for NaN.
double li_s_inverse(double sum);

// The rate k(T) = 2^(n1 G) * dT^n2 * exp(-Q / (R (T + 273.15))) / F, in 1/s;
// 0 where dT <= 0 (at or above the product's start temperature). T in deg C,
// dT in K, F in s (a product's F of its composition), G dimensionless.
double li_rate(double f, double n1, double n2, double grain_astm, double undercooling_K, double temperature_C);

// tau(X, T) in s for the same arguments: S(X) / k(T); +infinity where the rate is 0.
double li_time(double x, double f, double n1, double n2, double grain_astm, double undercooling_K,
               double temperature_C);

}  // namespace austenite
