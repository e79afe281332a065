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

#include "micro/micro.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace austenite {
namespace {

constexpr double pi = 3.1415926535898;  // volfrac's value of pi

constexpr double first_front_start = 1e-08;    // m: rint1 at the start of the first stage
constexpr double second_front_start = 1.1e-08;  // m: rint3 threshold of the second stage
constexpr double fully_transformed = 0.99;      // vtrf from which the pearlite counts as gone
constexpr double sum_tolerance = 0.001;         // allowed deviation of the fraction sum from 1

// Kept values are reused only for arguments of the very same bits.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The maxima keep the old value when it is equal to or larger than the new one.
void raise_to(double& kept, double candidate) {
  if (candidate > kept) kept = candidate;
}

// Colonies of up to this many lamellae on each side keep their disc radii; the
// radii of larger ones (megabytes of them) are recomputed where used, with the
// same expression and so the same bits.
constexpr int most_kept_lamellae = 1 << 20;

// A number of its own for each set-up's discs (VolfracMemory::geometry).
std::uint64_t new_geometry() {
  static std::atomic<std::uint64_t> made{0};
  return made.fetch_add(1, std::memory_order_relaxed) + 1;
}

void fill_disc_radii(VolfracMemory& memory, double leut) {
  const int n = memory.n;
  memory.geometry = new_geometry();
  memory.disc_radius.clear();
  memory.twice_radius.clear();
  memory.whole_area.clear();
  memory.same_disc_as.clear();
  memory.disc_term.clear();
  memory.whole_term.clear();
  memory.whole_terms_known = false;
  memory.first_partly_hint = 0;
  memory.rate_known = false;
  memory.sum_known = false;
  memory.avrami_known = false;
  memory.fractions_known = false;
  if (n > most_kept_lamellae) return;
  const auto discs = static_cast<std::size_t>(2 * n + 1);
  memory.disc_radius.resize(discs);
  memory.twice_radius.resize(discs);
  memory.whole_area.resize(discs);
  for (int j = -n; j <= n; ++j) {
    const auto index = static_cast<std::size_t>(j + n);
    const double rj = volfrac_disc_radius(j, leut, memory.rcol);
    memory.disc_radius[index] = rj;
    memory.twice_radius[index] = 2.0 * rj;
    memory.whole_area[index] = pi * (rj * rj);
  }
  // Discs j and -j usually have the same radius to the bit, and then the same
  // covered area: their terms are computed once.
  memory.left_radii_rising = true;
  for (int k = 1; k <= n; ++k) {
    if (!(memory.twice_radius[static_cast<std::size_t>(k)] >= memory.twice_radius[static_cast<std::size_t>(k - 1)]))
      memory.left_radii_rising = false;
  }
  memory.same_disc_as.assign(discs, -1);
  memory.disc_term.assign(discs, 0.0);
  memory.whole_term.assign(discs, 0.0);
  memory.partly_covered.assign(discs, 0);
  memory.lens_angle.assign(discs, 0.0);
  memory.lens_angle1.assign(discs, 0.0);
  memory.lens_sine.assign(discs, 0.0);
  memory.lens_sine1.assign(discs, 0.0);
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

// The lens of a disc of radius rj (twice_rj = 2 rj) covered by a front rint3
// short of its whole width, as volfrac_covered_area forms it.
double partly_covered_area(double rj, double twice_rj, double rint3) {
  const double theta2 = 2.0 * std::acos(rint3 / twice_rj);
  const double theta1 = 2.0 * (pi - theta2);
  return 0.5 * ((rj * rj) * (theta1 - std::sin(theta1)) + (rint3 * rint3) * (theta2 - std::sin(theta2)));
}

// Extended transformed fraction of the second stage for a colony whose discs
// are kept: the covered area of every disc, j = -n..n in ascending order,
// weighted by the nucleation intensity. Each term is it atrf / (atot (2n + 1));
// a disc of the same radius as an earlier one repeats its term, and once an
// intensity comes back (a constant temperature) the terms of the whole discs
// are formed once for it and kept.
double kept_disc_sum(VolfracMemory& memory, double rint3) {
  const std::size_t discs = memory.disc_radius.size();
  const double it = memory.it;
  const double scale = memory.term_scale;
  const double* area = memory.whole_area.data();
  const int* same = memory.same_disc_as.data();
  if ((!memory.whole_terms_known || memory.whole_terms_it != it) && memory.sum_known && memory.sum_it == it) {
    double* whole = memory.whole_term.data();
    for (std::size_t k = 0; k < discs; ++k) {
      if (same[k] < 0) whole[k] = it * area[k] / scale;
    }
    memory.whole_terms_known = true;
    memory.whole_terms_it = it;
  }
  const bool whole_kept = memory.whole_terms_known && memory.whole_terms_it == it;
  const double* radius = memory.disc_radius.data();
  const double* twice = memory.twice_radius.data();
  const double* whole = memory.whole_term.data();
  double* term = memory.disc_term.data();
  // Discs j = -n..0 (k = 0..n) are all of their own; of j = 1..n most repeat
  // the term of -j.
  const std::size_t middle = discs / 2;
  const auto own_term = [&](std::size_t k) {
    if (rint3 >= twice[k]) return whole_kept ? whole[k] : it * area[k] / scale;
    return it * partly_covered_area(radius[k], twice[k], rint3) / scale;
  };
  // The partly covered discs of j <= 0 go through their lens one step at a
  // time, every disc's step before the next step: the arc cosines, then the
  // sines, then the areas. The calls of one step do not wait for each other,
  // and each disc's area is formed exactly as partly_covered_area forms it.
  std::size_t* partly = memory.partly_covered.data();
  double* theta2 = memory.lens_angle.data();
  double* theta1 = memory.lens_angle1.data();
  double* sine2 = memory.lens_sine.data();
  double* sine1 = memory.lens_sine1.data();
  double vtrfe = 0.0;
  if (memory.left_radii_rising && !whole_kept) {
    // The discs widen towards the middle: the whole ones are those before the
    // first that the front does not cover, and the partly covered ones are the
    // rest of j <= 0. The covered run's end moves little from one sum to the
    // next, so the search starts where the last one ended.
    std::size_t first_partly = std::min(memory.first_partly_hint, middle + 1);
    while (first_partly > 0 && !(rint3 >= twice[first_partly - 1])) --first_partly;
    while (first_partly <= middle && rint3 >= twice[first_partly]) ++first_partly;
    memory.first_partly_hint = first_partly;
    // The whole discs' divisions and their additions to the sum, which come
    // first in it, are spread between the arc cosines and sines of the partly
    // covered discs: the divider and the chain of additions then work while
    // the calls run, instead of after them.
    const std::size_t count = middle + 1 - first_partly;
    const double* left_twice = twice + first_partly;
    std::size_t whole_done = 0;
    const auto whole_until = [&](std::size_t end) {
      for (; whole_done < end; ++whole_done) {
        const double t = it * area[whole_done] / scale;
        term[whole_done] = t;
        vtrfe = vtrfe + t;
      }
    };
    // A share of the whole discs after each of the 3 count calls.
    const std::size_t share = count > 0 ? (first_partly + 3 * count - 1) / (3 * count) : 0;
    const auto next_slot = [&]() { whole_until(std::min(whole_done + share, first_partly)); };
    for (std::size_t m = 0; m < count; ++m) {
      theta2[m] = 2.0 * std::acos(rint3 / left_twice[m]);
      theta1[m] = 2.0 * (pi - theta2[m]);
      next_slot();
    }
    for (std::size_t m = 0; m < count; ++m) {
      sine1[m] = std::sin(theta1[m]);
      next_slot();
    }
    for (std::size_t m = 0; m < count; ++m) {
      sine2[m] = std::sin(theta2[m]);
      next_slot();
    }
    whole_until(first_partly);
    const double* left_radius = radius + first_partly;
    double* left_term = term + first_partly;
    for (std::size_t m = 0; m < count; ++m) {
      const double rj = left_radius[m];
      const double lens = 0.5 * ((rj * rj) * (theta1[m] - sine1[m]) + (rint3 * rint3) * (theta2[m] - sine2[m]));
      const double t = it * lens / scale;
      left_term[m] = t;
      vtrfe = vtrfe + t;
    }
  } else {
    // The partly covered discs of j <= 0 go through their lens one step at a
    // time, every disc's step before the next step: the arc cosines, then the
    // sines, then the areas. The calls of one step do not wait for each other,
    // and each disc's area is formed exactly as partly_covered_area forms it.
    std::size_t count = 0;
    for (std::size_t k = 0; k <= middle; ++k) {
      if (rint3 >= twice[k]) {
        term[k] = whole_kept ? whole[k] : it * area[k] / scale;
      } else {
        partly[count++] = k;
      }
    }
    for (std::size_t m = 0; m < count; ++m) theta2[m] = 2.0 * std::acos(rint3 / twice[partly[m]]);
    for (std::size_t m = 0; m < count; ++m) theta1[m] = 2.0 * (pi - theta2[m]);
    for (std::size_t m = 0; m < count; ++m) sine1[m] = std::sin(theta1[m]);
    for (std::size_t m = 0; m < count; ++m) sine2[m] = std::sin(theta2[m]);
    for (std::size_t m = 0; m < count; ++m) {
      const double rj = radius[partly[m]];
      const double lens = 0.5 * ((rj * rj) * (theta1[m] - sine1[m]) + (rint3 * rint3) * (theta2[m] - sine2[m]));
      term[partly[m]] = it * lens / scale;
    }
    for (std::size_t k = 0; k <= middle; ++k) vtrfe = vtrfe + term[k];
  }
  for (std::size_t k = middle + 1; k < discs; ++k) {
    const double t = same[k] >= 0 ? term[same[k]] : own_term(k);
    term[k] = t;
    vtrfe = vtrfe + t;
  }
  return vtrfe;
}

// The same sum for a colony too large to keep its discs: the radii are formed
// again where used.
double disc_sum(VolfracMemory& memory, double leut, double rint3, double lamellae) {
  if (!memory.disc_radius.empty()) return kept_disc_sum(memory, rint3);
  const int n = memory.n;
  double vtrfe = 0.0;
  for (int j = -n; j <= n; ++j) {
    const double rj = volfrac_disc_radius(j, leut, memory.rcol);
    const double atrf = volfrac_covered_area(rj, rint3);
    vtrfe = vtrfe + memory.it * atrf / (memory.atot * lamellae);
  }
  return vtrfe;
}

// The transformed fraction 1 - exp(-vtrfe) of an extended fraction, the last
// one kept.
double avrami_fraction(VolfracMemory& memory, double vtrfe) {
  if (!memory.avrami_known || !same_bits(memory.avrami_vtrfe, vtrfe)) {
    memory.avrami_vtrf = 1.0 - std::exp(-vtrfe);
    memory.avrami_vtrfe = vtrfe;
    memory.avrami_known = true;
  }
  return memory.avrami_vtrf;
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

void volfrac_evaluate(const std::array<double, 8>& comp, const double& lalpha, const double& lhypo,
                      const double& leut, const double& lpearl, const double& lcol, const double& rint1,
                      const double& rint2, double& rint3, double& vaus, double& vper, double& vffr,
                      const int& ctrl, const double& izero, const double& q, const double& tempk,
                      VolfracMemory& memory, EvgvolMemory& network, FractionSumListener* listener) {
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
    memory.term_scale = memory.atot * static_cast<double>(2 * memory.n + 1);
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
    raise_to(memory.vtrf, avrami_fraction(memory, vtrfe));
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
      raise_to(memory.vtrf, avrami_fraction(memory, vtrfe));
    }
    if (memory.vtrf >= fully_transformed) {
      memory.vtrf = 1.0;
      rint3 = lcol;
    }
  }

  // The fractions. They sum to (lalpha + lpearl) / lhypo whatever the fronts.
  // At a constant temperature they repeat from sub-step to sub-step, and the
  // last ones are kept with what they were formed from.
  const double key[5] = {memory.vtrf, rint2, lalpha, lpearl, lhypo};
  bool same_key = memory.fractions_known;
  for (int k = 0; k < 5 && same_key; ++k) same_key = same_bits(memory.fractions_key[k], key[k]);
  if (!same_key) {
    memory.fractions[0] = lpearl * (1.0 - memory.vtrf) / lhypo;
    memory.fractions[1] = (lalpha - rint2) / lhypo;
    memory.fractions[2] = (lpearl * memory.vtrf + rint2) / lhypo;
    memory.fractions[3] = std::abs((memory.fractions[0] + memory.fractions[1] + memory.fractions[2]) - 1.0);
    for (int k = 0; k < 5; ++k) memory.fractions_key[k] = key[k];
    memory.fractions_known = true;
  }
  vper = memory.fractions[0];
  vffr = memory.fractions[1];
  vaus = memory.fractions[2];
  const double vtot = memory.fractions[3];
  if (vtot > sum_tolerance && listener != nullptr) listener->fraction_sum_off(vtot + 1.0);
}

bool volfrac_repeat(const double& lalpha, const double& lhypo, const double& lpearl, const double& lcol,
                    const double& rint1, const double& rint2, double& rint3, double& vaus, double& vper,
                    double& vffr, const double& tempk, const VolfracMemory& memory, FractionSumListener* listener) {
  // A new temperature (every sub-step of a ramp) is the commonest reason to
  // compute, and it is asked first.
  const bool gone = memory.vtrf == 1.0;
  if (!gone && rint3 > second_front_start && (!memory.rate_known || !same_bits(memory.rate_tempk, tempk)))
    return false;
  if (!memory.fractions_known || !same_bits(memory.fractions_key[0], memory.vtrf) ||
      !same_bits(memory.fractions_key[1], rint2) || !same_bits(memory.fractions_key[2], lalpha) ||
      !same_bits(memory.fractions_key[3], lpearl) || !same_bits(memory.fractions_key[4], lhypo))
    return false;
  if (gone) {
    // The pearlite is gone: a call only sets a colony front back to lcol.
    if (rint3 > second_front_start) rint3 = lcol;
  } else {
    if (rint1 > first_front_start && rint3 < second_front_start) return false;
    if (rint3 > second_front_start) {
      // The rate at this temperature is known and raises no intensity, the
      // disc sum of this front and intensity is known, so is its fraction,
      // which raises vtrf no further and leaves it short of fully transformed.
      if (!memory.rate_known || !same_bits(memory.rate_tempk, tempk) || memory.rate > memory.it) return false;
      const auto covers_all = [&](double front) { return front >= 2.0 * memory.widest_disc; };
      if (!(memory.sum_known && memory.sum_it == memory.it &&
            (memory.sum_rint3 == rint3 || (covers_all(memory.sum_rint3) && covers_all(rint3)))))
        return false;
      if (!memory.avrami_known || !same_bits(memory.avrami_vtrfe, memory.sum_vtrfe) ||
          memory.avrami_vtrf > memory.vtrf || memory.vtrf >= fully_transformed)
        return false;
    }
  }
  vper = memory.fractions[0];
  vffr = memory.fractions[1];
  vaus = memory.fractions[2];
  const double vtot = memory.fractions[3];
  if (vtot > sum_tolerance && listener != nullptr) listener->fraction_sum_off(vtot + 1.0);
  return true;
}

void volfrac_repeat_tell(long count, const VolfracMemory& memory, FractionSumListener* listener) {
  const double vtot = memory.fractions[3];
  if (!(vtot > sum_tolerance) || listener == nullptr) return;
  for (long k = 0; k < count; ++k) listener->fraction_sum_off(vtot + 1.0);
}

bool volfrac_repeat_moved_front(double rint3, const double& tempk, const VolfracMemory& memory,
                                FractionSumListener* listener) {
  // The conditions of volfrac_repeat's second stage; those of the fractions
  // held at the served call and still hold.
  const double widest = 2.0 * memory.widest_disc;
  if (!(memory.vtrf != 1.0 && rint3 > second_front_start && memory.rate_known &&
        same_bits(memory.rate_tempk, tempk) && !(memory.rate > memory.it) && memory.sum_known &&
        memory.sum_it == memory.it && memory.sum_rint3 >= widest && rint3 >= widest && memory.avrami_known &&
        same_bits(memory.avrami_vtrfe, memory.sum_vtrfe) && !(memory.avrami_vtrf > memory.vtrf) &&
        memory.vtrf < fully_transformed))
    return false;
  const double vtot = memory.fractions[3];
  if (vtot > sum_tolerance && listener != nullptr) listener->fraction_sum_off(vtot + 1.0);
  return true;
}

void volfrac(const std::array<double, 8>& comp, const double& lalpha, const double& lhypo, const double& leut,
             const double& lpearl, const double& lcol, const double& rint1, const double& rint2, double& rint3,
             double& vaus, double& vper, double& vffr, const int& ctrl, const double& izero, const double& q,
             const double& tempk, VolfracMemory& memory, EvgvolMemory& network, FractionSumListener* listener) {
  if (ctrl != 0 &&
      volfrac_repeat(lalpha, lhypo, lpearl, lcol, rint1, rint2, rint3, vaus, vper, vffr, tempk, memory, listener))
    return;
  volfrac_evaluate(comp, lalpha, lhypo, leut, lpearl, lcol, rint1, rint2, rint3, vaus, vper, vffr, ctrl, izero, q,
                  tempk, memory, network, listener);
}

}  // namespace austenite
