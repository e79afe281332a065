// morvane-ttt: the isothermal transformation diagram of one steel on cooling.
// Quenches fully austenitic steel instantly to each of a list of hold
// temperatures and holds it there by the cooling model, and reports per hold
// the times at which ferrite, pearlite and bainite each reach 1 % and 99 % of
// what they form.

#include "studies/cct.hpp"
#include "studies/ttt.hpp"
#include "apps/frontend/cli.hpp"
#include "apps/frontend/equilibrium_option.hpp"
#include "apps/frontend/number_lists.hpp"
#include "studies/parallel.hpp"
#include "apps/frontend/plot_script.hpp"
#include "apps/frontend/progress.hpp"
#include "datafiles/steel_files.hpp"

#include "datafiles/atomic_file.hpp"
#include "numtext/numtext.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>

namespace austenite {
namespace {

constexpr const char* program = "morvane-ttt";

std::string time_cell(const std::optional<double>& value) {
  if (!value) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.4g", *value);
  return text;
}

// The table on the console, for reading; the CSV carries every digit.
void print_table(const std::vector<TttRow>& rows, std::ostream& out) {
  out << right_aligned("hold degC", 10) << right_aligned("F 1 % s", 11) << right_aligned("F 99 % s", 11)
      << right_aligned("P 1 % s", 11) << right_aligned("P 99 % s", 11) << right_aligned("B 1 % s", 11)
      << right_aligned("B 99 % s", 11) << '\n';
  for (const TttRow& row : rows) {
    out << right_aligned(csv_number(row.hold_C), 10) << right_aligned(time_cell(row.ferrite_start_s), 11)
        << right_aligned(time_cell(row.ferrite_finish_s), 11) << right_aligned(time_cell(row.pearlite_start_s), 11)
        << right_aligned(time_cell(row.pearlite_finish_s), 11) << right_aligned(time_cell(row.bainite_start_s), 11)
        << right_aligned(time_cell(row.bainite_finish_s), 11) << '\n';
  }
}

std::string composition_text(const Steel& steel) {
  std::string text;
  for (std::size_t k = 0; k < steel.composition.size(); ++k) {
    text += (k == 0 ? "" : ",") + free_number(steel.composition[k]);
  }
  return text;
}

}  // namespace
}  // namespace austenite

