// The walk along the schedule, fed one point at a time: the start of a run,
// the head of every interval handed to the stage the walk is in (its unit in
// the stage table), and the end of the schedule. The growth physics is the
// stages' (model/stage_*.cpp), the saved state model/run_save.cpp's, the
// steel's checks model/steel.cpp's.

#include "model/engine.hpp"

#include "model/clip.hpp"
#include "model/walk.hpp"
#include "numtext/numtext.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace austenite {
namespace {

// Fixed numbers of the walk.
constexpr int substeps_per_interval = 1000;         // tfactor
constexpr double carbon_of_ferrite_front = 0.0361;  // caus, mole fraction

constexpr const char* end_text = "End of Time - Temperature data";

// Heating: below Ac1 before the first growth stage (and after a fall below Ac1
// in it), the state recorded without growth until an interval ends above Ac1,
// which enters the lamella stage.
bool heating_take(Walk& w) {
  const ModelState& s = w.state();
  if (s.nexttemp > s.ae1) {
    w.enter(Stage::pearlite_lamellae);
    return false;
  }
  w.record_without_growth();
  return true;
}

// Complete: the ferrite consumed, every later state recorded without growth.
bool complete_take(Walk& w) {
  w.record_without_growth();
  return true;
}

void no_entry(Walk&) {}

}  // namespace

constinit const StageUnit heating_unit{GrowthLaw::none, false, no_entry, heating_take, nullptr, nullptr};
constinit const StageUnit complete_unit{GrowthLaw::none, false, no_entry, complete_take, nullptr, nullptr};

NetworkSource::NetworkSource(std::shared_ptr<const Network> network)
    : loader_([network] { return network; }), held_(std::move(network)) {}

NetworkSource NetworkSource::lazy(NetworkLoader loader) {
  NetworkSource source;
  source.loader_ = std::move(loader);
  return source;
}

std::string final_message(double austenite) { return ".......Final Vaus=  " + free_number(austenite); }

Walk::Walk(const Steel& steel, NetworkSource network, EventSink* events)
    : events_(events), steel_(steel) {
  check_steel(steel);
  equilibrium_ = RunEquilibrium(steel);
  ModelState& s = s_;
  s.ctrl = 0;
  s.time = 0.0;
  s.temp = start_temperature_C;
  s.rint1 = s.rint2 = s.rint3 = 0.0;
  s.tfactor = substeps_per_interval;
  s.extratime = 0.0;
  s.caus = carbon_of_ferrite_front;
  s.j = 0;
  for (int k = 0; k < 7; ++k) s.comp[k] = steel.composition[k];
  s.lalpha = steel.lalpha;
  s.lhypo = steel.lhypo;
  s.leut = steel.leut;
  s.lpearl = steel.lpearl;
  s.lcol = steel.lcol;
  s.ae1 = steel.ac1;
  s.izero = steel.izero;
  s.q = steel.q;

  s.vaus = 0.0;
  s.vper = s.lpearl / s.lhypo;
  s.vffr = s.lalpha / s.lhypo;
  for (int k = 0; k < 8; ++k) s.c[k] = s.comp[k];
  s.c[3] = s.comp[4];  // nickel
  s.c[4] = s.comp[5];  // molybdenum
  s.c[5] = s.comp[3];  // chromium

  network_.load = network.loader();
  network_.network = network.held();  // not loaded: evgvol loads it at the first evaluation
  const double start_kelvin = s.temp + constants::zerokelvin;
  call_volfrac(start_kelvin);  // set-up of the colony geometry
  s.ctrl = 1;
  vek_steel_omega(s.c, s.wdiff, s.xbar, s.t10, s.t20, s.j);
  diffusivity_ = CarbonDiffusivity(s.xbar, s.wdiff, constants::r, constants::boltz, constants::hh);
}

State Walk::feed(double time, double temperature) {
  if (finished_) throw KindError<std::logic_error>(ErrorKind::out_of_order, "a run that has finished takes no more points");
  if (!(time >= 0.0)) {
    throw KindError<std::logic_error>(ErrorKind::out_of_order,
                                      "schedule point at " + free_number(time) +
                                          " s: times of a schedule are not negative (a negative time only ends "
                                          "a schedule file)");
  }
  if (cooling_) {
    // The cooling takes over at the first fall of the temperature once there
    // is austenite: no more austenite forms from here on.
    if (!cooling_->started() && s_.vaus > 0.0 && temperature < s_.temp) start_cooling();
    if (cooling_->started()) {
      cooling_->advance(time, temperature);
      s_.nexttime = time;
      s_.nexttemp = temperature;
      advance_to_next_point();
      return cooled_state(time, temperature);
    }
  }
  s_.nexttime = time;
  s_.nexttemp = temperature;
  process_interval();
  State out = state_now();
  advance_to_next_point();
  return out;
}

