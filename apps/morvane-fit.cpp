// morvane-fit: the nucleation parameter izero (and on request Ac1, q, the
// ferrite half-thickness, the colony diameter and the slow-heating Ac3) of a
// steel fitted to measured austenite fractions or characteristic temperatures,
// and how much each parameter moves what was measured.

#include "datafiles/atomic_file.hpp"
#include "apps/frontend/cli.hpp"
#include "apps/frontend/help_formatter.hpp"
#include "apps/frontend/equilibrium_option.hpp"
#include "studies/fit.hpp"
#include "studies/fit_report.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/getdat.hpp"
#include "datafiles/io_error.hpp"
#include "datafiles/measurement_files.hpp"
#include "datafiles/network_choice.hpp"
#include "numtext/numtext.hpp"
#include "studies/parallel.hpp"
#include "studies/dilatometry.hpp"
#include "datafiles/raw_curve.hpp"
#include "apps/frontend/plot_script.hpp"
#include "datafiles/steel_files.hpp"
#include "apps/frontend/warnings.hpp"

#include <algorithm>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <utility>
#include <sstream>

namespace {

using namespace austenite;

// Turns one command line into one fit. Names, bounds and tolerances go into a FitOptions, the
// starting steel and the measured CSV files into a Steel and a Measurements, and fit_steel returns
// the FitReport from which the printed report, JSON, plot, steel file and table are made. Option
// names and file names are checked before the files are read, the places of the outputs are taken
// before the model runs, and nothing is put in place until the fit has passed
// require_identifiable. The helpers serve main: one makes Bounds from a typed pair, the other
// shows what rounding leaves of a written steel.
Bounds bounds_option(const std::vector<double>& values, const char* option) {
  if (values.size() != 2) throw UsageError(std::string(option) + " takes two numbers, LOW,HIGH");
  return {values[0], values[1]};
}

// The steel as the layout of "inputfile3" keeps it.
Steel as_written(const Steel& steel, const std::string& shown) {
  std::istringstream text(steel_file_text(steel, shown));
  // The reader needs somewhere to put the composition; the result leaves it unused.
  std::array<double, 8> comp{};
  // Starts as a copy, so that members not handed to the reader, such as the equilibrium table,
  // stay as they are in the given steel.
  Steel back = steel;
  read_inputfile3(text, shown, comp, back.lalpha, back.lhypo, back.leut, back.lpearl, back.lcol, back.ac1, back.izero,
                  back.q);
  return back;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Fits the nucleation parameter izero of a steel (on a log scale), and on request Ac1, q, the ferrite "
      "half-thickness lalpha, the colony diameter lcol and the slow-heating Ac3 of a lever-rule equilibrium "
      "table, to measured dilatometry, by minimising the root-mean-square misfit between measured and modelled values.\n\n"
      "Reads the starting steel INPUTFILE3 (the layout of \"inputfile3\"), and measurements:\n"
      "  --curve FILE.csv         columns time_s,temperature_C,austenite: the austenite fraction (0 to 1) along "
      "one measured schedule; the model is run on the measured points, resolved (at the default resolution);\n"
      "  --temperatures FILE.csv  columns rate_K_per_s,T_start_C,T_finish_C and, where measured, T_50_C and "
      "T_pearlite_gone_C (any temperature may be empty; the CSV of morvane-cht reads as it is): the temperatures of "
      "the start and finish fractions, of 50 % austenite and of the pearlite gone on continuous heating from 20 "
      "degC at the rate, modelled up to --peak with no hold;\n"
      "  --dilatometry RAW        a dilatometer's record of time, temperature and change in length, read as "
      "morvane-dilatometry reads it (its baselines, Ac1 and Ac3 in the report) into the austenite fraction of its "
      "heating and hold by the steel's own phase lengths (whose austenite holds its carbon) with the expansion "
      "coefficients the record's baselines measure (--lever-rule: by the plain lever rule), which is then fitted "
      "as a curve at some hundreds of its points, dense where the austenite forms.\n"
      "Parameters (--fit): izero, lalpha and lcol on a log scale; lalpha carries the pearlite and repeat-unit "
      "half-thicknesses with it by the lever rule (the pearlite share stays that of the steel's carbon); ac3 is "
      "the Ac3 of a lever-rule table made at the steel's Ac1 as morvane-eqtable makes it (rows every 1 K up to "
      "1500 degC), starting from --ac3-start or the first temperature at which the --equilibrium table reaches "
      "a fraction of 1. --sensitivity shows first how much each measured value moves for a 10 % change of each "
      "parameter (10 K of Ac1 and Ac3).\n"
      "The misfit is in fraction for curves and in K for temperatures; with both, a temperature misfit of "
      "--kelvin-per-fraction K counts as 1 in fraction. The uncertainty of each parameter is the range over which "
      "the RMS misfit stays within --tolerance of its minimum; a parameter whose range is all of its bounds is not "
      "identifiable from the data (exit status 1, nothing written).\n"
      "Writes the report on standard output and, on request, the fitted steel (-o), the report as JSON (--report) "
      "and a plot of measured against modelled values before and after (--png).",
      "morvane-fit"};
  std::string steel_file;
  std::vector<std::string> curve_files;
  std::string temperatures_file;
  std::vector<std::string> raw_files;
  std::optional<double> length_mm;
  bool lever_rule = false;
  DilatometryOptions dilatometry_options;
  std::vector<std::string> fit_names{"izero"};
  NetworkChoice network_choice{NetworkChoice::Kind::built_in, {}};
  std::string output;
  std::string report_file;
  std::string png;
  std::vector<double> izero_bounds;
  std::vector<double> ac1_bounds;
  std::vector<double> q_bounds;
  std::vector<double> lalpha_bounds;
  std::vector<double> lcol_bounds;
  std::vector<double> ac3_bounds;
  std::optional<double> ac3_start;
  bool want_sensitivity = false;
  std::string equilibrium_out;
  FitOptions options;
  int threads = 0;
  add_steel_file_options(app, steel_file, "The starting steel");
  app.add_option("--curve", curve_files, "A measured fraction curve (CSV time_s,temperature_C,austenite); repeatable")
      ->type_name("FILE.csv")
      ->allow_extra_args(false)
      ->take_all();
  app.add_option("--temperatures", temperatures_file,
                 "Measured start and finish temperatures (CSV rate_K_per_s,T_start_C,T_finish_C)")
      ->type_name("FILE.csv");
  app.add_option("--dilatometry", raw_files,
                 "A dilatometer's record (time, temperature, change in length; see morvane-dilatometry), read into "
                 "a fraction curve; repeatable")
      ->type_name("RAW")
      ->allow_extra_args(false)
      ->take_all()
      ->group(help_group::inputs);
  app.add_option("--length-mm", length_mm,
                 "The samples' length L0 in mm, for --dilatometry records whose change in length is in um, nm or mm")
      ->type_name("L0")
      ->group(help_group::inputs);
  app.add_option("--offset", dilatometry_options.offset,
                 "The strain of the offset method for the Ac1 and Ac3 of --dilatometry records (default 5e-05)")
      ->type_name("STRAIN")
      ->group(help_group::inputs);
  app.add_flag("--lever-rule", lever_rule,
               "Read --dilatometry records by the plain lever rule between their baselines, not by the steel's "
               "own phase lengths")
      ->group(help_group::inputs);
  app.add_option("--fit", fit_names,
                 "The parameters to fit: izero, ac1, q, lalpha, lcol, ac3, separated by commas (default: izero)")
      ->delimiter(',')
      ->type_name("izero[,ac1][,q][,lalpha][,lcol][,ac3]");
  add_network_option(app, network_choice)
      ->description("The driving-force network: 'default' (the project's own, built in; the default) or a directory "
                    "holding \"weightfile\" and \"minmaxfile\"");
  app.add_option("-o,--output", output,
                 "Write the fitted steel to FILE in the layout of \"inputfile3\" (which keeps 4 significant digits "
                 "of izero and q and one decimal of Ac1; with lalpha, lcol or ac3 fitted, every number at full "
                 "precision, so that the lengths still add up)")
      ->type_name("FITTED_INPUTFILE3");
  app.add_option("--report", report_file, "Write the fitted values, their ranges and the misfit to FILE as JSON")
      ->type_name("FILE.json");
  app.add_option("--png", png, "Plot measured against modelled values, before and after the fit, one panel per "
                               "measurement")
      ->type_name("FILE.png");
  app.add_option("--izero-bounds", izero_bounds, "Bounds of izero (default 0.0001,10)")
      ->delimiter(',')
      ->expected(2)
      ->type_name("LOW,HIGH");
  app.add_option("--ac1-bounds", ac1_bounds, "Bounds of Ac1 in degC (default: the starting Ac1 -40 K to +40 K)")
      ->delimiter(',')
      ->expected(2)
      ->type_name("LOW,HIGH");
  app.add_option("--q-bounds", q_bounds, "Bounds of q (default 0.5,20)")
      ->delimiter(',')
      ->expected(2)
      ->type_name("LOW,HIGH");
  app.add_option("--lalpha-bounds", lalpha_bounds,
                 "Bounds of the ferrite half-thickness in m (default: the starting value /4 to x4)")
      ->delimiter(',')
      ->expected(2)
      ->type_name("LOW,HIGH");
  app.add_option("--lcol-bounds", lcol_bounds, "Bounds of the colony diameter in m (default: the starting value /4 to x4)")
      ->delimiter(',')
      ->expected(2)
      ->type_name("LOW,HIGH");
  app.add_option("--ac3-bounds", ac3_bounds, "Bounds of Ac3 in degC (default: the starting Ac3 -40 K to +40 K)")
      ->delimiter(',')
      ->expected(2)
      ->type_name("LOW,HIGH");
  app.add_option("--ac3-start", ac3_start,
                 "The starting slow-heating Ac3 in degC (default: where the --equilibrium table reaches a fraction "
                 "of 1)")
      ->type_name("DEGC");
  app.add_flag("--sensitivity", want_sensitivity,
               "Before fitting, print how much each modelled value moves for a 10 % change of each parameter (Ac1, "
               "Ac3: 10 K), and name those that move nothing measured; also in the --report");
  app.add_option("--equilibrium-out", equilibrium_out,
                 "With ac3 fitted: write the fitted lever-rule equilibrium table (for --equilibrium) to FILE")
      ->type_name("FILE.csv");
  app.add_option("--tolerance", options.tolerance,
                 "Relative rise of the RMS misfit above its minimum that bounds the uncertainty range (default 0.1)")
      ->type_name("SHARE");
  app.add_option("--start-fraction", options.start_fraction,
                 "Austenite fraction that defines the start temperature (default 0.01)")
      ->type_name("FRACTION");
  app.add_option("--finish-fraction", options.finish_fraction,
                 "Austenite fraction that defines the finish temperature (default 0.99)")
      ->type_name("FRACTION");
  app.add_option("--peak", options.peak_C, "Peak of the modelled continuous heatings in degC (default 1200)")
      ->type_name("DEGC");
  app.add_option("--kelvin-per-fraction", options.kelvin_per_fraction,
                 "With curves and temperatures both given: the temperature misfit in K that counts as 1 in "
                 "fraction (default 200: 2 K count as 0.01)")
      ->type_name("K");
  add_resolve_tol_option(app, options.resolution);
  app.add_option("--max-evaluations", options.max_evaluations, "Most misfit evaluations of the optimiser (default 200)")
      ->type_name("N");
  app.add_option("--threads", threads,
                 "Threads for the model runs (default: one per measured schedule, at most the processors); the "
                 "result does not depend on it")
      ->type_name("N")
      ->check(CLI::Range(1, static_cast<int>(most_threads)));
  EquilibriumChoice equilibrium_choice = EquilibriumChoice::steel_diagram();
  add_equilibrium_option(app, equilibrium_choice);
  bool no_warnings = false;
  app.add_flag("--no-warnings", no_warnings,
               "Say nothing of input that runs but is probably a mistake (a length in other units, a steel whose "
               "lengths do not add up, ...)");
  describe_program(app,
                   "Example: morvane-fit inputfile3 --curve heat-1Ks.csv --curve heat-10Ks.csv --fit izero,ac1 "
                   "-o fitted/inputfile3 --report fit.json --png fit.png");
  return run_program(app, argc, argv, [&] {
    steel_file_given(app, steel_file);
    options.parameters.clear();
    for (const std::string& name : fit_names) {
      const std::optional<Parameter> p = parameter_from_name(name);
      if (!p) {
        throw UsageError("--fit: '" + name + "' is not a parameter; the parameters are izero, ac1, q, lalpha, lcol "
                         "and ac3");
      }
      if (std::find(options.parameters.begin(), options.parameters.end(), *p) != options.parameters.end()) {
        throw UsageError("--fit: " + name + " is named twice");
      }
      options.parameters.push_back(*p);
    }
    if (!izero_bounds.empty()) options.izero_bounds = bounds_option(izero_bounds, "--izero-bounds");
    if (!ac1_bounds.empty()) options.ac1_bounds = bounds_option(ac1_bounds, "--ac1-bounds");
    if (!q_bounds.empty()) options.q_bounds = bounds_option(q_bounds, "--q-bounds");
    if (!lalpha_bounds.empty()) options.lalpha_bounds = bounds_option(lalpha_bounds, "--lalpha-bounds");
    if (!lcol_bounds.empty()) options.lcol_bounds = bounds_option(lcol_bounds, "--lcol-bounds");
    if (!ac3_bounds.empty()) options.ac3_bounds = bounds_option(ac3_bounds, "--ac3-bounds");
    options.ac3_start = ac3_start;
    const bool fits_ac3 =
        std::find(options.parameters.begin(), options.parameters.end(), Parameter::ac3) != options.parameters.end();
    if (!equilibrium_out.empty() && !fits_ac3) {
      throw UsageError("--equilibrium-out: only a fit of ac3 makes a table; add ac3 to --fit");
    }
    if (curve_files.empty() && temperatures_file.empty() && raw_files.empty()) {
      throw UsageError("no measurements: give --curve FILE.csv, --temperatures FILE.csv or --dilatometry RAW");
    }
    for (const std::string& file : raw_files) {
      if (file.empty()) throw UsageError("--dilatometry needs a file name");
    }
    if (raw_files.empty()) {
      for (const char* name : {"--length-mm", "--offset", "--lever-rule"}) {
        if (app.count(name) != 0) throw UsageError(std::string(name) + ": only for --dilatometry records");
      }
    }
    if (length_mm && !(*length_mm > 0.0)) {
      throw UsageError("--length-mm " + free_number(*length_mm) + ": the samples' length must be above 0");
    }
    if (!(dilatometry_options.offset > 0.0) || dilatometry_options.offset >= 0.1) {
      throw UsageError("--offset " + free_number(dilatometry_options.offset) + ": a strain above 0 and below 0.1");
    }
    dilatometry_options.length_mm = length_mm;
    // An option given with an empty value is a mistake, not the option left out.
    for (const auto& [name, value] : {std::pair{"--temperatures", &temperatures_file}, std::pair{"-o", &output},
                                      std::pair{"--report", &report_file}, std::pair{"--png", &png},
                                      std::pair{"--equilibrium-out", &equilibrium_out}}) {
      if (app.count(name) != 0 && value->empty()) throw UsageError(std::string(name) + " needs a file name");
      if (name != std::string("--temperatures") && *value == "-") {
        throw UsageError(std::string(name) + " -: standard output carries the program's report; give a file name");
      }
    }
    for (const std::string& file : curve_files) {
      if (file.empty()) throw UsageError("--curve needs a file name");
    }
    std::vector<NamedFile> inputs{{"INPUTFILE3 " + steel_file, steel_file},
                                  {"--temperatures " + temperatures_file, temperatures_file}};
    for (const std::string& file : curve_files) inputs.push_back({"--curve " + file, file});
    for (const std::string& file : raw_files) inputs.push_back({"--dilatometry " + file, file});
    for (auto&& more : {network_files(network_choice, "."), equilibrium_files(equilibrium_choice)}) {
      inputs.insert(inputs.end(), more.begin(), more.end());
    }
    refuse_files_named_twice({{"-o " + output, output},
                              {"--report " + report_file, report_file},
                              {"--png " + png, png},
                              {"--equilibrium-out " + equilibrium_out, equilibrium_out}},
                             inputs);
    std::shared_ptr<const EquilibriumTable> table = load_equilibrium(equilibrium_choice);
    Steel start = read_steel_file(steel_file, steel_file);
    start.equilibrium = std::move(table);
    start.diagram = equilibrium_choice.diagram;
    Measurements measurements;
    for (const std::string& file : curve_files) measurements.curves.push_back(read_curve_file(file, file));
    // The records read as fraction curves, after the curves given as such.
    std::vector<DilatometryResult> records;
    for (const std::string& file : raw_files) {
      const RawCurve raw = read_raw_curve_file(file, file);
      records.push_back(lever_rule ? analyse_dilatometry(raw, dilatometry_options)
                                   : analyse_dilatometry(raw, dilatometry_options, start, Expansion{}, steel_file));
      measurements.curves.push_back(fit_curve(records.back()));
    }
    if (!temperatures_file.empty()) {
      measurements.temperatures.push_back(read_temperatures_file(temperatures_file, temperatures_file));
    }
    std::size_t schedules = measurements.curves.size();
    for (const TemperatureSet& s : measurements.temperatures) schedules += s.rows.size();
    if (threads < 0) throw UsageError("--threads: " + std::to_string(threads) + " is not a number of threads");
    options.threads = threads > 0 ? threads
                                  : static_cast<int>(std::clamp<std::size_t>(
                                        schedules, 1, default_threads()));
    check_fit_input(start, measurements, options);
    const std::shared_ptr<const Network> net = load_network(network_choice, ".");
    Warnings warnings("morvane-fit", no_warnings ? nullptr : &std::cerr, &std::cout);
    warn_steel_file(warnings, start, steel_file, net.get());
    // The results' places are taken before the fit, so that one that cannot be
    // written fails at once, not after the fit and the files written before it.
    std::optional<AtomicFile> report_out, steel_out, png_out, table_out;
    if (!report_file.empty()) report_out.emplace(report_file, report_file);
    if (!output.empty()) steel_out.emplace(output, output);
    if (!png.empty()) png_out.emplace(png, png);
    if (!equilibrium_out.empty()) table_out.emplace(equilibrium_out, equilibrium_out);

    for (const DilatometryResult& r : records) {
      std::cout << "morvane-fit: the record " << r.name << " (" << r.method << ", offset " << free_number(r.offset)
                << "; " << fit_curve(r).points.size() << " of its " << r.fraction.size()
                << " points of the heating and hold fitted)\n";
      write_segment(std::cout, r, r.heating);
      if (r.cooling) write_segment(std::cout, r, *r.cooling);
    }
    if (!records.empty()) std::cout << "\n";
    std::cout << "morvane-fit: fitting " << [&] {
      std::string names;
      for (Parameter p : options.parameters) names += (names.empty() ? "" : ", ") + std::string(parameter_name(p));
      return names;
    }() << " of the steel " << steel_file << "\n";
    // What the fitted values hold under: the equilibrium and where its
    // critical temperatures came from (before --sensitivity, which moves them).
    MarkedTemperatures critical = critical_temperatures(start, equilibrium_choice, steel_file);
    if (options.ac3_start) {
      critical.ac3 = *options.ac3_start;
      critical.ac3_source = "from --ac3-start";
    }
    std::cout << "Equilibrium: " << equilibrium_name(equilibrium_choice) << "; "
              << critical_temperatures_text(critical) << "\n";
    // What the data can tell, at the starting steel: every parameter, ac3
    // where its start is known.
    std::optional<std::vector<ParameterSensitivity>> sensitivities;
    if (want_sensitivity) {
      std::vector<Parameter> all{Parameter::izero, Parameter::ac1, Parameter::q, Parameter::lalpha, Parameter::lcol};
      if (options.ac3_start || start.equilibrium) all.push_back(Parameter::ac3);
      try {
        sensitivities = sensitivity(start, net, measurements, options, all);
      } catch (const EquilibriumRangeError& e) {
        throw uncovered_equilibrium(equilibrium_choice, e, "in a run of the sensitivity");
      }
      write_sensitivity(std::cout, *sensitivities);
      std::cout << "\n";
    }
    const FitReport report = [&] {
      try {
        return fit_steel(start, net, measurements, options);
      } catch (const EquilibriumRangeError& e) {
        throw uncovered_equilibrium(equilibrium_choice, e, "in a run of the fit");
      }
    }();
    write_fit_report(std::cout, report, measurements, options);
    require_identifiable(report, options);

    // Every output prepared first and put in place together: the plot (what
    // most often fails: no matplotlib), the report, the fitted steel and its
    // table appear all together or not at all.
    if (png_out) {
      std::cout << std::flush;
      run_plot_script("plot_fit.py", {"-", png_out->temporary().string()}, fit_plot_data(report, measurements), png);
    }
    // With a length or Ac3 fitted, the steel at full precision: the fixed
    // fields would round the derived lengths apart.
    const bool new_parameters = std::any_of(options.parameters.begin(), options.parameters.end(), [](Parameter p) {
      return p == Parameter::lalpha || p == Parameter::lcol || p == Parameter::ac3;
    });
    const FitEquilibrium fitted_under_json{equilibrium_name(equilibrium_choice),
                                           equilibrium_option_value(equilibrium_choice), critical.ac1,
                                           critical.ac1_source, critical.ac3, critical.ac3_source};
    if (report_out) {
      report_out->stream() << with_dilatometry_json(
          fit_report_json(report, sensitivities ? &*sensitivities : nullptr, &fitted_under_json), records);
    }
    if (steel_out) {
      // The fitted steel names what it was fitted under, so that a run under
      // another equilibrium can say so; a table fitted anew goes by its new file.
      const std::string under = table_out ? equilibrium_out : equilibrium_option_value(equilibrium_choice);
      steel_out->stream() << with_fitted_under(new_parameters ? steel_file_full_text(report.fitted, output)
                                                              : steel_file_text(report.fitted, output),
                                               under);
    }
    if (table_out) table_out->stream() << equilibrium_table_text(*report.fitted.equilibrium);
    commit_together({png_out ? &*png_out : nullptr, report_out ? &*report_out : nullptr,
                     steel_out ? &*steel_out : nullptr, table_out ? &*table_out : nullptr});
    if (png_out) std::cout << "Plot: " << png << "\n";
    if (report_out) std::cout << "Report: " << report_file << "\n";
    if (table_out) std::cout << "Equilibrium table: " << equilibrium_out << "\n";
    if (steel_out && new_parameters) {
      std::cout << "\nFitted steel: " << output << " (every number at full precision)\n";
    } else if (steel_out) {
      const Steel written = as_written(report.fitted, output);
      std::cout << "\nFitted steel: " << output << " (the layout keeps 4 significant digits of izero and q and one "
                << "decimal of Ac1: izero " << free_number(written.izero) << ", Ac1 " << free_number(written.ac1)
                << " degC, q " << free_number(written.q) << ")\n";
    }
    if (steel_out) {
      std::cout << "It was fitted under " << equilibrium_name(equilibrium_choice) << ": run it with --equilibrium "
                << (table_out ? equilibrium_out : equilibrium_option_value(equilibrium_choice))
                << " (morvane warns of a run under another)\n";
    }
    return exit_ok;
  });
}
