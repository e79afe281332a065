// The walk along the schedule and the three growth stages, fed one point at a
// time.
//
// The walk is a state machine over six phases: heating, the three growth
// stages, completed, and the end of the schedule. A phase is left or entered
// only at the head of an interval, that is, when its end point arrives; the
// interval at whose head a new phase is entered is processed by the new phase.
// Every interval that reaches above Ac1 is clipped at Ac1 and divided into
// sub-steps; at every sub-step the stage's front advances at a velocity set by
// the diffusion of carbon in austenite, and the phase fractions follow from the
// fronts.

#include "model/engine.hpp"

#include "carbon/carbon.hpp"
#include "model/clip.hpp"
#include "carbon/phase_diagram.hpp"
#include "model/constants.hpp"
#include "numtext/numtext.hpp"
#include "model/run_bytes.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

namespace austenite {
namespace {

// Fixed numbers of the walk and the stages.
constexpr int substeps_per_interval = 1000;         // tfactor
constexpr double carbon_of_ferrite_front = 0.0361;  // caus, mole fraction
constexpr double starting_front = front_seed;       // m, rint1 and rint2 at the start of their stages
constexpr double slowest_colony_front = 1.0e-08;    // m/s, smallest vave with a carry-over time
constexpr double cm2_per_m2 = 10000.0;

// Lamella discs per colony are counted in a 32-bit integer: 2n + 1 fits as long
// as (lcol / 2) / leut stays below 2^30.
constexpr double most_lamellae_quotient = 1073741824.0;

constexpr const char* lamellae_begin_text = "...The austenitisation of pearlite begins...";
constexpr const char* colonies_begin_text = "...Steady growth of austenite in pearlite colonies...";
constexpr const char* ferrite_begin_text = "... Austenitisation of ferrite ...";
constexpr const char* completed_text = "Austenitisation of ferrite completed";
constexpr const char* end_text = "End of Time - Temperature data";

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

void require_positive(double value, const char* name, const char* meaning) {
  if (!(value > 0.0)) {
    throw SteelError(std::string(name) + " (" + meaning + ") = " + free_number(value) +
                     " m; every length of line 2 must be positive");
  }
}

// The two directions of the saved state: one list of fields (Walk::visit)
// serves both, so that what is saved is what is loaded.
struct SaveFields {
  ByteWriter& out;
  void f64(const double& v) { out.f64(v); }
  void f32(const float& v) { out.f32(v); }
  void i32(const int& v) { out.i64(v); }
  void i64(const long& v) { out.i64(v); }
  void flag(const bool& v) { out.u8(v); }
  void size(const std::size_t& v) { out.u64(v); }
  void f64s(const std::vector<double>& v) {
    out.u64(v.size());
    for (const double& x : v) f64(x);
  }
  void i32s(const std::vector<int>& v) {
    out.u64(v.size());
    for (const int& x : v) i32(x);
  }
  void sizes(const std::vector<std::size_t>& v) {
    out.u64(v.size());
    for (const std::size_t& x : v) size(x);
  }
};

struct LoadFields {
  ByteReader& in;
  void f64(double& v) { v = in.f64(); }
  void f32(float& v) { v = in.f32(); }
  void i32(int& v) {
    const std::int64_t x = in.i64();
    if (x < INT32_MIN || x > INT32_MAX) throw RunBytesError("saved run: a counter out of range (the buffer is damaged)");
    v = static_cast<int>(x);
  }
  void i64(long& v) { v = static_cast<long>(in.i64()); }
  void flag(bool& v) { v = in.u8(); }
  void size(std::size_t& v) { v = static_cast<std::size_t>(in.u64()); }
  void f64s(std::vector<double>& v) {
    v.resize(in.length(8));
    for (double& x : v) f64(x);
  }
  void i32s(std::vector<int>& v) {
    v.resize(in.length(8));
    for (int& x : v) i32(x);
  }
  void sizes(std::vector<std::size_t>& v) {
    v.resize(in.length(8));
    for (std::size_t& x : v) size(x);
  }
};

// Every field of the model's state record, in its order.
template <class Io, class S>
void visit_model_state(Io& io, S& s) {
  io.i32(s.tfactor), io.f64(s.caus), io.i32(s.j);
  io.i32(s.ctrl);
  io.f64(s.time), io.f64(s.temp), io.f64(s.nexttime), io.f64(s.nexttemp), io.f64(s.inctime), io.f64(s.inctemp);
  io.f64(s.tempk), io.i32(s.i), io.f64(s.extratime);
  for (auto& x : s.comp) io.f64(x);
  io.f64(s.lalpha), io.f64(s.lhypo), io.f64(s.leut), io.f64(s.lpearl), io.f64(s.lcol), io.f64(s.ae1);
  io.f64(s.izero), io.f64(s.q);
  for (auto& x : s.c) io.f64(x);
  io.f64(s.xbar), io.f64(s.wdiff), io.f64(s.t10), io.f64(s.t20);
  io.f64(s.rint1), io.f64(s.rint3), io.f64(s.rint2), io.f64(s.bigr), io.f64(s.vint), io.f32(s.vave);
  io.f64(s.diffcm), io.f64(s.diffm), io.f64(s.causcem), io.f64(s.causfer), io.f64(s.cferinf), io.f64(s.eqvaus);
  io.f64(s.vaus), io.f64(s.vper), io.f64(s.vffr);
}

// Every field of volfrac's memory that a run changes, the work-saving copies
// included (they change no bit, but a loaded run then does the same work as
// the saved one). Left out, as the steel sets them up afresh at load: the
// colony's discs (disc_radius, twice_radius, whole_area, same_disc_as, fixed
// by the set-up call from lcol and leut), and the work space of a sum
// (disc_term, partly_covered, lens_*), written before it is read in every sum,
// and the number of the set-up that formed them (geometry).
template <class Io, class M>
void visit_volfrac_memory(Io& io, M& m) {
  io.f64(m.rcol), io.i32(m.n), io.f64(m.atot), io.f64(m.it), io.f64(m.vtrf);
  io.flag(m.left_radii_rising), io.size(m.first_partly_hint);
  io.f64s(m.whole_term);
  io.flag(m.whole_terms_known), io.f64(m.whole_terms_it), io.f64(m.term_scale);
  io.flag(m.rate_known), io.f64(m.rate_tempk), io.f64(m.rate);
  io.f64(m.widest_disc), io.flag(m.sum_known), io.f64(m.sum_rint3), io.f64(m.sum_it), io.f64(m.sum_vtrfe);
  io.flag(m.avrami_known), io.f64(m.avrami_vtrfe), io.f64(m.avrami_vtrf);
  io.flag(m.fractions_known);
  for (auto& x : m.fractions_key) io.f64(x);
  for (auto& x : m.fractions) io.f64(x);
}

// A new field in either record must be added to its list above.
static_assert(sizeof(void*) != 8 || sizeof(ModelState) == 456, "ModelState changed: update visit_model_state");
static_assert(sizeof(void*) != 8 || sizeof(VolfracValues) == 272, "VolfracValues changed: update visit_volfrac_memory");
static_assert(sizeof(void*) != 8 || sizeof(VolfracMemory) == 520, "VolfracMemory changed: update visit_volfrac_memory");

// What identifies the network and the equilibrium table a run was saved with.
std::uint64_t fingerprint(const Network& network) {
  ByteWriter w;
  for (const auto& row : network.weights)
    for (double x : row) w.f64(x);
  for (double x : network.bias) w.f64(x);
  for (double x : network.huweights) w.f64(x);
  w.f64(network.hubias);
  for (double x : network.minimum) w.f64(x);
  for (double x : network.range) w.f64(x);
  return fnv1a64(w.bytes());
}

std::uint64_t fingerprint(const EquilibriumTable* table) {
  if (table == nullptr) return 0;
  ByteWriter w;
  const auto& c = table->columns();
  for (const auto* column : {&c.temperature_C, &c.austenite_fraction, &c.c_gamma_alpha, &c.c_gamma_theta, &c.c_alpha_gamma}) {
    w.u64(column->size());
    for (double x : *column) w.f64(x);
  }
  return fnv1a64(w.bytes()) | 1U;  // never 0, the built-in fits' mark
}

bool same_steel(const ModelState& a, const ModelState& b) {
  for (std::size_t k = 0; k < a.comp.size(); ++k)
    if (!same_bits(a.comp[k], b.comp[k])) return false;
  return same_bits(a.lalpha, b.lalpha) && same_bits(a.lhypo, b.lhypo) && same_bits(a.leut, b.leut) &&
         same_bits(a.lpearl, b.lpearl) && same_bits(a.lcol, b.lcol) && same_bits(a.ae1, b.ae1) &&
         same_bits(a.izero, b.izero) && same_bits(a.q, b.q);
}

}  // namespace

void check_steel(const Steel& steel) {
  require_positive(steel.lalpha, "lalpha", "ferrite half-thickness");
  require_positive(steel.lhypo, "lhypo", "ferrite-plus-pearlite half-thickness");
  require_positive(steel.leut, "leut", "pearlite interlamellar spacing");
  require_positive(steel.lpearl, "lpearl", "pearlite half-thickness");
  require_positive(steel.lcol, "lcol", "pearlite colony diameter");
  // The fronts of the first two stages start at 10 nm; a spacing at or below
  // that leaves the colony front no room (its speed goes with
  // log(spacing / seed)): no austenite would ever form.
  if (!(steel.leut > starting_front)) {
    throw SteelError("leut (pearlite interlamellar spacing) = " + free_number(steel.leut) +
                     " m is not above the " + free_number(starting_front) +
                     " m at which the austenite fronts start: the pearlite would never transform");
  }
  // Starting fractions the model divides out of the lengths must be numbers:
  // a repeat-unit half-thickness of 1e-320 m makes them infinite.
  const double pearlite = steel.lpearl / steel.lhypo;
  const double ferrite = steel.lalpha / steel.lhypo;
  if (!std::isfinite(pearlite) || !std::isfinite(ferrite)) {
    throw SteelError("lhypo (ferrite-plus-pearlite half-thickness) = " + free_number(steel.lhypo) +
                     " m makes the starting fractions pearlite " + free_number(pearlite) + " and ferrite " +
                     free_number(ferrite) + ": not finite numbers");
  }
  if (!(steel.izero >= 0.0) || !std::isfinite(steel.izero)) {
    throw SteelError("izero (nucleation site term) = " + free_number(steel.izero) +
                     ": it must be a finite number of 0 or more");
  }
  if (!(steel.q >= 0.0) || !std::isfinite(steel.q)) {
    throw SteelError("q (nucleation barrier term) = " + free_number(steel.q) +
                     ": it must be a finite number of 0 or more");
  }
  const double lamellae = (steel.lcol / 2.0) / steel.leut;
  if (!(lamellae < most_lamellae_quotient)) {
    throw SteelError("colony diameter lcol = " + free_number(steel.lcol) + " m and spacing leut = " +
                     free_number(steel.leut) + " m give " + free_number(2.0 * std::trunc(lamellae) + 1.0) +
                     " lamellae per colony, more than a 32-bit count holds");
  }
  if (const std::string problem = carbon_problem(steel.composition); !problem.empty()) throw SteelError(problem);
  // The diagram maps Ac1 and Ac3 onto the two fitted lines: they must be two
  // temperatures in the right order. A table brings its own Ac3.
  if (steel.ac3 || (steel.diagram == Diagram::steel && !steel.equilibrium)) {
    const SteelAc3 ac3 = steel_ac3(steel);
    if (!std::isfinite(ac3.value) || !(ac3.value > steel.ac1)) {
      throw SteelError("Ac3 = " + free_number(ac3.value) + " degC " + ac3_source_text(ac3.source) +
                       " is not above Ac1 = " + free_number(steel.ac1) +
                       " degC: a hypoeutectoid steel turns wholly to austenite above its Ac1");
    }
  }
}

SteelAc3 steel_ac3(const Steel& steel) {
  if (steel.ac3) return {*steel.ac3, Ac3Source::given};
  if (steel.equilibrium) {
    const auto& c = steel.equilibrium->columns();
    // Fractions are at most 1, so the interpolation first reaches 1 at a row.
    for (std::size_t k = 0; k < c.temperature_C.size(); ++k) {
      if (c.austenite_fraction[k] >= 1.0) return {c.temperature_C[k], Ac3Source::table};
    }
  }
  return {andrews_ac3(steel.composition), Ac3Source::andrews};
}

std::string ac3_source_text(Ac3Source source) {
  switch (source) {
    case Ac3Source::given: return "as given";
    case Ac3Source::table: return "from the equilibrium table";
    case Ac3Source::andrews: break;
  }
  return "by Andrews' formula (910 - 203 sqrt(C) - 15.2 Ni + 44.7 Si + 104 V + 31.5 Mo + 13.1 W, wt.%)";
}

std::string carbon_problem(const std::array<double, 7>& composition) {
  // A carbon mole fraction below 1e-4 truncates to xbar = 0, for which the
  // diffusivity comes out negative and the fronts would move backwards.
  std::array<double, 10> c{};
  for (int k = 0; k < 7; ++k) c[k] = composition[k];
  c[3] = composition[4];  // nickel
  c[4] = composition[5];  // molybdenum
  c[5] = composition[3];  // chromium
  double wdiff = 0.0, xbar = 0.0, t10 = 0.0, t20 = 0.0;
  const int weight_percent = 0;
  vek_steel_omega(c, wdiff, xbar, t10, t20, weight_percent);
  if (xbar > 0.0) return {};
  return "carbon content " + free_number(composition[0]) + " wt.% gives a carbon mole fraction of " + free_number(c[0]) +
         ", which truncates to 0 at four decimals: the model needs at least 0.0001 (about 0.0022 wt.% carbon)";
}

NetworkSource::NetworkSource(std::shared_ptr<const Network> network)
    : loader_([network = std::move(network)] { return network; }) {}

NetworkSource NetworkSource::lazy(NetworkLoader loader) {
  NetworkSource source;
  source.loader_ = std::move(loader);
  return source;
}

double equilibrium_cap(const Steel& steel, double temp) {
  if (!steel.equilibrium) {
    std::array<double, 8> comp{};
    for (int k = 0; k < 7; ++k) comp[k] = steel.composition[k];
    return evaleqvaus(comp, temp, steel.ac1);
  }
  return temp < steel.ac1 ? 0.0 : steel.equilibrium->austenite_fraction(temp);
}

std::string final_message(double austenite) { return ".......Final Vaus=  " + free_number(austenite); }

class Run::Walk final : private FractionSumListener {
 public:
  Walk(const Steel& steel, NetworkSource network, EventSink* events)
      : events_(events), equilibrium_(steel.equilibrium) {
    check_steel(steel);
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
    const double start_kelvin = s.temp + constants::zerokelvin;
    call_volfrac(start_kelvin);  // set-up of the colony geometry
    s.ctrl = 1;
    vek_steel_omega(s.c, s.wdiff, s.xbar, s.t10, s.t20, s.j);
    diffusivity_ = CarbonDiffusivity(s.xbar, s.wdiff, constants::r, constants::boltz, constants::hh);
  }

