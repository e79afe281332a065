// morvane-tta: the isothermal austenitisation diagram of one steel. Heats from
// 20 degC at one rate to each of a list of hold temperatures and holds there,
// in resolved runs on all cores, and reports per hold the times from the start
// of the hold to 1 %, 50 % and 99 % austenite and to the pearlite gone, and the
// fraction at the end of the longest hold.

#include "apps/frontend/cli.hpp"
#include "apps/frontend/diagram_program.hpp"
#include "apps/frontend/equilibrium_option.hpp"
#include "datafiles/network_choice.hpp"
#include "apps/frontend/number_lists.hpp"
#include "studies/parallel.hpp"
#include "apps/frontend/plot_script.hpp"
#include "apps/frontend/progress.hpp"
#include "datafiles/steel_files.hpp"
#include "studies/quench.hpp"
#include "studies/tta.hpp"
#include "studies/columns.hpp"

#include "datafiles/atomic_file.hpp"
#include "datafiles/csv.hpp"
#include "numtext/numtext.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>

namespace austenite {
namespace {

constexpr const char* program = "morvane-tta";

// A level that was not reached has no value and shows as a dash. A present time is cut to four
// significant digits for the screen only: 0.123456 gives 0.1235 and 123456 gives 1.235e+05. The
// CSV rows come from tta_csv_row and do not pass through here.
std::string time_cell(const std::optional<double>& value) {
  if (!value) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.4g", *value);
  return text;
}

void print_table(const std::vector<TtaRow>& rows, std::ostream& out) {
  out << right_aligned("hold degC", 10) << right_aligned("1 % s", 11) << right_aligned("50 % s", 11) << right_aligned("no pearlite s", 15)
      << right_aligned("99 % s", 11) << right_aligned("final", 8) << '\n';
  for (const TtaRow& row : rows) {
    char final_text[32];
    std::snprintf(final_text, sizeof final_text, "%.4f", row.final_austenite);
    out << right_aligned(csv_number(row.hold_C), 10) << right_aligned(time_cell(row.start_s), 11)
        << right_aligned(time_cell(row.half_s), 11) << right_aligned(time_cell(row.pearlite_gone_s), 15)
        << right_aligned(time_cell(row.finish_s), 11) << right_aligned(final_text, 8) << '\n';
  }
}

}  // namespace
}  // namespace austenite

