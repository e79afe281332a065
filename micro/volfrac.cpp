// volfrac: volume fractions of austenite, pearlite and ferrite from the growth
// distances of the three fronts.
//
// The cell is a ferrite layer (half-thickness lalpha) beside a pearlite layer
// (lpearl), together lhypo. Austenite grown rint2 into the ferrite is a plain
// length fraction. In the pearlite, austenite replaces a fraction vtrf given by
// a nucleation-and-growth account over one colony (Johnson-Mehl-Avrami-
// Kolmogorov: vtrf = 1 - exp(-extended fraction)): in the first stage the
// extended fraction is it (rint1 / lcol)^3; from the second stage on the colony
// is a sphere of parallel lamella discs, and on each disc austenite covers the
// part within rint3 of one point on its rim.

#include "micro.hpp"

#include "fields.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

namespace austenite {
namespace {

constexpr double pi = 3.1415926535898;  // volfrac's value of pi

constexpr double first_front_start = 1e-08;    // m: rint1 at the start of the first stage
constexpr double second_front_start = 1.1e-08;  // m: rint3 threshold of the second stage
constexpr double fully_transformed = 0.99;      // vtrf from which the pearlite counts as gone
constexpr double sum_tolerance = 0.001;         // allowed deviation of the fraction sum from 1

// The maxima keep the old value when it is equal to or larger than the new one.
void raise_to(double& kept, double candidate) {
  if (candidate > kept) kept = candidate;
}

// Colonies of up to this many lamellae on each side keep their disc radii; the
// radii of larger ones (megabytes of them) are recomputed where used, with the
// same expression and so the same bits.
constexpr int most_kept_lamellae = 1 << 20;

void fill_disc_radii(VolfracMemory& memory, double leut) {
  const int n = memory.n;
  memory.disc_radius.clear();
  if (n > most_kept_lamellae) return;
  memory.disc_radius.resize(static_cast<std::size_t>(2 * n + 1));
  for (int j = -n; j <= n; ++j) memory.disc_radius[static_cast<std::size_t>(j + n)] =
      volfrac_disc_radius(j, leut, memory.rcol);
}

double disc_radius(const VolfracMemory& memory, int j, double leut) {
  return memory.disc_radius.empty() ? volfrac_disc_radius(j, leut, memory.rcol)
                                    : memory.disc_radius[static_cast<std::size_t>(j + memory.n)];
}

}  // namespace

double volfrac_disc_radius(int j, double leut, double rcol) {
  const double s = std::clamp(j * leut / rcol, -1.0, 1.0);
  return rcol * std::sin(std::acos(s));
}

double volfrac_covered_area(double rj, double rint3) {
  if (rint3 >= 2.0 * rj) return pi * (rj * rj);
  const double theta2 = 2.0 * std::acos(rint3 / (2.0 * rj));
  const double theta1 = 2.0 * (pi - theta2);
  return 0.5 * ((rj * rj) * (theta1 - std::sin(theta1)) + (rint3 * rint3) * (theta2 - std::sin(theta2)));
}

void volfrac(const std::array<double, 8>& comp, const double& lalpha, const double& lhypo, const double& leut,
             const double& lpearl, const double& lcol, const double& rint1, const double& rint2, double& rint3,
             double& vaus, double& vper, double& vffr, const int& ctrl, const double& izero, const double& q,
             const double& tempk, VolfracMemory& memory, EvgvolMemory& network, const RunContext& ctx) {
  double vtrfe = 0.0;  // extended transformed fraction

  if (ctrl == 0) {
    // Colony geometry. The disc radii depend on nothing else, so they are kept
    // for the second-stage sums; atot adds the same radii in ascending order.
    memory.rcol = lcol / 2.0;
    memory.atot = 0.0;
    memory.vtrf = 0.0;
    memory.n = static_cast<int>(memory.rcol / leut);  // truncated toward zero
    fill_disc_radii(memory, leut);
    for (int j = -memory.n; j <= memory.n; ++j) {
      const double rj = disc_radius(memory, j, leut);
      memory.atot = memory.atot + pi * (rj * rj);
    }
    return;
  }

  const int n = memory.n;
  const double lamellae = static_cast<double>(2 * n + 1);

  // First stage: austenite grown rint1 within the lamellae.
  if (rint1 > first_front_start && rint3 < second_front_start) {
    raise_to(memory.it, evali(izero, q, tempk, memory.rcol, comp, network, ctx));
    const double ratio = rint1 / lcol;
    vtrfe = memory.it * (ratio * ratio * ratio);
    raise_to(memory.vtrf, 1.0 - std::exp(-vtrfe));
  }

  // Second stage on: austenite spread rint3 across every lamella disc.
  if (rint3 > second_front_start) {
    raise_to(memory.it, evali(izero, q, tempk, memory.rcol, comp, network, ctx));
    for (int j = -n; j <= n; ++j) {
      const double rj = disc_radius(memory, j, leut);
      const double atrf = volfrac_covered_area(rj, rint3);
      vtrfe = vtrfe + memory.it * atrf / (memory.atot * lamellae);
    }
    raise_to(memory.vtrf, 1.0 - std::exp(-vtrfe));
    if (memory.vtrf >= fully_transformed) {
      memory.vtrf = 1.0;
      rint3 = lcol;
    }
  }

  // The fractions. They sum to (lalpha + lpearl) / lhypo whatever the fronts.
  vper = lpearl * (1.0 - memory.vtrf) / lhypo;
  vffr = (lalpha - rint2) / lhypo;
  vaus = (lpearl * memory.vtrf + rint2) / lhypo;
  const double vtot = std::abs((vper + vffr + vaus) - 1.0);
  if (vtot > sum_tolerance) console_line(ctx.console, "Error in total volume fractions " + free_number(vtot + 1.0));
}

}  // namespace austenite