  State feed(double time, double temperature) {
    if (phase_ == Phase::end_of_run) {
      throw KindError<std::logic_error>(ErrorKind::out_of_order, "a run that has finished takes no more points");
    }
    if (!(time >= 0.0)) {
      throw KindError<std::logic_error>(ErrorKind::out_of_order,
                                        "schedule point at " + free_number(time) +
                                            " s: times of a schedule are not negative (a negative time only ends "
                                            "a schedule file)");
    }
    s_.nexttime = time;
    s_.nexttemp = temperature;
    process_interval();
    State out = state_now();
    advance_to_next_point();
    return out;
  }

  State finish() {
    if (phase_ == Phase::end_of_run) {
      throw KindError<std::logic_error>(ErrorKind::out_of_order, "a run finishes once");
    }
    const Stage stage_reached = stage();
    ModelState& s = s_;
    emit(EventKind::end_of_schedule, end_text);
    const double tempk = s.temp + constants::zerokelvin;
    call_volfrac(tempk);
    phase_ = Phase::end_of_run;
    return State{s.time, s.temp, s.vaus, s.vper, s.vffr, stage_reached,
                 austenite::austenite_carbon(s.comp[0], s.vaus, s.vper)};
  }

  bool finished() const { return phase_ == Phase::end_of_run; }

