// The third growth stage: austenite consumes the ferrite. Entered once, when
// the pearlite is consumed, its front rint2 starts at a seed of front_seed
// (10 nm) and ends the stage at the ferrite half-thickness lalpha; its speed,
// the carbon diffusivity over the front's size times the ferrite drive, goes
// inversely with its size (a parabolic law), and stops while the austenite is
// at its cap. Below Ac1 the stage records the state without growth.

#include "model/walk.hpp"

#include <algorithm>
#include <cmath>

namespace austenite {
namespace {

constexpr const char* begin_text = "... Austenitisation of ferrite ...";
constexpr const char* completed_text = "Austenitisation of ferrite completed";

void enter(Walk& w) {
  w.emit(EventKind::ferrite_begin, begin_text);
  ModelState& s = w.state();
  s.bigr = s.lalpha;
  s.rint2 = front_seed;
}

// The first interval takes the time the colony stage handed on (extratime)
// with its own. Where the front reaches lalpha it is set to its end, and the
// fractions are formed again at the interval's start.
void interval(Walk& w) {
  ModelState& s = w.state();
  s.inctime = s.inctime + s.extratime;
  w.divide_into_substeps();
  s.extratime = 0.0;
  s.eqvaus = w.equilibrium_fraction();  // at the interval's start, as in the colony stage
  // The velocity of the ferrite front depends on the temperature, vaus and
  // the front itself, and the last one is kept with them.
  if (w.closed_form_growth()) {
    // The square of the front grows by twice its rate (diffusivity times the
    // ferrite drive, m^2/s) times the sub-step while the austenite is below
    // the cap; the rate the mean of those at the sub-step's start and end
    // temperatures.
    const auto rate = [](const InterfaceDiffusion& d) { return d.diffm * d.ferrite_drive; };
    const double first = rate(w.interface_diffusion_at(w.part_start_kelvin()));
    double before = first, last = first;
    w.substep(
        [&] {
          if (w.ferrite_unstable(s.tempk)) {
            s.vint = 0.0;
            s.rint2 = s.bigr;
            w.mark_ferrite_massive();
            return;
          }
          last = rate(w.interface_diffusion());
          s.eqvaus = w.equilibrium_fraction_at_substep(s.i);
          if (s.vaus >= s.eqvaus) {
            s.vint = 0.0;
          } else {
            // The front goes no further than where the austenite reaches the
            // cap (the austenite grows with the front as rint2 / lhypo): a
            // front held by the cap follows it, as it does in steps however
            // fine.
            const double mean = 0.5 * (before + last);
            const double free = std::sqrt(std::max(s.rint2 * s.rint2 + 2.0 * mean * s.inctime, 0.0));
            // A cap of 1 holds nothing short of the end (the front there is
            // lalpha but for the last digits).
            const double held = s.rint2 + (s.eqvaus - s.vaus) * s.lhypo;
            if (held < free && held < s.bigr * (1.0 - 1.0e-12)) {
              s.rint2 = held;
              s.vint = 0.0;
            } else {
              s.rint2 = free;
              s.vint = s.rint2 > 0.0 ? last / s.rint2 : 0.0;
            }
          }
          before = last;
        },
        Walk::NoRepeats{});
    w.set_interval_rates(first, last);
  } else {
  VelocityInputs known;
  w.substep(
      [&] {
        // Past the ferrite's own Ae3 the ferrite left turns without diffusion
        // within this sub-step: the front goes to lalpha and no further, and
        // the fractions follow from it as from any front.
        if (w.ferrite_unstable(s.tempk)) {
          s.vint = 0.0;
          s.rint2 = s.bigr;
          w.mark_ferrite_massive();
          return;
        }
        if (!known.same(s.tempk, s.vaus, s.rint2)) {
          if (s.vaus >= s.eqvaus) {
            s.vint = 0.0;
          } else {
            const InterfaceDiffusion& d = w.interface_diffusion();
            s.vint = (d.diffm / s.rint2) * d.ferrite_drive;
          }
          known.keep(s.tempk, s.vaus, s.rint2);
        }
        s.rint2 = s.rint2 + s.vint * s.inctime;
      },
      Walk::NoRepeats{});
  }
  if (s.rint2 >= s.bigr) {
    s.rint2 = s.bigr;
    w.record_without_growth();
  }
}

// The interval at whose head the stage is entered is processed with the
// increments the colony stage formed for it; later ones are clipped afresh,
// by their whole duration.
bool take(Walk& w) {
  const ModelState& s = w.state();
  if (!w.entered_now() && !w.clip(true)) {
    w.record_without_growth();
    return true;
  }
  if (s.rint2 >= s.bigr) {
    w.emit(EventKind::ferrite_completed, completed_text);
    w.enter(Stage::complete);
    return false;
  }
  interval(w);
  return true;
}

void report(const ModelState& s, StageReport& r) {
  r.front = s.rint2;
  r.entry_front = front_seed;
  r.limit = s.bigr;
  r.speed = s.vint;
}

double seed_rate(const ModelState& s) { return s.diffm * ferrite_drive(s.caus, s.causfer, s.cferinf); }

}  // namespace

constinit const StageUnit ferrite_unit{GrowthLaw::parabolic, true, enter, take, report, seed_rate};

}  // namespace austenite
