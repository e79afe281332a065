#pragma once
// The walk along a schedule, fed one point at a time: the state of a Run, and
// what the stages (model/stage_unit.hpp) do their growth with. Inside the
// model library only.
//
// The walk is always in one stage of the stage table. A stage is left or
// entered only at the head of an interval, that is, when its end point
// arrives; the interval at whose head a stage is entered is processed by that
// stage. Every interval that reaches above Ac1 is clipped at Ac1 and divided
// into sub-steps; at every sub-step the stage's front advances at a velocity
// set by the diffusion of carbon in austenite, and the phase fractions follow
// from the fronts (volfrac).

#include "carbon/carbon.hpp"
#include "micro/micro.hpp"
#include "model/constants.hpp"
#include "model/cooling.hpp"
#include "model/engine.hpp"
#include "model/run_equilibrium.hpp"
#include "model/stage_unit.hpp"
#include "model/walk_caches.hpp"

#include <optional>
#include <string>

namespace austenite {

class ByteWriter;
class ByteReader;

// What an interval tried on the heating can change of a walk, for taking it
// back (Walk::mark, Walk::restore): the state, volfrac's values, the stage
// and the counts. The rest is fixed for the run (the steel, its equilibrium,
// the colony's discs and volfrac's work space, rewritten before it is read),
// kept once made (the network), or a cache that gives the same bits whether
// hit or not (the interface carbon, the rates of the last interval).
struct WalkCheckpoint {
  ModelState s;
  VolfracValues volfrac;
  Stage stage = Stage::heating;
  bool held = false;
  bool entered_now = false;
  bool ferrite_massive = false;
  long substeps = 0;
  double part_start = 0.0;
};

class Walk final : private FractionSumListener {
 public:
  Walk(const Steel& steel, NetworkSource network, EventSink* events);

  State feed(double time, double temperature);
  State finish();
  bool finished() const { return finished_; }
  Stage stage() const { return stage_; }
  StageReport stage_report() const;
  void set_substeps(int substeps);
  void set_cooling(const CoolingOptions& options);
  bool cooling() const { return cooling_.has_value(); }
  bool cooling_started() const { return cooling_ && cooling_->started(); }
  bool cools_next(double temperature) const {
    return cooling_ && (cooling_->started() || (s_.vaus > 0.0 && temperature < s_.temp));
  }
  const ModelState& model_state() const { return s_; }
  long substeps() const { return substeps_; }
  void set_repeat_shortcuts(bool on) { repeat_shortcuts_ = on; }
  void set_events(EventSink* events) { events_ = events; }
  void rewind_to(const Walk& earlier);
  void set_closed_form_growth(bool on) { closed_form_ = on; }
  // The walk before an interval is tried, and back to it. Not while the
  // cooling may take over (its memory is not in the mark): a walk with the
  // cooling half is copied whole.
  void mark(WalkCheckpoint& c) const {
    c.s = s_;
    c.volfrac = volfrac_memory_;
    c.stage = stage_;
    c.held = held_;
    c.entered_now = entered_now_;
    c.ferrite_massive = ferrite_massive_;
    c.substeps = substeps_;
    c.part_start = part_start_;
  }
  void restore(const WalkCheckpoint& c) {
    s_ = c.s;
    static_cast<VolfracValues&>(volfrac_memory_) = c.volfrac;
    stage_ = c.stage;
    held_ = c.held;
    entered_now_ = c.entered_now;
    ferrite_massive_ = c.ferrite_massive;
    substeps_ = c.substeps;
    part_start_ = c.part_start;
  }

  // model/run_save.cpp: the state as bytes, and back over a walk just made
  // from the steel and network passed in.
  void write_state(ByteWriter& out) const;
  void read_state(ByteReader& in);
  // The same state as plain doubles (Run::save_flat): the values written
  // (all of them counted, at most `capacity` stored), and back over a walk of
  // the same steel, network and cooling, allocating nothing; the values read.
  std::size_t write_flat(double* out, std::size_t capacity) const;
  std::size_t read_flat(const double* in, std::size_t size);

  // ---- What the stages work with. ----

  ModelState& state() { return s_; }

  // Whether the fronts follow their growth laws in closed form within a
  // sub-step (a resolved run's walk) rather than by the model's forward step
  // of the front: a parabolic front's square grows by twice its rate times
  // the sub-step, a linear front by its speed times the sub-step, each rate
  // the mean of those at the sub-step's two temperatures. At a constant
  // temperature the linear front's step is the model's to the bit.
  bool closed_form_growth() const { return closed_form_; }
  // K, the temperature at which the processed part of the interval starts
  // (sub-step 0).
  double part_start_kelvin() const { return part_start_ + constants::zerokelvin; }
  // The interface carbon and diffusivity at `tempk` (K), as interface_diffusion()
  // forms them for a sub-step; the state's copies of them are left to the
  // next sub-step, which forms its own.
  const InterfaceDiffusion& interface_diffusion_at(double tempk) {
    const double kept = s_.tempk;
    s_.tempk = tempk;
    const InterfaceDiffusion& d = interface_diffusion();
    s_.tempk = kept;
    return d;
  }
  // The growth law's rate, whether or not the cap holds the front (m^2/s for
  // a parabolic front, m/s for a linear one), at the start and at the last
  // sub-step of the interval processed last in closed form: what a resolved
  // run estimates the error of an interval from (StageReport).
  void set_interval_rates(double start, double end) {
    rate_start_ = start;
    rate_end_ = end;
  }

