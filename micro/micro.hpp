#pragma once
// Microstructure and nucleation: the driving-force network (evgvol), the
// nucleation rate (evali) and the phase volume fractions (volfrac). Lengths in
// metres, temperatures in kelvin, composition in weight percent (comp[0..6] =
// C, Si, Mn, Cr, Ni, Mo, V).
//
// evgvol and volfrac keep memory between calls; it lives in the structs below,
// owned by the caller: a fresh struct is a fresh run. Nothing here reads a file
// or writes a console: the network arrives through a loader of the caller's, and
// a fraction sum that misses 1 is handed to a listener of the caller's.

#include "micro/network.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace austenite {

// Gives the network at the first evaluation of a run (lazily, since a run that
// never rises above Ac1 needs none). May throw; the memory then stays unloaded
// and the next evaluation calls it again.
using NetworkLoader = std::function<std::shared_ptr<const Network>()>;

// evgvol's mark, in EvgvolMemory::ctrl, of a network loaded (0 before the
// first evaluation of a run, and after a load that failed).
inline constexpr int network_loaded = 13;

// A run's hold on the network: the loader, the network once loaded, and the
// normalised composition cached at that load.
struct EvgvolMemory {
  NetworkLoader load;
  std::shared_ptr<const Network> network;  // null until the first evaluation
  NetworkInputs xnn{};
  // Per hidden unit, the composition's part of its input sum, weights[i][j] *
  // xnn[j] added over j = 0..6 in order: fixed for the run, so that a call
  // adds only the temperature's term, as the last of the same sum.
  NetworkUnits composition_sum{};
  int ctrl = 0;  // network_loaded once the network is there

  bool loaded() const { return ctrl == network_loaded; }

  EvgvolMemory() = default;
  EvgvolMemory(const EvgvolMemory&) = default;
  EvgvolMemory(EvgvolMemory&&) noexcept = default;
  EvgvolMemory& operator=(EvgvolMemory&&) noexcept = default;
  // A memory assigned over one that holds the same loaded network keeps its
  // own loader and network handle: once loaded the loader is not called
  // again, and the handles are shared by every run of a batch on every
  // thread, so that copying them for each interval a run may try again
  // (counting references on one count from all threads) costs more than
  // the interval's sub-steps.
  // The same holds of two memories that hold the same network, loaded or
  // not (a run loaded from a flat state keeps its network's handle): their
  // loaders gave that network.
  EvgvolMemory& operator=(const EvgvolMemory& other) {
    if (this == &other) return *this;
    if (!(network && network == other.network)) {
      load = other.load;
      network = other.network;
    }
    xnn = other.xnn;
    composition_sum = other.composition_sum;
    ctrl = other.ctrl;
    return *this;
  }
};

// Driving force for austenite formation per unit volume (J/m^3) at tempk (K).
// The first call (memory not loaded()) obtains the network from memory.load and
// normalises comp[0..5] once; later calls reuse that composition and normalise
// only tempk. Whatever the loader throws passes through, the memory unloaded.
double evgvol(const double& tempk, const std::array<double, 8>& comp, EvgvolMemory& memory);

// Nucleation rate at tempk (K) for colony radius rcol (m) and fitting parameters
// izero (site term) and q (barrier); the driving force comes from evgvol.
double evali(const double& izero, const double& q, const double& tempk, const double& rcol,
             const std::array<double, 8>& comp, EvgvolMemory& network);

// Told by volfrac when the three fractions miss 1 by more than 0.001; `total`
// is |sum - 1| + 1, as the message of the model prints it.
class FractionSumListener {
 public:
  virtual void fraction_sum_off(double total) = 0;

 protected:
  ~FractionSumListener() = default;
};

