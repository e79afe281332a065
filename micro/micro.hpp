#pragma once
// Microstructure and nucleation: the driving-force network (evgvol), the
// nucleation rate (evali) and the phase volume fractions (volfrac). Lengths in
// metres, temperatures in kelvin, composition in weight percent (comp[0..6] =
// C, Si, Mn, Cr, Ni, Mo, V).
//
// evgvol and volfrac keep memory between calls; it lives in the structs below,
// owned by the caller: a fresh struct is a fresh run.

#include "run_context.hpp"

#include <array>
#include <vector>

namespace austenite {

inline constexpr const char* weightfile_name = "weightfile";
inline constexpr const char* minmaxfile_name = "minmaxfile";

// The 8-13-1 network, loaded from "weightfile" and "minmaxfile" at the first
// evaluation, and the normalised composition cached at that load.
struct EvgvolMemory {
  int hu = 0;
  int vars = 0;
  double weights[20][20] = {};  // weights[i][j]: input j to hidden unit i (0-based)
  double bias[20] = {};
  double huweights[20] = {};
  double hubias = 0.0;
  double minmax[2][21] = {};  // [0][k] minimum, [1][k] range of quantity k
  double xnn[20] = {};
  int ctrl = 0;  // 13 once both files have been read
};

// Driving force for austenite formation per unit volume (J/m^3) at tempk.
double evgvol(const double& tempk, const std::array<double, 8>& comp, EvgvolMemory& memory,
              const RunContext& ctx);

// Nucleation rate at tempk for colony radius rcol (m) and fitting parameters
// izero (site term) and q (barrier).
double evali(const double& izero, const double& q, const double& tempk, const double& rcol,
             const std::array<double, 8>& comp, EvgvolMemory& network, const RunContext& ctx);

// volfrac's memory: colony geometry, nucleation intensity, transformed fraction.
struct VolfracMemory {
  double rcol = 0.0;
  int n = 0;
  double atot = 0.0;
  double it = 0.0;
  double vtrf = 0.0;
  std::vector<double> disc_radius;  // radius of lamella j = -n..n, at index j + n
};

// ctrl == 0: set up the colony geometry (no argument changes). Otherwise update
// vaus, vper, vffr from the fronts (and set rint3 to lcol once the pearlite is
// fully transformed).
void volfrac(const std::array<double, 8>& comp, const double& lalpha, const double& lhypo, const double& leut,
             const double& lpearl, const double& lcol, const double& rint1, const double& rint2, double& rint3,
             double& vaus, double& vper, double& vffr, const int& ctrl, const double& izero, const double& q,
             const double& tempk, VolfracMemory& memory, EvgvolMemory& network, const RunContext& ctx);

}  // namespace austenite
