#include "apps/frontend/model_run.hpp"

#include "datafiles/atomic_file.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/getdat.hpp"
#include "datafiles/io_error.hpp"
#include "numtext/numtext.hpp"
#include "datafiles/outdat2.hpp"
#include "datafiles/run_context.hpp"
#include "model/schedule.hpp"
#include "datafiles/steel_files.hpp"
#include "apps/frontend/warnings.hpp"

#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace austenite {
namespace {

// The engine's events are the model's console lines.
class ConsolePrinter final : public EventSink {
 public:
  explicit ConsolePrinter(std::ostream& console) : console_(console) {}
  void on_event(const Event& event) override { console_line(console_, event.text); }

 private:
  std::ostream& console_;
};

// The full-precision results: point k carries the fractions of the table's row
// k (counting the starting state as 0) and the last point the table's last row,
// so each row is held until the next point shows it is not the last. Dense
// results hold every state a resolved run computed in the same way, each
// marked inserted until it shows to be a schedule point's.
class ResultsCsv {
 public:
  ResultsCsv(const std::filesystem::path& path, bool carbon, bool cooling, bool dense, bool dilatation)
      : file_(path, path.string()), carbon_(carbon), cooling_(cooling), dense_(dense), dilatation_(dilatation) {
    file_.stream() << results_csv_header(carbon_, cooling_, dense_, dilatation_) << '\n';
  }
  // A state of the run: a schedule point's, or in dense results also one the
  // resolution inserted (told by `inserted_state`, before the point's own).
  void point(const State& state) {
    if (dense_ && held_ && held_->time == state.time && held_->temperature == state.temperature && held_inserted_) {
      // The point's state, already held as the resolution processed it.
      held_inserted_ = false;
      return;
    }
    hold(state, false);
  }
  void inserted_state(const State& state) { hold(state, true); }
  // The last row; committed by the caller with the run's other results.
  void finish(const State& final_state) {
    if (held_) write(final_state, false);
  }
  AtomicFile& file() { return file_; }

 private:
  void hold(const State& state, bool inserted) {
    if (held_) write(*held_, held_inserted_);
    held_ = state;
    held_inserted_ = inserted;
  }
  void write(const State& s, bool inserted) {
    row_.clear();
    if (dense_) {
      append_results_csv_row(row_, s, carbon_, cooling_, RowOrigin{inserted}, dilatation_);
    } else {
      append_results_csv_row(row_, s, carbon_, cooling_, dilatation_);
    }
    row_ += '\n';
    file_.stream() << row_;
  }
  AtomicFile file_;
  bool carbon_;
  bool cooling_;
  bool dense_;
  bool dilatation_;
  std::optional<State> held_;
  bool held_inserted_ = false;
  std::string row_;  // kept from row to row: one allocation for the run
};

Steel read_run_steel(const RunContext& ctx, const std::optional<std::filesystem::path>& file,
                     InputfileExtents& extents, bool with_ac3) {
  std::array<double, 8> comp{};
  Steel steel;
  if (file) {
    const std::string shown = file->string();
    console_line(ctx.console, "using data from \"" + shown + "\"");
    std::ifstream in = open_input(*file, shown);
    read_inputfile3(in, shown, comp, steel.lalpha, steel.lhypo, steel.leut, steel.lpearl, steel.lcol, steel.ac1,
                    steel.izero, steel.q, &extents, with_ac3 ? &steel.ac3 : nullptr);
  } else if (with_ac3) {
    console_line(ctx.console, std::string("using data from \"") + inputfile_name + "\"");
    std::ifstream in = open_input(ctx.file(inputfile_name), inputfile_name);
    read_inputfile3(in, inputfile_name, comp, steel.lalpha, steel.lhypo, steel.leut, steel.lpearl, steel.lcol,
                    steel.ac1, steel.izero, steel.q, &extents, &steel.ac3);
  } else {
    getdat(comp, steel.lalpha, steel.lhypo, steel.leut, steel.lpearl, steel.lcol, steel.ac1, steel.izero, steel.q,
           ctx, &extents);
  }
  for (int k = 0; k < 7; ++k) steel.composition[k] = comp[k];
  return steel;
}

// The schedule file read whole before the run, for the warnings and the run
// alike. Reading stops at the terminating point (a negative time) or at a
// failure, which the run throws when it reaches the point that failed, after
// every row before it, as a run reading as it goes meets it.
struct ScheduleFile {
  ReadSchedule read;
  bool terminated = false;
  // No terminating point: the line the file ended after (0: it is empty), and
  // the line of a time without its temperature there, if any (0: none).
  std::optional<long> ended_after;
  long half_point_line = 0;
  std::exception_ptr failure;
};

ScheduleFile read_schedule_file(std::istream& in, const std::string& shown, bool note_unread) {
  ScheduleFile file;
  FreeFormReader reader(in, shown);
  try {
    for (;;) {
      double time = 0.0, temp = 0.0;
      reader.read(time, temp);
      if (time < 0.0) {
        file.terminated = true;
        break;
      }
      file.read.points.push_back(SchedulePoint{time, temp});
      file.read.tags.push_back(reader.last_read().last_line);
      if (note_unread) {
        if (auto f = unread_point_values(reader.last_read())) file.read.unread.push_back(std::move(*f));
      }
    }
  } catch (const EndOfData&) {
    file.ended_after = reader.line_number();
    file.half_point_line = reader.last_read().first_line;
  } catch (...) {
    file.failure = std::current_exception();
  }
  return file;
}

std::string no_terminator(long ended_after) {
  return (ended_after == 0 ? std::string("is empty: it has")
                           : "ends after line " + std::to_string(ended_after) + " with") +
         " no terminating point (a point with a negative time)";
}

// The network a run will use, read now and quietly for the warnings to compare
// with; the run itself reads it at its own time, with its own messages.
struct NetworkPreview {
  std::shared_ptr<const Network> network;
  std::optional<IoError> failure;
};

NetworkPreview preview_network(const ModelOptions& options) {
  NetworkPreview preview;
  try {
    preview.network = load_network(options.network, options.dir);
  } catch (const IoError& e) {
    preview.failure = e;
  } catch (const std::exception&) {
  }
  return preview;
}

}  // namespace