// volfrac's memory: colony geometry, nucleation intensity, transformed fraction.
// The geometry (rcol, n, atot, disc_radius) is set by the set-up call and fixed
// for the run; it is left alone by the set-up call and only grows; vtrf is reset
// by the set-up call and then only grows.
//
// VolfracValues holds what changes during a run; VolfracMemory adds what the
// set-up call forms once (the discs' radii and what follows from them) and
// the work space of a sum.
struct VolfracValues {
  double rcol = 0.0;  // colony radius, m
  int n = 0;          // lamellae on each side of the middle one
  double atot = 0.0;  // summed area of the 2n + 1 lamella discs, m^2
  double it = 0.0;    // nucleation intensity: largest rate evali has returned
  double vtrf = 0.0;  // transformed fraction of the pearlite, 0..1
  // Work-saving copies of results already computed, which change no bit: the
  // terms of the whole discs for the intensity they were formed with, and the
  // last nucleation rate with its temperature (the rate depends on nothing
  // else during a run).
  bool left_radii_rising = false;  // twice_radius does not fall from j = -n to 0 (and holds no NaN)
  std::size_t first_partly_hint = 0;  // where the last sum's whole discs of j <= 0 ended
  std::vector<double> whole_term;
  bool whole_terms_known = false;
  double whole_terms_it = 0.0;
  double term_scale = 0.0;  // atot (2n + 1), the divisor of every disc term
  bool rate_known = false;
  double rate_tempk = 0.0;
  double rate = 0.0;
  // The last sum over the discs with the front and intensity it was formed
  // from: a front held still (growth stopped at equilibrium) repeats it, and
  // so does any front that covers every disc whole (2 x widest radius).
  double widest_disc = 0.0;
  bool sum_known = false;
  double sum_rint3 = 0.0;
  double sum_it = 0.0;
  double sum_vtrfe = 0.0;
  // The last transformed fraction 1 - exp(-vtrfe) with its vtrfe, and the last
  // fractions with what they were formed from: at a constant temperature the
  // same values come back at every sub-step once the colony is covered.
  bool avrami_known = false;
  double avrami_vtrfe = 0.0;
  double avrami_vtrf = 0.0;
  bool fractions_known = false;
  double fractions_key[5] = {};  // vtrf, rint2, lalpha, lpearl, lhypo
  double fractions[4] = {};      // vper, vffr, vaus, |sum - 1|
};

struct VolfracMemory : VolfracValues {
  // Which set-up call formed the discs below (0: none). Copies of one run
  // share them: a memory assigned over another of the same set-up (a run
  // trying an interval again goes back to its copy) takes the values only,
  // since the discs are the same and the work space is rewritten before it
  // is read.
  std::uint64_t geometry = 0;
  std::vector<double> disc_radius;  // radius of lamella j = -n..n, at index j + n
  // For each disc twice its radius and its whole area pi rj^2, the index of an
  // earlier disc of the same radius (or -1).
  std::vector<double> twice_radius;
  std::vector<double> whole_area;
  std::vector<int> same_disc_as;
  // Work space of a sum: the disc terms, the partly covered discs of j <= 0
  // and their angles theta2, theta1 and sines.
  std::vector<double> disc_term;
  std::vector<std::size_t> partly_covered;
  std::vector<double> lens_angle;
  std::vector<double> lens_angle1;
  std::vector<double> lens_sine;
  std::vector<double> lens_sine1;

  VolfracMemory() = default;
  VolfracMemory(const VolfracMemory&) = default;
  VolfracMemory(VolfracMemory&&) noexcept = default;
  VolfracMemory& operator=(VolfracMemory&&) noexcept = default;
  VolfracMemory& operator=(const VolfracMemory& other) {
    if (this == &other) return *this;
    VolfracValues::operator=(other);
    if (geometry == 0 || geometry != other.geometry) {
      geometry = other.geometry;
      disc_radius = other.disc_radius;
      twice_radius = other.twice_radius;
      whole_area = other.whole_area;
      same_disc_as = other.same_disc_as;
      disc_term = other.disc_term;
      partly_covered = other.partly_covered;
      lens_angle = other.lens_angle;
      lens_angle1 = other.lens_angle1;
      lens_sine = other.lens_sine;
      lens_sine1 = other.lens_sine1;
    }
    return *this;
  }
};