int main(int argc, char** argv) {
  using namespace austenite;
  CLI::App app{
      "The isothermal austenitisation diagram of a ferrite-pearlite steel.\n\n"
      "Heats the steel of INPUTFILE3 (an \"inputfile3\" as morvane reads it) from 20 degC at the heating rate to "
      "each hold temperature and holds it there, and gives per hold the times (s, from the start of the hold) at "
      "which the austenite fraction reaches 1 % (Ac1b), 50 % and 99 % (Ac3) and at which the pearlite is gone "
      "(its fraction below 1e-4, Ac1e), and the austenite fraction at the end of the longest hold. A level "
      "already passed during the heating is reported as 0; a level not reached within the longest hold is left "
      "empty. Every run is resolved; the times are interpolated linearly between the processed intervals. The "
      "holds run in parallel; the results do not depend on the number of threads.\n"
      "Prints the table on standard output, and a progress bar on standard error when that is a terminal.",
      program};
  TtaOptions options;
  std::string holds_text;
  DiagramCommand cmd;
  app.add_option("--holds", holds_text,
                 "Hold temperatures in degC: a list separated by commas (730,740,760) or a range FIRST:LAST:STEP "
                 "(730:850:10)")
      ->type_name("T,T,...|A:B:STEP")
      ->required();
  app.add_option("--rate", options.rate_K_per_s, "Heating rate to the hold in K/s (default 100)")->type_name("K/S");
  app.add_option("--longest-hold", options.longest_hold_s, "Longest hold in s (default 1e5)")->type_name("S");
  add_diagram_outputs(app, cmd, tta_csv_header() + ", one row per hold, at full precision",
                      "hold temperature against the time on a log axis");
  app.add_option("--resolve-dt", options.resolution.max_step_s,
                 "Longest time step of the resolved runs, in s (default " + free_number(tta_max_step_s) +
                     ": the times of the hotter holds are fractions of a second)")
      ->type_name("S")
      ->check(CLI::PositiveNumber);
  add_diagram_runs(app, cmd,
                   "Draw beside the diagram the hardness after a water quench to 20 degC of the state at the end of "
                   "each hold (see docs/quench.md); the CSV stays as it is",
                   "holds");
  describe_program(app, "Example: morvane-tta --network default --holds 730:850:10 -o tta.csv --png tta.png inputfile3");

  return run_program(app, argc, argv, [&] {
    check_diagram_outputs(app, cmd);
    try {
      options.holds = parse_holds(holds_text);
      check_tta_options(options);
    } catch (const std::invalid_argument& e) {
      throw UsageError(e.what());
    }
    options.threads =
        static_cast<unsigned>(std::min<std::size_t>(cmd.threads != 0 ? cmd.threads : default_threads(), options.holds.size()));

    const auto [steel, net] = read_diagram_steel(cmd);
    const std::string& steel_file = cmd.steel_file;
    const EquilibriumChoice& equilibrium_choice = cmd.equilibrium;
    const std::string& csv = cmd.csv;
    const std::string& png = cmd.png;
    const bool hardness = cmd.hardness;

    std::optional<AtomicFile> csv_file, png_file;
    if (!csv.empty()) csv_file.emplace(csv, csv);
    if (!png.empty()) png_file.emplace(png, png);

    std::cout << program << ": the steel of " << steel_file << " ("
              << critical_temperatures_text(critical_temperatures(steel, equilibrium_choice, steel_file)) << ") with "
              << network_text(cmd.network) << " and " << equilibrium_text(equilibrium_choice) << "\n"
              << "Heating from " << free_number(cht_start_C) << " degC at " << free_number(options.rate_K_per_s)
              << " K/s to " << options.holds.size() << (options.holds.size() == 1 ? " hold" : " holds")
              << " of at most " << free_number(options.longest_hold_s) << " s, on " << options.threads
              << (options.threads == 1 ? " thread" : " threads") << "\n"
              << "Resolved runs: every processed interval spans at most " << free_number(options.resolution.max_step_K)
              << " K and " << free_number(options.resolution.max_step_s) << " s, in " << options.resolution.substeps
              << " sub-steps\n"
              << std::flush;

    Progress progress(static_cast<long>(options.holds.size()), "holds");
    options.on_hold_done = [&](std::size_t) { progress.advance(); };
    std::vector<TtaRow> rows;
    try {
      rows = tta_diagram(steel, net, options);
    } catch (const EquilibriumRangeError& e) {
      throw uncovered_equilibrium(equilibrium_choice, e, "on the heating to a hold");
    }
    progress.finish();

    print_table(rows, std::cout);
    std::string text = tta_csv_header() + '\n';
    for (const TtaRow& row : rows) text += tta_csv_row(row) + '\n';
    // Both prepared first, then put in place together.
    if (csv_file) csv_file->stream() << text;
    if (png_file) {
      std::string plotted = text;
      if (hardness) {
        // The plot's own copy of the table, with the hardness after the quench appended.
        plotted = tta_csv_header() + ',' + header_of(quench_columns(), column_set::hardness) + '\n';
        for (const TtaRow& row : rows) {
          plotted += tta_csv_row(row) + ',' +
                     csv_row(quench_columns(), column_set::hardness, quench(steel, row.final_state)) + '\n';
        }
      }
      std::vector<std::string> args =
          critical_temperature_plot_args(critical_temperatures(steel, equilibrium_choice, std::filesystem::path(steel_file).filename().string()));
      args.insert(args.end(), {"--composition", composition_text(steel), "--rate", free_number(options.rate_K_per_s),
                               "--longest-hold", free_number(options.longest_hold_s), "--equilibrium",
                               equilibrium_source(equilibrium_choice)});
      args.insert(args.end(), {"--", "-", png_file->temporary().string()});
      std::cout << std::flush;
      run_plot_script("plot_tta.py", args, plotted, png);
    }
    commit_together({csv_file ? &*csv_file : nullptr, png_file ? &*png_file : nullptr});
    if (csv_file) std::cout << "Diagram written to " << csv << '\n';
    if (png_file) std::cout << "Picture drawn in " << png << '\n';
    return exit_ok;
  });
}
