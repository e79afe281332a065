// The C interface over the engine: handles that own C++ values, every call
// wrapped so that no exception crosses the boundary, and the message of the
// last failure kept per thread.

#include "capi/include/morvane.h"

#include "datafiles/schedule_text.hpp"
#include "carbon/equilibrium.hpp"
#include "datafiles/equilibrium_choice.hpp"
#include "datafiles/io_error.hpp"
#include "datafiles/default_network.hpp"
#include "datafiles/network_files.hpp"
#include "numtext/numtext.hpp"
#include "studies/columns.hpp"
#include "studies/quench.hpp"
#include "studies/steel_words.hpp"
#include "model/resolve.hpp"
#include "model/run_bytes.hpp"
#include "model/schedule.hpp"
#include "datafiles/steel_files.hpp"
#include "studies/checked_run.hpp"
#include "studies/point_model.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

using namespace austenite;

// enum morvane_stage is the engine's stage table: each constant the index of
// its stage, and one constant for every row.
namespace {
struct CStage {
  morvane_stage value;
  Stage stage;
};
constexpr CStage c_stages[] = {
    {MORVANE_STAGE_HEATING, Stage::heating},
    {MORVANE_STAGE_PEARLITE_LAMELLAE, Stage::pearlite_lamellae},
    {MORVANE_STAGE_PEARLITE_COLONIES, Stage::pearlite_colonies},
    {MORVANE_STAGE_FERRITE, Stage::ferrite},
    {MORVANE_STAGE_COMPLETE, Stage::complete},
};
constexpr bool c_stages_are_the_table() {
  if (std::size(c_stages) != stage_count) return false;
  for (std::size_t k = 0; k < stage_count; ++k)
    if (static_cast<std::size_t>(c_stages[k].value) != k || c_stages[k].stage != stage_table[k].stage) return false;
  return true;
}
static_assert(c_stages_are_the_table(), "enum morvane_stage must list the rows of stage_table, in order");
}  // namespace

// Every handle begins with a tag of its kind, and a freed one with none: a
// freed handle or one of another kind is refused where its memory shows it
// (the allocator writes over a freed block's first bytes as well).
namespace {
constexpr std::uint64_t dead_tag = 0;
template <std::uint64_t Live>
struct Tagged {
  static constexpr std::uint64_t live = Live;
  std::uint64_t tag = Live;
  Tagged() = default;
  Tagged(const Tagged&) : tag(Live) {}
  Tagged& operator=(const Tagged&) { return *this; }
  ~Tagged() { *static_cast<volatile std::uint64_t*>(&tag) = dead_tag; }
};
// Eight letters each, read as a little-endian number.
constexpr std::uint64_t tag_of(const char (&name)[9]) {
  std::uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(name[k]);
  return v;
}
}  // namespace

struct morvane_steel : Tagged<tag_of("MVSTEEL1")> {
  explicit morvane_steel(Steel s) : steel(std::move(s)) {}
  Steel steel;
};

struct morvane_network : Tagged<tag_of("MVNETWK1")> {
  explicit morvane_network(std::shared_ptr<const Network> n) : network(std::move(n)) {}
  std::shared_ptr<const Network> network;
};

struct morvane_equilibrium : Tagged<tag_of("MVEQTAB1")> {
  explicit morvane_equilibrium(std::shared_ptr<const EquilibriumTable> t) : table(std::move(t)) {}
  std::shared_ptr<const EquilibriumTable> table;
};

struct morvane_model : Tagged<tag_of("MVMODEL1")> {
  explicit morvane_model(std::shared_ptr<const PointModel> m) : model(std::move(m)) {}
  std::shared_ptr<const PointModel> model;
};

struct morvane_run : Tagged<tag_of("MVRUN001")> {
  morvane_run() = default;
  morvane_run(const morvane_run& other)
      : Tagged(other),
        feed(other.feed),
        before(other.before),
        last(other.last),
        broken(other.broken),
        warnings(other.warnings),
        warnings_stale(other.warnings_stale),
        saves_dilatation(other.saves_dilatation) {}
  // In the storage this run has (the run's own reuses its memories').
  void copy_from(const morvane_run& other) {
    if (feed && other.feed) {
      *feed = *other.feed;
    } else {
      feed = other.feed;
    }
    before = other.before;
    last = other.last;
    broken = other.broken;
    warnings = other.warnings;
    warnings_stale = other.warnings_stale;
    saves_dilatation = other.saves_dilatation;
  }

  std::optional<CheckedFeed> feed;  // the run with the checks of every front end
  State before;               // the state before the last step
  State last;                 // the state of the last feed or finish
  std::string broken;         // why the run cannot go on; empty while it can
  // The warnings as the interface hands them out (codes and messages owned by
  // the run), made from the checks' findings when asked for after a step.
  mutable std::vector<SaidFinding> warnings;
  mutable bool warnings_stale = true;
  // Set while a call changes the run: a second thread's call meanwhile is
  // refused (MORVANE_ERROR_BUSY) instead of racing it.
  mutable std::atomic<bool> busy{false};
  // Whether its saved bytes end with the dilatation's start and coefficients:
  // a run loaded from a buffer saved before they were kept saves as it was
  // loaded, so that a loaded run saves the bytes it came from.
  bool saves_dilatation = true;
};

namespace {

// Success does not clear this, so the text means something only straight after a call that
// returned a failure status.
thread_local std::string last_error;

int fail(int status, std::string message) {
  last_error = std::move(message);
  return status;
}

// The one table of the interface from an error's kind to its status.
int status_of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::missing:
    case ErrorKind::unreadable:
    case ErrorKind::malformed: return MORVANE_ERROR_FILE;
    case ErrorKind::refused: return MORVANE_ERROR_STEEL;  // the same whether the steel came from a file or values
    case ErrorKind::out_of_order: return MORVANE_ERROR_RUN;
    case ErrorKind::out_of_range: return MORVANE_ERROR_RANGE;
    case ErrorKind::damaged: return MORVANE_ERROR_BUFFER;
    case ErrorKind::invalid:
    case ErrorKind::usage: return MORVANE_ERROR_ARGUMENT;
    case ErrorKind::stopped:
    case ErrorKind::threads: return MORVANE_ERROR_INTERNAL;
  }
  return MORVANE_ERROR_INTERNAL;
}

// Runs `body`, turning whatever it throws into a status and a message: an
// Error by its kind; the standard exceptions of arguments (a value out of a
// function's domain) and of a run used wrongly as such.
template <class Body>
int guarded(Body&& body) noexcept {
  try {
    body();
    return MORVANE_OK;
  } catch (const Error& e) {
    return fail(status_of(e.kind()), e.message());
  } catch (const std::invalid_argument& e) {
    return fail(MORVANE_ERROR_ARGUMENT, e.what());
  } catch (const std::logic_error& e) {
    return fail(MORVANE_ERROR_RUN, e.what());
  } catch (const std::bad_alloc&) {
    return fail(MORVANE_ERROR_MEMORY, "out of memory");
  } catch (const std::exception& e) {
    return fail(MORVANE_ERROR_INTERNAL, e.what());
  } catch (...) {
    return fail(MORVANE_ERROR_INTERNAL, "an unknown failure");
  }
}