int main(int argc, char** argv) {
  using namespace austenite;
  CLI::App app{
      "The isothermal transformation diagram of a steel on cooling.\n\n"
      "Takes the steel of INPUTFILE3 (an \"inputfile3\" as morvane reads it) fully austenitic at its own carbon, "
      "quenches it instantly to each hold temperature and holds it there by the cooling model (docs/cooling.md), "
      "and gives per hold the times (s, from the start of the hold) at which ferrite, pearlite and bainite each "
      "reach 1 % and 99 % of what they form: Li et al.'s times, the ferrite normalised to the equilibrium "
      "ferrite at the hold, the pearlite and the bainite to the austenite there is when they start. A time is "
      "left empty where the product cannot reach it: at or above its start temperature (Ae3, Ae1, Bs), below Ms "
      "(the quench forms martensite, which ends the others), once the bainite has started (it ends the ferrite "
      "and the pearlite), once no austenite is left, or after the longest hold. The holds run in parallel.\n"
      "Prints the table on standard output, and a progress bar on standard error when that is a terminal.",
      program};
  TttOptions options;
  std::string holds_text;
  EquilibriumChoice equilibrium_choice = EquilibriumChoice::steel_diagram();
  std::string csv;
  std::string png;
  std::string steel_file;
  unsigned threads = 0;
  app.add_option("--holds", holds_text,
                 "Hold temperatures in degC: a list separated by commas (500,550,600) or a range FIRST:LAST:STEP "
                 "(400:700:25) (default: every 10 K from above Ms to below Ae3)")
      ->type_name("T,T,...|A:B:STEP");
  app.add_option("--longest-hold", options.longest_hold_s, "Longest hold in s (default 1e6)")->type_name("S");
  app.add_option("--grain-size-astm", options.cooling.grain_astm,
                 "ASTM grain size number of the austenite for the cooling's kinetics (default 8)")
      ->type_name("G")
      ->check(CLI::Range(-5.0, 20.0));
  bool andrews_ms = false;
  app.add_flag("--ms-andrews", andrews_ms,
               "Andrews' linear Ms (with the Koistinen-Marburger rate 0.011 per K) in place of van Bohemen's");
  add_equilibrium_option(app, equilibrium_choice);
  app.add_option("-o,--output,--csv", csv,
                 "Write the diagram to FILE: " + ttt_csv_header() + ", one row per hold, at full precision")
      ->type_name("FILE");
  app.add_option("--png", png,
                 "Draw the diagram into FILE (needs /usr/bin/python3 with matplotlib): the start and finish curves "
                 "of each product, hold temperature against the time on a log axis, with the Ae3, Ae1, Bs, Ms, M50 "
                 "and M90 lines")
      ->type_name("FILE");
  app.add_option("--threads", threads, "Threads to run the holds on (default: one per core)")
      ->type_name("N")
      ->check(CLI::Range(1u, most_threads));
  add_steel_file_options(app, steel_file, "The steel, in the layout of \"inputfile3\"");
  describe_program(app, "Example: morvane-ttt --holds 400:700:25 -o ttt.csv --png ttt.png inputfile3");

  return run_program(app, argc, argv, [&] {
    steel_file_given(app, steel_file);
    for (const auto& [name, file] : {std::pair{"--output", &csv}, std::pair{"--png", &png}}) {
      if (app.count(name) != 0 && file->empty()) throw UsageError(std::string(name) + " needs a file name");
      if (*file == "-") {
        throw UsageError(std::string(name) + " -: standard output carries the program's table; give a file name");
      }
    }
    std::vector<NamedFile> inputs{{"INPUTFILE3 " + steel_file, steel_file}};
    const auto tables = equilibrium_files(equilibrium_choice);
    inputs.insert(inputs.end(), tables.begin(), tables.end());
    refuse_files_named_twice({{"--csv " + csv, csv}, {"--png " + png, png}}, inputs);
    if (andrews_ms) options.cooling.ms_formula = MsFormula::andrews;

    // The options are checked before the steel is read: a usage error writes
    // and reads nothing. Without --holds the holds come from the steel.
    const auto usage = [](auto&& check) {
      try {
        return check();
      } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
      }
    };
    const bool holds_given = app.count("--holds") != 0;
    usage([&] {
      if (holds_given) options.holds = parse_holds(holds_text);
      TttOptions checked = options;
      if (!holds_given) checked.holds = {ttt_default_hold_step_K * 50.0};
      check_ttt_options(checked);
    });
    std::shared_ptr<const EquilibriumTable> table = load_equilibrium(equilibrium_choice);
    Steel steel = read_steel_file(steel_file, steel_file);
    steel.equilibrium = std::move(table);
    steel.diagram = equilibrium_choice.diagram;
    if (!holds_given) options.holds = usage([&] { return default_ttt_holds(steel, options.cooling); });
    options.threads =
        static_cast<unsigned>(std::min<std::size_t>(threads != 0 ? threads : default_threads(), options.holds.size()));

    std::optional<AtomicFile> csv_file, png_file;
    if (!csv.empty()) csv_file.emplace(csv, csv);
    if (!png.empty()) png_file.emplace(png, png);

    Progress progress(static_cast<long>(options.holds.size()), "holds");
    options.on_hold_done = [&](std::size_t) { progress.advance(); };
    TttDiagram diagram;
    try {
      diagram = ttt_diagram(steel, options);
    } catch (const EquilibriumRangeError& e) {
      throw uncovered_equilibrium(equilibrium_choice, e, "at a hold");
    }
    progress.finish();
    const CoolingLineSources sources = cooling_line_sources(steel, steel_file);
    std::cout << program << ": the steel of " << steel_file << ", equilibrium: " << equilibrium_source(equilibrium_choice)
              << "\n"
              << "Lines: Ae3 " << fixed_number(diagram.ae3_C, 1) << " degC (" << sources.ae3 << "), Ae1 "
              << fixed_number(diagram.ae1_C, 1) << " degC (" << sources.ae1 << "), Bs " << fixed_number(diagram.bs_C, 1)
              << " degC, Ms " << fixed_number(diagram.ms_C, 1) << " degC\n"
              << "Fully austenitic, quenched instantly to " << options.holds.size()
              << (options.holds.size() == 1 ? " hold" : " holds") << " of at most "
              << free_number(options.longest_hold_s) << " s, ASTM grain size " << free_number(options.cooling.grain_astm)
              << ", on " << options.threads << (options.threads == 1 ? " thread" : " threads") << "\n";

    print_table(diagram.rows, std::cout);
    std::string text = ttt_csv_header() + '\n';
    for (const TttRow& row : diagram.rows) text += ttt_csv_row(row) + '\n';
    if (csv_file) csv_file->stream() << text;
    if (png_file) {
      std::vector<std::string> args{"--ae3", free_number(diagram.ae3_C), "--ae1", free_number(diagram.ae1_C),
                                    "--bs", free_number(diagram.bs_C), "--ms", free_number(diagram.ms_C),
                                    "--alpha", free_number(diagram.km_alpha), "--longest-hold",
                                    free_number(options.longest_hold_s), "--grain-size-astm",
                                    free_number(options.cooling.grain_astm), "--composition", composition_text(steel),
                                    "--equilibrium", equilibrium_source(equilibrium_choice), "--ae3-source",
                                    sources.ae3, "--ae1-source", sources.ae1, "--", "-",
                                    png_file->temporary().string()};
      std::cout << std::flush;
      run_plot_script("plot_ttt.py", args, text, png);
    }
    commit_together({csv_file ? &*csv_file : nullptr, png_file ? &*png_file : nullptr});
    if (csv_file) std::cout << "Diagram written to " << csv << '\n';
    if (png_file) std::cout << "Picture drawn in " << png << '\n';
    return exit_ok;
  });
}