// The colony is a sphere of radius rcol cut by parallel lamella planes leut
// apart, the middle one through the centre. Radius (m) of lamella disc j, at
// distance j * leut from the centre: rcol * sin(acos(s)), s = j * leut / rcol
// limited to -1..1 (a lamella touching the surface, where s exceeds 1 in
// magnitude by a last-digit error, has radius 0). rcol > 0.
double volfrac_disc_radius(int j, double leut, double rcol);

// Area (m^2) of a lamella disc of radius rj covered by austenite that has grown
// a distance rint3 from one point on the disc's rim: the whole disc, pi rj^2,
// once rint3 >= 2 rj; otherwise the lens where the disc meets a circle of
// radius rint3 centred on its rim (r^2 (2 pi / 3 - sqrt(3) / 2) at rint3 = rj).
// Uses volfrac's value of pi. rint3 >= 0.
double volfrac_covered_area(double rj, double rint3);

// ctrl == 0: set up the colony geometry from lcol and leut (no argument changes,
// no evaluation of the nucleation rate, so no network file is read). Otherwise
// advance the transformed fraction of the pearlite from the fronts rint1 (first
// stage) or rint3 (second stage on), update vaus, vper, vffr, and set rint3 to
// lcol once the pearlite is fully transformed. Tells `listener` (when there is
// one) when the three fractions miss 1 by more than 0.001 (lhypo differing from
// lalpha + lpearl). leut, lcol, lhypo > 0 (getdat
// rejects anything else).
void volfrac(const std::array<double, 8>& comp, const double& lalpha, const double& lhypo, const double& leut,
             const double& lpearl, const double& lcol, const double& rint1, const double& rint2, double& rint3,
             double& vaus, double& vper, double& vffr, const int& ctrl, const double& izero, const double& q,
             const double& tempk, VolfracMemory& memory, EvgvolMemory& network, FractionSumListener* listener);

// volfrac without trying volfrac_repeat first, for a caller that has tried it.
void volfrac_evaluate(const std::array<double, 8>& comp, const double& lalpha, const double& lhypo,
                      const double& leut, const double& lpearl, const double& lcol, const double& rint1,
                      const double& rint2, double& rint3, double& vaus, double& vper, double& vffr,
                      const int& ctrl, const double& izero, const double& q, const double& tempk,
                      VolfracMemory& memory, EvgvolMemory& network, FractionSumListener* listener);

// The part of volfrac that serves a call which can only repeat the last one:
// at the temperature of the last rate, a front whose disc sum is kept (or
// pearlite that is gone), a transformed fraction that no longer rises, the
// same rint2 and lengths. Then it sets the fractions (and rint3 to lcol where
// volfrac would), tells the listener as volfrac would, and returns true;
// otherwise it changes nothing and returns false. volfrac tries it first.
bool volfrac_repeat(const double& lalpha, const double& lhypo, const double& lpearl, const double& lcol,
                    const double& rint1, const double& rint2, double& rint3, double& vaus, double& vper,
                    double& vffr, const double& tempk, const VolfracMemory& memory, FractionSumListener* listener);

// Tells `listener` as `count` more calls that volfrac_repeat served at once
// with its memory as it is would tell it.
void volfrac_repeat_tell(long count, const VolfracMemory& memory, FractionSumListener* listener);

// After a call that volfrac_repeat served, whether it would serve a call that
// differs from that one in the colony front alone, now at rint3, at tempk: the
// pearlite is not gone, the rate of tempk is kept, and the kept disc sum's
// front and rint3 both cover every disc whole. Then it tells `listener` as
// that call would and returns true; the fractions are those of the served
// call. Otherwise false, telling nothing.
bool volfrac_repeat_moved_front(double rint3, const double& tempk, const VolfracMemory& memory,
                                FractionSumListener* listener);

}  // namespace austenite
