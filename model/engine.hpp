#pragma once
// The model as a library: a steel and a driving-force network as values, and a
// run that is fed the points of a time-temperature schedule one at a time.
//
//   Steel    what "inputfile3" holds: composition (wt.%), the five lengths of
//            the microstructure (m), Ac1 (deg C) and the two fitting parameters
//            of the nucleation rate, and where its equilibrium comes from. A
//            plain value; check_steel() makes the checks the model needs
//            before it can run.
//   Network  the driving-force network (micro/network.hpp); immutable, shared
//            by any number of runs on any number of threads.
//   Run      one walk along one schedule. Everything it changes is its own:
//            two runs never share mutable state, so runs on many threads give
//            exactly the results of the same runs one after another.
//
// A run starts from the state (0 s, -273 deg C) with no austenite. feed() takes
// the next schedule point (time s, temperature deg C), processes the interval
// from the previous point to it as the model does (clipped at Ac1, divided into
// sub-steps above it, the growth stages entered and left only at points), and
// returns the state at that point: its time and temperature as given, the
// fractions reached at its time at full precision, and the stage the walk was in
// on the way there. finish() ends the schedule and returns the final state: the
// fractions recomputed at the last point's temperature.
//
// Messages the model writes on its console (stage entries, the end of the
// schedule, a fraction sum that misses 1) are events, handed as they happen to
// an EventSink of the caller's; a front end may print them or ignore them.
//
// Errors: a steel that check_steel() refuses is a SteelError
// (std::invalid_argument) naming the value; a negative time passed to feed(),
// a feed() or finish() after finish(), are std::logic_error; whatever the
// network loader throws passes through feed(), and the run then cannot go on.
// So does the EquilibriumRangeError of a steel's equilibrium table that does not
// cover a temperature the run needs: it is found at the first sub-step that
// needs the value and names that temperature.

#include "model/austenite_carbon.hpp"
#include "carbon/equilibrium.hpp"
#include "micro/micro.hpp"
#include "model/model_state.hpp"
#include "model/constants.hpp"
#include "model/stage.hpp"
#include "model/cooling.hpp"
#include "model/martensite.hpp"
#include "numtext/error.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace austenite {

// Which equilibrium a steel without a table runs under.
enum class Diagram {
  builtin,  // the fitted functions of carbon alone, whatever the steel's Ac1 and Ac3
  steel,    // the steel-tied diagram of its carbon, Ac1 and Ac3
};

// The two fitting parameters of the nucleation rate where a steel gives none:
// the values the dialogue offers and writes, the batch's steels CSV takes for
// an empty field, morvane-steel, Python and the C interface default to.
inline constexpr double default_izero = 0.013;  // site term
inline constexpr double default_q = 5.334;      // barrier

struct Steel {
  std::array<double, 7> composition{};  // wt.%: C, Si, Mn, Cr, Ni, Mo, V
  double lalpha = 0.0;                  // m, ferrite half-thickness
  double lhypo = 0.0;                   // m, repeat-unit (ferrite plus pearlite) half-thickness
  double leut = 0.0;                    // m, pearlite interlamellar spacing
  double lpearl = 0.0;                  // m, pearlite half-thickness
  double lcol = 0.0;                    // m, pearlite colony diameter
  double ac1 = 0.0;                     // deg C, lower critical temperature
  double izero = default_izero;         // nucleation fitting parameter (site term)
  double q = default_q;                 // nucleation fitting parameter (barrier)
  // deg C, the upper critical temperature on slow heating where one is known
  // (a datasheet, a measurement); none: the table's, else Andrews' (steel_ac3()).
  std::optional<double> ac3;
  // The steel's equilibrium: null for the built-in fits of carbon alone
  // (evaleqvaus, getcomp) or the steel-tied diagram, as `diagram` says;
  // otherwise a table (carbon/equilibrium.hpp) whose austenite fraction caps
  // the second and third stages at and above Ac1 (below Ac1 the cap stays 0)
  // and whose carbon columns, where it has them, replace the interface carbon
  // of the front velocities.
  std::shared_ptr<const EquilibriumTable> equilibrium;
  // Without a table: the built-in fits, or the steel's own diagram on its Ac1
  // and Ac3 (carbon/phase_diagram.hpp).
  Diagram diagram = Diagram::builtin;
};