  Stage stage() const {
    switch (phase_) {
      case Phase::heating: return Stage::heating;
      case Phase::first_stage: return Stage::pearlite_lamellae;
      case Phase::second_stage:
      case Phase::second_stage_wait: return Stage::pearlite_colonies;
      case Phase::third_stage: return Stage::ferrite;
      case Phase::completed:
      case Phase::end_of_run: return Stage::complete;
    }
    return Stage::heating;
  }

  void set_substeps(int substeps) {
    if (substeps < 1) throw std::invalid_argument("a processed interval needs at least 1 sub-step");
    s_.tfactor = substeps;
  }

  const ModelState& model_state() const { return s_; }
  long substeps() const { return substeps_; }
  void set_repeat_shortcuts(bool on) { repeat_shortcuts_ = on; }

  void write_state(ByteWriter& out) const {
    out.u64(fingerprint(equilibrium_.get()));
    SaveFields io{out};
    visit(io, *this);
    out.i64(static_cast<int>(phase_));
    const bool has_network = network_.loaded() && network_.network;
    out.u8(has_network);
    if (has_network) out.u64(fingerprint(*network_.network));
  }

  // Over a walk just made from the steel and network passed in.
  void read_state(ByteReader& in) {
    if (in.u64() != fingerprint(equilibrium_.get())) {
      throw RunBytesError("saved run: the steel's equilibrium is not the one the run was saved with");
    }
    const ModelState fresh = s_;
    const VolfracMemory fresh_memory = volfrac_memory_;
    LoadFields io{in};
    visit(io, *this);
    if (!same_steel(fresh, s_)) throw RunBytesError("saved run: the steel passed in is not the one the run was saved with");
    check_loaded_geometry(fresh_memory);
    const std::int64_t phase = in.i64();
    if (phase < 0 || phase > static_cast<int>(Phase::end_of_run)) {
      throw RunBytesError("saved run: a phase of the walk of " + std::to_string(phase) + " (the buffer is damaged)");
    }
    phase_ = static_cast<Phase>(phase);
    const bool has_network = in.u8();
    if (has_network != network_.loaded()) throw RunBytesError("saved run: the network's state is inconsistent (the buffer is damaged)");
    if (has_network) {
      const std::uint64_t saved = in.u64();
      if (!network_.load) throw std::logic_error("the saved run had its network; a network must be passed in to load it");
      network_.network = network_.load();
      if (!network_.network) throw std::logic_error("the network source gave no network");
      if (fingerprint(*network_.network) != saved) {
        throw RunBytesError("saved run: the network passed in is not the one the run was saved with");
      }
    }
    diffusivity_ = CarbonDiffusivity(s_.xbar, s_.wdiff, constants::r, constants::boltz, constants::hh);
  }

