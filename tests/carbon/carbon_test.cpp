// Table tests of getcomp, evaleqvaus, vek_steel_omega and the diffusivity
// routines. One row per case; each expected figure carries one of the named
// tolerance levels below, so a failure names the row and the level.

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "carbon/carbon.hpp"

namespace austenite {
namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();

// Tolerance levels.
enum class Tol {
  exact,       // bit for bit
  ulps,        // a few ulps: exact relations evaluated in another order
  sum8,        // a sum of eight rounded fractions
  digits3,     // a figure quoted to 3 significant digits: the value rounds to it
  derivative,  // against a central difference quotient
  unchecked,   // no figure quoted for this quantity in this row
};

const char* tol_name(Tol tol) {
  switch (tol) {
    case Tol::exact: return "exact";
    case Tol::ulps: return "ulps";
    case Tol::sum8: return "sum8";
    case Tol::digits3: return "digits3";
    case Tol::derivative: return "derivative";
    case Tol::unchecked: return "unchecked";
  }
  return "?";
}

// Allowed absolute deviation from expected at level tol.
double allowed(double expected, Tol tol) {
  const double mag = std::fabs(expected);
  switch (tol) {
    case Tol::exact: return 0.0;
    case Tol::ulps: return 4 * eps * mag;
    case Tol::sum8: return 8 * eps * mag;
    case Tol::digits3: {
      // Half a unit in the third significant digit of the quoted figure.
      const double unit = std::pow(10.0, std::floor(std::log10(mag)) - 2);
      return 0.5 * unit;
    }
    case Tol::derivative: return 1e-6 * mag;
    case Tol::unchecked: return std::numeric_limits<double>::infinity();
  }
  return 0.0;
}

// A quoted figure with its tolerance level.
struct Figure {
  double value = 0.0;
  Tol tol = Tol::unchecked;
};

void expect_figure(const std::string& row, const char* quantity, double got, Figure want) {
  if (want.tol == Tol::unchecked) {
    return;
  }
  if (want.tol == Tol::exact) {
    EXPECT_EQ(got, want.value) << row << ": " << quantity;
    return;
  }
  EXPECT_LE(std::fabs(got - want.value), allowed(want.value, want.tol))
      << row << ": " << quantity << " = " << got << ", expected " << want.value << " (" << tol_name(want.tol)
      << ")";
}

// The driver's physical constants.
constexpr double r = 8.314;        // J/(mol K)
constexpr double boltz = 1.38e-23;  // J/K
constexpr double hh = 6.624e-34;   // J s

// ---------------------------------------------------------------- getcomp

struct GetcompRow {
  const char* name;
  double tempk;  // K
  Figure causcem, causfer, cferinf;
};

const GetcompRow getcomp_rows[] = {
    {"727 degC", 1000.0, {0.0347, Tol::digits3}, {0.0306, Tol::digits3}, {0.0, Tol::exact}},
    {"800 degC", 1073.0, {0.0426, Tol::digits3}, {0.0165, Tol::digits3}, {0.0, Tol::exact}},
    {"900 degC, floor", 1173.0, {0.0548, Tol::digits3}, {0.0011, Tol::exact}, {0.0, Tol::exact}},
    {"300 degC", 573.0, {}, {}, {0.0, Tol::exact}},
    {"1200 degC", 1473.0, {}, {0.0011, Tol::exact}, {0.0, Tol::exact}},
};

TEST(Getcomp, Table) {
  for (const auto& row : getcomp_rows) {
    double causcem = -1, causfer = -1, cferinf = -1;
    getcomp(row.tempk, causcem, causfer, cferinf);
    expect_figure(row.name, "causcem", causcem, row.causcem);
    expect_figure(row.name, "causfer", causfer, row.causfer);
    expect_figure(row.name, "cferinf", cferinf, row.cferinf);
  }
}

// The floor on causfer takes over at about 888.0 degC, and the fit falls with
// rising temperature below it.
TEST(Getcomp, FloorOfAusteniteFerriteCarbon) {
  double causcem = 0, below = 0, above = 0, cferinf = 0, lower = 0;
  getcomp(273.0 + 887.9, causcem, below, cferinf);
  getcomp(273.0 + 888.1, causcem, above, cferinf);
  getcomp(273.0 + 850.0, causcem, lower, cferinf);
  EXPECT_GT(below, 0.0011);
  EXPECT_EQ(above, 0.0011);
  EXPECT_GT(lower, below);
}

// ------------------------------------------------------------- evaleqvaus

struct EqvausRow {
  const char* name;
  double carbon;  // wt.%
  double temp;    // deg C
  double ae1;     // deg C
  Figure fraction;
};

// The fraction just below the lower root of the A3 fit (about 892.5 degC) still
// follows the lever rule; a tiny carbon content keeps it below 1 there.
double lever_rule(double carbon, double temp) {
  const double t = temp + 273.0;
  return carbon / (1.831e-05 * (t * t) - 0.04394 * t + 26.34);
}

const EqvausRow eqvaus_rows[] = {
    {"below Ac1", 0.2, 726.0, 727.0, {0.0, Tol::exact}},
    {"far below Ac1, past the fit", 0.2, 1000.0, 1100.0, {0.0, Tol::exact}},
    {"at Ac1", 0.2, 727.0, 727.0, {0.282, Tol::digits3}},
    {"800 degC", 0.2, 800.0, 727.0, {0.732, Tol::digits3}},
    {"850 degC, cut to 1", 0.2, 850.0, 727.0, {1.0, Tol::exact}},
    {"just below the lower root", 1e-5, 892.0, 727.0, {lever_rule(1e-5, 892.0), Tol::ulps}},
    {"closer below the lower root", 1e-6, 892.4, 727.0, {lever_rule(1e-6, 892.4), Tol::ulps}},
    // From the lower root on the steel is fully austenitic.
    {"893 degC", 0.2, 893.0, 727.0, {1.0, Tol::exact}},
    {"900 degC", 0.2, 900.0, 727.0, {1.0, Tol::exact}},
    {"930 degC", 0.2, 930.0, 727.0, {1.0, Tol::exact}},
    {"961 degC", 0.2, 961.0, 727.0, {1.0, Tol::exact}},
    {"1000 degC", 0.2, 1000.0, 727.0, {1.0, Tol::exact}},
    {"1000 degC, little carbon", 1e-5, 1000.0, 727.0, {1.0, Tol::exact}},
    {"1300 degC", 0.2, 1300.0, 727.0, {1.0, Tol::exact}},
    {"negative fit, tiny carbon", 1e-5, 930.0, 727.0, {1.0, Tol::exact}},
};

TEST(Evaleqvaus, Table) {
  for (const auto& row : eqvaus_rows) {
    const std::array<double, 8> comp = {row.carbon, 0, 0, 0, 0, 0, 0, 0};
    expect_figure(row.name, "eqvaus", evaleqvaus(comp, row.temp, row.ae1), row.fraction);
  }
}

TEST(Evaleqvaus, JustBelowLowerRootIsLeverRule) {
  // Guard for the two formula rows above: they must lie in (0, 1).
  for (const double temp : {892.0, 892.4}) {
    const double f = evaleqvaus({1e-5, 0, 0, 0, 0, 0, 0, 0}, temp, 727.0);
    EXPECT_GT(f, 0.0) << temp;
    EXPECT_LT(f, 1.0) << temp;
  }
}

TEST(Evaleqvaus, ReadsOnlyCarbon) {
  const std::array<double, 8> plain = {0.2, 0, 0, 0, 0, 0, 0, 0};
  const std::array<double, 8> alloyed = {0.2, 0.3, 1.5, 0.9, 0.4, 0.2, 0.1, 7.0};
  for (const double temp : {727.0, 760.0, 800.0, 900.0}) {
    EXPECT_EQ(evaleqvaus(plain, temp, 727.0), evaleqvaus(alloyed, temp, 727.0)) << temp;
  }
}

// -------------------------------------------------------- vek_steel_omega

struct OmegaRow {
  const char* name;
  std::array<double, 10> c;
  int j;
  Figure carbon_fraction;  // c[0] on return
  Figure xbar, wdiff, t10, t20;
};

const OmegaRow omega_rows[] = {
    {"0.2C", {0.2}, 0, {0.00923, Tol::digits3}, {0.0092, Tol::exact}, {8054.0, Tol::exact}, {0.0, Tol::exact},
     {0.0, Tol::exact}},
    {"0.4C 0.25Si 0.8Mn", {0.4, 0.25, 0.8}, 0, {}, {0.0182, Tol::exact}, {8.40e3, Tol::digits3},
     {0.00137, Tol::digits3}, {-0.325, Tol::digits3}},
    {"0.2C 1.0Mn", {0.2, 0, 1.0}, 0, {}, {0.0092, Tol::exact}, {8.35e3, Tol::digits3}, {0.0206, Tol::digits3},
     {-0.386, Tol::digits3}},
    {"moles, j = 1", {0.02, 0, 0.01, 0, 0, 0, 0, 0.97}, 1, {}, {0.02, Tol::exact}, {8.35e3, Tol::digits3}, {}, {}},
    {"0.00929 cut down", {0.00929, 0, 0, 0, 0, 0, 0, 0.99071}, 1, {0.00929, Tol::digits3}, {0.0092, Tol::exact},
     {8054.0, Tol::exact}, {}, {}},
    {"0.0001999 cut down", {0.0001999, 0, 0, 0, 0, 0, 0, 0.9998001}, 1, {}, {0.0001, Tol::exact}, {}, {}, {}},
    {"carbon below 1e-4", {0.001}, 0, {}, {0.0, Tol::exact}, {8054.0, Tol::exact}, {}, {}},
    {"any j other than 1 is weight percent", {0.2}, 2, {0.00923, Tol::digits3}, {0.0092, Tol::exact},
     {8054.0, Tol::exact}, {}, {}},
    // At vanishing alloy content a polynomial gives its constant term.
    {"trace of Si", {0.2, 1e-9}, 0, {}, {0.0092, Tol::exact}, {8.43e3, Tol::digits3}, {}, {}},
    {"trace of Ni", {0.2, 0, 0, 1e-9}, 0, {}, {}, {8.40e3, Tol::digits3}, {}, {}},
    {"trace of Mo", {0.2, 0, 0, 0, 1e-9}, 0, {}, {}, {8.40e3, Tol::digits3}, {}, {}},
};

TEST(VekSteelOmega, Table) {
  for (const auto& row : omega_rows) {
    std::array<double, 10> c = row.c;
    double wdiff = -1, xbar = -1, t10 = -1, t20 = -1;
    vek_steel_omega(c, wdiff, xbar, t10, t20, row.j);
    expect_figure(row.name, "c[0]", c[0], row.carbon_fraction);
    expect_figure(row.name, "xbar", xbar, row.xbar);
    expect_figure(row.name, "wdiff", wdiff, row.wdiff);
    expect_figure(row.name, "t10", t10, row.t10);
    expect_figure(row.name, "t20", t20, row.t20);
  }
}

TEST(VekSteelOmega, MoleFractionsSumToOneAndXbarIsCut) {
  for (const auto& row : omega_rows) {
    std::array<double, 10> c = row.c;
    double wdiff = 0, xbar = 0, t10 = 0, t20 = 0;
    vek_steel_omega(c, wdiff, xbar, t10, t20, row.j);
    double sum = 0.0;
    for (int i = 0; i < 8; ++i) {
      EXPECT_GE(c[i], 0.0) << row.name << ": c[" << i << "]";
      sum += c[i];
    }
    expect_figure(row.name, "sum of mole fractions", sum, {1.0, Tol::sum8});
    // xbar is the carbon fraction cut toward zero at four decimals.
    EXPECT_LE(xbar, c[0]) << row.name;
    EXPECT_LT(c[0] - xbar, 1e-4) << row.name;
  }
}

// With j = 1 the amounts are normalised as they stand (iron included): the
// iron entry is not replaced by a weight-percent balance.
TEST(VekSteelOmega, MolesAreNormalisedAsGiven) {
  std::array<double, 10> c = {0.04, 0, 0.02, 0, 0, 0, 0, 1.94};  // the j = 1 row, doubled
  double wdiff = 0, xbar = 0, t10 = 0, t20 = 0;
  vek_steel_omega(c, wdiff, xbar, t10, t20, 1);
  expect_figure("doubled moles", "c[0]", c[0], {0.02, Tol::ulps});
  expect_figure("doubled moles", "c[2]", c[2], {0.01, Tol::ulps});
  expect_figure("doubled moles", "c[7]", c[7], {0.97, Tol::ulps});
}

// A trace of any alloying element lifts wdiff from the unalloyed 8054.0 J/mol
// by between 348 and 375 J/mol.
TEST(VekSteelOmega, TraceOfAnyElementLiftsWdiff) {
  for (int element = 1; element <= 6; ++element) {
    std::array<double, 10> c = {0.2};
    c[element] = 1e-9;
    double wdiff = 0, xbar = 0, t10 = 0, t20 = 0;
    vek_steel_omega(c, wdiff, xbar, t10, t20, 0);
    EXPECT_GT(wdiff - 8054.0, 348.0) << "element " << element;
    EXPECT_LT(wdiff - 8054.0, 375.0) << "element " << element;
  }
}

// ------------------------------------------------- diffusivity of carbon

enum class Quantity { cg, dcg, dash, theta, activ, dactiv, sigma, psi, diffcm };

const char* quantity_name(Quantity q) {
  switch (q) {
    case Quantity::cg: return "vek_steel_cg";
    case Quantity::dcg: return "vek_steel_dcg";
    case Quantity::dash: return "dash";
    case Quantity::theta: return "theta";
    case Quantity::activ: return "activ";
    case Quantity::dactiv: return "dactiv";
    case Quantity::sigma: return "sigma";
    case Quantity::psi: return "psi";
    case Quantity::diffcm: return "diffcm";
  }
  return "?";
}

double evaluate(Quantity q, double xbar, double tempk, double wdiff) {
  const DiffusTerms k = vek_steel_diffus_terms(xbar, tempk, wdiff, r, boltz, hh);
  switch (q) {
    case Quantity::cg: return vek_steel_cg(xbar, tempk, wdiff, r);
    case Quantity::dcg: return vek_steel_dcg(xbar, tempk, wdiff, r);
    case Quantity::dash: return k.dash;
    case Quantity::theta: return k.theta;
    case Quantity::activ: return k.activ;
    case Quantity::dactiv: return k.dactiv;
    case Quantity::sigma: return k.sigma;
    case Quantity::psi: return k.psi;
    case Quantity::diffcm: {
      double diffcm = 0;
      vek_steel_diffus(diffcm, xbar, tempk, wdiff, r, boltz, hh);
      return diffcm;
    }
  }
  return 0.0;
}

struct DiffusRow {
  double xbar;   // mole fraction
  double tempk;  // K
  Quantity quantity;
  Figure want;
};

constexpr double wdiff_plain = 8054.0;  // J/mol, unalloyed steel

const DiffusRow diffus_rows[] = {
    {0.0092, 1073.0, Quantity::cg, {-1.90, Tol::digits3}},
    {0.0092, 1073.0, Quantity::dcg, {118.0, Tol::digits3}},
    {0.0092, 1073.0, Quantity::dash, {8.48e-10, Tol::digits3}},
    {0.0092, 1073.0, Quantity::theta, {0.00929, Tol::digits3}},
    {0.0092, 1073.0, Quantity::theta, {0.0092 / (1 - 0.0092), Tol::ulps}},
    {0.0092, 1073.0, Quantity::activ, {0.150, Tol::digits3}},
    {0.0092, 1073.0, Quantity::dactiv, {17.3, Tol::digits3}},
    {0.0092, 1073.0, Quantity::sigma, {0.595, Tol::digits3}},
    {0.0092, 1073.0, Quantity::psi, {19.6, Tol::digits3}},
    {0.0092, 1073.0, Quantity::diffcm, {1.66e-08, Tol::digits3}},
    {0.0092, 1000.0, Quantity::diffcm, {5.04e-09, Tol::digits3}},
    {0.0092, 1173.0, Quantity::diffcm, {6.74e-08, Tol::digits3}},
    // Outside the model: no carbon, and the floor of the activity itself.
    {0.0, 1073.0, Quantity::cg, {std::log(1e-10), Tol::exact}},
    {0.0, 1073.0, Quantity::dcg, {-3.38e+10, Tol::digits3}},
    {0.0, 1073.0, Quantity::activ, {1e-10, Tol::ulps}},
    {0.0, 1073.0, Quantity::diffcm, {-2.87e-09, Tol::digits3}},
    {1e-10, 1073.0, Quantity::cg, {std::log(1e-10), Tol::exact}},
    {1e-10, 1073.0, Quantity::dcg, {1.00e+10, Tol::digits3}},
    {1e-10, 1073.0, Quantity::diffcm, {8.48e-10, Tol::digits3}},
};

TEST(VekSteelDiffus, Table) {
  for (const auto& row : diffus_rows) {
    const std::string name = "xbar " + std::to_string(row.xbar) + ", " + std::to_string(row.tempk) + " K";
    expect_figure(name, quantity_name(row.quantity), evaluate(row.quantity, row.xbar, row.tempk, wdiff_plain),
                  row.want);
  }
}

TEST(VekSteelDiffus, IsDashTimesPsi) {
  for (const double tempk : {1000.0, 1073.0, 1173.0}) {
    const DiffusTerms k = vek_steel_diffus_terms(0.0092, tempk, wdiff_plain, r, boltz, hh);
    double diffcm = 0;
    vek_steel_diffus(diffcm, 0.0092, tempk, wdiff_plain, r, boltz, hh);
    EXPECT_EQ(diffcm, k.dash * k.psi) << tempk;
  }
}

// vek_steel_dcg against a central difference of vek_steel_cg.
struct DerivativeRow {
  double xbar, tempk, wdiff;
};

const DerivativeRow derivative_rows[] = {
    {0.0092, 1073.0, 8054.0}, {0.002, 1000.0, 8054.0}, {0.02, 1173.0, 8400.0},
    {0.05, 1273.0, 8350.0},   {0.1, 1100.0, 8428.0},
};

TEST(VekSteelDcg, MatchesCentralDifferenceOfCg) {
  for (const auto& row : derivative_rows) {
    const double h = 1e-6 * row.xbar;
    const double numeric = (vek_steel_cg(row.xbar + h, row.tempk, row.wdiff, r) -
                            vek_steel_cg(row.xbar - h, row.tempk, row.wdiff, r)) /
                           (2 * h);
    expect_figure("xbar " + std::to_string(row.xbar) + ", " + std::to_string(row.tempk) + " K", "dcg",
                  vek_steel_dcg(row.xbar, row.tempk, row.wdiff, r), {numeric, Tol::derivative});
  }
}

// The floor of 1e-10 is local: a caller with xbar = 0 keeps 0, and repeated
// evaluations give the same result rather than drifting to the floor's values.
TEST(VekSteelDcg, LeavesCallersXbarAlone) {
  double xbar = 0.0;
  const double first = vek_steel_dcg(xbar, 1073.0, wdiff_plain, r);
  EXPECT_EQ(xbar, 0.0);
  expect_figure("xbar 0", "dcg", first, {-3.38e+10, Tol::digits3});
  EXPECT_EQ(vek_steel_dcg(xbar, 1073.0, wdiff_plain, r), first);

  double diffcm1 = 0, diffcm2 = 0;
  vek_steel_diffus(diffcm1, xbar, 1073.0, wdiff_plain, r, boltz, hh);
  vek_steel_diffus(diffcm2, xbar, 1073.0, wdiff_plain, r, boltz, hh);
  EXPECT_EQ(xbar, 0.0);
  EXPECT_EQ(diffcm1, diffcm2);
  expect_figure("xbar 0", "diffcm", diffcm2, {-2.87e-09, Tol::digits3});
}

}  // namespace
}  // namespace austenite
