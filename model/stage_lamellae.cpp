// The first growth stage: austenite grows within the pearlite lamellae, from
// the austenite/cementite interface across the interlamellar spacing. Its
// front rint1 starts at a seed of front_seed (10 nm) at every entry and ends
// the stage at leut; its speed, the carbon diffusivity over the front's size
// times the cementite drive, goes inversely with its size (a parabolic law).
// A fall of the schedule below Ac1 sends the walk back to heating, and the
// next rise above Ac1 starts the front afresh.

#include "model/walk.hpp"

#include <algorithm>
#include <cmath>

namespace austenite {
namespace {

constexpr const char* begin_text = "...The austenitisation of pearlite begins...";

void enter(Walk& w) {
  w.emit(EventKind::pearlite_lamellae_begin, begin_text);
  ModelState& s = w.state();
  s.bigr = s.leut;
  s.rint1 = front_seed;
}

// The front's sub-steps; where it reaches leut, the time of the interval it
// spent beyond is kept in extratime (which the ferrite stage takes, if the
// colony stage does not replace it) and the front set to its end.
void interval(Walk& w) {
  ModelState& s = w.state();
  w.divide_into_substeps();
  if (w.closed_form_growth()) {
    // The square of the front grows by twice its rate (diffusivity times the
    // cementite drive, m^2/s) times the sub-step; the rate the mean of those at
    // the sub-step's start and end temperatures. Where it passes leut, the
    // time it took from its last position to leut is kept in extratime, as
    // below.
    const auto rate = [](const InterfaceDiffusion& d) { return d.diffm * d.cementite_drive; };
    const double first = rate(w.interface_diffusion_at(w.part_start_kelvin()));
    double before = first, last = first, mean = first, from = s.rint1;
    w.substep(
        [&] {
          last = rate(w.interface_diffusion());
          mean = 0.5 * (before + last);
          from = s.rint1;
          s.rint1 = std::sqrt(std::max(s.rint1 * s.rint1 + 2.0 * mean * s.inctime, 0.0));
          s.vint = s.rint1 > 0.0 ? last / s.rint1 : 0.0;
          before = last;
        },
        Walk::NoRepeats{});
    w.set_interval_rates(first, last);
    if (s.rint1 >= s.bigr) {
      s.extratime = mean > 0.0 ? std::fabs((s.bigr * s.bigr - from * from) / (2.0 * mean)) : 0.0;
      s.rint1 = s.bigr;
    }
    return;
  }
  w.substep(
      [&] {
        const InterfaceDiffusion& d = w.interface_diffusion();
        s.vint = (d.diffm / s.rint1) * d.cementite_drive;
        s.rint1 = s.rint1 + s.vint * s.inctime;
      },
      Walk::NoRepeats{});
  if (s.rint1 >= s.bigr) {
    s.extratime = std::fabs((s.rint1 - s.vint * s.inctime - s.bigr) / s.vint);
    s.rint1 = s.bigr;
  }
}

bool take(Walk& w) {
  const ModelState& s = w.state();
  if (!w.clip()) {
    w.enter(Stage::heating);
    return false;
  }
  if (s.rint1 >= s.bigr) {
    w.enter(Stage::pearlite_colonies);
    return false;
  }
  interval(w);
  return true;
}

void report(const ModelState& s, StageReport& r) {
  r.front = s.rint1;
  r.entry_front = front_seed;
  r.limit = s.bigr;
  r.speed = s.vint;
}

}  // namespace

constinit const StageUnit lamellae_unit{GrowthLaw::parabolic, false, enter, take, report, nullptr};

}  // namespace austenite
