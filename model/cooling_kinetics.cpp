#include "model/cooling_kinetics.hpp"

#include <boost/math/quadrature/gauss.hpp>
#include <boost/math/quadrature/tanh_sinh.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace austenite {
namespace {

// The integrand 1 / (x^(0.4 (1 - x)) (1 - x)^(0.4 x)) with 1 - x given apart,
// so that it keeps its digits next to 1.
double li_integrand(double x, double one_minus_x) {
  return 1.0 / (std::pow(x, 0.4 * (1.0 - x)) * std::pow(one_minus_x, 0.4 * x));
}

// The relative tolerance asked of the quadrature.
constexpr double quadrature_tolerance = 1e-14;

// Integral of the integrand from a to b (0 <= a < b <= 1) by tanh-sinh: the
// second argument of its integrand is the distance to the nearer end, which
// keeps 1 - x exact next to b = 1.
double tanh_sinh_piece(double a, double b) {
  // One per thread: the integrator extends its tables of abscissae as it goes.
  thread_local boost::math::quadrature::tanh_sinh<double> integrator;
  auto f = [b](double x, double xc) {
    const double one_minus_x = (xc > 0.0 && b == 1.0) ? xc : 1.0 - x;
    return li_integrand(x, one_minus_x);
  };
  return integrator.integrate(f, a, b, quadrature_tolerance);
}

// Intervals of the table of S on [0, 1]; the first and last few hold the
// singular ends and are integrated by tanh-sinh, the others by Gauss-Legendre.
constexpr int table_intervals = 2048;
constexpr int singular_intervals = 8;

double piece(int j, double a, double b) {
  if (j < singular_intervals || j >= table_intervals - singular_intervals) return tanh_sinh_piece(a, b);
  return boost::math::quadrature::gauss<double, 15>::integrate([](double x) { return li_integrand(x, 1.0 - x); },
                                                               a, b);
}

double node(int j) { return static_cast<double>(j) / table_intervals; }

// S at the nodes j / table_intervals, formed once per process.
const std::vector<double>& s_table() {
  static const std::vector<double> table = [] {
    std::vector<double> s(table_intervals + 1, 0.0);
    for (int j = 0; j < table_intervals; ++j) s[j + 1] = s[j] + piece(j, node(j), node(j + 1));
    return s;
  }();
  return table;
}

}  // namespace

double li_s(double x) {
  if (!(x >= 0.0 && x <= 1.0)) throw std::domain_error("S(X) is defined for 0 <= X <= 1");
  if (x == 0.0) return 0.0;
  return tanh_sinh_piece(0.0, x);
}

double li_s_of_one() { return s_table().back(); }

double li_s_inverse(double sum) {
  if (std::isnan(sum)) throw std::domain_error("S^-1 of NaN");
  const std::vector<double>& s = s_table();
  if (!(sum > 0.0)) return 0.0;
  if (sum >= s.back()) return 1.0;
  const int j = static_cast<int>(std::upper_bound(s.begin(), s.end(), sum) - s.begin()) - 1;
  const double a = node(j), b = node(j + 1);
  // Newton's method on S(x) = s[j] + piece(a, x), kept inside [a, b], where S
  // is increasing with slope 1 / integrand.
  double lo = a, hi = b;
  double x = a + (b - a) * ((sum - s[j]) / (s[j + 1] - s[j]));
  for (int iteration = 0; iteration < 60; ++iteration) {
    const double value = (x > a ? s[j] + piece(j, a, x) : s[j]) - sum;
    if (value == 0.0) return x;
    if (value > 0.0) hi = x;
    else lo = x;
    double next = x - value / li_integrand(x, 1.0 - x);
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (std::fabs(next - x) <= 1e-15) return next;
    x = next;
  }
  return x;
}

double li_rate(double f, double n1, double n2, double grain_astm, double undercooling_K, double temperature_C) {
  if (!(undercooling_K > 0.0)) return 0.0;
  const double kelvin = temperature_C + li_celsius_to_kelvin;
  return std::pow(2.0, n1 * grain_astm) * std::pow(undercooling_K, n2) *
         std::exp(-li_activation_cal_per_mol / (li_gas_constant * kelvin)) / f;
}

double li_time(double x, double f, double n1, double n2, double grain_astm, double undercooling_K,
               double temperature_C) {
  const double k = li_rate(f, n1, n2, grain_astm, undercooling_K, temperature_C);
  if (!(k > 0.0)) return std::numeric_limits<double>::infinity();
  return li_s(x) / k;
}

}  // namespace austenite