// Where a steel's Ac3 comes from: given with the steel, the first temperature
// at which its table's austenite fraction is 1, or Andrews' formula.
enum class Ac3Source { given, table, andrews };

struct SteelAc3 {
  double value = 0.0;  // deg C
  Ac3Source source = Ac3Source::andrews;
};

// The steel's Ac3: `ac3` where given, else its table's (when the table reaches
// a fraction of 1), else Andrews' short formula (andrews_ac3).
SteelAc3 steel_ac3(const Steel& steel);

// How a message names the source, as the end of "Ac3 = 790 degC ...":
// "as given", "from the equilibrium table", "by Andrews' formula (910 - 203
// sqrt(C) - 15.2 Ni + 44.7 Si + 104 V + 31.5 Mo + 13.1 W, wt.%)".
std::string ac3_source_text(Ac3Source source);

// m: the fronts of the first two stages start at this radius; a pearlite
// spacing must be larger.
inline constexpr double front_seed = 1.0e-08;

// A steel the model refuses (kind refused).
class SteelError : public std::invalid_argument, public Error {
 public:
  explicit SteelError(const std::string& what) : std::invalid_argument(what), Error(ErrorKind::refused) {}
};

// The checks of the model's start-up, in this order: every length positive; a
// pearlite spacing above the 10 nm at which the fronts start; starting
// fractions (lengths over lhypo) that are finite; izero and q finite and not
// negative; at most 2^31 - 1 lamella discs per colony ((lcol / 2) / leut below
// 2^30, since they are counted in a 32-bit integer); a carbon content that does
// not truncate to a mole fraction of 0 at four decimals (the diffusivity would
// be negative); an Ac3 above Ac1, where the steel gives one or runs under its
// own diagram. Throws SteelError with a message naming the value.
void check_steel(const Steel& steel);

// The carbon part of check_steel(), for a dialogue that asks for the carbon
// before the rest: empty when the model can use the composition's carbon, else
// the message (the model's limit, about 0.0022 wt.%, with the value).
std::string carbon_problem(const std::array<double, 7>& composition);

// How a run gets its network: a network at hand, or a loader called at the
// first evaluation of the nucleation rate (the model's own timing: a run that
// never rises above Ac1 needs no network).
class NetworkSource {
 public:
  NetworkSource() = default;  // no network: a run that needs one fails with std::logic_error
  NetworkSource(std::shared_ptr<const Network> network);  // NOLINT: a network is a source
  static NetworkSource lazy(NetworkLoader loader);

  const NetworkLoader& loader() const { return loader_; }
  // The network at hand (null for a lazy source): a run holds its handle
  // from the start, so that copies of runs of one network share it without
  // copying the loader, before the network is loaded as after.
  const std::shared_ptr<const Network>& held() const { return held_; }

 private:
  NetworkLoader loader_;
  std::shared_ptr<const Network> held_;
};

// The pearlite fraction below which the colony stage ends: the next interval
// that reaches above Ac1 is the first of the ferrite stage. Below it the
// pearlite is gone (the diagrams' "pearlite gone" temperature).
inline constexpr double pearlite_consumed = 1.0e-04;

// deg C, the temperature of the state every run starts from at 0 s: absolute
// zero as the model converts, -zerokelvin (273.0, not 273.15).
inline constexpr double start_temperature_C = -constants::zerokelvin;
// The hottest schedule point the checked paths take (the resolved runs, the
// studies, Python), degC: far above anything a steel survives, far below what
// a corrupt value (1e200) would cost a resolved run.
inline constexpr double hottest_schedule_C = 5000.0;