  // Enters `next` at the head of the interval at hand: the stage's entry
  // (model/stage_unit.hpp), and the interval is the new stage's to take.
  void enter(Stage next) {
    stage_ = next;
    held_ = false;
    entered_now_ = true;
    stage_unit(next).enter(*this);
  }
  // Whether the stage was entered at the head of the interval at hand (its
  // first interval, which it takes with what the stage before it formed).
  bool entered_now() const { return entered_now_; }
  // A stage held below Ac1: it stays the walk's stage, and what it does while
  // held is its own; a new entry ends the hold.
  void hold() { held_ = true; }
  bool held() const { return held_; }

  // The text is made into a string only for a sink: a run without one (an
  // FE code's step) allocates nothing for its events.
  void emit(EventKind kind, const char* text, double value = 0.0) {
    if (events_ != nullptr) events_->on_event(Event{kind, std::string(text), value});
  }
  void emit(EventKind kind, std::string text, double value = 0.0) {
    if (events_ != nullptr) events_->on_event(Event{kind, std::move(text), value});
  }

  // Clips the interval at hand at ae1: sets inctemp and inctime and the
  // temperature at which the processed part starts; false when nothing of it
  // lies above ae1.
  bool clip(bool absolute_duration = false);

  void divide_into_substeps() {
    s_.inctime = s_.inctime / static_cast<double>(s_.tfactor);
    s_.inctemp = s_.inctemp / static_cast<double>(s_.tfactor);
  }

  // The fractions at the interval's starting point, without growth.
  void record_without_growth() {
    const double tempk = s_.temp + constants::zerokelvin;
    call_volfrac(tempk);
  }

  // The cap of the capped stages, at the interval's starting temperature: the
  // built-in lever rule, or the steel's diagram or table at and above Ac1.
  double equilibrium_fraction() const;
  // The same at the temperature of sub-step i (1 for the first) of the
  // processed part, at which its velocities are formed: in closed form a
  // front held by the cap follows it from sub-step to sub-step, as it does
  // in steps however fine, rather than the cap of the interval's start.
  double equilibrium_fraction_at_substep(int i) const {
    return equilibrium_.cap(s_.comp, part_start_ + i * s_.inctemp, s_.ae1);
  }

  // Past the Ae3 of its own composition ferrite cannot exist: under the
  // steel's diagram or a table, true at a sub-step temperature tempk (K)
  // above it (RunEquilibrium::ferrite_ae3).
  bool ferrite_unstable(double tempk) const {
    const auto ae3 = equilibrium_.ferrite_ae3();
    return ae3 && tempk - constants::zerokelvin > *ae3;
  }
  // The ferrite left turned without diffusion (State::ferrite_massive).
  void mark_ferrite_massive() { ferrite_massive_ = true; }

  // Interface carbon and diffusivity at the sub-step temperature, written into
  // the state as well (diffm in m^2/s). The one lookup of the interface carbon
  // every front uses: the built-in fits, the steel's diagram or its table
  // (caus, the austenite growing into ferrite, too, where the diagram or the
  // table gives it).
  const InterfaceDiffusion& interface_diffusion() {
    ModelState& s = s_;
    if (!diffusion_known_ || diffusion_.tempk != s.tempk) {
      equilibrium_.interface_carbon(s.tempk, s.causcem, s.causfer, s.cferinf, s.caus);
      s.diffcm = diffusivity_.at(s.tempk);  // vek_steel_diffus with the run's xbar and wdiff
      diffusion_known_ = true;
      diffusion_.tempk = s.tempk;
      diffusion_.causcem = s.causcem;
      diffusion_.causfer = s.causfer;
      diffusion_.cferinf = s.cferinf;
      diffusion_.caus = s.caus;
      diffusion_.diffcm = s.diffcm;
      diffusion_.diffm = s.diffcm / cm2_per_m2;
      diffusion_.cementite_drive = cementite_drive(s.causcem, s.causfer, s.cferinf);
      diffusion_.ferrite_drive = ferrite_drive(s.caus, s.causfer, s.cferinf);
    } else {
      s.causcem = diffusion_.causcem;
      s.causfer = diffusion_.causfer;
      s.cferinf = diffusion_.cferinf;
      s.caus = diffusion_.caus;
      s.diffcm = diffusion_.diffcm;
    }
    s.diffm = diffusion_.diffm;
    return diffusion_;
  }

