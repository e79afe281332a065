// The second growth stage: austenite spreads across the pearlite colonies,
// nucleated on the colony boundaries (volfrac's account of the transformed
// pearlite). Its front rint3 starts at every entry where the lamella front
// stands (rint1) and runs up to the colony diameter lcol at a speed that does
// not depend on where it is (a linear law), formed in single precision (vave),
// and stops while the austenite is at its cap. The stage ends when the
// pearlite falls below pearlite_consumed; a fall of the schedule to Ac1 or
// below holds it, and the next rise above Ac1 enters it again.

#include "model/walk.hpp"

#include <cmath>

namespace austenite {
namespace {

constexpr const char* begin_text = "...Steady growth of austenite in pearlite colonies...";
constexpr double slowest_front = 1.0e-08;  // m/s, smallest vave with a carry-over time

void enter(Walk& w) {
  w.emit(EventKind::pearlite_colonies_begin, begin_text);
  ModelState& s = w.state();
  s.bigr = s.lcol;
  s.rint3 = s.rint1;
}

// At a constant temperature a sub-step whose fractions only repeated the last
// ones leaves the next one the same velocity (formed from the same bits) and
// so the same step of the colony front; while volfrac would serve that front
// too, the next sub-steps change nothing but the front, and they are made as
// its additions alone.
struct FrontAlone {
  void operator()(Walk& w) const {
    ModelState& s = w.state();
    const double step = static_cast<double>(s.vave) * s.inctime;
    while (s.i < s.tfactor) {
      const double next = s.rint3 + step;
      if (!volfrac_repeat_moved_front(next, s.tempk, w.volfrac_memory(), w.fraction_listener())) break;
      ++s.i;
      s.rint3 = next;
    }
  }
};

// The front's sub-steps. Where it reaches lcol, the time of the interval it
// spent beyond is kept in extratime (for the ferrite stage's first interval)
// unless it moves too slowly to tell, and the front is set to its end.
void interval(Walk& w) {
  ModelState& s = w.state();
  w.divide_into_substeps();
  // The equilibrium fraction is taken at the temperature of the interval's
  // start, and the lamella front rint1 stands still in this stage: both are
  // fixed for the whole interval.
  s.eqvaus = w.equilibrium_fraction();
  // The colony-front velocity then depends on the temperature and on vaus
  // alone, and the last one is kept with them.
  const double log_spread = std::log(s.rint1) - std::log(front_seed);
  if (w.closed_form_growth()) {
    // The front moves by its speed (single precision, as below) times the
    // sub-step while the austenite is below the cap; the speed the mean of
    // those at the sub-step's start and end temperatures, which at a constant
    // temperature is the speed itself to the bit.
    const auto speed = [&](const InterfaceDiffusion& d) {
      return static_cast<float>((d.diffm / s.rint1) * log_spread * d.cementite_drive);
    };
    const float first = speed(w.interface_diffusion_at(w.part_start_kelvin()));
    float before = first, last = first;
    double step = 0.0;  // m, the front's last step
    w.substep(
        [&] {
          last = speed(w.interface_diffusion());
          s.eqvaus = w.equilibrium_fraction_at_substep(s.i);
          if (s.vaus >= s.eqvaus) {
            s.vave = 0.0f;
            step = 0.0;
          } else {
            s.vave = last;
            step = 0.5 * (static_cast<double>(before) + static_cast<double>(last)) * s.inctime;
          }
          s.rint3 = s.rint3 + step;
          before = last;
        },
        FrontAlone{});
    w.set_interval_rates(static_cast<double>(first), static_cast<double>(last));
    if (s.rint3 >= s.bigr) {
      const double mean = step / s.inctime;
      if (mean >= slowest_front) {
        s.extratime = std::fabs((s.rint3 - step - s.bigr) / mean);
        s.rint3 = s.bigr;
      } else {
        s.extratime = 0.0;
      }
    }
    return;
  }
  VelocityInputs known;
  w.substep(
      [&] {
        if (!known.same(s.tempk, s.vaus)) {
          if (s.vaus >= s.eqvaus) {
            s.vave = 0.0f;
          } else {
            const InterfaceDiffusion& d = w.interface_diffusion();
            s.vave = static_cast<float>((d.diffm / s.rint1) * log_spread * d.cementite_drive);
          }
          known.keep(s.tempk, s.vaus);
        }
        s.rint3 = s.rint3 + static_cast<double>(s.vave) * s.inctime;
      },
      FrontAlone{});
  if (s.rint3 >= s.bigr) {
    const double vave = s.vave;
    if (vave >= slowest_front) {
      s.extratime = std::fabs((s.rint3 - vave * s.inctime - s.bigr) / vave);
      s.rint3 = s.bigr;
    } else {
      s.extratime = 0.0;
    }
  }
}

bool take(Walk& w) {
  const ModelState& s = w.state();
  if (!w.held()) {
    if (w.clip()) {
      if (s.vper < pearlite_consumed) {
        w.enter(Stage::ferrite);
        return false;
      }
      interval(w);
      return true;
    }
    w.hold();
  }
  if (s.nexttemp > s.ae1) {
    w.enter(Stage::pearlite_colonies);
    return false;
  }
  w.record_without_growth();
  return true;
}

// With the pearlite consumed the stage ends at the next point, and the ferrite
// stage's first interval takes extratime (whichever stage set it last) with
// its own.
void report(const ModelState& s, StageReport& r) {
  r.front = s.rint3;
  r.entry_front = s.rint1;
  r.limit = s.bigr;
  r.speed = static_cast<double>(s.vave);
  if (s.vper < pearlite_consumed) {
    r.handed_on_s = s.extratime;
    if (s.extratime > 0.0) r.next_seed_rate = stage_unit(Stage::ferrite).seed_rate(s);
  }
}

}  // namespace

constinit const StageUnit colonies_unit{GrowthLaw::linear, true, enter, take, report, nullptr};

}  // namespace austenite