struct State {
  double time = 0.0;         // s
  double temperature = 0.0;  // deg C
  double austenite = 0.0;    // volume fraction
  double pearlite = 0.0;
  double ferrite = 0.0;
  Stage stage = Stage::heating;
  // wt.%, the mean carbon of the austenite by the balance of austenite_carbon.hpp
  // (the eutectoid carbon while there is no austenite); on cooling, of the
  // austenite left (model/cooling.hpp).
  double austenite_carbon = eutectoid_carbon;
  // Which way the ferrite went: false while it is consumed by carbon diffusion
  // (or has not begun to be), true once the ferrite left has turned without
  // diffusion above the Ae3 of its own composition (the steel's diagram or a
  // table only).
  bool ferrite_massive = false;
  // What formed on cooling (Run::set_cooling; all 0 without): volume
  // fractions of ferrite and pearlite formed on cooling (beside `ferrite` and
  // `pearlite`, what the heating left), bainite, martensite, and the
  // austenite retained (the austenite left once the martensite began: then
  // equal to `austenite`, else 0). The fractions of a state sum to 1.
  double cooling_ferrite = 0.0;
  double cooling_pearlite = 0.0;
  double bainite = 0.0;
  double martensite = 0.0;
  double retained_austenite = 0.0;
  // HV, the rule of mixtures of the phases (model/cooling.hpp); none before
  // the cooling began (or without it).
  std::optional<double> hardness_HV{};
  // Whether a product's carbon was capped for its hardness (the austenite
  // held more than hardness_carbon_cap).
  bool hardness_carbon_capped = false;
  // The relative length change against the starting structure at the first
  // point's temperature, and the part of it the change of structure makes
  // (model/dilatation.hpp); 0 unless the walk was asked for them.
  double dilatation = 0.0;
  double transformation_strain = 0.0;
};

// How a run cools (Run::set_cooling): the inputs of the cooling half that are
// not the steel's (model/cooling.hpp, docs/cooling.md).
struct CoolingOptions {
  double grain_astm = 8.0;  // ASTM number of the austenite grain
  MsFormula ms_formula = MsFormula::van_bohemen;
  std::optional<double> prior_HV;  // of the ferrite and pearlite the heating left
  // A history that ends at its peak (no cooling after it) is quenched at
  // finish(): cooled linearly from its last temperature to quench_temperature_C
  // at quench_rate_K_per_s through the same models.
  double quench_temperature_C = 20.0;
  double quench_rate_K_per_s = 300.0;
};

// std::invalid_argument (kind out of range) naming the value: a grain size,
// prior hardness, quench temperature or rate that is not finite, a prior
// hardness or rate not above 0.
void check_cooling_options(const CoolingOptions& options);

// What the cooling of `steel` takes (model/cooling.hpp) under `options`: the
// steel's composition, its Ac1 and Ac3 (steel_ac3) as Ae1 and Ae3, and the
// equilibrium ferrite of its table where it has one. The one setting-up of
// every cooling (Run::set_cooling, the cooling diagrams). check_cooling_options;
// SteelError where the Ac3 is not above the Ac1.
CoolingSteel cooling_steel(const Steel& steel, const CoolingOptions& options);

enum class EventKind {
  pearlite_lamellae_begin,  // "...The austenitisation of pearlite begins..."
  pearlite_colonies_begin,  // "...Steady growth of austenite in pearlite colonies..."
  ferrite_begin,            // "... Austenitisation of ferrite ..."
  ferrite_completed,        // "Austenitisation of ferrite completed"
  end_of_schedule,          // "End of Time - Temperature data"
  fraction_sum_off,         // "Error in total volume fractions " + the total
};

struct Event {
  EventKind kind;
  std::string text;    // the model's console line, without its leading blank
  double value = 0.0;  // the total of the fractions for fraction_sum_off
};

class EventSink {
 public:
  virtual void on_event(const Event& event) = 0;

 protected:
  ~EventSink() = default;
};

// The cap of the second and third stages at `temp` (deg C): the equilibrium
// austenite fraction of the steel's table, 0 below Ac1, or of the built-in
// lever rule (evaleqvaus). As the model takes it at an interval's start.
double equilibrium_cap(const Steel& steel, double temp);

// ".......Final Vaus=  " and the fraction, as the model ends its console text.
std::string final_message(double austenite);

class ByteWriter;
class ByteReader;
class Walk;  // model/walk.hpp

class Run {
 public:
  // Checks the steel (SteelError). `events` may be null; it must outlive the run.
  Run(const Steel& steel, NetworkSource network, EventSink* events = nullptr);
  ~Run();
  Run(Run&&) noexcept;
  Run& operator=(Run&&) noexcept;
  // A copy is a run of its own from the same state: fed the same points it
  // gives the same bits. It shares the network and the equilibrium table (both
  // immutable) and the event sink.
  Run(const Run& other);
  Run& operator=(const Run& other);
  Run clone() const { return Run(*this); }