void Walk::start_cooling() {
  const ModelState& s = s_;
  cooling_->start(s.time, s.temp, s.vaus, s.vper, s.vffr, austenite::austenite_carbon(s.comp[0], s.vaus, s.vper));
}

State Walk::cooled_state(double time, double temperature) const {
  const CooledFractions f = cooling_->fractions();
  const CoolingMemory& m = cooling_->memory();
  State out{time, temperature, f.austenite, m.prior_pearlite, m.prior_ferrite, stage_, f.austenite_carbon, ferrite_massive_};
  out.cooling_ferrite = f.ferrite;
  out.cooling_pearlite = f.pearlite;
  out.bainite = f.bainite;
  out.martensite = f.martensite;
  out.retained_austenite = m.martensite_begun ? f.austenite : 0.0;
  const CooledHardness h = cooling_->hardness();
  if (!std::isnan(h.hv)) out.hardness_HV = h.hv;
  out.hardness_carbon_capped = h.carbon_capped;
  return out;
}

void check_cooling_options(const CoolingOptions& o) {
  auto refuse = [](const std::string& what) {
    throw KindError<std::invalid_argument>(ErrorKind::out_of_range, what);
  };
  if (!std::isfinite(o.grain_astm)) refuse("austenite grain size (ASTM) " + free_number(o.grain_astm) + ": it must be a finite number");
  if (o.prior_HV && !(*o.prior_HV > 0.0 && std::isfinite(*o.prior_HV))) {
    refuse("prior hardness " + free_number(*o.prior_HV) + " HV: it must be positive and finite");
  }
  if (!std::isfinite(o.quench_temperature_C)) {
    refuse("quench temperature " + free_number(o.quench_temperature_C) + " degC: it must be finite");
  }
  if (!(o.quench_rate_K_per_s > 0.0) || !std::isfinite(o.quench_rate_K_per_s)) {
    refuse("quench rate " + free_number(o.quench_rate_K_per_s) + " K/s: it must be positive and finite");
  }
}

CoolingSteel cooling_steel(const Steel& steel, const CoolingOptions& options) {
  check_cooling_options(options);
  CoolingSteel c;
  c.composition = steel.composition;
  c.grain_astm = options.grain_astm;
  c.ae1_C = steel.ac1;
  c.ae3_C = steel_ac3(steel).value;
  if (!(c.ae3_C > c.ae1_C)) {
    throw SteelError("the cooling needs the steel's Ac3 (" + free_number(c.ae3_C) + " degC, its Ae3) above its Ac1 (" +
                     free_number(c.ae1_C) + " degC)");
  }
  c.ms_formula = options.ms_formula;
  c.prior_HV = options.prior_HV;
  if (steel.equilibrium) {
    // The steel's table above Ae1; at and below it the lever rule's limit.
    c.equilibrium_ferrite = [steel](double t) {
      if (t > steel.ac1) return 1.0 - equilibrium_cap(steel, t);
      return lever_rule_ferrite(steel.composition[0], steel.ac1, steel.ac1 + 1.0, steel.ac1);
    };
  }
  return c;
}

void Walk::set_cooling(const CoolingOptions& options) {
  cooling_.emplace(cooling_steel(steel_, options));
  cooling_options_ = options;
}

// The interval from the current point to the one just fed, taken by the stage
// the walk is in; a stage that ends at its head hands it on to the next.
void Walk::process_interval() {
  while (!stage_unit(stage_).take(*this)) {
  }
  entered_now_ = false;
}

State Walk::finish() {
  if (finished_) throw KindError<std::logic_error>(ErrorKind::out_of_order, "a run finishes once");
  const Stage stage_reached = stage_;
  ModelState& s = s_;
  emit(EventKind::end_of_schedule, end_text);
  if (cooling_ && cooling_->started()) {
    finished_ = true;
    stage_ = Stage::complete;
    return cooled_state(s.time, s.temp);
  }
  const double tempk = s.temp + constants::zerokelvin;
  call_volfrac(tempk);
  finished_ = true;
  stage_ = Stage::complete;
  if (cooling_) {
    // A history that ends at its peak: quenched from its last point as the
    // options say, through the same models. The state keeps the last point's
    // time and temperature, with the fractions after the quench.
    start_cooling();
    if (s.vaus > 0.0 && s.temp > cooling_options_.quench_temperature_C) {
      cooling_->advance(s.time + (s.temp - cooling_options_.quench_temperature_C) / cooling_options_.quench_rate_K_per_s,
                        cooling_options_.quench_temperature_C);
    }
    State out = cooled_state(s.time, s.temp);
    out.stage = stage_reached;
    return out;
  }
  return State{s.time, s.temp, s.vaus, s.vper, s.vffr, stage_reached,
               austenite::austenite_carbon(s.comp[0], s.vaus, s.vper), ferrite_massive_};
}