  void set_events(EventSink* events) { events_ = events; }

  void rewind_to(const Walk& earlier) {
    if (this == &earlier) return;
    EvgvolMemory loaded;
    const bool keep_network = network_.ctrl != 0 && earlier.network_.ctrl == 0;
    if (keep_network) loaded = network_;
    *this = earlier;
    if (keep_network) network_ = std::move(loaded);
  }

 private:
  // The colony geometry of a loaded run is the one its steel sets up, and the
  // index into it stays inside it: the checksum finds damage, this keeps a
  // buffer made by hand from leading the sums outside their arrays.
  void check_loaded_geometry(const VolfracMemory& fresh) const {
    const VolfracMemory& m = volfrac_memory_;
    const bool sound = m.n == fresh.n && same_bits(m.rcol, fresh.rcol) && same_bits(m.atot, fresh.atot) &&
                       same_bits(m.term_scale, fresh.term_scale) && m.left_radii_rising == fresh.left_radii_rising &&
                       same_bits(m.widest_disc, fresh.widest_disc) && m.whole_term.size() == fresh.whole_term.size() &&
                       m.first_partly_hint <= fresh.disc_radius.size() && s_.tfactor >= 1 && s_.j == 0 &&
                       (network_.ctrl == 0 || network_.loaded());
    if (!sound) throw RunBytesError("saved run: the state does not fit the steel's colony geometry (the buffer is damaged)");
  }