// Checks of arguments made before any work, reported as they are.
#define MORVANE_REQUIRE(condition, status, message) \
  do {                                              \
    if (!(condition)) return fail(status, message); \
  } while (0)

template <class Handle>
bool is_live(const Handle* handle) {
  return handle->tag == Handle::live;
}

// A handle argument: null is MORVANE_ERROR_ARGUMENT, one that is not live
// (freed, or of another kind) MORVANE_ERROR_HANDLE.
#define MORVANE_HANDLE(handle, function, name)                                                              \
  do {                                                                                                      \
    if ((handle) == nullptr) return fail(MORVANE_ERROR_ARGUMENT, std::string(function) + ": " name " is null"); \
    if (!is_live(handle)) {                                                                                 \
      return fail(MORVANE_ERROR_HANDLE, std::string(function) + ": " name                                   \
                  " is not a live handle of its kind (freed already, or a handle of another kind)");       \
    }                                                                                                       \
  } while (0)

// A call that changes a run holds it for its duration; one that only reads
// it refuses to while another thread holds it.
class RunHold {
 public:
  explicit RunHold(const morvane_run& run) : run_(run), held_(!run.busy.exchange(true, std::memory_order_acquire)) {}
  ~RunHold() {
    if (held_) run_.busy.store(false, std::memory_order_release);
  }
  RunHold(const RunHold&) = delete;
  RunHold& operator=(const RunHold&) = delete;
  bool held() const { return held_; }

 private:
  const morvane_run& run_;
  bool held_;
};

std::string busy_message(const char* function) {
  return std::string(function) +
         ": the run is in use by another thread at the same moment (a run is fed by one thread at a time; give each "
         "thread runs of its own, or copies)";
}

#define MORVANE_HOLD(run, function) \
  RunHold run_hold(*(run));         \
  if (!run_hold.held()) return fail(MORVANE_ERROR_BUSY, busy_message(function))

#define MORVANE_NOT_BUSY(run, function) \
  MORVANE_REQUIRE(!(run)->busy.load(std::memory_order_acquire), MORVANE_ERROR_BUSY, busy_message(function))

void to_c(const State& s, morvane_state* out) {
  // A null target is allowed here, which lets a caller of feed or finish pass no state and ask for
  // it later with morvane_run_state.
  if (out == nullptr) return;
  out->time = s.time;
  out->temperature = s.temperature;
  out->austenite = s.austenite;
  out->pearlite = s.pearlite;
  out->ferrite = s.ferrite;
  out->austenite_carbon = s.austenite_carbon;
  out->stage = static_cast<int>(s.stage);
}

// Writes the fields in the order read_state takes them back, with the stage between the ferrite
// and the austenite's carbon. A change to one function needs the same change in the other, and
// buffers saved before it would no longer match.
void write_state(ByteWriter& out, const State& s) {
  out.f64(s.time), out.f64(s.temperature), out.f64(s.austenite), out.f64(s.pearlite), out.f64(s.ferrite);
  out.i64(static_cast<int>(s.stage));
  out.f64(s.austenite_carbon);
}

State read_state(ByteReader& in) {
  State s;
  s.time = in.f64(), s.temperature = in.f64(), s.austenite = in.f64(), s.pearlite = in.f64(), s.ferrite = in.f64();
  const std::int64_t stage = in.i64();
  if (!is_stage_index(stage)) {
    throw RunBytesError("saved run: a stage of " + std::to_string(stage) + " (the buffer is damaged)");
  }
  s.stage = static_cast<Stage>(stage);
  s.austenite_carbon = in.f64();
  for (const double v : {s.time, s.temperature, s.austenite, s.pearlite, s.ferrite, s.austenite_carbon}) {
    if (!std::isfinite(v)) throw RunBytesError("saved run: a state that is not a number (the buffer is damaged)");
  }
  return s;
}

std::vector<std::byte> run_bytes(const morvane_run& run) {
  ByteWriter out;
  const CheckedFeed& feed = *run.feed;
  out.u8(feed.resolved().has_value());
  const std::vector<std::byte> engine = feed.resolved() ? feed.resolved()->save() : feed.plain()->save();
  out.u64(engine.size());
  out.raw(engine);
  write_state(out, run.before);
  write_state(out, run.last);
  // The dilatation's start temperature and coefficients (NaN: none yet, the
  // default); buffers saved before they were kept end before them.
  if (!run.saves_dilatation) return frame_run_bytes(RunKind::interface, out.bytes());
  const std::optional<DilatationReference>& dilatation = feed.dilatation();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  out.f64(dilatation && dilatation->start_temperature() ? *dilatation->start_temperature() : nan);
  for (std::size_t k = 0; k < expansion_phase_count; ++k) {
    const std::optional<double>& alpha = dilatation ? dilatation->expansion().alpha[k] : std::nullopt;
    out.f64(alpha ? *alpha : nan);
  }
  return frame_run_bytes(RunKind::interface, out.bytes());
}

// The resolution of a tolerance: 0 is the default; check_resolution refuses
// one outside (0, 1).
Resolution resolution_for(double tolerance) {
  Resolution resolution = default_resolution();
  // Only an exact 0 keeps the default; for example 0.01 replaces the tolerance and leaves the
  // other settings as default_resolution gave them.
  if (tolerance != 0.0) resolution.tolerance = tolerance;
  return resolution;
}

// Zero stands for "use the default", so a caller cannot ask for a value of exactly 0. A NaN does
// not equal 0 and passes through to the caller's own check.
double or_default(double value, double fallback) { return value == 0.0 ? fallback : value; }

morvane_model_options default_model_options() {
  morvane_model_options o;
  o.resolved = 0;
  o.tolerance = 0.0;
  o.cooling = 1;
  const CoolingOptions cooling;
  o.grain_astm = cooling.grain_astm;
  o.ms_andrews = 0;
  o.prior_HV = 0.0;
  o.quench_temperature_C = cooling.quench_temperature_C;
  o.quench_rate_K_per_s = cooling.quench_rate_K_per_s;
  o.pearlite_enthalpy = MORVANE_PEARLITE_ENTHALPY;
  o.ferrite_enthalpy = MORVANE_FERRITE_ENTHALPY;
  o.bainite_enthalpy = MORVANE_BAINITE_ENTHALPY;
  o.martensite_enthalpy = MORVANE_MARTENSITE_ENTHALPY;
  o.density = MORVANE_DENSITY;
  o.derivative_step_K = PointOptions{}.derivative_step_K;
  for (double& alpha : o.expansion) alpha = 0.0;
  return o;
}

