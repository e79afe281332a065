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
  memory.same_disc_as.clear();
  memory.disc_term.clear();
  memory.rate_known = false;
  memory.sum_known = false;
  if (n > most_kept_lamellae) return;
  const auto discs = static_cast<std::size_t>(2 * n + 1);
  memory.disc_radius.resize(discs);
  for (int j = -n; j <= n; ++j) memory.disc_radius[static_cast<std::size_t>(j + n)] =
      volfrac_disc_radius(j, leut, memory.rcol);
  // Discs j and -j usually have the same radius to the bit, and then the same
  // covered area: their terms are computed once.
  memory.same_disc_as.assign(discs, -1);
  memory.disc_term.assign(discs, 0.0);
  for (int j = 1; j <= n; ++j) {
    if (memory.disc_radius[static_cast<std::size_t>(n + j)] == memory.disc_radius[static_cast<std::size_t>(n - j)])
      memory.same_disc_as[static_cast<std::size_t>(n + j)] = n - j;
  }
}

// The nucleation rate at tempk; the last one is kept, since an isothermal
// interval asks for it at the same temperature a thousand times.
double nucleation_rate(const double& izero, const double& q, const double& tempk, const std::array<double, 8>& comp,
                       VolfracMemory& memory, EvgvolMemory& network) {
  if (!memory.rate_known || memory.rate_tempk != tempk) {
    memory.rate = evali(izero, q, tempk, memory.rcol, comp, network);
    memory.rate_tempk = tempk;
    memory.rate_known = true;
  }
  return memory.rate;
}

double disc_radius(const VolfracMemory& memory, int j, double leut) {
  return memory.disc_radius.empty() ? volfrac_disc_radius(j, leut, memory.rcol)
                                    : memory.disc_radius[static_cast<std::size_t>(j + memory.n)];
}

// Extended transformed fraction of the second stage: the covered area of every
// disc, j = -n..n in ascending order, weighted by the nucleation intensity.
double disc_sum(VolfracMemory& memory, double leut, double rint3, double lamellae) {
  const int n = memory.n;
  const bool kept = !memory.disc_radius.empty();
  double vtrfe = 0.0;
  for (int j = -n; j <= n; ++j) {
    const auto index = static_cast<std::size_t>(j + n);
    double term;
    if (kept && memory.same_disc_as[index] >= 0) {
      term = memory.disc_term[static_cast<std::size_t>(memory.same_disc_as[index])];
    } else {
      const double rj = disc_radius(memory, j, leut);
      const double atrf = volfrac_covered_area(rj, rint3);
      term = memory.it * atrf / (memory.atot * lamellae);
    }
    if (kept) memory.disc_term[index] = term;
    vtrfe = vtrfe + term;
  }
  return vtrfe;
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
             const double& tempk, VolfracMemory& memory, EvgvolMemory& network, FractionSumListener* listener) {
  double vtrfe = 0.0;  // extended transformed fraction

  if (ctrl == 0) {
    // Colony geometry. The disc radii depend on nothing else, so they are kept
    // for the second-stage sums; atot adds the same radii in ascending order.
    memory.rcol = lcol / 2.0;
    memory.atot = 0.0;
    memory.vtrf = 0.0;
    memory.n = static_cast<int>(memory.rcol / leut);  // truncated toward zero
    fill_disc_radii(memory, leut);
    memory.widest_disc = 0.0;
    for (int j = -memory.n; j <= memory.n; ++j) {
      const double rj = disc_radius(memory, j, leut);
      memory.atot = memory.atot + pi * (rj * rj);
      memory.widest_disc = std::max(memory.widest_disc, rj);
    }
    return;
  }

  const int n = memory.n;
  const double lamellae = static_cast<double>(2 * n + 1);
  // Once the pearlite is wholly transformed the maxima hold vtrf at 1 for good,
  // so the nucleation intensity can no longer change any result: the rate and
  // the disc sums are not evaluated again (a pure saving, the same bits).
  const bool pearlite_gone = memory.vtrf == 1.0;

  // First stage: austenite grown rint1 within the lamellae.
  if (rint1 > first_front_start && rint3 < second_front_start && !pearlite_gone) {
    raise_to(memory.it, nucleation_rate(izero, q, tempk, comp, memory, network));
    const double ratio = rint1 / lcol;
    vtrfe = memory.it * (ratio * ratio * ratio);
    raise_to(memory.vtrf, 1.0 - std::exp(-vtrfe));
  }

  // Second stage on: austenite spread rint3 across every lamella disc.
  if (rint3 > second_front_start) {
    if (!pearlite_gone) {
      raise_to(memory.it, nucleation_rate(izero, q, tempk, comp, memory, network));
      const auto covers_all = [&](double front) { return front >= 2.0 * memory.widest_disc; };
      if (memory.sum_known && memory.sum_it == memory.it &&
          (memory.sum_rint3 == rint3 || (covers_all(memory.sum_rint3) && covers_all(rint3)))) {
        vtrfe = memory.sum_vtrfe;
      } else {
        vtrfe = disc_sum(memory, leut, rint3, lamellae);
        memory.sum_known = true;
        memory.sum_rint3 = rint3;
        memory.sum_it = memory.it;
        memory.sum_vtrfe = vtrfe;
      }
      raise_to(memory.vtrf, 1.0 - std::exp(-vtrfe));
    }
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
  if (vtot > sum_tolerance && listener != nullptr) listener->fraction_sum_off(vtot + 1.0);
}

}  // namespace austenite
