// Alloy-dependent parameters of carbon in austenite: the carbon mole fraction
// and the carbon-carbon interaction energy.

#include <cmath>

#include "carbon/carbon.hpp"

namespace austenite {

namespace {

// Number of elements in the composition array c: C, Si, Mn, Ni, Mo, Cr, V, Fe.
constexpr int omega_elements = 8;
// Index of iron, the balance, in c.
constexpr int iron = 7;

// Atomic masses (g/mol) in the element order of c.
constexpr double atomic_mass[omega_elements] = {
    12.0115,  // C
    28.09,    // Si
    54.94,    // Mn
    58.71,    // Ni
    95.94,    // Mo
    52.0,     // Cr
    50.94,    // V
    55.84,    // Fe
};

// Weight percent of the whole steel.
constexpr double total_weight_percent = 100.0;  // wt.%

// xbar is cut toward zero at this many parts (four decimals).
constexpr double xbar_scale = 10000.0;

// Coefficients of the two alloy sums t10 and t20 over the ratios y(i) of
// moles of element i to moles of iron (dimensionless); entries 0 and 7 unused.
constexpr double t10_coef[omega_elements] = {0.0, -3.0, 2.0, 12.0, -9.0, -1.0, -12.0, 0.0};
constexpr double t20_coef[omega_elements] = {0.0, -3.0, -37.5, -6.0, -26.0, -19.0, -44.0, 0.0};

// Carbon-carbon interaction energy in austenite alloyed with element i alone,
// a polynomial in the mole fraction x of that element (cal/mol), coefficients
// from x^6 down to the constant term. Vanadium's is of degree 4: its two
// leading zeros leave Horner's scheme bit for bit that of the quartic for every
// finite x.
constexpr int omega_degree = 6;
constexpr double omega_poly[omega_elements][omega_degree + 1] = {
    {},  // C: not an alloying element
    {69547000.0, -24233000.0, 3864000.0, -280061.63, 45802.87, 763.8167, 2013.0341},      // Si
    {-138850000.0, 31716000.0, 2011900.0, -21647.96, 6287.52, -1764.095, 2012.067},       // Mn
    {-555310000.0, 188380000.0, -24968000.0, 1621600.0, -54915.32, 2330.2424, 2006.8017}, // Ni
    {-208260000.0, 84110000.0, -13306000.0, 1032800.0, -37906.61, -2997.314, 2006.834},   // Mo
    {208370000.0, -67482000.0, 8567600.0, -566827.83, 33657.8, -9224.2655, 2012.367},     // Cr
    {0.0, 0.0, -4167600.0, 250118.1085, 5411.7566, -6247.9118, 2011.9996},                // V
    {},  // Fe: the balance
};

constexpr double joule_per_calorie = 4.187;  // J/cal

// Interaction energy of an unalloyed steel (J/mol). It lies 348 to 375 J/mol
// below the polynomials' values at vanishing alloy content.
constexpr double wdiff_unalloyed = 8054.0;  // J/mol

}  // namespace

// vek_steel_omega: carbon mole fraction xbar and carbon-carbon interaction
// energy wdiff (J/mol) of a steel.
//
// c holds C, Si, Mn, Ni, Mo, Cr, V, Fe in c[0..7] (c[8], c[9] are not touched).
// j == 1: c[0..7] are amounts in moles, iron included. Any other j: c[0..6] are
// weight percent and iron is filled in as the balance to 100 wt.%.
// On return c[0..7] hold mole fractions (summing to 1 up to rounding), and
//   xbar  = c[0] cut toward zero to four decimals (below 1e-4 it is 0),
//   t10, t20  linear combinations of the ratios y(i) = moles of element i /
//             moles of iron (i = Si .. V),
//   wdiff = 4.187 sum p(i) y(i) / sum y(i), p(i) the interaction energy
//           (cal/mol) of a steel alloyed with element i alone at its mole
//           fraction; 8054.0 J/mol when no alloying element is present.
//
// Inputs are not validated: they must describe a steel (non-negative contents,
// alloy and carbon well below 100 wt.%, so that iron and the total are
// positive). Otherwise divisions by zero or meaningless values result.
void vek_steel_omega(std::array<double, 10>& c, double& wdiff, double& xbar, double& t10, double& t20,
                     const int& j) {
  if (j != 1) {
    double weight_sum = c[0];
    for (int iu = 1; iu < iron; ++iu) {
      weight_sum = weight_sum + c[iu];
    }
    c[iron] = (total_weight_percent - weight_sum) / atomic_mass[iron];
    for (int iu = 0; iu < iron; ++iu) {
      c[iu] = c[iu] / atomic_mass[iu];
    }
  }

  double b1 = c[0];
  for (int iu = 1; iu < omega_elements; ++iu) {
    b1 = b1 + c[iu];
  }

  // Ratios to iron, formed before the normalisation (they do not depend on it).
  double y[omega_elements] = {};
  for (int iu = 1; iu < iron; ++iu) {
    y[iu] = c[iu] / c[iron];
  }

  for (int iu = 0; iu < omega_elements; ++iu) {
    c[iu] = c[iu] / b1;
  }

  const double carbon_fraction = std::trunc(c[0] * xbar_scale) / xbar_scale;

  double sum10 = 0.0;
  double sum20 = 0.0;
  for (int iu = 1; iu < iron; ++iu) {
    sum10 = sum10 + t10_coef[iu] * y[iu];
    sum20 = sum20 + t20_coef[iu] * y[iu];
  }

  double p[omega_elements] = {};
  for (int iu = 1; iu < iron; ++iu) {
    const double x = c[iu];
    double value = omega_poly[iu][0];
    for (int k = 1; k <= omega_degree; ++k) {
      value = value * x + omega_poly[iu][k];
    }
    p[iu] = value;
  }

  double b3 = 0.0;
  double b2 = 0.0;
  for (int iu = 1; iu < iron; ++iu) {
    b3 = b3 + p[iu] * y[iu];
    b2 = b2 + y[iu];
  }

  xbar = carbon_fraction;
  t10 = sum10;
  t20 = sum20;
  if (b2 != 0.0) {
    wdiff = (b3 / b2) * joule_per_calorie;
  } else {
    wdiff = wdiff_unalloyed;
  }
}

}  // namespace austenite