// The options of the C struct as the engine's, checked (std::invalid_argument
// naming the value, after `function`).
PointOptions point_options(const morvane_model_options& o, const char* function) {
  const auto refuse = [function](const std::string& what) { throw std::invalid_argument(std::string(function) + ": " + what); };
  PointOptions p;
  if (!(std::isfinite(o.tolerance) && o.tolerance >= 0.0)) {
    refuse("the tolerance must be 0 (the default) or positive, not " + free_number(o.tolerance));
  }
  if (o.resolved != 0) p.resolution = resolution_for(o.tolerance);
  if (o.cooling != 0) {
    CoolingOptions c;
    c.grain_astm = o.grain_astm;
    c.ms_formula = o.ms_andrews != 0 ? MsFormula::andrews : MsFormula::van_bohemen;
    if (o.prior_HV != 0.0) c.prior_HV = o.prior_HV;
    c.quench_temperature_C = o.quench_temperature_C;
    c.quench_rate_K_per_s = o.quench_rate_K_per_s;
    try {
      check_cooling_options(c);
    } catch (const std::exception& e) {
      refuse(e.what());
    }
    p.cooling = c;
  } else {
    p.cooling.reset();
  }
  p.latent.pearlite = o.pearlite_enthalpy;
  p.latent.ferrite = o.ferrite_enthalpy;
  p.latent.bainite = o.bainite_enthalpy;
  p.latent.martensite = o.martensite_enthalpy;
  p.latent.density = o.density;
  p.derivative_step_K = o.derivative_step_K;
  static_assert(std::size(morvane_model_options{}.expansion) == expansion_phase_count);
  static_assert(MORVANE_EXPANSION_MARTENSITE == static_cast<int>(ExpansionPhase::martensite));
  for (std::size_t k = 0; k < expansion_phase_count; ++k) {
    if (o.expansion[k] != 0.0) p.expansion.alpha[k] = o.expansion[k];
  }
  try {
    check_expansion(p.expansion);
  } catch (const std::exception& e) {
    refuse(e.what());
  }
  return p;
}

// What a coarse interval's warning suggests here.
constexpr const char* coarse_hint = ", or run resolved (morvane_run_new with resolved = 1)";

// The run's warnings, made again after a step: as the Python module words
// them, the points counted from 0 in the order fed.
const std::vector<SaidFinding>& said_warnings(const morvane_run& run) {
  if (run.warnings_stale) {
    run.warnings = point_findings(run.feed->checks());
    run.warnings_stale = false;
  }
  return run.warnings;
}

// The warning codes of morvane.h are the findings' codes.
static_assert(MORVANE_WARNING_LENGTH_OUT_OF_RANGE == static_cast<int>(FindingCode::length_out_of_range));
static_assert(MORVANE_WARNING_SPACING_NOT_BELOW_COLONY == static_cast<int>(FindingCode::spacing_not_below_colony));
static_assert(MORVANE_WARNING_FERRITE_BELOW_SPACING == static_cast<int>(FindingCode::ferrite_below_spacing));
static_assert(MORVANE_WARNING_COMPOSITION_NEGATIVE == static_cast<int>(FindingCode::composition_negative));
static_assert(MORVANE_WARNING_COMPOSITION_OFF_NETWORK == static_cast<int>(FindingCode::composition_off_network));
static_assert(MORVANE_WARNING_AC1_FAR_FROM_ANDREWS == static_cast<int>(FindingCode::ac1_far_from_andrews));
static_assert(MORVANE_WARNING_TEMPERATURE_ABOVE_MELTING == static_cast<int>(FindingCode::temperature_above_melting));
static_assert(MORVANE_WARNING_TEMPERATURE_OFF_NETWORK == static_cast<int>(FindingCode::temperature_off_network));
static_assert(MORVANE_WARNING_TIME_BACKWARDS == static_cast<int>(FindingCode::time_backwards));
static_assert(MORVANE_WARNING_COOLING_AFTER_AUSTENITE == static_cast<int>(FindingCode::cooling_after_austenite));
static_assert(MORVANE_WARNING_COARSE_INTERVALS == static_cast<int>(FindingCode::coarse_intervals));
static_assert(MORVANE_WARNING_TABLE_OFF_PEARLITE == static_cast<int>(FindingCode::table_off_pearlite));
static_assert(MORVANE_WARNING_LENGTHS_NOT_ADDING_UP == static_cast<int>(FindingCode::lengths_not_adding_up));
static_assert(MORVANE_WARNING_START_FRACTION_IMPOSSIBLE == static_cast<int>(FindingCode::start_fraction_impossible));
static_assert(MORVANE_WARNING_RESULT_FRACTION_OFF == static_cast<int>(FindingCode::result_fraction_off));
static_assert(MORVANE_WARNING_PEAK_NOT_ABOVE_AC1 == static_cast<int>(FindingCode::peak_not_above_ac1));
static_assert(MORVANE_WARNING_QUENCH_SLOWER_THAN_V1 == static_cast<int>(FindingCode::quench_slower_than_v1));
static_assert(MORVANE_WARNING_COLONY_WORK_UNBOUNDED == static_cast<int>(FindingCode::colony_work_unbounded));
static_assert(MORVANE_WARNING_AC1_BELOW_ABSOLUTE_ZERO == static_cast<int>(FindingCode::ac1_below_absolute_zero));
static_assert(MORVANE_WARNING_START_IN_KELVIN == static_cast<int>(FindingCode::start_in_kelvin));
static_assert(MORVANE_WARNING_VALUES_UNREAD == static_cast<int>(FindingCode::values_unread));
static_assert(MORVANE_WARNING_HARDNESS_CARBON_CAPPED == static_cast<int>(FindingCode::hardness_carbon_capped));

// A feed or a finish: the run's last two states move on; a failure of the
// model breaks the run.
template <class Advance>
int step(morvane_run* run, morvane_state* state, const char* what, const Advance& advance) {
  MORVANE_HANDLE(run, what, "run");
  MORVANE_HOLD(run, what);
  MORVANE_REQUIRE(run->broken.empty(), MORVANE_ERROR_RUN,
                  std::string(what) + ": the run failed earlier and cannot go on (" + run->broken + ")");
  const bool finished = run->feed->finished();
  MORVANE_REQUIRE(!finished, MORVANE_ERROR_RUN, std::string(what) + ": the run has finished");
  const int status = guarded([&] {
    const State next = advance();
    run->before = run->last;
    run->last = next;
    run->warnings_stale = true;
  });
  if (status != MORVANE_OK) {
    run->broken = last_error;
    return status;
  }
  to_c(run->last, state);
  return MORVANE_OK;
}