  // Everything a run changes but its phase and its network, in one list.
  template <class Io, class W>
  static void visit(Io& io, W& w) {
    visit_model_state(io, w.s_);
    visit_volfrac_memory(io, w.volfrac_memory_);
    for (auto& x : w.network_.xnn) io.f64(x);
    for (auto& x : w.network_.composition_sum) io.f64(x);
    io.i32(w.network_.ctrl);
    io.flag(w.third_stage_first_interval_), io.i64(w.substeps_), io.f64(w.part_start_);
    io.flag(w.diffusion_known_);
    auto& d = w.diffusion_;
    io.f64(d.tempk), io.f64(d.causcem), io.f64(d.causfer), io.f64(d.cferinf), io.f64(d.diffcm), io.f64(d.diffm);
    io.f64(d.cementite_drive), io.f64(d.ferrite_drive);
  }

  // The second stage waits at or below Ac1 in a phase of its own, from which it
  // re-enters itself when the schedule rises above Ac1 again.
  enum class Phase { heating, first_stage, second_stage, second_stage_wait, third_stage, completed, end_of_run };

  void emit(EventKind kind, std::string text, double value = 0.0) {
    if (events_ != nullptr) events_->on_event(Event{kind, std::move(text), value});
  }

  void fraction_sum_off(double total) override {
    if (events_ != nullptr) emit(EventKind::fraction_sum_off, "Error in total volume fractions " + free_number(total), total);
  }

  State state_now() const {
    return State{s_.nexttime, s_.nexttemp, s_.vaus, s_.vper, s_.vffr, stage(),
                 austenite::austenite_carbon(s_.comp[0], s_.vaus, s_.vper)};
  }

  // True when volfrac_repeat served the call (the fractions only repeated).
  bool call_volfrac(const double& tempk) {
    ModelState& s = s_;
    // Most sub-steps of a constant temperature only repeat the last fractions.
    if (s.ctrl != 0 && volfrac_repeat(s.lalpha, s.lhypo, s.lpearl, s.lcol, s.rint1, s.rint2, s.rint3, s.vaus, s.vper,
                                      s.vffr, tempk, volfrac_memory_, this))
      return true;
    volfrac_evaluate(s.comp, s.lalpha, s.lhypo, s.leut, s.lpearl, s.lcol, s.rint1, s.rint2, s.rint3, s.vaus, s.vper, s.vffr,
                     s.ctrl, s.izero, s.q, tempk, volfrac_memory_, network_, this);
    return false;
  }

  void advance_to_next_point() {
    s_.time = s_.nexttime;
    s_.temp = s_.nexttemp;
  }

