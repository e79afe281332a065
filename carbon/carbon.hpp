#pragma once
// Carbon thermodynamics and diffusion in austenite.
//
// Temperatures in kelvin are converted to Celsius with 273.0 exactly; carbon
// contents at interfaces and xbar are mole fractions; composition arrays hold
// weight percent. Each routine's domain and behaviour outside it is documented
// at its definition.

#include <array>

namespace austenite {

inline constexpr double eutectoid_carbon = 0.77;  // wt.%, carbon content of pearlite

// Carbon at the moving interfaces at tempk (K), mole fractions: austenite in
// contact with cementite, austenite in contact with ferrite, ferrite in contact
// with austenite.
void getcomp(const double& tempk, double& causcem, double& causfer, double& cferinf);

// Equilibrium austenite volume fraction at temp (deg C) for the carbon content
// comp[0] (wt.%) of a steel with lower critical temperature ae1 (deg C).
double evaleqvaus(const std::array<double, 8>& comp, const double& temp, const double& ae1);

// Composition in the element order C, Si, Mn, Ni, Mo, Cr, V, Fe (c[0..7]; c[8],
// c[9] unused) to the carbon mole fraction xbar cut to four decimals, the
// carbon-carbon interaction energy wdiff (J/mol) and two alloy sums t10, t20.
// j == 1: c holds amounts in moles including iron; otherwise weight percent.
// c holds the mole fractions on return.
void vek_steel_omega(std::array<double, 10>& c, double& wdiff, double& xbar, double& t10, double& t20,
                     const int& j);

// Diffusivity of carbon in austenite, cm^2/s, at carbon mole fraction xbar,
// tempk (K) and interaction energy wdiff (J/mol), with the gas, Boltzmann and
// Planck constants r, boltz, hh.
void vek_steel_diffus(double& diffcm, const double& xbar, const double& tempk, const double& wdiff,
                      const double& r, const double& boltz, const double& hh);

// The factors of the diffusivity of carbon in austenite, as vek_steel_diffus
// forms them (diffcm = dash * psi).
struct DiffusTerms {
  double dash = 0.0;    // jump frequency term (kT/h) exp(-21230/T) exp(-31.84), cm^2/s
  double theta = 0.0;   // carbon atoms per metal atom, xbar / (1 - xbar)
  double activ = 0.0;   // activity of carbon, exp(vek_steel_cg)
  double dactiv = 0.0;  // derivative of activ with respect to theta
  double sigma = 0.0;   // 1 - exp(-wdiff / (r T)), dimensionless
  double psi = 0.0;     // thermodynamic factor, dimensionless
};

// The factors above for the arguments of vek_steel_diffus (same units); the
// diffusivity routine itself uses this, so it is the one place they are formed.
DiffusTerms vek_steel_diffus_terms(const double& xbar, const double& tempk, const double& wdiff, const double& r,
                                   const double& boltz, const double& hh);

// vek_steel_diffus for one run: xbar, wdiff and the three constants are fixed,
// so what depends on them alone (the logarithm 5 ln((1 - 2 xbar) / xbar),
// theta and the constant part of the activity's slope) is formed once. at(tempk) gives the very bits vek_steel_diffus gives, cm^2/s.
class CarbonDiffusivity {
 public:
  CarbonDiffusivity() = default;
  CarbonDiffusivity(double xbar, double wdiff, double r, double boltz, double hh);
  double at(double tempk) const;

 private:
  double xbar_ = 0.0, wdiff_ = 0.0, r_ = 0.0, boltz_ = 0.0, hh_ = 0.0;
  double five_log_ratio_ = 0.0, theta_ = 0.0, slope_part_ = 0.0;
};

// Natural logarithm of the activity of carbon in austenite, and its derivative
// with respect to the carbon mole fraction. Below 1e-10 the activity is held at
// 1e-10; vek_steel_dcg never changes the caller's xbar.
double vek_steel_cg(const double& xbar, const double& tempk, const double& wdiff, const double& r);
double vek_steel_dcg(const double& xbar, const double& tempk, const double& wdiff, const double& r);

}  // namespace austenite
