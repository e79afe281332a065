// A run's state as bytes and back (the frame is model/run_bytes.hpp's): one
// list of fields serves both directions, so that what is saved is what is
// loaded.

#include "model/walk.hpp"

#include "model/run_bytes.hpp"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace austenite {
namespace {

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

// The same fields as plain doubles (Run::save_flat): every number exact as
// a double. The terms of the whole discs (whole_term) are left out: their
// number follows the steel's colony (up to 100,001), and the run forms them
// again from the intensity, to the same bits.
struct FlatSaveFields {
  double* out;
  std::size_t capacity;
  std::size_t n = 0;
  void put(double v) {
    if (n < capacity) out[n] = v;
    ++n;
  }
  void f64(const double& v) { put(v); }
  void f32(const float& v) { put(static_cast<double>(v)); }
  void i32(const int& v) { put(static_cast<double>(v)); }
  void i64(const long& v) { put(static_cast<double>(v)); }
  void flag(const bool& v) { put(v ? 1.0 : 0.0); }
  void size(const std::size_t& v) { put(static_cast<double>(v)); }
  void f64s(const std::vector<double>&) {}
};

struct FlatLoadFields {
  const double* in;
  std::size_t count;
  std::size_t n = 0;
  [[noreturn]] static void damaged(const char* what) {
    throw RunBytesError(std::string("flat state: ") + what + " (the values are damaged)");
  }
  double take() {
    if (n >= count) damaged("shorter than the run's state");
    return in[n++];
  }
  // A whole number in [low, high].
  double whole(double low, double high) {
    const double v = take();
    if (!(v >= low && v <= high) || v != std::floor(v)) damaged("a counter or flag that is not a whole number in range");
    return v;
  }
  void f64(double& v) { v = take(); }
  void f32(float& v) {
    const double d = take();
    v = static_cast<float>(d);
    if (static_cast<double>(v) != d && !std::isnan(d)) damaged("a single-precision value that is not one");
  }
  void i32(int& v) { v = static_cast<int>(whole(INT32_MIN, INT32_MAX)); }
  void i64(long& v) { v = static_cast<long>(whole(-9007199254740992.0, 9007199254740992.0)); }
  void flag(bool& v) { v = whole(0.0, 1.0) != 0.0; }
  void size(std::size_t& v) { v = static_cast<std::size_t>(whole(0.0, 9007199254740992.0)); }
  void f64s(std::vector<double>&) {}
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

bool same_steel(const ModelState& a, const ModelState& b) {
  for (std::size_t k = 0; k < a.comp.size(); ++k)
    if (!same_bits(a.comp[k], b.comp[k])) return false;
  return same_bits(a.lalpha, b.lalpha) && same_bits(a.lhypo, b.lhypo) && same_bits(a.leut, b.leut) &&
         same_bits(a.lpearl, b.lpearl) && same_bits(a.lcol, b.lcol) && same_bits(a.ae1, b.ae1) &&
         same_bits(a.izero, b.izero) && same_bits(a.q, b.q);
}

}  // namespace

// Everything a run changes but its stage and its network, in one list.
template <class Io, class W>
void Walk::visit(Io& io, W& w) {
  visit_model_state(io, w.s_);
  visit_volfrac_memory(io, w.volfrac_memory_);
  for (auto& x : w.network_.xnn) io.f64(x);
  for (auto& x : w.network_.composition_sum) io.f64(x);
  io.i32(w.network_.ctrl);
  io.i64(w.substeps_), io.f64(w.part_start_);
  io.flag(w.diffusion_known_);
  auto& d = w.diffusion_;
  io.f64(d.tempk), io.f64(d.causcem), io.f64(d.causfer), io.f64(d.cferinf), io.f64(d.diffcm), io.f64(d.diffm);
  io.f64(d.cementite_drive), io.f64(d.ferrite_drive), io.f64(d.caus);
  io.flag(w.ferrite_massive_);
}

// After the list: the stage (its index in the stage table), whether it is
// held and whether the run is finished, and the network's fingerprint if it
// was loaded. (entered_now_ is false between points.)
void Walk::write_state(ByteWriter& out) const {
  out.u64(equilibrium_.fingerprint());
  SaveFields io{out};
  visit(io, *this);
  out.i64(static_cast<int>(stage_));
  out.u8(held_);
  out.u8(finished_);
  const bool has_network = network_.loaded() && network_.network;
  out.u8(has_network);
  if (has_network) out.u64(fingerprint(*network_.network));
  // The cooling: its options (what set_cooling() was given) and its memory.
  out.u8(cooling_.has_value());
  if (cooling_) {
    const CoolingOptions& o = cooling_options_;
    out.f64(o.grain_astm);
    out.u8(o.ms_formula == MsFormula::andrews);
    out.u8(o.prior_HV.has_value());
    out.f64(o.prior_HV.value_or(0.0));
    out.f64(o.quench_temperature_C);
    out.f64(o.quench_rate_K_per_s);
    SaveFields cooling_io{out};
    visit_cooling_memory(cooling_io, cooling_->memory());
  }
}

void Walk::read_state(ByteReader& in) {
  if (in.u64() != equilibrium_.fingerprint()) {
    throw RunBytesError("saved run: the steel's equilibrium is not the one the run was saved with");
  }
  const ModelState fresh = s_;
  const VolfracMemory fresh_memory = volfrac_memory_;
  LoadFields io{in};
  visit(io, *this);
  if (!same_steel(fresh, s_)) throw RunBytesError("saved run: the steel passed in is not the one the run was saved with");
  check_loaded_geometry(fresh_memory);
  const std::int64_t stage = in.i64();
  if (!is_stage_index(stage)) {
    throw RunBytesError("saved run: a stage of " + std::to_string(stage) + " (the buffer is damaged)");
  }
  stage_ = static_cast<Stage>(stage);
  held_ = in.u8();
  finished_ = in.u8();
  entered_now_ = false;
  const bool has_network = in.u8();
  if (has_network != network_.loaded()) {
    throw RunBytesError("saved run: the network's state is inconsistent (the buffer is damaged)");
  }
  if (has_network) {
    const std::uint64_t saved = in.u64();
    if (!network_.load) throw std::logic_error("the saved run had its network; a network must be passed in to load it");
    network_.network = network_.load();
    if (!network_.network) throw std::logic_error("the network source gave no network");
    if (fingerprint(*network_.network) != saved) {
      throw RunBytesError("saved run: the network passed in is not the one the run was saved with");
    }
  }
  if (in.u8()) {
    CoolingOptions o;
    o.grain_astm = in.f64();
    o.ms_formula = in.u8() ? MsFormula::andrews : MsFormula::van_bohemen;
    const bool has_prior = in.u8();
    const double prior = in.f64();
    if (has_prior) o.prior_HV = prior;
    o.quench_temperature_C = in.f64();
    o.quench_rate_K_per_s = in.f64();
    try {
      set_cooling(o);
    } catch (const std::invalid_argument& e) {
      throw RunBytesError(std::string("saved run: its cooling: ") + e.what() + " (the buffer is damaged)");
    }
    LoadFields cooling_io{in};
    visit_cooling_memory(cooling_io, cooling_->memory());
  } else {
    cooling_.reset();
  }
  diffusivity_ = CarbonDiffusivity(s_.xbar, s_.wdiff, constants::r, constants::boltz, constants::hh);
}

// The colony geometry of a loaded run is the one its steel sets up, and the
// index into it stays inside it: the checksum finds damage, this keeps a
// buffer made by hand from leading the sums outside their arrays.
void Walk::check_loaded_geometry(const VolfracMemory& fresh) const {
  const VolfracMemory& m = volfrac_memory_;
  const bool sound = m.n == fresh.n && same_bits(m.rcol, fresh.rcol) && same_bits(m.atot, fresh.atot) &&
                     same_bits(m.term_scale, fresh.term_scale) && m.left_radii_rising == fresh.left_radii_rising &&
                     same_bits(m.widest_disc, fresh.widest_disc) && m.whole_term.size() == fresh.whole_term.size() &&
                     m.first_partly_hint <= fresh.disc_radius.size() && s_.tfactor >= 1 && s_.j == 0 &&
                     (network_.ctrl == 0 || network_.loaded());
  if (!sound) throw RunBytesError("saved run: the state does not fit the steel's colony geometry (the buffer is damaged)");
}

// The flat state: the list, then the stage, whether it is held, whether the
// run is finished and, with the cooling, its memory. The network and the
// cooling's options are the run's own (the caller keeps the flat state with
// the steel, network and options it was made with).
std::size_t Walk::write_flat(double* out, std::size_t capacity) const {
  FlatSaveFields io{out, capacity};
  visit(io, *this);
  io.put(static_cast<double>(static_cast<int>(stage_)));
  io.flag(held_);
  io.flag(finished_);
  io.flag(cooling_.has_value());
  if (cooling_) visit_cooling_memory(io, cooling_->memory());
  return io.n;
}

std::size_t Walk::read_flat(const double* in, std::size_t size) {
  // What the steel fixes, to hold the values to it without copying the
  // memories (which would allocate).
  const ModelState fresh = s_;
  const VolfracMemory& m = volfrac_memory_;
  const int discs_n = m.n;
  const double rcol = m.rcol, atot = m.atot, term_scale = m.term_scale, widest = m.widest_disc;
  const bool rising = m.left_radii_rising;
  FlatLoadFields io{in, size};
  visit(io, *this);
  const int stage = static_cast<int>(io.whole(0.0, static_cast<double>(stage_count - 1)));
  bool held = false, finished = false, cooled = false;
  io.flag(held), io.flag(finished), io.flag(cooled);
  if (cooled != cooling_.has_value()) {
    FlatLoadFields::damaged(cooled ? "a state of a run with the cooling, loaded into one without"
                                   : "a state of a run without the cooling, loaded into one with");
  }
  if (cooling_) visit_cooling_memory(io, cooling_->memory());
  if (!same_steel(fresh, s_)) throw RunBytesError("flat state: not a state of this steel");
  const bool sound = m.n == discs_n && same_bits(m.rcol, rcol) && same_bits(m.atot, atot) &&
                     same_bits(m.term_scale, term_scale) && m.left_radii_rising == rising &&
                     same_bits(m.widest_disc, widest) && m.first_partly_hint <= m.disc_radius.size() &&
                     s_.tfactor == fresh.tfactor && s_.j == 0;
  if (!sound) FlatLoadFields::damaged("a state that does not fit the steel's colony geometry or sub-steps");
  volfrac_memory_.whole_terms_known = false;  // formed again at the next sum
  stage_ = static_cast<Stage>(stage);
  held_ = held;
  finished_ = finished;
  entered_now_ = false;
  if (network_.ctrl != 0 && !network_.loaded()) FlatLoadFields::damaged("a network mark that is not one");
  // The network's handle is taken whether the state had loaded it or not:
  // copies of the run (a resolved run's tries) then share it without copying
  // its loader, and evgvol loads it again where the state had not.
  if (!network_.network && network_.load) network_.network = network_.load();
  if (network_.loaded() && !network_.network) throw std::logic_error("the state had its network; the run has none");
  diffusivity_ = CarbonDiffusivity(s_.xbar, s_.wdiff, constants::r, constants::boltz, constants::hh);
  return io.n;
}

std::size_t Run::flat_size() const { return walk_->write_flat(nullptr, 0); }

void Run::save_flat(std::span<double> out) const {
  const std::size_t n = walk_->write_flat(out.data(), out.size());
  if (n > out.size()) {
    throw std::invalid_argument("flat state: " + std::to_string(out.size()) + " values hold no state of " +
                                std::to_string(n));
  }
}

void Run::load_flat(std::span<const double> in) {
  const std::size_t n = walk_->read_flat(in.data(), in.size());
  if (n != in.size()) throw RunBytesError("flat state: values left after the run's state (the values are damaged)");
}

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

}  // namespace austenite