// What a coarse interval's warning suggests, and the run of a model's options.
std::unique_ptr<morvane_run> new_run(const Steel& steel, const std::shared_ptr<const Network>& network,
                                     const PointOptions& options) {
  auto made = std::make_unique<morvane_run>();
  made->feed.emplace(steel, network, options.resolution, coarse_hint);
  if (options.cooling) made->feed->set_cooling(*options.cooling);
  made->feed->set_expansion(options.expansion);
  made->before = made->last = starting_state(steel);
  return made;
}

void to_c(const PointStep& step, morvane_step_result* out) {
  const State& s = step.state;
  to_c(s, &out->state);
  out->cooling_ferrite = s.cooling_ferrite;
  out->cooling_pearlite = s.cooling_pearlite;
  out->bainite = s.bainite;
  out->martensite = s.martensite;
  out->retained_austenite = s.retained_austenite;
  out->hardness_HV = s.hardness_HV ? *s.hardness_HV : std::nan("");
  out->ferrite_massive = s.ferrite_massive ? 1 : 0;
  out->latent_heat_J_per_m3 = step.latent_heat;
  out->latent_heat_rate_W_per_m3 = step.latent_heat_rate;
  out->dlatent_heat_dT1 = step.latent_heat_dT1;
  out->suggested_step_s = step.suggested_step_s;
  out->warnings = step.warnings;
  out->dilatation = step.dilatation;
  out->transformation_strain = step.transformation_strain;
  out->ddilatation_dT1 = step.dilatation_dT1;
}

// The header's names of the state's values are the layout's.
static_assert(MORVANE_STATE_MAX_DOUBLES == point_state_max);
static_assert(MORVANE_STATE_VERSION == point_state_version);
constexpr std::pair<std::size_t, std::size_t> state_value_names[] = {
    {static_cast<std::size_t>(MORVANE_STATE_LAYOUT), point_version},
    {static_cast<std::size_t>(MORVANE_STATE_SIZE), point_size},
    {static_cast<std::size_t>(MORVANE_STATE_MODEL_HIGH), point_model_high},
    {static_cast<std::size_t>(MORVANE_STATE_MODEL_LOW), point_model_low},
    {static_cast<std::size_t>(MORVANE_STATE_POINTS), point_points},
    {static_cast<std::size_t>(MORVANE_STATE_TIME), point_time},
    {static_cast<std::size_t>(MORVANE_STATE_TEMPERATURE), point_temperature},
    {static_cast<std::size_t>(MORVANE_STATE_AUSTENITE), point_austenite},
    {static_cast<std::size_t>(MORVANE_STATE_PEARLITE), point_pearlite},
    {static_cast<std::size_t>(MORVANE_STATE_FERRITE), point_ferrite},
    {static_cast<std::size_t>(MORVANE_STATE_STAGE), point_stage},
    {static_cast<std::size_t>(MORVANE_STATE_AUSTENITE_CARBON), point_austenite_carbon},
    {static_cast<std::size_t>(MORVANE_STATE_FERRITE_MASSIVE), point_ferrite_massive},
    {static_cast<std::size_t>(MORVANE_STATE_COOLING_FERRITE), point_cooling_ferrite},
    {static_cast<std::size_t>(MORVANE_STATE_COOLING_PEARLITE), point_cooling_pearlite},
    {static_cast<std::size_t>(MORVANE_STATE_BAINITE), point_bainite},
    {static_cast<std::size_t>(MORVANE_STATE_MARTENSITE), point_martensite},
    {static_cast<std::size_t>(MORVANE_STATE_RETAINED_AUSTENITE), point_retained_austenite},
    {static_cast<std::size_t>(MORVANE_STATE_HARDNESS), point_hardness},
    {static_cast<std::size_t>(MORVANE_STATE_HARDNESS_CAPPED), point_hardness_capped},
    {static_cast<std::size_t>(MORVANE_STATE_FRONT_LAMELLAE), point_front_lamellae},
    {static_cast<std::size_t>(MORVANE_STATE_FRONT_COLONY), point_front_colony},
    {static_cast<std::size_t>(MORVANE_STATE_FRONT_FERRITE), point_front_ferrite},
    {static_cast<std::size_t>(MORVANE_STATE_RUN), point_run},
};
constexpr bool state_values_are_the_layout() {
  for (const auto& [c, engine] : state_value_names)
    if (c != engine) return false;
  return true;
}
static_assert(state_values_are_the_layout(), "enum morvane_state_value must name the layout's values");

struct StatusName {
  int status;
  const char* name;
};
constexpr StatusName status_names[] = {
    {MORVANE_OK, "MORVANE_OK"},
    {MORVANE_ERROR_ARGUMENT, "MORVANE_ERROR_ARGUMENT"},
    {MORVANE_ERROR_FILE, "MORVANE_ERROR_FILE"},
    {MORVANE_ERROR_STEEL, "MORVANE_ERROR_STEEL"},
    {MORVANE_ERROR_RUN, "MORVANE_ERROR_RUN"},
    {MORVANE_ERROR_RANGE, "MORVANE_ERROR_RANGE"},
    {MORVANE_ERROR_BUFFER, "MORVANE_ERROR_BUFFER"},
    {MORVANE_ERROR_MEMORY, "MORVANE_ERROR_MEMORY"},
    {MORVANE_ERROR_INTERNAL, "MORVANE_ERROR_INTERNAL"},
    {MORVANE_ERROR_TIME, "MORVANE_ERROR_TIME"},
    {MORVANE_ERROR_HANDLE, "MORVANE_ERROR_HANDLE"},
    {MORVANE_ERROR_BUSY, "MORVANE_ERROR_BUSY"},
};

}  // namespace

