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

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>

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

struct morvane_steel {
  Steel steel;
};

struct morvane_network {
  std::shared_ptr<const Network> network;
};

struct morvane_equilibrium {
  std::shared_ptr<const EquilibriumTable> table;
};

struct morvane_run {
  std::optional<CheckedFeed> feed;  // the run with the checks of every front end
  State before;               // the state before the last step
  State last;                 // the state of the last feed or finish
  std::string broken;         // why the run cannot go on; empty while it can
  // The warnings as the interface hands them out (codes and messages owned by
  // the run), made from the checks' findings when asked for after a step.
  mutable std::vector<SaidFinding> warnings;
  mutable bool warnings_stale = true;
};

namespace {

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

void to_c(const State& s, morvane_state* out) {
  if (out == nullptr) return;
  out->time = s.time;
  out->temperature = s.temperature;
  out->austenite = s.austenite;
  out->pearlite = s.pearlite;
  out->ferrite = s.ferrite;
  out->austenite_carbon = s.austenite_carbon;
  out->stage = static_cast<int>(s.stage);
}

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
  return frame_run_bytes(RunKind::interface, out.bytes());
}

// The resolution of a tolerance: 0 is the default; check_resolution refuses
// one outside (0, 1).
Resolution resolution_for(double tolerance) {
  Resolution resolution = default_resolution();
  if (tolerance != 0.0) resolution.tolerance = tolerance;
  return resolution;
}

double or_default(double value, double fallback) { return value == 0.0 ? fallback : value; }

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

// A feed or a finish: the run's last two states move on; a failure of the
// model breaks the run.
template <class Advance>
int step(morvane_run* run, morvane_state* state, const char* what, const Advance& advance) {
  MORVANE_REQUIRE(run != nullptr, MORVANE_ERROR_ARGUMENT, std::string(what) + ": run is null");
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

}  // namespace

extern "C" {

const char* morvane_last_error(void) { return last_error.c_str(); }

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
  MORVANE_REQUIRE(run != nullptr && value != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_run_column_value: run and value must not be null");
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
  return guarded([&] { *steel = new morvane_steel{read_steel_file(path, path)}; });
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
    accept_steel(s);  // what the file path accepts
    *steel = new morvane_steel{s};
  });
}