namespace {

std::string rate_text(double rate_K_per_s) { return csv_number(rate_K_per_s) + " K/s"; }

void write_quench(const ModelOptions& options, const Steel& steel, const State& last, const ThermalSummary& thermal,
                  Warnings& warnings, RunChecks* checks, AtomicFile& file) {
  if (options.cooling) {
    // The cooling was followed: the row is its final state, and V1 is no
    // question (what formed is what the cooling formed).
    file.stream() << quench_csv_header() << '\n' << quench_csv_row(cooled_quench_result(steel, last, *options.cooling)) << '\n';
    return;
  }
  QuenchSettings settings = options.quench;
  if (options.quench_rate_K_per_s) settings.rate_K_per_h = quench_rate_K_per_h(*options.quench_rate_K_per_s);
  const QuenchResult result = quench(steel, last, settings);
  file.stream() << quench_csv_header() << '\n' << quench_csv_row(result) << '\n';
  if (!warnings.on() || checks == nullptr) return;
  const double v1 = critical_rate_for(steel, thermal.peak_C(), thermal.time_above_ac1_s()) / seconds_per_hour;
  warnings.note("quench: critical cooling rate for a fully martensitic structure V1 = " + rate_text(v1) +
                " at 700 degC (Maynier, Jungmann and Dollet, austenitised at " + csv_number(thermal.peak_C()) +
                " degC for " + csv_number(thermal.time_above_ac1_s()) +
                " s above Ac1); the quench assumes a cooling at least that fast");
  std::optional<double> cooling = options.quench_rate_K_per_s;
  std::string whose = "--quench-rate";
  if (!cooling && thermal.cooling_at_700_K_per_s()) {
    cooling = thermal.cooling_at_700_K_per_s();
    whose = "the schedule's cooling through 700 degC";
  }
  if (const FindingGroup* slow = checks->quench(v1, cooling, whose)) {
    warnings.warn(options.quench_csv->string(), slow->first.message);
  }
}

// izero and q fitted under one equilibrium fit the measurements under that one
// alone: a fitted steel run under another says so.
void warn_fitted_under(Warnings& warnings, const ModelOptions& options, const RunContext& ctx) {
  const std::filesystem::path file = options.steel ? *options.steel : ctx.file(inputfile_name);
  const std::optional<std::string> under = fitted_under(file);
  if (!under) return;
  EquilibriumChoice fitted;
  try {
    fitted = parse_equilibrium_option(*under);
  } catch (const std::invalid_argument&) {
    return;
  }
  if (same_equilibrium(fitted, options.equilibrium)) return;
  warnings.warn(options.steel ? options.steel->string() : std::string(inputfile_name),
                "fitted under --equilibrium " + *under + ", run here under --equilibrium " +
                    equilibrium_option_value(options.equilibrium) +
                    ": its fitted values describe the measurements under the equilibrium they were fitted under "
                    "(give --equilibrium " + *under + ")");
}

}  // namespace