extern "C" {

// The pointer leads into this thread's own string. It holds until the next failing call on the
// same thread, so a caller who needs the text longer must copy it.
const char* morvane_last_error(void) { return last_error.c_str(); }

int morvane_status_name(int status, const char** name) {
  MORVANE_REQUIRE(name != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_status_name: name is null");
  for (const StatusName& row : status_names) {
    if (row.status == status) {
      *name = row.name;
      return MORVANE_OK;
    }
  }
  return fail(MORVANE_ERROR_ARGUMENT, "morvane_status_name: no status " + std::to_string(status));
}

int morvane_stage_name(int stage, const char** name) {
  MORVANE_REQUIRE(name != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_stage_name: name is null");
  MORVANE_REQUIRE(is_stage_index(stage), MORVANE_ERROR_ARGUMENT,
                  "morvane_stage_name: no stage " + std::to_string(stage));
  *name = stage_name(static_cast<Stage>(stage)).data();  // the names are literals, ended by a zero
  return MORVANE_OK;
}

int morvane_state_column_count(size_t* count) {
  MORVANE_REQUIRE(count != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_state_column_count: count is null");
  *count = state_columns().size();
  return MORVANE_OK;
}

// The table's names and units are literals, ended by a zero.
int morvane_state_column(size_t column, const char** name, const char** unit) {
  MORVANE_REQUIRE(column < state_columns().size(), MORVANE_ERROR_ARGUMENT,
                  "morvane_state_column: no column " + std::to_string(column) + " (there are " +
                      std::to_string(state_columns().size()) + ")");
  if (name != nullptr) *name = state_columns()[column].name.data();
  if (unit != nullptr) *unit = state_columns()[column].unit.data();
  return MORVANE_OK;
}

int morvane_state_column_index(const char* name, size_t* column) {
  MORVANE_REQUIRE(name != nullptr && column != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_state_column_index: name and column must not be null");
  const ColumnGroup<State> columns = state_columns();
  for (size_t k = 0; k < columns.size(); ++k) {
    if (columns[k].name == name) {
      *column = k;
      return MORVANE_OK;
    }
  }
  return fail(MORVANE_ERROR_ARGUMENT, "morvane_state_column_index: a state has no column '" + std::string(name) + "'");
}

int morvane_run_column_value(const morvane_run* run, size_t column, double* value) {
  MORVANE_HANDLE(run, "morvane_run_column_value", "run");
  MORVANE_REQUIRE(value != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_run_column_value: value is null");
  MORVANE_NOT_BUSY(run, "morvane_run_column_value");
  MORVANE_REQUIRE(column < state_columns().size(), MORVANE_ERROR_ARGUMENT,
                  "morvane_run_column_value: no column " + std::to_string(column) + " (there are " +
                      std::to_string(state_columns().size()) + ")");
  const ColumnValue v = state_columns()[column].read(run->last);
  *value = v.is == ColumnValue::Is::text    ? static_cast<double>(v.code)
           : v.is == ColumnValue::Is::empty ? std::nan("")
                                            : v.number;
  return MORVANE_OK;
}

int morvane_steel_from_file(const char* path, morvane_steel** steel) {
  MORVANE_REQUIRE(path != nullptr && steel != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_steel_from_file: path and steel must not be null");
  return guarded([&] {
    Steel s = read_steel_file(path, path);
    s.diagram = Diagram::steel;
    *steel = new morvane_steel{s};
  });
}

int morvane_steel_new(const double composition[7], const double lengths[5], double ac1, double izero, double q,
                      morvane_steel** steel) {
  MORVANE_REQUIRE(composition != nullptr && lengths != nullptr && steel != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_steel_new: composition, lengths and steel must not be null");
  return guarded([&] {
    Steel s;
    for (int k = 0; k < 7; ++k) s.composition[k] = composition[k];
    s.lalpha = lengths[0], s.lhypo = lengths[1], s.leut = lengths[2], s.lpearl = lengths[3], s.lcol = lengths[4];
    s.ac1 = ac1, s.izero = izero, s.q = q;
    s.diagram = Diagram::steel;
    accept_steel(s);  // what the file path accepts
    *steel = new morvane_steel{s};
  });
}

int morvane_steel_from_grade(const char* grade, double ferrite_half_thickness_m, double spacing_m, double colony_m,
                             morvane_steel** steel) {
  MORVANE_REQUIRE(grade != nullptr && steel != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_steel_from_grade: grade and steel must not be null");
  return guarded([&] {
    SteelInWords words;
    words.grade = &builtin_grade(grade);
    words.composition = words.grade->composition;
    words.lalpha = ferrite_half_thickness_m;
    words.leut = spacing_m;
    words.lcol = colony_m;
    Steel s = steel_from_words(words).steel;
    s.diagram = Diagram::steel;
    accept_steel(s);  // what the file path accepts
    *steel = new morvane_steel{s};
  });
}

int morvane_steel_with_equilibrium(const morvane_steel* steel, const morvane_equilibrium* table,
                                   morvane_steel** result) {
  MORVANE_HANDLE(steel, "morvane_steel_with_equilibrium", "steel");
  MORVANE_REQUIRE(result != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_steel_with_equilibrium: result is null");
  if (table != nullptr) MORVANE_HANDLE(table, "morvane_steel_with_equilibrium", "table");
  return guarded([&] {
    Steel s = steel->steel;
    s.equilibrium = table != nullptr ? table->table : nullptr;
    s.diagram = Diagram::steel;
    accept_steel(s);
    *result = new morvane_steel{s};
  });
}

int morvane_steel_with_builtin_equilibrium(const morvane_steel* steel, morvane_steel** result) {
  MORVANE_HANDLE(steel, "morvane_steel_with_builtin_equilibrium", "steel");
  MORVANE_REQUIRE(result != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_steel_with_builtin_equilibrium: result is null");
  return guarded([&] {
    Steel s = steel->steel;
    s.equilibrium = nullptr;
    s.diagram = Diagram::builtin;
    accept_steel(s);
    *result = new morvane_steel{s};
  });
}

int morvane_steel_with_ac3(const morvane_steel* steel, double ac3_C, morvane_steel** result) {
  MORVANE_HANDLE(steel, "morvane_steel_with_ac3", "steel");
  MORVANE_REQUIRE(result != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_steel_with_ac3: result is null");
  MORVANE_REQUIRE(std::isfinite(ac3_C), MORVANE_ERROR_ARGUMENT, "morvane_steel_with_ac3: ac3_C is not a finite number");
  return guarded([&] {
    Steel s = steel->steel;
    s.ac3 = ac3_C;
    accept_steel(s);
    *result = new morvane_steel{s};
  });
}

int morvane_steel_ac3(const morvane_steel* steel, double* ac3_C, int* source) {
  MORVANE_HANDLE(steel, "morvane_steel_ac3", "steel");
  MORVANE_REQUIRE(ac3_C != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_steel_ac3: ac3_C is null");
  return guarded([&] {
    const SteelAc3 ac3 = steel_ac3(steel->steel);
    *ac3_C = ac3.value;
    if (source != nullptr) {
      *source = ac3.source == Ac3Source::given ? MORVANE_AC3_GIVEN
                : ac3.source == Ac3Source::table ? MORVANE_AC3_TABLE
                                                 : MORVANE_AC3_ANDREWS;
    }
  });
}

// A handle that is not live (freed already, of another kind) is left alone.
void morvane_steel_free(morvane_steel* steel) {
  if (steel != nullptr && is_live(steel)) delete steel;
}

int morvane_network_default(morvane_network** network) {
  MORVANE_REQUIRE(network != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_network_default: network is null");
  return guarded([&] { *network = new morvane_network{default_network()}; });
}

int morvane_network_from_files(const char* dir, morvane_network** network) {
  MORVANE_REQUIRE(dir != nullptr && network != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_network_from_files: dir and network must not be null");
  return guarded([&] { *network = new morvane_network{network_from_values(read_network_files(dir, nullptr), dir)}; });
}

void morvane_network_free(morvane_network* network) {
  if (network != nullptr && is_live(network)) delete network;
}

int morvane_equilibrium_from_file(const char* path, morvane_equilibrium** table) {
  MORVANE_REQUIRE(path != nullptr && table != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_equilibrium_from_file: path and table must not be null");
  return guarded([&] { *table = new morvane_equilibrium{load_equilibrium(EquilibriumChoice{path})}; });
}

int morvane_equilibrium_new(size_t rows, const double* temperature_C, const double* austenite_fraction,
                            const double* c_gamma_alpha, const double* c_gamma_theta, const double* c_alpha_gamma,
                            morvane_equilibrium** table) {
  MORVANE_REQUIRE(temperature_C != nullptr && austenite_fraction != nullptr && table != nullptr,
                  MORVANE_ERROR_ARGUMENT,
                  "morvane_equilibrium_new: temperature_C, austenite_fraction and table must not be null");
  return guarded([&] {
    const auto column = [rows](const double* values) {
      return values == nullptr ? std::vector<double>{} : std::vector<double>(values, values + rows);
    };
    EquilibriumTable::Columns columns{column(temperature_C), column(austenite_fraction), column(c_gamma_alpha),
                                      column(c_gamma_theta), column(c_alpha_gamma), {}};
    *table = new morvane_equilibrium{std::make_shared<const EquilibriumTable>(std::move(columns))};
  });
}

void morvane_equilibrium_free(morvane_equilibrium* table) {
  if (table != nullptr && is_live(table)) delete table;
}

int morvane_model_options_default(morvane_model_options* options) {
  MORVANE_REQUIRE(options != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_model_options_default: options is null");
  *options = default_model_options();
  return MORVANE_OK;
}

int morvane_model_new(const morvane_steel* steel, const morvane_network* network,
                      const morvane_model_options* options, morvane_model** model) {
  MORVANE_HANDLE(steel, "morvane_model_new", "steel");
  MORVANE_HANDLE(network, "morvane_model_new", "network");
  MORVANE_REQUIRE(model != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_model_new: model is null");
  return guarded([&] {
    const PointOptions point = point_options(options != nullptr ? *options : default_model_options(), "morvane_model_new");
    *model = new morvane_model{std::make_shared<const PointModel>(steel->steel, network->network, point)};
  });
}

void morvane_model_free(morvane_model* model) {
  if (model != nullptr && is_live(model)) delete model;
}

int morvane_state_size(const morvane_model* model, size_t* size) {
  MORVANE_HANDLE(model, "morvane_state_size", "model");
  MORVANE_REQUIRE(size != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_state_size: size is null");
  *size = model->model->state_size();
  return MORVANE_OK;
}

int morvane_state_init(const morvane_model* model, double* state) {
  MORVANE_HANDLE(model, "morvane_state_init", "model");
  MORVANE_REQUIRE(state != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_state_init: state is null");
  return guarded([&] { model->model->initial_state(std::span<double>(state, model->model->state_size())); });
}

int morvane_state_check(const morvane_model* model, const double* state, size_t n) {
  MORVANE_HANDLE(model, "morvane_state_check", "model");
  MORVANE_REQUIRE(state != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_state_check: state is null");
  const std::size_t size = model->model->state_size();
  MORVANE_REQUIRE(n >= size, MORVANE_ERROR_ARGUMENT,
                  "morvane_state_check: " + std::to_string(n) + " doubles hold no state of this model, which has " +
                      std::to_string(size) + " (morvane_state_size)");
  return guarded([&] { model->model->state_of(std::span<const double>(state, size)); });
}

int morvane_step(const morvane_model* model, double t0, double T0, double t1, double T1, const double* state_in,
                 double* state_out, morvane_step_result* result) {
  MORVANE_HANDLE(model, "morvane_step", "model");
  MORVANE_REQUIRE(state_in != nullptr && state_out != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_step: state_in and state_out must not be null");
  // A wrong state_in is found before anything is read past its header.
  MORVANE_REQUIRE(state_in[MORVANE_STATE_LAYOUT] == MORVANE_STATE_VERSION, MORVANE_ERROR_BUFFER,
                  "morvane_step: state_in is not a state (its first value is " +
                      free_number(state_in[MORVANE_STATE_LAYOUT]) +
                      ", a state's is the layout version " + std::to_string(MORVANE_STATE_VERSION) +
                      "); make one with morvane_state_init");
  const PointModel& m = *model->model;
  const std::size_t n = m.state_size();
  try {
    const PointStep step = m.step(t0, T0, t1, T1, std::span<const double>(state_in, n), std::span<double>(state_out, n));
    if (result != nullptr) to_c(step, result);
    return MORVANE_OK;
  } catch (const Error& e) {
    // The step's times out of order are a time that goes back.
    const int status = e.kind() == ErrorKind::out_of_order ? MORVANE_ERROR_TIME : status_of(e.kind());
    return fail(status, std::string("morvane_step: ") + e.message());
  } catch (...) {
    return guarded([] { throw; });
  }
}

int morvane_run_new(const morvane_steel* steel, const morvane_network* network, int resolved, double tolerance,
                    morvane_run** run) {
  MORVANE_HANDLE(steel, "morvane_run_new", "steel");
  MORVANE_HANDLE(network, "morvane_run_new", "network");
  MORVANE_REQUIRE(run != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_run_new: run is null");
  MORVANE_REQUIRE(std::isfinite(tolerance) && tolerance >= 0.0, MORVANE_ERROR_ARGUMENT,
                  "morvane_run_new: the tolerance must be 0 (the default) or positive, not " +
                      free_number(tolerance));
  return guarded([&] {
    morvane_model_options options = default_model_options();
    options.resolved = resolved;
    options.tolerance = tolerance;
    const PointOptions point = point_options(options, "morvane_run_new");
    *run = new_run(steel->steel, network->network, point).release();
  });
}

int morvane_run_from_model(const morvane_model* model, morvane_run** run) {
  MORVANE_HANDLE(model, "morvane_run_from_model", "model");
  MORVANE_REQUIRE(run != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_run_from_model: run is null");
  const PointModel& m = *model->model;
  return guarded([&] { *run = new_run(m.steel(), m.network(), m.options()).release(); });
}


int morvane_run_feed(morvane_run* run, double time_s, double temperature_C, morvane_state* state) {
  MORVANE_HANDLE(run, "morvane_run_feed", "run");
  MORVANE_NOT_BUSY(run, "morvane_run_feed");
  // The point before: the last one fed, or none while the run stands at its
  // starting state (0 s, -273 degC), which the first point may follow at 0 s.
  const State& last = run->last;
  const bool at_start = last.time == 0.0 && last.temperature == start_temperature_C;
  const std::optional<double> time_before = at_start ? std::nullopt : std::optional<double>(last.time);
  const auto name = [](std::string_view quantity, bool before) {
    return before ? "the last point's " + std::string(quantity) : std::string(quantity == "time" ? "time_s" : "temperature_C");
  };
  if (const std::optional<PointFault> fault = check_schedule_point(time_s, temperature_C, time_before, name)) {
    if (fault->out_of_order && time_before && time_s >= 0.0 && time_s < *time_before) {
      return fail(MORVANE_ERROR_TIME, "morvane_run_feed: " + fault->message +
                                          "; the run stands at its last point: to feed a step again after a "
                                          "cut-back, go back to a copy made before it (morvane_run_copy_into)");
    }
    return fail(fault->out_of_order ? MORVANE_ERROR_RUN : MORVANE_ERROR_ARGUMENT,
                "morvane_run_feed: " + fault->message);
  }
  if (time_before && time_s == *time_before && run->broken.empty()) {
    // The point again (a converged increment asked for once more) changes
    // nothing; another temperature at the same time would be a jump of no
    // duration, which an FE code reaches only by feeding a step again
    // without going back to its copy.
    MORVANE_REQUIRE(temperature_C == last.temperature, MORVANE_ERROR_RUN,
                    "morvane_run_feed: time_s = " + free_number(time_s) + " s is the last point's with another "
                        "temperature (" + free_number(temperature_C) + " degC, the last point's " +
                        free_number(last.temperature) +
                        " degC): a point of no time cannot change the temperature; to feed a step again, go back "
                        "to a copy of the run made before it (morvane_run_copy)");
    const bool finished = run->feed->finished();
    MORVANE_REQUIRE(!finished, MORVANE_ERROR_RUN, "morvane_run_feed: the run has finished");
    to_c(last, state);
    return MORVANE_OK;
  }
  return step(run, state, "morvane_run_feed", [&] { return run->feed->feed(time_s, temperature_C); });
}

int morvane_run_finish(morvane_run* run, morvane_state* state) {
  return step(run, state, "morvane_run_finish", [&] { return run->feed->finish(); });
}

int morvane_run_state(const morvane_run* run, morvane_state* state) {
  MORVANE_HANDLE(run, "morvane_run_state", "run");
  MORVANE_REQUIRE(state != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_run_state: state is null");
  MORVANE_NOT_BUSY(run, "morvane_run_state");
  to_c(run->last, state);
  return MORVANE_OK;
}

int morvane_run_copy(const morvane_run* run, morvane_run** copy) {
  MORVANE_HANDLE(run, "morvane_run_copy", "run");
  MORVANE_REQUIRE(copy != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_run_copy: copy is null");
  MORVANE_NOT_BUSY(run, "morvane_run_copy");
  return guarded([&] { *copy = new morvane_run(*run); });
}

int morvane_run_copy_into(morvane_run* dst, const morvane_run* src) {
  MORVANE_HANDLE(dst, "morvane_run_copy_into", "dst");
  MORVANE_HANDLE(src, "morvane_run_copy_into", "src");
  if (dst == src) return MORVANE_OK;
  MORVANE_NOT_BUSY(src, "morvane_run_copy_into");
  MORVANE_HOLD(dst, "morvane_run_copy_into");
  return guarded([&] { dst->copy_from(*src); });
}

int morvane_run_save(const morvane_run* run, void* buffer, size_t* size) {
  MORVANE_HANDLE(run, "morvane_run_save", "run");
  MORVANE_REQUIRE(size != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_run_save: size is null");
  MORVANE_NOT_BUSY(run, "morvane_run_save");
  MORVANE_REQUIRE(run->broken.empty(), MORVANE_ERROR_RUN,
                  "morvane_run_save: the run failed earlier and cannot be saved (" + run->broken + ")");
  return guarded([&] {
    const std::vector<std::byte> bytes = run_bytes(*run);
    if (buffer == nullptr) {
      *size = bytes.size();
      return;
    }
    if (*size < bytes.size()) {
      throw std::invalid_argument("morvane_run_save: the buffer holds " + std::to_string(*size) +
                                  " bytes, the run needs " + std::to_string(bytes.size()));
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    *size = bytes.size();
  });
}

int morvane_run_load(const void* buffer, size_t size, const morvane_steel* steel, const morvane_network* network,
                     morvane_run** run) {
  MORVANE_HANDLE(steel, "morvane_run_load", "steel");
  MORVANE_HANDLE(network, "morvane_run_load", "network");
  MORVANE_REQUIRE(run != nullptr && (buffer != nullptr || size == 0), MORVANE_ERROR_ARGUMENT,
                  "morvane_run_load: buffer and run must not be null");
  return guarded([&] {
    const std::span<const std::byte> all(static_cast<const std::byte*>(buffer), size);
    ByteReader in(unframe_run_bytes(all, RunKind::interface));
    auto made = std::make_unique<morvane_run>();
    const bool resolved = in.u8();
    const std::span<const std::byte> engine = in.raw(in.length(1));
    const NetworkSource source(network->network);
    std::optional<Run> plain;
    std::optional<ResolvedRun> resolved_run;
    if (resolved) {
      resolved_run.emplace(ResolvedRun::load(engine, steel->steel, source));
    } else {
      plain.emplace(Run::load(engine, steel->steel, source));
    }
    made->before = read_state(in);
    made->last = read_state(in);
    std::optional<double> dilatation_start;
    Expansion expansion;
    made->saves_dilatation = !in.at_end();
    if (made->saves_dilatation) {
      // "None" is the one NaN the save writes: any other is a damaged value.
      const auto given = [&in]() -> std::optional<double> {
        const double value = in.f64();
        if (!std::isnan(value)) return value;
        const double none = std::numeric_limits<double>::quiet_NaN();
        if (std::memcmp(&value, &none, sizeof value) != 0) {
          throw RunBytesError("saved run: a dilatation value that is not a number (the buffer is damaged)");
        }
        return std::nullopt;
      };
      dilatation_start = given();
      for (std::size_t k = 0; k < expansion_phase_count; ++k) {
        if (const std::optional<double> alpha = given()) expansion.alpha[k] = *alpha;
      }
      try {
        check_expansion(expansion);
      } catch (const std::invalid_argument& e) {
        throw RunBytesError(std::string("saved run: ") + e.what() + " (the buffer is damaged)");
      }
    }
    if (!in.at_end()) throw RunBytesError("saved run: bytes left after the state (the buffer is damaged)");
    // The two states are the interface's own: the last one is where the
    // engine stands (the order of the points is checked against it), the one
    // before it no later.
    const ModelState& walked = resolved_run ? resolved_run->run().model_state() : plain->model_state();
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (!same(made->last.time, walked.time) || !same(made->last.temperature, walked.temp) ||
        !(made->before.time <= made->last.time)) {
      throw RunBytesError("saved run: its last two states are not those of the run (the buffer is damaged)");
    }
    made->feed.emplace(steel->steel, network->network, std::move(plain), std::move(resolved_run), made->last,
                       coarse_hint);
    made->feed->set_expansion(expansion, dilatation_start);
    if (dilatation_start) {
      for (State* s : {&made->before, &made->last}) {
        const Dilatation d = made->feed->dilatation()->of(*s);
        s->dilatation = d.dilatation;
        s->transformation_strain = d.transformation_strain;
      }
    }
    *run = made.release();
  });
}

void morvane_run_free(morvane_run* run) {
  if (run != nullptr && is_live(run)) delete run;
}

size_t morvane_run_warning_count(const morvane_run* run) {
  if (run == nullptr || !is_live(run) || run->busy.load(std::memory_order_acquire)) return 0;
  return said_warnings(*run).size();
}

int morvane_run_warning(const morvane_run* run, size_t i, int* code, const char** message) {
  MORVANE_HANDLE(run, "morvane_run_warning", "run");
  MORVANE_NOT_BUSY(run, "morvane_run_warning");
  const std::vector<SaidFinding>& said = said_warnings(*run);
  MORVANE_REQUIRE(i < said.size(), MORVANE_ERROR_ARGUMENT,
                  "morvane_run_warning: no warning " + std::to_string(i) + " (the run has " +
                      std::to_string(said.size()) + ")");
  if (code != nullptr) *code = static_cast<int>(said[i].code);
  if (message != nullptr) *message = said[i].message.c_str();
  return MORVANE_OK;
}

int morvane_run_latent_heat(const morvane_run* run, double pearlite_enthalpy, double ferrite_enthalpy, double density,
                            double* rate_W_per_m3, double* energy_J_per_m3) {
  MORVANE_HANDLE(run, "morvane_run_latent_heat", "run");
  MORVANE_NOT_BUSY(run, "morvane_run_latent_heat");
  const double hp = or_default(pearlite_enthalpy, MORVANE_PEARLITE_ENTHALPY);
  const double hf = or_default(ferrite_enthalpy, MORVANE_FERRITE_ENTHALPY);
  const double rho = or_default(density, MORVANE_DENSITY);
  MORVANE_REQUIRE(std::isfinite(hp) && std::isfinite(hf) && hp > 0.0 && hf > 0.0, MORVANE_ERROR_ARGUMENT,
                  "morvane_run_latent_heat: the enthalpies must be positive and finite (0 for the defaults), not " +
                      free_number(hp) + " and " + free_number(hf) + " J/kg");
  MORVANE_REQUIRE(std::isfinite(rho) && rho > 0.0, MORVANE_ERROR_ARGUMENT,
                  "morvane_run_latent_heat: the density must be positive and finite");
  const State& a = run->before;
  const State& b = run->last;
  LatentHeatData data;
  data.pearlite = hp, data.ferrite = hf, data.density = rho;
  const double energy = latent_heat_between(a, b, data);
  const double span = b.time - a.time;
  if (energy_J_per_m3 != nullptr) *energy_J_per_m3 = energy;
  if (rate_W_per_m3 != nullptr) *rate_W_per_m3 = span > 0.0 ? energy / span : 0.0;
  return MORVANE_OK;
}

int morvane_quench(const morvane_steel* steel, const morvane_state* state, double quench_temperature_C,
                   double rate_K_per_s, double retained_HV, morvane_quench_result* result) {
  MORVANE_HANDLE(steel, "morvane_quench", "steel");
  MORVANE_REQUIRE(state != nullptr && result != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_quench: state and result must not be null");
  MORVANE_REQUIRE(std::isfinite(rate_K_per_s) && rate_K_per_s >= 0.0, MORVANE_ERROR_ARGUMENT,
                  "morvane_quench: the cooling rate " + free_number(rate_K_per_s) +
                      " K/s must be positive (0 for the default)");
  MORVANE_REQUIRE(std::isfinite(retained_HV) && retained_HV >= 0.0, MORVANE_ERROR_ARGUMENT,
                  "morvane_quench: the retained austenite's hardness " + free_number(retained_HV) +
                      " HV must be positive (0 for the default)");
  return guarded([&] {
    QuenchSettings settings;
    settings.temperature_C = quench_temperature_C;
    if (rate_K_per_s > 0.0) settings.rate_K_per_h = quench_rate_K_per_h(rate_K_per_s);
    if (retained_HV > 0.0) settings.retained_austenite_HV = retained_HV;
    State s;
    s.time = state->time;
    s.temperature = state->temperature;
    s.austenite = state->austenite;
    s.pearlite = state->pearlite;
    s.ferrite = state->ferrite;
    s.austenite_carbon = state->austenite_carbon;
    const QuenchResult q = quench(steel->steel, s, settings);
    result->austenite_carbon = q.austenite_carbon;
    result->ms = q.ms_C;
    result->martensite = q.martensite;
    result->retained_austenite = q.retained_austenite;
    result->ferrite = q.ferrite;
    result->pearlite = q.pearlite;
    result->hardness_HV = q.hardness_HV;
  });
}

int morvane_schedule_from_text(const char* text, size_t* n, double** time_s, double** temperature_C) {
  MORVANE_REQUIRE(text != nullptr && n != nullptr && time_s != nullptr && temperature_C != nullptr,
                  MORVANE_ERROR_ARGUMENT, "morvane_schedule_from_text: a null pointer");
  return guarded([&] {
    std::vector<SchedulePoint> points;
    try {
      points = schedule_from_text(text, SchedulePointOptions{}, "schedule");
    } catch (const ScheduleTextError& e) {
      throw std::invalid_argument(e.what());  // words that make no schedule: an argument, not a file
    }
    // malloc'd, so that a caller of C or Fortran holds plain arrays.
    const std::size_t bytes = std::max<std::size_t>(1, points.size()) * sizeof(double);
    double* times = static_cast<double*>(std::malloc(bytes));
    double* temperatures = static_cast<double*>(std::malloc(bytes));
    if (times == nullptr || temperatures == nullptr) {
      std::free(times);
      std::free(temperatures);
      throw std::bad_alloc();
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
      times[i] = points[i].time_s;
      temperatures[i] = points[i].temperature_C;
    }
    *n = points.size();
    *time_s = times;
    *temperature_C = temperatures;
  });
}

void morvane_schedule_free(double* time_s, double* temperature_C) {
  std::free(time_s);
  std::free(temperature_C);
}

}  // extern "C"