  // The interval from the current point to the one just fed, by the phase the
  // walk is in; phases that end at its head hand it on to the next phase.
  void process_interval() {
    for (;;) {
      switch (phase_) {
        case Phase::heating:
          if (s_.nexttemp > s_.ae1) {
            enter_first_stage();
            continue;
          }
          record_without_growth();
          return;
        case Phase::first_stage:
          if (!clip()) {
            phase_ = Phase::heating;
            continue;
          }
          if (s_.rint1 >= s_.bigr) {
            enter_second_stage();
            continue;
          }
          first_stage_interval();
          return;
        case Phase::second_stage:
          if (!clip()) {
            phase_ = Phase::second_stage_wait;
            continue;
          }
          if (s_.vper < pearlite_consumed) {
            enter_third_stage();
            continue;
          }
          second_stage_interval();
          return;
        case Phase::second_stage_wait:
          if (s_.nexttemp > s_.ae1) {
            enter_second_stage();
            continue;
          }
          record_without_growth();
          return;
        case Phase::third_stage:
          if (!third_stage_first_interval_ && !clip(true)) {
            record_without_growth();
            return;
          }
          third_stage_first_interval_ = false;
          if (s_.rint2 >= s_.bigr) {
            emit(EventKind::ferrite_completed, completed_text);
            phase_ = Phase::completed;
            continue;
          }
          third_stage_interval();
          return;
        case Phase::completed:
          record_without_growth();
          return;
        case Phase::end_of_run:
          return;
      }
    }
  }

  void record_without_growth() {
    const double tempk = s_.temp + constants::zerokelvin;
    call_volfrac(tempk);
  }

  // Clips the interval at hand at ae1: sets inctemp and inctime and the
  // temperature at which the processed part starts; false when nothing of it
  // lies above ae1.
  bool clip(bool absolute_duration = false) {
    ModelState& s = s_;
    const ProcessedPart part = clip_interval(s.time, s.temp, s.nexttime, s.nexttemp, s.ae1, absolute_duration);
    if (part.kind == ClipCase::none) return false;
    s.inctemp = part.inctemp;
    s.inctime = part.inctime;
    part_start_ = part.start;
    return true;
  }

  void divide_into_substeps() {
    s_.inctime = s_.inctime / static_cast<double>(s_.tfactor);
    s_.inctemp = s_.inctemp / static_cast<double>(s_.tfactor);
  }

  // The sub-steps of a processed part: growth, then the fractions at the
  // sub-step temperature. Every pass is made, even past the front's limit.
  //
  // In the second stage at a constant temperature (inctemp 0: the same tempk
  // at every sub-step), a sub-step whose fractions only repeated the last ones
  // leaves the next one the same velocity (formed from the same bits) and so
  // the same step of the colony front; while volfrac would serve that front
  // too, the next sub-steps change nothing but the front, and they are made as
  // its additions alone.
  //
  // At a constant temperature a sub-step whose fractions only repeated and
  // that left every front and fraction as it found them (a front stopped at
  // the equilibrium fraction, or one whose step no longer changes its bits)
  // hands the next sub-step the very inputs it had: the growth forms the same
  // velocity from the same bits, and volfrac, whose memory a repeat leaves
  // alone, repeats again. The rest of the interval then only repeats it: its
  // sub-steps are served at once, telling the listener as each would.
  template <class Growth>
  void substep(Growth grow, bool colony_front = false) {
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
      if (colony_front && isothermal && repeated && repeat_shortcuts_) {
        const double step = static_cast<double>(s.vave) * s.inctime;
        while (s.i < s.tfactor) {
          const double next = s.rint3 + step;
          if (!volfrac_repeat_moved_front(next, s.tempk, volfrac_memory_, this)) break;
          ++s.i;
          s.rint3 = next;
        }
      }
    }
  }

  // What a sub-step can change of the fronts and fractions.
  struct Fronts {
    double values[6] = {};
    bool same(const Fronts& other) const {
      for (int k = 0; k < 6; ++k)
        if (!same_bits(values[k], other.values[k])) return false;
      return true;
    }
  };
  Fronts fronts() const { return Fronts{{s_.rint1, s_.rint2, s_.rint3, s_.vaus, s_.vper, s_.vffr}}; }

  // Interface carbon and the diffusivity in m^2/s at the sub-step temperature,
  // with the two carbon-content ratios that drive the fronts. All depend on
  // tempk alone during a run, so the values of the last temperature are
  // reused: an isothermal interval asks for them at the same temperature at
  // every sub-step.
  struct Diffusion {
    double tempk = 0.0;  // K, the temperature they were formed at
    double causcem = 0.0, causfer = 0.0, cferinf = 0.0, diffcm = 0.0;
    double diffm = 0.0;          // m^2/s
    double cementite_drive = 0.0;  // |(causcem - causfer) / (causfer - cferinf)|
    double ferrite_drive = 0.0;    // |(caus - causfer) / (causfer - cferinf)|
  };