StageReport Walk::stage_report() const {
  const StageUnit& unit = stage_unit(stage_);
  StageReport r;
  r.stage = stage_;
  r.law = unit.law;
  r.capped = unit.capped;
  r.cap = s_.eqvaus;
  if (unit.report != nullptr) unit.report(s_, r);
  if (closed_form_ && unit.law != GrowthLaw::none) {
    r.rate_start = rate_start_;
    r.rate_end = rate_end_;
  }
  r.substeps = s_.tfactor;
  r.austenite = s_.vaus;
  r.pearlite = s_.vper;
  r.ferrite = s_.vffr;
  return r;
}

void Walk::set_substeps(int substeps) {
  if (substeps < 1) throw std::invalid_argument("a processed interval needs at least 1 sub-step");
  s_.tfactor = substeps;
}

void Walk::rewind_to(const Walk& earlier) {
  if (this == &earlier) return;
  if (network_.ctrl == 0 || earlier.network_.ctrl != 0) {
    *this = earlier;
    return;
  }
  // The network loaded since: its handle and what its load formed, kept by
  // value (copying the memory would copy its loader, an allocation).
  const std::shared_ptr<const Network> network = network_.network;
  const NetworkInputs xnn = network_.xnn;
  const NetworkUnits composition_sum = network_.composition_sum;
  const int ctrl = network_.ctrl;
  *this = earlier;
  network_.network = network;
  network_.xnn = xnn;
  network_.composition_sum = composition_sum;
  network_.ctrl = ctrl;
}

bool Walk::clip(bool absolute_duration) {
  ModelState& s = s_;
  const ProcessedPart part = clip_interval(s.time, s.temp, s.nexttime, s.nexttemp, s.ae1, absolute_duration);
  if (part.kind == ClipCase::none) return false;
  s.inctemp = part.inctemp;
  s.inctime = part.inctime;
  part_start_ = part.start;
  return true;
}

double Walk::equilibrium_fraction() const {
  const ModelState& s = s_;
  return equilibrium_.cap(s.comp, s.temp, s.ae1);
}

State Walk::state_now() const {
  return State{s_.nexttime, s_.nexttemp, s_.vaus, s_.vper, s_.vffr, stage_,
               austenite::austenite_carbon(s_.comp[0], s_.vaus, s_.vper), ferrite_massive_};
}

void Walk::fraction_sum_off(double total) {
  if (events_ != nullptr) emit(EventKind::fraction_sum_off, "Error in total volume fractions " + free_number(total), total);
}

Run::Run(const Steel& steel, NetworkSource network, EventSink* events)
    : walk_(std::make_unique<Walk>(steel, std::move(network), events)) {}
Run::~Run() = default;
Run::Run(Run&&) noexcept = default;
Run& Run::operator=(Run&&) noexcept = default;
Run::Run(const Run& other) : walk_(std::make_unique<Walk>(*other.walk_)) {}
Run& Run::operator=(const Run& other) {
  if (this != &other) {
    if (walk_) {
      *walk_ = *other.walk_;  // reuses the memories' storage
    } else {
      walk_ = std::make_unique<Walk>(*other.walk_);
    }
  }
  return *this;
}
void Run::rewind_to(const Run& earlier) { walk_->rewind_to(*earlier.walk_); }
void Run::set_events(EventSink* events) { walk_->set_events(events); }

State Run::feed(double time, double temperature) { return walk_->feed(time, temperature); }
State Run::finish() { return walk_->finish(); }
bool Run::finished() const { return walk_->finished(); }
Stage Run::stage() const { return walk_->stage(); }
StageReport Run::stage_report() const { return walk_->stage_report(); }
void Run::set_substeps(int substeps) { walk_->set_substeps(substeps); }
void Run::set_closed_form_growth(bool on) { walk_->set_closed_form_growth(on); }
void Run::set_cooling(const CoolingOptions& options) { walk_->set_cooling(options); }
bool Run::cooling() const { return walk_->cooling(); }
bool Run::cooling_started() const { return walk_->cooling_started(); }
bool Run::cools_next(double temperature) const { return walk_->cools_next(temperature); }
const ModelState& Run::model_state() const { return walk_->model_state(); }
long Run::substeps() const { return walk_->substeps(); }
void Run::set_repeat_shortcuts(bool on) { walk_->set_repeat_shortcuts(on); }

}  // namespace austenite