  // Takes the state of `earlier` (a copy of this run made before some points
  // were fed): the points since are undone. A network loaded since is kept,
  // since it depends on nothing the points changed.
  void rewind_to(const Run& earlier);
  // Where the events go from here on (may be null).
  void set_events(EventSink* events);

  // The whole state of the run as bytes (model/run_bytes.hpp frames them),
  // for a restart file: load() of them continues to the same bits.
  std::vector<std::byte> save() const;
  // A run from the bytes of save(), with the steel and network it ran with
  // passed in again (the bytes hold neither). RunBytesError for a buffer of
  // another version or kind, a damaged one, or a steel or network that is not
  // the one the run was saved with; SteelError as the constructor; whatever the
  // network loader throws, if the saved run had its network.
  static Run load(std::span<const std::byte> bytes, const Steel& steel, NetworkSource network,
                  EventSink* events = nullptr);

  // The whole state of the run as plain doubles, for a code that keeps it in
  // an array of its own (an FE code's state variables; the layout is
  // studies/point_model.hpp's): every number of the saved bytes as a double
  // (integers and flags exactly, the single-precision colony speed widened),
  // but the work-saving terms of the colony's discs, which the run forms
  // again. flat_size() values; save_flat() needs `out` at least that long.
  // load_flat() takes such values back into this run, which must have been
  // made with the same steel and network and set up alike (sub-steps,
  // cooling), without allocating: RunBytesError for values that are not a
  // state of such a run, the run then unusable until loaded again. Continued
  // from the values, the run gives the bits the saved one would have.
  std::size_t flat_size() const;
  void save_flat(std::span<double> out) const;
  void load_flat(std::span<const double> in);

  // The next schedule point: time >= 0 in s (a negative time is the old file
  // format's end marker, not a point: std::logic_error), temperature in deg C.
  State feed(double time, double temperature);

  // Ends the schedule. May be called without any point (the state at
  // 0 s, -273 deg C).
  State finish();

  bool finished() const;
  Stage stage() const;
  // The stage's account of its front and of the fractions at the last point
  // (model/stage.hpp), for a step that answers to the growth.
  StageReport stage_report() const;
  // Sub-steps of every processed interval (1000 unless set; a resolved run
  // sets its own). Must be at least 1; set before the first point.
  void set_substeps(int substeps);
  // Whether the fronts follow their growth laws in closed form within a
  // sub-step (a resolved run's walk; off unless set): a parabolic front's
  // square grows by twice its rate times the sub-step, a linear front by its
  // speed times the sub-step, each rate the mean of those at the sub-step's
  // start and end temperatures. Converges to the same answer as the model's
  // forward steps of the fronts as the points get finer, with an error that
  // does not grow with a front's move. Set before the first point.
  void set_closed_form_growth(bool on);
  // The cooling half (model/cooling.hpp), set before the first point: once
  // the temperature falls after austenite has formed, no more austenite forms
  // and the cooling's products follow the schedule; finish() of a history that
  // never fell quenches it as `options` say. The steel's Ac1 and Ac3
  // (steel_ac3) are the cooling's Ae1 and Ae3. check_cooling_options; the
  // steel's Ac3 must lie above its Ac1 (SteelError).
  void set_cooling(const CoolingOptions& options);
  bool cooling() const;
  // Whether the cooling has taken over (the next points are the cooling's).
  bool cooling_started() const;
  // Whether feeding (time, temperature) next is the cooling's work.
  bool cools_next(double temperature) const;
  // The whole state of the model, for tests and diagnostics.
  const ModelState& model_state() const;
  // Sub-steps processed so far (the work of the run, for benchmarks).
  long substeps() const;
  // Whether the sub-steps of a hold that can only repeat are served without
  // being made one by one (on unless switched off; the results are the same
  // bits either way, which tests hold it to).
  void set_repeat_shortcuts(bool on);

 private:
  friend class ResolvedRun;  // saves and loads its run inside its own bytes
  void write_state(ByteWriter& out) const;
  void read_state(ByteReader& in);

  std::unique_ptr<Walk> walk_;
};

}  // namespace austenite
