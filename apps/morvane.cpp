// morvane: austenite formation in a ferrite-pearlite steel along a heating
// schedule. Without arguments it works on the fixed-name files of the working
// directory, as it always has.

#include "apps/frontend/cli.hpp"
#include "apps/frontend/dilatation_options.hpp"
#include "apps/frontend/model_run.hpp"
#include "datafiles/schedule_text.hpp"
#include "numtext/numtext.hpp"
#include "model/resolve.hpp"

#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

// A step of a resolved run: a number above 0 that is not infinite.
const CLI::Validator positive_finite(
    [](std::string& text) -> std::string {
      // CLI11 takes an empty return as acceptance and any other text as the error message to show.
      double value = 0.0;
      if (!CLI::detail::lexical_cast(text, value)) return "'" + text + "' is not a number";
      // Written as "not above zero" so that NaN is refused too, since every comparison with NaN is
      // false. Zero and -1 fail the same test; infinity passes it and is caught by isfinite.
      if (!(value > 0.0) || !std::isfinite(value)) return "the step must be positive and finite, not " + text;
      return {};
    },
    "");

}  // namespace

int main(int argc, char** argv) {
  using namespace austenite;
  CLI::App app{
      "Austenite formation on heating a hypoeutectoid ferrite-pearlite steel.\n\n"
      "Reads, in the run directory: \"inputfile3\" (the steel: composition C Si Mn Cr Ni Mo V in wt.%; ferrite "
      "half-thickness, repeat-unit half-thickness, pearlite spacing, pearlite half-thickness and colony diameter "
      "in metres; Ac1 in degC; the two fitting parameters), \"temperature\" (the schedule: time in s and "
      "temperature in degC per line, ended by a point with a negative time) and, when the schedule first rises "
      "above Ac1, the driving-force network \"weightfile\" and \"minmaxfile\".\n"
      "Writes \"outputfile2\" (one row per schedule interval: time s, temperature degC, austenite, pearlite and "
      "ferrite fractions, two further fraction columns and their total) and the progress messages and the final "
      "austenite fraction on standard output.",
      "morvane"};
  ModelOptions options;
  std::string csv;
  app.add_option("--dir", options.dir, "Run in DIR instead of the current directory")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory);
  std::string steel_file;
  app.add_option("--steel", steel_file,
                 "The steel from FILE, in the layout of \"inputfile3\" (default: \"inputfile3\" of the run "
                 "directory)")
      ->type_name("FILE");
  std::string schedule_text, schedule_step;
  CLI::Option* schedule_option =
      app.add_option("--schedule", schedule_text,
                     "The schedule in segments in place of the \"temperature\" file, e.g. \"heat 10 K/s to 850; hold "
                     "10 min; quench\" (the forms of morvane-schedule): the run takes the points morvane-schedule "
                     "writes, so it equals the run of that file")
          ->type_name("SEGMENTS");
  app.add_option("--schedule-step", schedule_step,
                 "The spacing of the --schedule points, as morvane-schedule --step: \"2 K\", \"10 s\" or \"2 K, 10 "
                 "s\" (default 1 K on ramps, 1 s on holds)")
      ->type_name("STEP")
      ->needs(schedule_option);
  add_network_option(app, options.network)
      ->description("The driving-force network: 'default' (the project's own, built in) or a directory holding "
                    "\"weightfile\" and \"minmaxfile\" (default: those of the run directory, read when the "
                    "schedule first rises above Ac1)");
  app.add_option("--csv", csv,
                 "Also write the results at full precision to FILE: " + results_csv_header() +
                     ", one row per schedule point (\"outputfile2\" is written as always)")
      ->type_name("FILE");
  bool csv_carbon = false;
  app.add_flag("--csv-carbon", csv_carbon,
               "Add the column " + header_of(state_columns(), column_set::carbon) +
                   " to the --csv file: the mean carbon of the austenite in wt.%, by "
               "the mass balance of carbon-free ferrite and pearlite at 0.77 wt.% (0.77 while there is no austenite)");
  DilatationFlags dilatation;
  add_dilatation_options(app, dilatation, "in the --csv file (\"outputfile2\" keeps its columns)");
  std::string quench_csv;
  app.add_option("--quench-csv", quench_csv,
                     "Write the final state after a quench to FILE: " + quench_csv_header() +
                         " (Koistinen-Marburger from van Bohemen's Ms at the "
                     "austenite's carbon, hardness by Maynier, Jungmann and Dollet; see docs/quench.md). The "
                     "critical cooling rate V1 is noted on standard error; with --cooling, the row of the cooled "
                     "final state")
          ->type_name("FILE");
  bool cooling = false;
  CLI::Option* cooling_flag =
      app.add_flag("--cooling", cooling,
                   "Follow the cooling after the peak (docs/cooling.md): ferrite, pearlite and bainite by Li et al., "
                   "martensite by Koistinen-Marburger with van Bohemen's Ms, retained austenite and the hardness by "
                   "phase; no austenite forms once the temperature falls. A schedule that ends at its peak is "
                   "quenched as --quench-temperature and --quench-rate say. The --csv file gains the columns " +
                       header_of(state_columns(), column_set::cooled) + "; \"outputfile2\" keeps its columns");
  CoolingOptions cooling_options;
  app.add_option("--grain-size-astm", cooling_options.grain_astm,
                 "ASTM grain size number of the austenite for the cooling's kinetics (default 8)")
      ->type_name("G")
      ->check(CLI::Range(-5.0, 20.0))
      ->needs(cooling_flag);
  app.add_option("--prior-hardness", cooling_options.prior_HV,
                 "Hardness of the ferrite and pearlite the heating leaves, in HV (default: the ferrite-pearlite "
                 "formula of Maynier, Jungmann and Dollet at a normalising 1 K/s)")
      ->type_name("HV")
      ->check(positive_finite);
  bool andrews_ms = false;
  app.add_flag("--ms-andrews", andrews_ms,
               "Andrews' linear Ms (with the Koistinen-Marburger rate 0.011 per K) in place of van Bohemen's, for "
               "the quench and the cooling");
  app.add_option("--quench-temperature", options.quench.temperature_C,
                 "Temperature quenched to, in degC (default 20)")
      ->type_name("DEGC");
  double quench_rate = 0.0;
  app.add_option("--quench-rate", quench_rate,
                 "Cooling rate of the quench at 700 degC in K/s, for the hardness and the check against V1 "
                 "(default: 300, a water quench); with --cooling, of the quench of a schedule that ends at its peak")
      ->type_name("K/S")
      ->check(positive_finite);
  const Resolution defaults = default_resolution();
  bool resolve = false;
  Resolution resolution = defaults;
  CLI::Option* resolve_flag =
      app.add_flag("--resolve", resolve,
                   "Resolve the schedule: insert points between the schedule's, by linear interpolation, so that "
                   "above Ac1 every interval keeps within --resolve-tol and spans at most --resolve-dT and --resolve-dt, with " +
                       std::to_string(defaults.substeps) +
                       " sub-steps each; the results do not then depend on how finely the schedule is written. "
                       "\"outputfile2\" and the CSV still have one row per schedule point (see --dense)");
  app.add_option("--resolve-dt", resolution.max_step_s,
                 "Longest time step of a resolved run above Ac1, in s (default " + free_number(defaults.max_step_s) +
                     ")")
      ->type_name("S")
      ->check(positive_finite)
      ->needs(resolve_flag);
  app.add_option("--resolve-dT", resolution.max_step_K,
                 "Widest temperature step of a resolved run above Ac1, in K (default " +
                     free_number(defaults.max_step_K) + ")")
      ->type_name("K")
      ->check(positive_finite)
      ->needs(resolve_flag);
  add_resolve_tol_option(app, resolution)->needs(resolve_flag);
  bool dense = false;
  app.add_flag("--dense", dense,
               "With --resolve, a --csv row for every state the run computed, the points it inserted among the "
               "schedule's, and the column " + header_of(origin_columns(), column_set::dense) +
                   " last (1 for an inserted point, 0 for a schedule point); \"outputfile2\" keeps one row per "
                   "schedule point")
      ->needs(resolve_flag);
  add_equilibrium_option(app, options.equilibrium);
  bool no_warnings = false;
  app.add_flag("--no-warnings", no_warnings,
               "Say nothing of input that runs but is probably a mistake (lengths not in metres, a schedule in "
               "kelvin, a decimal comma, times going backwards, cooling after austenite formed, coarse intervals "
               "above Ac1, a missing network file); warnings go to standard error only and change nothing else");
  describe_program(app,
                   "Examples: morvane --dir run1 --network default --csv run1/results.csv\n"
                   "          morvane --resolve --resolve-dT 0.5   (a schedule written with coarse points)");
  return run_program(app, argc, argv, [&] {
    if (app.count("--csv") != 0) {
      if (csv.empty()) throw UsageError("--csv needs a file name");
      if (csv == "-") throw UsageError("--csv -: standard output carries the run's messages; give a file name");
      options.csv = csv;
    }
    if (resolve) {
      // Steps finer than the floor are work without a better answer.
      if (resolution.max_step_K < finest_step_K) {
        throw UsageError("--resolve-dT " + free_number(resolution.max_step_K) + ": the finest step is " +
                         free_number(finest_step_K) + " K");
      }
      if (resolution.max_step_s < finest_step_s) {
        throw UsageError("--resolve-dt " + free_number(resolution.max_step_s) + ": the finest step is " +
                         free_number(finest_step_s) + " s");
      }
      options.resolution = resolution;
    }
    if (app.count("--steel") != 0) {
      if (steel_file.empty()) throw UsageError("--steel needs a file name");
      options.steel = steel_file;
    }
    if (csv_carbon && !options.csv) throw UsageError("--csv-carbon adds a column to the --csv file: give --csv FILE");
    options.csv_carbon = csv_carbon;
    if (dilatation.dilatation && !options.csv) {
      throw UsageError("--dilatation adds columns to the --csv file: give --csv FILE");
    }
    options.dilatation = dilatation_choice(dilatation);
    if (app.count("--quench-csv") != 0) {
      if (quench_csv.empty()) throw UsageError("--quench-csv needs a file name");
      options.quench_csv = quench_csv;
    }
    if (!std::isfinite(options.quench.temperature_C)) {
      throw UsageError("--quench-temperature must be a finite temperature in degC");
    }
    if (app.count("--quench-rate") != 0) options.quench_rate_K_per_s = quench_rate;
    const bool quench_options = app.count("--quench-temperature") != 0 || app.count("--quench-rate") != 0;
    if (quench_options && !options.quench_csv && !cooling && app.count("--schedule") == 0) {
      throw UsageError("--quench-temperature and --quench-rate go with --quench-csv, --cooling or --schedule");
    }
    if (dense && !options.csv) throw UsageError("--dense writes the rows of the --csv file: give --csv FILE");
    options.dense = dense;
    if (app.count("--schedule") != 0) {
      // The points morvane-schedule writes for the same text: its quench is
      // that of --quench-rate and --quench-temperature.
      SchedulePointOptions points;
      if (options.quench_rate_K_per_s) points.quench_rate_K_per_s = *options.quench_rate_K_per_s;
      points.quench_to_C = options.quench.temperature_C;
      try {
        if (app.count("--schedule-step") != 0) parse_schedule_step(schedule_step, points, "--schedule-step");
        options.schedule = schedule_from_text(schedule_text, points, "--schedule");
      } catch (const ScheduleTextError& e) {
        throw UsageError(e.what());
      }
    }
    if (app.count("--prior-hardness") != 0 && !options.quench_csv && !cooling) {
      throw UsageError("--prior-hardness goes with --quench-csv or --cooling");
    }
    if (andrews_ms && !options.quench_csv && !cooling) throw UsageError("--ms-andrews goes with --quench-csv or --cooling");
    if (andrews_ms) {
      options.quench.ms_formula = MsFormula::andrews;
      cooling_options.ms_formula = MsFormula::andrews;
    }
    options.quench.prior_HV = cooling_options.prior_HV;
    if (cooling) {
      cooling_options.quench_temperature_C = options.quench.temperature_C;
      if (options.quench_rate_K_per_s) cooling_options.quench_rate_K_per_s = *options.quench_rate_K_per_s;
      options.cooling = cooling_options;
    }
    if (options.quench_csv) {
      QuenchSettings settings = options.quench;
      if (options.quench_rate_K_per_s) settings.rate_K_per_h = quench_rate_K_per_h(*options.quench_rate_K_per_s);
      try {
        check_quench_settings(settings);
      } catch (const std::invalid_argument& e) {
        throw UsageError(std::string("--quench-csv: ") + e.what());
      }
    }
    const auto in_dir = [&](const char* name) { return (options.dir / name).string(); };
    std::vector<NamedFile> inputs{options.steel ? NamedFile{"--steel " + steel_file, steel_file}
                                                : NamedFile{"\"inputfile3\"", in_dir("inputfile3")}};
    if (!options.schedule) inputs.push_back({"\"temperature\"", in_dir("temperature")});
    for (auto&& more : {network_files(options.network, options.dir), equilibrium_files(options.equilibrium)}) {
      inputs.insert(inputs.end(), more.begin(), more.end());
    }
    refuse_files_named_twice({{"\"outputfile2\"", in_dir("outputfile2")},
                              {"--csv " + csv, options.csv ? csv : std::string()},
                              {"--quench-csv " + quench_csv, options.quench_csv ? quench_csv : std::string()}},
                             inputs);
    if (!no_warnings) options.warnings = &std::cerr;
    // Where it runs and what it says change nothing of what it runs: with
    // --dir and --no-warnings alone it is still the program without arguments.
    options.as_given = true;
    for (const CLI::Option* option : app.get_options()) {
      if (option->count() > 0 && !option->check_lname("dir") && !option->check_lname("no-warnings")) {
        options.as_given = false;
      }
    }
    run_model(options, std::cout);
    return exit_ok;
  });
}