void run_model(const ModelOptions& options, std::ostream& console) {
  const RunContext ctx{options.dir, console};
  // A table is read and checked before anything is written.
  std::shared_ptr<const EquilibriumTable> equilibrium = load_equilibrium(options.equilibrium);
  Warnings warnings("morvane", options.warnings, &console);
  console_line(console, " ...and opens output file ...");
  InputfileExtents extents;
  // The steel's diagram needs its Ac3: the fifth line is read for it alone, so
  // that every other run reads the file as the model does.
  const bool diagram = !equilibrium && options.equilibrium.diagram == Diagram::steel;
  Steel steel = read_run_steel(ctx, options.steel, extents, diagram);
  steel.equilibrium = std::move(equilibrium);
  steel.diagram = options.equilibrium.diagram;
  if (diagram) {
    const SteelAc3 ac3 = steel_ac3(steel);
    warnings.note("the steel's diagram on Ac1 = " + free_number(steel.ac1) + " degC and Ac3 = " +
                  free_number(ac3.value) + " degC " +
                  (ac3.source == Ac3Source::given ? std::string("(the fifth line of the steel's file)")
                                                  : ac3_source_text(ac3.source) +
                                                        ", as the steel's file has no fifth line with its Ac3"));
  }
  const std::string steel_shown = options.steel ? options.steel->string() : inputfile_name;
  NetworkPreview network_preview;
  // The checks of the run (studies/checked_run.hpp), for the warnings only.
  std::optional<RunChecks> checks;
  if (warnings.on()) {
    network_preview = preview_network(options);
    checks.emplace(steel, network_preview.network.get(), options.resolution.has_value());
    // A cooling the run follows is no cooling the model ignores.
    if (options.cooling) checks->cooling_is_followed();
    warn_steel(warnings, checks->steel_list(), extents, steel_shown);
    warn_fitted_under(warnings, options, ctx);
  }
  check_steel_from(steel, steel_shown);  // after the warnings, which may say why it fails
  if (!options.as_given) {
    try {
      refuse_colony_work(steel);
    } catch (const SteelError& e) {
      throw IoError(ErrorKind::refused, steel_shown, e.what());
    }
  }
  std::optional<ResultsCsv> csv;
  if (options.csv) csv.emplace(*options.csv, options.csv_carbon, options.cooling.has_value(), options.dense,
                                  options.dilatation.has_value());
  std::optional<AtomicFile> quench_csv;
  if (options.quench_csv) quench_csv.emplace(*options.quench_csv, options.quench_csv->string());
  ThermalSummary thermal(steel.ac1);

  console_line(console, "...Opening files ...");
  Outdat2Memory table;
  const double no_fraction = 0.0;  // the two further fraction columns
  const State start = starting_state(steel);
  double time = start.time;
  double temp = start.temperature;
  const auto write_row = [&](const State& fractions, int mode) {
    outdat2(time, temp, fractions.austenite, fractions.pearlite, fractions.ferrite, no_fraction, no_fraction, mode,
            table, ctx);
  };
  write_row(start, 0);

  console_line(console, "... Heating to reaction temperature  ...");
  // The schedule, read once: the warnings look at its points before the run,
  // and the run walks them.
  const bool from_text = options.schedule.has_value();
  const SchedulePlaces places{from_text ? options.schedule_source : std::string(schedule_name),
                              from_text ? "point" : "line"};
  ScheduleFile file;
  std::ifstream schedule_in;
  // A pipe (a FIFO named "temperature") is read as the run goes, as it
  // always was: whoever writes it may write as the run proceeds, and it
  // cannot be read twice; its points have no preview.
  std::optional<FreeFormReader> stream;
  if (from_text) {
    file.read.points = *options.schedule;
    file.read.tags.resize(file.read.points.size());
    for (std::size_t k = 0; k < file.read.tags.size(); ++k) file.read.tags[k] = static_cast<long>(k) + 1;
    file.terminated = true;
  } else {
    schedule_in = open_input(ctx.file(schedule_name), schedule_name);
    std::error_code ec;
    if (std::filesystem::is_regular_file(ctx.file(schedule_name), ec)) {
      file = read_schedule_file(schedule_in, schedule_name, warnings.on());
    } else {
      stream.emplace(schedule_in, schedule_name);
    }
  }
  const std::vector<SchedulePoint>& points = file.read.points;
  const std::vector<long>& tags = file.read.tags;
  // A file without its terminating point: the program as it always was stops
  // there; with any option the points it has are the schedule.
  const auto say_unterminated = [&](long ended_after, long half_point_line, std::size_t count) {
    warnings.warn(schedule_name, no_terminator(ended_after) + ": the run takes its " + std::to_string(count) +
                                     (count == 1 ? " point" : " points") + " as the whole schedule" +
                                     (half_point_line > 0 ? ", not the time on line " + std::to_string(half_point_line) +
                                                                ", which has no temperature"
                                                          : std::string()) +
                                     " (end the file with a line \"-1 0\")");
  };
  const bool runs_unterminated = file.ended_after && !options.as_given && !points.empty();
  if (runs_unterminated) say_unterminated(*file.ended_after, file.half_point_line, points.size());
  if (checks && !stream) {
    const SchedulePreview preview = preview_schedule(warnings, file.read, places, steel.ac1, *checks);
    if (preview.first_tag_above_ac1 && network_preview.failure) {
      warnings.warn(places.at(*preview.first_tag_above_ac1),
                    "the schedule rises above Ac1 here, where the model needs the driving-force network, and the "
                    "run will stop there: " +
                        std::string(network_preview.failure->what()));
    }
  }

  ConsolePrinter printer(console);
  // A network the warnings have read already serves the run as it is; without
  // one the run reads it at its own time, with its own messages and errors.
  NetworkSource network = network_preview.network ? NetworkSource(network_preview.network)
                                                  : network_source(options.network, options.dir, &console);
  ScheduleOptions walk;
  walk.resolution = options.resolution;
  walk.substeps = options.substeps;
  walk.events = &printer;
  walk.keep_points = false;
  walk.cooling = options.cooling;
  walk.expansion = options.dilatation;
  // Each point's row is written as the run passes it.
  std::size_t handed = 0;  // points handed to the run
  bool schedule_ended = false;
  SchedulePoint current;  // the point handed last, and its place
  long current_tag = 0;
  // The next point of a pipe, as the run reaches for it; false at its end.
  const auto next_streamed = [&]() {
    double t = 0.0, T = 0.0;
    try {
      stream->read(t, T);
    } catch (const EndOfData&) {
      const long ended_after = stream->line_number();
      if (options.as_given || handed == 0) throw IoError(schedule_name, no_terminator(ended_after));
      say_unterminated(ended_after, stream->last_read().first_line, handed);
      return false;
    }
    if (t < 0.0) return false;
    current = SchedulePoint{t, T};
    current_tag = stream->last_read().last_line;
    return true;
  };
  const auto next = [&](SchedulePoint& point) {
    if (stream) {
      if (!next_streamed()) {
        schedule_ended = true;
        return false;
      }
    } else if (handed == points.size()) {
      if (file.failure) std::rethrow_exception(file.failure);
      if (file.ended_after && !runs_unterminated) throw IoError(schedule_name, no_terminator(*file.ended_after));
      schedule_ended = true;
      return false;
    } else {
      current = points[handed];
      current_tag = tags[handed];
    }
    point = current;
    // A resolved run cuts what lies above Ac1 into pieces: a point far above
    // anything physical (a corrupt value) is refused before it costs hours.
    if (options.resolution && point.temperature_C > hottest_schedule_C) {
      throw IoError(places.shown, places.place + " " + std::to_string(current_tag) + ": temperature " +
                                      csv_number(point.temperature_C) + " degC is above " +
                                      csv_number(hottest_schedule_C) +
                                      " degC: no physical schedule goes there (a resolved run refuses it)");
    }
    ++handed;
    return true;
  };
  if (csv && options.dense) {
    walk.on_state = [&](const State& s) {
      if (!schedule_ended) csv->inserted_state(s);
    };
  }
  long line = 0;  // the tag of the point before, 0 for the starting state
  walk.on_point = [&](std::size_t, const State& from, const State& now) {
    if (checks) {
      const long next_line = current_tag;
      if (const FindingGroup* cooling = checks->interval(from, now, line, next_line)) {
        warnings.warn(places.at(cooling->first.tag), cooling->first.message);
      }
      line = next_line;
    }
    // The table's row of a point carries the time and temperature of the
    // point before it (the model's own layout: the last row repeats the end).
    write_row(now, 1);
    if (csv) csv->point(now);
    time = current.time_s;
    temp = current.temperature_C;
    thermal.see(time, temp);
  };
  State last;
  try {
    last = walk_schedule(steel, std::move(network), walk, next).final;
  } catch (const EquilibriumRangeError& e) {
    if (schedule_ended) throw;
    // The point the run was heading for (none yet: 0 s, 0 degC on line 0, as a reader before its first read).
    throw uncovered_equilibrium(options.equilibrium, e,
                                "on the way to the schedule point " + csv_number(current.time_s) + " s, " +
                                    csv_number(current.temperature_C) + " degC (" + places.place + " " +
                                    std::to_string(current_tag) + " of \"" + places.shown + "\")");
  }
  write_row(last, 1);
  console_line(console, final_message(last.austenite));
  write_row(last, 2);
  if (csv) csv->finish(last);
  if (quench_csv) write_quench(options, steel, last, thermal, warnings, checks ? &*checks : nullptr, *quench_csv);
  if (options.cooling && last.hardness_carbon_capped) {
    warnings.warn(places.shown, "the austenite a product formed from held more than " +
                                    csv_number(hardness_carbon_cap) +
                                    " wt.% carbon: its hardness takes the carbon capped at that (the linear formulas "
                                    "overshoot beyond it; docs/cooling.md)");
  }
  // Both complete before either is put in place: a failure replaces neither.
  commit_together({csv ? &csv->file() : nullptr, quench_csv ? &*quench_csv : nullptr});
  if (checks) {
    checks->end(last, line, ", or run with --resolve");
    for (const FindingCode code : {FindingCode::coarse_intervals, FindingCode::result_fraction_off}) {
      if (const FindingGroup* g = checks->schedule().group(code)) warnings.warn(places.at(g->first.tag), g->first.message);
    }
    // A resolved run answers as a fine one does, but its rows stand only at
    // the schedule's points: where those are wide apart, the states between
    // them are what shows the course of the run.
    if (options.resolution && !options.dense) {
      if (const std::optional<RunChecks::SparseRows> sparse = checks->sparse_rows()) {
        warnings.note(places.at(sparse->tag) + ": the rows of \"outputfile2\"" +
                      (options.csv ? " and the --csv file" : "") + " stand at the schedule's points only, and " +
                      std::to_string(sparse->intervals) + (sparse->intervals == 1 ? " interval" : " intervals") +
                      " above Ac1 between them " + (sparse->intervals == 1 ? "is" : "are") + " wider than " +
                      significant(coarse_interval_K, 6) + " K or " + significant(coarse_interval_s, 6) +
                      " s (the widest ends here): the resolved run computed the states between them, and --csv "
                      "FILE --dense writes them all, with the column \"inserted\"");
      }
    }
  }
}

void run_model(const std::filesystem::path& dir, std::ostream& console) {
  ModelOptions options;
  options.dir = dir;
  options.as_given = true;
  run_model(options, console);
}

}  // namespace austenite