  // The fractions at `tempk` from the fronts; true when volfrac_repeat served
  // the call (the fractions only repeated the last ones). Called at every
  // sub-step: kept inline, as a call of its own costs a plain sub-step about
  // 1 % (the same bits either way).
  [[gnu::always_inline]] bool call_volfrac(const double& tempk) {
    ModelState& s = s_;
    // Most sub-steps of a constant temperature only repeat the last fractions.
    if (s.ctrl != 0 && volfrac_repeat(s.lalpha, s.lhypo, s.lpearl, s.lcol, s.rint1, s.rint2, s.rint3, s.vaus, s.vper,
                                      s.vffr, tempk, volfrac_memory_, this))
      return true;
    volfrac_evaluate(s.comp, s.lalpha, s.lhypo, s.leut, s.lpearl, s.lcol, s.rint1, s.rint2, s.rint3, s.vaus, s.vper,
                     s.vffr, s.ctrl, s.izero, s.q, tempk, volfrac_memory_, network_, this);
    return false;
  }

  // What a stage passes as `repeats` to substep() when it has no front that
  // the next sub-steps could move alone.
  struct NoRepeats {
    void operator()(Walk&) const {}
  };

  // The sub-steps of a processed part: grow(), then the fractions at the
  // sub-step temperature. Every pass is made, even past the front's limit.
  //
  // At a constant temperature a sub-step whose fractions only repeated and
  // that left every front and fraction as it found them (a front stopped at
  // the equilibrium fraction, or one whose step no longer changes its bits)
  // hands the next sub-step the very inputs it had: the growth forms the same
  // velocity from the same bits, and volfrac, whose memory a repeat leaves
  // alone, repeats again. The rest of the interval then only repeats it: its
  // sub-steps are served at once, telling the listener as each would.
  //
  // Otherwise, at a constant temperature after a sub-step whose fractions only
  // repeated, repeats(walk) may serve the next sub-steps that would change
  // nothing but the stage's front (advancing the sub-step counter i as it
  // does); a stage whose front cannot so move passes NoRepeats.
  template <class Growth, class Repeats>
  void substep(Growth grow, Repeats repeats) {
    ModelState& s = s_;
    substeps_ += s.tfactor;
    const bool isothermal = s.inctemp == 0.0;
    const bool watch_fixed_point = isothermal && repeat_shortcuts_;
    for (s.i = 1; s.i <= s.tfactor; ++s.i) {
      s.tempk = (part_start_ + s.i * s.inctemp) + constants::zerokelvin;
      const Fronts before = watch_fixed_point ? fronts() : Fronts{};
      grow();
      const bool repeated = call_volfrac(s.tempk);
      if (watch_fixed_point && repeated && before.same(fronts())) {
        volfrac_repeat_tell(static_cast<long>(s.tfactor - s.i), volfrac_memory_, this);
        s.i = s.tfactor;
        continue;
      }
      if (isothermal && repeated && repeat_shortcuts_) repeats(*this);
    }
  }

  // volfrac's memory and the listener of its fraction sums, for a stage's
  // repeats.
  const VolfracMemory& volfrac_memory() const { return volfrac_memory_; }
  FractionSumListener* fraction_listener() { return this; }

 private:
  static constexpr double cm2_per_m2 = 10000.0;

  void process_interval();
  void advance_to_next_point() {
    s_.time = s_.nexttime;
    s_.temp = s_.nexttemp;
  }
  State state_now() const;
  // The state of the cooling at (time, temperature), the stage the heating reached.
  State cooled_state(double time, double temperature) const;
  void start_cooling();
  void fraction_sum_off(double total) override;
  Fronts fronts() const { return Fronts{{s_.rint1, s_.rint2, s_.rint3, s_.vaus, s_.vper, s_.vffr}}; }
  void check_loaded_geometry(const VolfracMemory& fresh) const;
  template <class Io, class W>
  static void visit(Io& io, W& w);

  EventSink* events_;
  // The built-in fits, the steel's diagram or its table; shared by the copies
  // of the run (and by every run of a batch on one table).
  RunEquilibrium equilibrium_;
  bool ferrite_massive_ = false;  // the ferrite left turned without diffusion
  ModelState s_;
  VolfracMemory volfrac_memory_;
  EvgvolMemory network_;
  Stage stage_ = Stage::heating;
  bool held_ = false;
  bool entered_now_ = false;  // within one head only: false between points
  bool finished_ = false;     // after finish(): no more points
  long substeps_ = 0;         // sub-steps processed so far
  bool repeat_shortcuts_ = true;  // serve the sub-steps of a hold that can only repeat
  double part_start_ = 0.0;  // deg C, where the processed part of the interval starts
  CarbonDiffusivity diffusivity_;
  // The steel as given (for the cooling's Ae3 and equilibrium), and the
  // cooling with its options where set_cooling() was called.
  Steel steel_;
  std::optional<Cooling> cooling_;
  CoolingOptions cooling_options_;
  bool diffusion_known_ = false;
  InterfaceDiffusion diffusion_;
  // The growth in closed form (a resolved run's), and the rates of the
  // interval processed last: read right after it, so neither is saved (a
  // resolved run sets the first again on load).
  bool closed_form_ = false;
  double rate_start_ = 0.0;
  double rate_end_ = 0.0;
};

}  // namespace austenite