int morvane_steel_with_equilibrium(const morvane_steel* steel, const morvane_equilibrium* table,
                                   morvane_steel** result) {
  MORVANE_REQUIRE(steel != nullptr && result != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_steel_with_equilibrium: steel and result must not be null");
  return guarded([&] {
    Steel s = steel->steel;
    s.equilibrium = table != nullptr ? table->table : nullptr;
    *result = new morvane_steel{s};
  });
}

int morvane_steel_with_ac3(const morvane_steel* steel, double ac3_C, morvane_steel** result) {
  MORVANE_REQUIRE(steel != nullptr && result != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_steel_with_ac3: steel and result must not be null");
  MORVANE_REQUIRE(std::isfinite(ac3_C), MORVANE_ERROR_ARGUMENT, "morvane_steel_with_ac3: ac3_C is not a finite number");
  return guarded([&] {
    Steel s = steel->steel;
    s.ac3 = ac3_C;
    accept_steel(s);
    *result = new morvane_steel{s};
  });
}

int morvane_steel_ac3(const morvane_steel* steel, double* ac3_C, int* source) {
  MORVANE_REQUIRE(steel != nullptr && ac3_C != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_steel_ac3: steel and ac3_C must not be null");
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

void morvane_steel_free(morvane_steel* steel) { delete steel; }

int morvane_network_default(morvane_network** network) {
  MORVANE_REQUIRE(network != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_network_default: network is null");
  return guarded([&] { *network = new morvane_network{default_network()}; });
}

int morvane_network_from_files(const char* dir, morvane_network** network) {
  MORVANE_REQUIRE(dir != nullptr && network != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_network_from_files: dir and network must not be null");
  return guarded([&] { *network = new morvane_network{network_from_values(read_network_files(dir, nullptr), dir)}; });
}

void morvane_network_free(morvane_network* network) { delete network; }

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

void morvane_equilibrium_free(morvane_equilibrium* table) { delete table; }

int morvane_run_new(const morvane_steel* steel, const morvane_network* network, int resolved, double tolerance,
                    morvane_run** run) {
  MORVANE_REQUIRE(steel != nullptr && network != nullptr && run != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_run_new: steel, network and run must not be null");
  MORVANE_REQUIRE(std::isfinite(tolerance) && tolerance >= 0.0, MORVANE_ERROR_ARGUMENT,
                  "morvane_run_new: the tolerance must be 0 (the default) or positive, not " +
                      free_number(tolerance));
  return guarded([&] {
    auto made = std::make_unique<morvane_run>();
    made->feed.emplace(steel->steel, network->network,
                       resolved != 0 ? std::optional<Resolution>(resolution_for(tolerance)) : std::nullopt,
                       coarse_hint);
    made->before = made->last = starting_state(steel->steel);
    *run = made.release();
  });
}


int morvane_run_feed(morvane_run* run, double time_s, double temperature_C, morvane_state* state) {
  MORVANE_REQUIRE(run != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_run_feed: run is null");
  // The point before: the last one fed, or none while the run stands at its
  // starting state (0 s, -273 degC), which the first point may follow at 0 s.
  const State& last = run->last;
  const bool at_start = last.time == 0.0 && last.temperature == start_temperature_C;
  const std::optional<double> time_before = at_start ? std::nullopt : std::optional<double>(last.time);
  const auto name = [](std::string_view quantity, bool before) {
    return before ? "the last point's " + std::string(quantity) : std::string(quantity == "time" ? "time_s" : "temperature_C");
  };
  if (const std::optional<PointFault> fault = check_schedule_point(time_s, temperature_C, time_before, name)) {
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
  MORVANE_REQUIRE(run != nullptr && state != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_run_state: run and state must not be null");
  to_c(run->last, state);
  return MORVANE_OK;
}

int morvane_run_copy(const morvane_run* run, morvane_run** copy) {
  MORVANE_REQUIRE(run != nullptr && copy != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_run_copy: run and copy must not be null");
  return guarded([&] { *copy = new morvane_run(*run); });
}

int morvane_run_save(const morvane_run* run, void* buffer, size_t* size) {
  MORVANE_REQUIRE(run != nullptr && size != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_run_save: run and size must not be null");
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
  MORVANE_REQUIRE(steel != nullptr && network != nullptr && run != nullptr && (buffer != nullptr || size == 0),
                  MORVANE_ERROR_ARGUMENT, "morvane_run_load: buffer, steel, network and run must not be null");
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
    *run = made.release();
  });
}

void morvane_run_free(morvane_run* run) { delete run; }

size_t morvane_run_warning_count(const morvane_run* run) {
  if (run == nullptr) return 0;
  return said_warnings(*run).size();
}

int morvane_run_warning(const morvane_run* run, size_t i, int* code, const char** message) {
  MORVANE_REQUIRE(run != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_run_warning: run is null");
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
  MORVANE_REQUIRE(run != nullptr, MORVANE_ERROR_ARGUMENT, "morvane_run_latent_heat: run is null");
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
  const double energy = rho * (hp * (a.pearlite - b.pearlite) + hf * (a.ferrite - b.ferrite));
  const double span = b.time - a.time;
  if (energy_J_per_m3 != nullptr) *energy_J_per_m3 = energy;
  if (rate_W_per_m3 != nullptr) *rate_W_per_m3 = span > 0.0 ? energy / span : 0.0;
  return MORVANE_OK;
}

int morvane_quench(const morvane_steel* steel, const morvane_state* state, double quench_temperature_C,
                   double rate_K_per_s, double retained_HV, morvane_quench_result* result) {
  MORVANE_REQUIRE(steel != nullptr && state != nullptr && result != nullptr, MORVANE_ERROR_ARGUMENT,
                  "morvane_quench: steel, state and result must not be null");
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
