// evali: nucleation rate of austenite on the pearlite colony boundaries, in the
// form of classical nucleation theory: attempt frequency k T / h, a site density
// proportional to the colony surface per volume (3 / rcol), and a Boltzmann
// factor over the barrier to a critical nucleus plus a fixed activation energy.

#include "micro/micro.hpp"

#include <cmath>

namespace austenite {
namespace {

constexpr double r = 8.314;          // gas constant, J/(mol K)
constexpr double k = 1.38e-23;       // Boltzmann constant, J/K
constexpr double h = 6.624e-34;      // Planck constant, J s
constexpr double gamma = 0.025;      // austenite interface energy, J/m^2
constexpr double m3mol = 7.105e-06;  // molar volume, m^3/mol
constexpr double pi = 3.141592653;   // this routine's own value of pi
constexpr float activation = 270000.0f;  // activation energy, J/mol (single precision)

}  // namespace

// izero: site-term factor; q: barrier factor (16/3 for a spherical nucleus);
// tempk in K (> 0); rcol: colony radius in m (> 0, else the rate is not finite);
// comp in wt.%, handed on to evgvol. Returns the nucleation rate.
//
// The barrier per mole, gmol, and its sum with the activation energy are held in
// single precision; the rate moves by a few parts per million against a wholly
// double-precision sum. For a driving force of exactly zero the written quotient
// is 0/0; its limit (gmol = q m3mol gvol / 10) is 0, and that is used.
double evali(const double& izero, const double& q, const double& tempk, const double& rcol,
             const std::array<double, 8>& comp, EvgvolMemory& network) {
  const double gvol = evgvol(tempk, comp, network);  // J/m^3

  float gmol = 0.0f;  // J/mol
  if (gvol != 0.0) {
    const double gasc = (q * pi) * (gamma * gamma * gamma) / (gvol * gvol);  // J
    const double gamma_over_gvol = gamma / gvol;
    gmol = static_cast<float>((gasc * m3mol) /
                              ((pi * 10.0) * (gamma_over_gvol * gamma_over_gvol * gamma_over_gvol)));
  }
  const double act = static_cast<double>(gmol + activation);  // J/mol

  return ((izero * (3.0 / rcol)) * k * tempk) / h * std::exp(-(act) / (r * tempk));
}

}  // namespace austenite
