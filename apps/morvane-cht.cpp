// morvane-cht: the continuous-heating transformation diagram of one steel.
// Heats from 20 degC at each of a list of rates to a peak and holds there, in
// resolved runs on all cores, and reports per rate the temperatures of 1 %,
// 50 % and 99 % austenite and of the pearlite gone, and the final fraction.

#include "studies/cht.hpp"
#include "studies/quench.hpp"
#include "apps/frontend/cli.hpp"
#include "apps/frontend/diagram_program.hpp"
#include "apps/frontend/equilibrium_option.hpp"
#include "datafiles/network_choice.hpp"
#include "apps/frontend/number_lists.hpp"
#include "studies/parallel.hpp"
#include "apps/frontend/plot_script.hpp"
#include "apps/frontend/progress.hpp"
#include "datafiles/steel_files.hpp"
#include "apps/frontend/warnings.hpp"
#include "studies/columns.hpp"

#include "datafiles/atomic_file.hpp"
#include "datafiles/freeform.hpp"
#include "numtext/numtext.hpp"

#include <algorithm>
#include <iostream>
#include <optional>
#include <sstream>
#include <tuple>

namespace austenite {
namespace {

// One name for the help, the warnings and the first console line, so that they agree.
constexpr const char* program = "morvane-cht";

// An unset value means the rate never reached that level. The dash keeps the column filled on the
// console; the CSV leaves such a field empty.
std::string temperature_cell(const std::optional<double>& value) { return value ? fixed_number(*value, 1) : "-"; }

// The table on the console, for reading; the CSV carries every digit.
void print_table(const std::vector<ChtRow>& rows, std::ostream& out) {
  out << right_aligned("rate K/s", 10) << right_aligned("1 % degC", 11) << right_aligned("50 % degC", 11) << right_aligned("no pearlite", 13)
      << right_aligned("99 % degC", 11) << right_aligned("final", 8) << '\n';
  for (const ChtRow& row : rows) {
    out << right_aligned(csv_number(row.rate_K_per_s), 10) << right_aligned(temperature_cell(row.start_C), 11)
        << right_aligned(temperature_cell(row.half_C), 11) << right_aligned(temperature_cell(row.pearlite_gone_C), 13)
        << right_aligned(temperature_cell(row.finish_C), 11) << right_aligned(fixed_number(row.final_austenite, 4), 8) << '\n';
  }
}

}  // namespace
}  // namespace austenite