  const Diffusion& interface_diffusion() {
    ModelState& s = s_;
    if (!diffusion_known_ || diffusion_.tempk != s.tempk) {
      getcomp(s.tempk, s.causcem, s.causfer, s.cferinf);
      if (equilibrium_) equilibrium_->interface_carbon(s.tempk - constants::zerokelvin, s.causcem, s.causfer, s.cferinf);
      s.diffcm = diffusivity_.at(s.tempk);  // vek_steel_diffus with the run's xbar and wdiff
      diffusion_known_ = true;
      diffusion_.tempk = s.tempk;
      diffusion_.causcem = s.causcem;
      diffusion_.causfer = s.causfer;
      diffusion_.cferinf = s.cferinf;
      diffusion_.diffcm = s.diffcm;
      diffusion_.diffm = s.diffcm / cm2_per_m2;
      diffusion_.cementite_drive = std::fabs((s.causcem - s.causfer) / (s.causfer - s.cferinf));
      diffusion_.ferrite_drive = std::fabs((s.caus - s.causfer) / (s.causfer - s.cferinf));
    } else {
      s.causcem = diffusion_.causcem;
      s.causfer = diffusion_.causfer;
      s.cferinf = diffusion_.cferinf;
      s.diffcm = diffusion_.diffcm;
    }
    s.diffm = diffusion_.diffm;
    return diffusion_;
  }

  // What a front velocity of the second or third stage was formed from within
  // one interval (with the interval's eqvaus and, in the second stage, rint1,
  // which stay fixed): the same bits give the same velocity and the same
  // interface carbon in the state.
  struct VelocityInputs {
    bool known = false;
    double inputs[3] = {};
    bool same(double tempk, double vaus, double front = 0.0) const {
      return known && same_bits(inputs[0], tempk) && same_bits(inputs[1], vaus) && same_bits(inputs[2], front);
    }
    void keep(double tempk, double vaus, double front = 0.0) {
      known = true;
      inputs[0] = tempk;
      inputs[1] = vaus;
      inputs[2] = front;
    }
  };

  // The cap of the second and third stages, at the interval's starting
  // temperature: the built-in lever rule, or the steel's table at and above Ac1.
  double equilibrium_fraction() const {
    const ModelState& s = s_;
    if (!equilibrium_) return evaleqvaus(s.comp, s.temp, s.ae1);
    return s.temp < s.ae1 ? 0.0 : equilibrium_->austenite_fraction(s.temp);
  }

  // Austenite grows in the pearlite lamellae, front rint1 up to leut. Every
  // entry starts the front afresh.
  void enter_first_stage() {
    emit(EventKind::pearlite_lamellae_begin, lamellae_begin_text);
    s_.bigr = s_.leut;
    s_.rint1 = starting_front;
    phase_ = Phase::first_stage;
  }

  void first_stage_interval() {
    ModelState& s = s_;
    divide_into_substeps();
    substep([&] {
      const Diffusion& d = interface_diffusion();
      s.vint = (d.diffm / s.rint1) * d.cementite_drive;
      s.rint1 = s.rint1 + s.vint * s.inctime;
    });
    if (s.rint1 >= s.bigr) {
      s.extratime = std::fabs((s.rint1 - s.vint * s.inctime - s.bigr) / s.vint);
      s.rint1 = s.bigr;
    }
  }

  // Austenite spreads across the pearlite colonies, front rint3 up to lcol.
  // Every entry, also after a wait below Ac1, restarts the front at rint1.
  void enter_second_stage() {
    emit(EventKind::pearlite_colonies_begin, colonies_begin_text);
    s_.bigr = s_.lcol;
    s_.rint3 = s_.rint1;
    phase_ = Phase::second_stage;
  }

  void second_stage_interval() {
    ModelState& s = s_;
    divide_into_substeps();
    // The equilibrium fraction is taken at the temperature of the interval's
    // start, and the lamella front rint1 stands still in this stage: both are
    // fixed for the whole interval.
    s.eqvaus = equilibrium_fraction();
    // The colony-front velocity then depends on the temperature and on vaus
    // alone, and the last one is kept with them.
    const double log_spread = std::log(s.rint1) - std::log(starting_front);
    VelocityInputs known;
    substep([&] {
      if (!known.same(s.tempk, s.vaus)) {
        if (s.vaus >= s.eqvaus) {
          s.vave = 0.0f;
        } else {
          const Diffusion& d = interface_diffusion();
          s.vave = static_cast<float>((d.diffm / s.rint1) * log_spread * d.cementite_drive);
        }
        known.keep(s.tempk, s.vaus);
      }
      s.rint3 = s.rint3 + static_cast<double>(s.vave) * s.inctime;
    }, true);
    if (s.rint3 >= s.bigr) {
      const double vave = s.vave;
      if (vave >= slowest_colony_front) {
        s.extratime = std::fabs((s.rint3 - vave * s.inctime - s.bigr) / vave);
        s.rint3 = s.bigr;
      } else {
        s.extratime = 0.0;
      }
    }
  }