int main(int argc, char** argv) {
  using namespace austenite;
  CLI::App app{
      "The continuous-heating transformation diagram of a ferrite-pearlite steel.\n\n"
      "Heats the steel of INPUTFILE3 (an \"inputfile3\" as morvane reads it) from 20 degC at each heating rate to "
      "the peak temperature and holds it there, and gives per rate the temperatures (degC) at which the austenite "
      "fraction reaches 1 %, 50 % and 99 %, the temperature at which the pearlite is gone (its fraction below "
      "1e-4) and the austenite fraction at the end of the hold. A level a rate never reaches is left empty. "
      "Every run is resolved (points inserted so that no processed interval spans more than the resolution's "
      "steps); the temperatures are interpolated linearly between the processed intervals, and a level reached "
      "during the hold is reached at the peak. The rates run in parallel; the results do not depend on the "
      "number of threads.\n"
      "Prints the table on standard output, and a progress bar on standard error when that is a terminal.",
      program};
  ChtOptions options;
  std::string rates_text;
  DiagramCommand cmd;
  std::string png_time;
  app.add_option("--rates", rates_text,
                 "Heating rates in K/s, separated by commas (default: 0.01 to 1000, three per decade: 0.01, "
                 "0.0215, 0.0464, 0.1, ...)")
      ->type_name("R,R,...");
  app.add_option("--peak", options.peak_C, "Peak temperature in degC, above 20 (default 1000)")->type_name("DEGC");
  app.add_option("--hold", options.hold_s, "Hold at the peak in s, 0 for none (default 60)")->type_name("S");
  add_diagram_outputs(app, cmd, cht_csv_header() + ", one row per rate, at full precision",
                      "temperature against the heating rate on a log axis");
  add_resolve_tol_option(app, options.resolution);
  app.add_option("--png-time", png_time,
                 "Draw the diagram into FILE in its second form: temperature against the time from 20 degC on a log "
                 "axis, with lines of constant heating rate through it")
      ->type_name("FILE");
  add_diagram_runs(app, cmd,
                   "Draw under the pictures the hardness after a water quench to 20 degC of the state at the end of "
                   "each heating and hold, against the heating rate (see docs/quench.md); the CSV stays as it is",
                   "rates");
  bool no_warnings = false;
  app.add_flag("--no-warnings", no_warnings,
               "Say nothing of input that runs but is probably a mistake (a length in other units, a steel whose "
               "lengths do not add up, ...)");
  describe_program(app, "Example: morvane-cht -o cht.csv --png cht.png inputfile3");

  return run_program(app, argc, argv, [&] {

    check_diagram_outputs(app, cmd, {{"--png-time", &png_time}});
    // Values that parse but that the diagram cannot use are usage errors.
    const auto usage = [](auto&& check) {
      try {
        return check();
      } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
      }
    };
    if (app.count("--rates") != 0) options.rates = usage([&] { return parse_rates(rates_text); });
    usage([&] { check_cht_options(options); });
    // More threads than rates would have nothing to do.
    options.threads =
        static_cast<unsigned>(std::min<std::size_t>(cmd.threads != 0 ? cmd.threads : default_threads(), options.rates.size()));

    const auto [steel, net] = read_diagram_steel(cmd);
    const std::string& steel_file = cmd.steel_file;
    const EquilibriumChoice& equilibrium_choice = cmd.equilibrium;
    const std::string& csv = cmd.csv;
    std::string& png = cmd.png;
    const bool hardness = cmd.hardness;
    Warnings warnings(program, no_warnings ? nullptr : &std::cerr, &std::cout);
    warn_steel_file(warnings, steel, steel_file, net.get());
    warn_peak(warnings, "--peak " + significant(options.peak_C, 6), options.peak_C, steel.ac1, net.get());

    // The results' places are taken before the runs, so that one that cannot
    // be written fails at once rather than after the whole diagram.
    std::optional<AtomicFile> csv_file, png_file, png_time_file;
    if (!csv.empty()) csv_file.emplace(csv, csv);
    if (!png.empty()) png_file.emplace(png, png);
    if (!png_time.empty()) png_time_file.emplace(png_time, png_time);

    const Resolution& r = options.resolution;
    std::cout << program << ": the steel of " << steel_file << " ("
              << critical_temperatures_text(critical_temperatures(steel, equilibrium_choice, steel_file)) << ") with "
              << network_text(cmd.network) << " and " << equilibrium_text(equilibrium_choice) << "\n"
              << "Heating from " << free_number(cht_start_C) << " degC at " << options.rates.size()
              << (options.rates.size() == 1 ? " rate" : " rates") << " to " << free_number(options.peak_C)
              << " degC, holding " << free_number(options.hold_s) << " s, on " << options.threads
              << (options.threads == 1 ? " thread" : " threads") << "\n"
              << "Resolved runs: every processed interval spans at most " << free_number(r.max_step_K) << " K and "
              << free_number(r.max_step_s) << " s, in " << r.substeps << " sub-steps, tolerance "
              << free_number(r.tolerance) << "\n"
              << std::flush;

    Progress progress(static_cast<long>(options.rates.size()), "rates");
    options.on_rate_done = [&](std::size_t) { progress.advance(); };
    std::vector<ChtRow> rows;
    try {
      rows = cht_diagram(steel, net, options);
    } catch (const EquilibriumRangeError& e) {
      throw uncovered_equilibrium(equilibrium_choice, e, "on the heating to " + free_number(options.peak_C) + " degC");
    }
    progress.finish();

    print_table(rows, std::cout);
    std::string text = cht_csv_header() + '\n';
    for (const ChtRow& row : rows) text += cht_csv_row(row) + '\n';
    // Every output prepared first, then put in place together: a picture that
    // fails leaves the old CSV too.
    if (csv_file) csv_file->stream() << text;
    std::vector<std::string> plot_args =
        critical_temperature_plot_args(critical_temperatures(steel, equilibrium_choice, std::filesystem::path(steel_file).filename().string()));
    plot_args.insert(plot_args.end(), {"--composition", composition_text(steel), "--peak", free_number(options.peak_C),
                                       "--hold", free_number(options.hold_s), "--equilibrium",
                                       equilibrium_source(equilibrium_choice)});
    std::string plotted = text;
    if (hardness) {
      // The plots' own copy of the table, with the hardness after the quench appended.
      plotted = cht_csv_header() + ',' + header_of(quench_columns(), column_set::hardness) + '\n';
      for (const ChtRow& row : rows) {
        plotted += cht_csv_row(row) + ',' +
                   csv_row(quench_columns(), column_set::hardness, quench(steel, row.final_state)) + '\n';
      }
    }
    for (const auto& [file, picture, form] : {std::tuple{&png_file, &png, ""}, std::tuple{&png_time_file, &png_time,
                                                                                        "--time-form"}}) {
      if (!*file) continue;
      std::vector<std::string> args = plot_args;
      if (*form != '\0') args.push_back(form);
      args.insert(args.end(), {"--", "-", (*file)->temporary().string()});
      std::cout << std::flush;
      run_plot_script("plot_cht.py", args, plotted, *picture);
    }
    commit_together({csv_file ? &*csv_file : nullptr, png_file ? &*png_file : nullptr,
                     png_time_file ? &*png_time_file : nullptr});
    if (csv_file) std::cout << "Diagram written to " << csv << '\n';
    if (png_file) std::cout << "Picture drawn in " << png << '\n';
    if (png_time_file) std::cout << "Picture drawn in " << png_time << '\n';
    return exit_ok;
  });
}