  // Austenite consumes the ferrite, front rint2 up to lalpha. Entered once, with
  // the increments of its first interval already formed by the second stage.
  void enter_third_stage() {
    emit(EventKind::ferrite_begin, ferrite_begin_text);
    s_.bigr = s_.lalpha;
    s_.rint2 = starting_front;
    third_stage_first_interval_ = true;
    phase_ = Phase::third_stage;
  }

  void third_stage_interval() {
    ModelState& s = s_;
    s.inctime = s.inctime + s.extratime;
    divide_into_substeps();
    s.extratime = 0.0;
    s.eqvaus = equilibrium_fraction();  // at the interval's start, as in the second stage
    // The velocity of the ferrite front depends on the temperature, vaus and
    // the front itself, and the last one is kept with them.
    VelocityInputs known;
    substep([&] {
      if (!known.same(s.tempk, s.vaus, s.rint2)) {
        if (s.vaus >= s.eqvaus) {
          s.vint = 0.0;
        } else {
          const Diffusion& d = interface_diffusion();
          s.vint = (d.diffm / s.rint2) * d.ferrite_drive;
        }
        known.keep(s.tempk, s.vaus, s.rint2);
      }
      s.rint2 = s.rint2 + s.vint * s.inctime;
    });
    if (s.rint2 >= s.bigr) {
      s.rint2 = s.bigr;
      const double tempk = s.temp + constants::zerokelvin;
      call_volfrac(tempk);
    }
  }

  // The steel's equilibrium table, shared by the copies of the run (and by
  // every run of a batch on its table): assigned again only when it is
  // another table, for the reason EvgvolMemory's handles are.
  class TableHandle {
   public:
    explicit TableHandle(std::shared_ptr<const EquilibriumTable> table) : table_(std::move(table)) {}
    TableHandle(const TableHandle&) = default;
    TableHandle& operator=(const TableHandle& other) {
      if (table_ != other.table_) table_ = other.table_;
      return *this;
    }
    const EquilibriumTable* get() const { return table_.get(); }
    const EquilibriumTable* operator->() const { return table_.get(); }
    explicit operator bool() const { return table_ != nullptr; }

   private:
    std::shared_ptr<const EquilibriumTable> table_;
  };

  EventSink* events_;
  TableHandle equilibrium_;  // null: the built-in fits
  ModelState s_;
  VolfracMemory volfrac_memory_;
  EvgvolMemory network_;
  Phase phase_ = Phase::heating;
  bool third_stage_first_interval_ = false;
  long substeps_ = 0;        // sub-steps processed so far
  bool repeat_shortcuts_ = true;  // serve the sub-steps of a hold that can only repeat
  double part_start_ = 0.0;  // deg C, where the processed part of the interval starts
  CarbonDiffusivity diffusivity_;
  bool diffusion_known_ = false;
  Diffusion diffusion_;
};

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

void Run::write_state(ByteWriter& out) const { walk_->write_state(out); }
void Run::read_state(ByteReader& in) { walk_->read_state(in); }

std::vector<std::byte> Run::save() const {
  ByteWriter payload;
  write_state(payload);
  return frame_run_bytes(RunKind::plain, payload.bytes());
}

Run Run::load(std::span<const std::byte> bytes, const Steel& steel, NetworkSource network, EventSink* events) {
  ByteReader in(unframe_run_bytes(bytes, RunKind::plain));
  Run run(steel, std::move(network), events);
  run.read_state(in);
  if (!in.at_end()) throw RunBytesError("saved run: bytes left after the state (the buffer is damaged)");
  return run;
}

State Run::feed(double time, double temperature) { return walk_->feed(time, temperature); }
State Run::finish() { return walk_->finish(); }
bool Run::finished() const { return walk_->finished(); }
Stage Run::stage() const { return walk_->stage(); }
void Run::set_substeps(int substeps) { walk_->set_substeps(substeps); }
const ModelState& Run::model_state() const { return walk_->model_state(); }
long Run::substeps() const { return walk_->substeps(); }
void Run::set_repeat_shortcuts(bool on) { walk_->set_repeat_shortcuts(on); }

}  // namespace austenite
