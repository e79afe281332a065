// morvane-cct: the continuous-cooling transformation diagram of one steel.
// Austenitises the steel by the heating model, then cools it at each of a list
// of constant rates to 20 degC by the cooling model, and reports per rate the
// temperatures at which ferrite, pearlite, bainite and martensite start, the
// fractions at the end and the hardness.

#include "studies/cct.hpp"
#include "studies/cht.hpp"
#include "apps/frontend/cli.hpp"
#include "apps/frontend/equilibrium_option.hpp"
#include "apps/frontend/help_formatter.hpp"
#include "datafiles/network_choice.hpp"
#include "apps/frontend/number_lists.hpp"
#include "studies/parallel.hpp"
#include "apps/frontend/plot_script.hpp"
#include "apps/frontend/progress.hpp"
#include "datafiles/steel_files.hpp"
#include "apps/frontend/warnings.hpp"

#include "datafiles/atomic_file.hpp"
#include "numtext/numtext.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

namespace austenite {
namespace {

constexpr const char* program = "morvane-cct";

std::string temperature_cell(const std::optional<double>& value) { return value ? fixed_number(*value, 1) : "-"; }

// The table on the console, for reading; the CSV carries every digit.
void print_table(const std::vector<CctRow>& rows, std::ostream& out) {
  out << right_aligned("rate K/s", 10) << right_aligned("F degC", 9) << right_aligned("P degC", 9)
      << right_aligned("B degC", 9) << right_aligned("M degC", 9) << right_aligned("ferrite", 9)
      << right_aligned("pearlite", 9) << right_aligned("bainite", 9) << right_aligned("martens.", 9)
      << right_aligned("retained", 9) << right_aligned("HV", 7) << '\n';
  for (const CctRow& row : rows) {
    out << right_aligned(csv_number(row.rate_K_per_s), 10) << right_aligned(temperature_cell(row.ferrite_start_C), 9)
        << right_aligned(temperature_cell(row.pearlite_start_C), 9)
        << right_aligned(temperature_cell(row.bainite_start_C), 9)
        << right_aligned(temperature_cell(row.martensite_start_C), 9) << right_aligned(fixed_number(row.ferrite, 4), 9)
        << right_aligned(fixed_number(row.pearlite, 4), 9) << right_aligned(fixed_number(row.bainite, 4), 9)
        << right_aligned(fixed_number(row.martensite, 4), 9)
        << right_aligned(fixed_number(row.retained_austenite, 4), 9)
        << right_aligned(row.hardness_HV ? fixed_number(*row.hardness_HV, 0) : "-", 7) << '\n';
  }
}

std::string composition_text(const Steel& steel) {
  std::string text;
  for (std::size_t k = 0; k < steel.composition.size(); ++k) {
    text += (k == 0 ? "" : ",") + free_number(steel.composition[k]);
  }
  return text;
}

std::string network_text(const NetworkChoice& choice) {
  switch (choice.kind) {
    case NetworkChoice::Kind::built_in: return "the built-in default network";
    case NetworkChoice::Kind::folder: return "the network of " + choice.folder.string();
    case NetworkChoice::Kind::run_directory: break;
  }
  return "the network beside the steel file";
}

}  // namespace
}  // namespace austenite

int main(int argc, char** argv) {
  using namespace austenite;
  CLI::App app{
      "The continuous-cooling transformation diagram of a steel.\n\n"
      "Austenitises the steel of INPUTFILE3 (an \"inputfile3\" as morvane reads it): heats it from 20 degC at "
      "10 K/s to the austenitising temperature (--from, by default the steel's Ac3 + 50 K) and holds it there "
      "(--hold, by default 300 s), in one resolved run of the heating model. From the state at the end of the hold "
      "it cools the steel at each rate to 20 degC by the cooling model (docs/cooling.md): ferrite, pearlite and "
      "bainite by the kinetics of Li et al., martensite by Koistinen-Marburger with van Bohemen's Ms. Gives per "
      "rate the temperatures (degC) at which each product starts, that is reaches 1 % of what it forms (the "
      "ferrite, pearlite and bainite where their additivity sum reaches that of 1 %, the martensite where 1 % of "
      "the austenite at Ms has turned), the fractions at 20 degC and the hardness (Maynier, Jungmann and "
      "Dollet). A product that does not start, or forms less than 0.1 % of the volume, has an empty start. The "
      "rates run in parallel; the results do not depend on the number of threads.\n"
      "Prints the table on standard output, and a progress bar on standard error when that is a terminal.",
      program};
  CctOptions options;
  std::string rates_text;
  NetworkChoice choice{NetworkChoice::Kind::built_in, {}};
  EquilibriumChoice equilibrium_choice = EquilibriumChoice::steel_diagram();
  std::string csv;
  std::string png;
  std::string steel_file;
  unsigned threads = 0;
  double from_C = 0.0;
  app.add_option("--rates", rates_text,
                 "Cooling rates in K/s, separated by commas (default: 0.01 to 1000, at 1 and 3 times each power of "
                 "ten: 0.01, 0.03, 0.1, ...)")
      ->type_name("R,R,...");
  app.add_option("--from", from_C,
                 "Austenitising temperature in degC, cooled from (default: the steel's Ac3 + 50 K)")
      ->type_name("DEGC")
      ->group(help_group::inputs);
  app.add_option("--hold", options.hold_s,
                 "Hold at the austenitising temperature in s, 0 for none (default 300)")
      ->type_name("S");
  app.add_option("--grain-size-astm", options.cooling.grain_astm,
                 "ASTM grain size number of the austenite for the cooling's kinetics (default 8)")
      ->type_name("G")
      ->check(CLI::Range(-5.0, 20.0));
  app.add_option("--prior-hardness", options.cooling.prior_HV,
                 "Hardness of the ferrite and pearlite the austenitising leaves, in HV (default: the "
                 "ferrite-pearlite formula of Maynier, Jungmann and Dollet at a normalising 1 K/s)")
      ->type_name("HV")
      ->check(CLI::PositiveNumber);
  bool andrews_ms = false;
  app.add_flag("--ms-andrews", andrews_ms,
               "Andrews' linear Ms (with the Koistinen-Marburger rate 0.011 per K) in place of van Bohemen's");
  add_network_option(app, choice)
      ->description("The driving-force network of the heating: 'default' (the project's own, built in) or a "
                    "directory holding \"weightfile\" and \"minmaxfile\" (default: the built-in one)");
  add_equilibrium_option(app, equilibrium_choice);
  app.add_option("-o,--output,--csv", csv,
                 "Write the diagram to FILE: " + cct_csv_header() + ", one row per rate, at full precision")
      ->type_name("FILE");
  app.add_option("--png", png,
                 "Draw the diagram into FILE (needs /usr/bin/python3 with matplotlib): temperature against the time "
                 "from the start of the cooling on a log axis, the cooling curves labelled with their hardness, the "
                 "start of each product, and the Ae3, Ae1, Bs and Ms lines")
      ->type_name("FILE");
  add_resolve_tol_option(app, options.resolution);
  app.add_option("--threads", threads, "Threads to run the rates on (default: one per core)")
      ->type_name("N")
      ->check(CLI::Range(1u, most_threads));
  add_steel_file_options(app, steel_file, "The steel, in the layout of \"inputfile3\"");
  bool no_warnings = false;
  app.add_flag("--no-warnings", no_warnings,
               "Say nothing of input that runs but is probably a mistake (a length in other units, a steel whose "
               "lengths do not add up, an austenitising that leaves ferrite, ...)");
  describe_program(app, "Example: morvane-cct --rates 0.1,1,10,100 -o cct.csv --png cct.png inputfile3");

  return run_program(app, argc, argv, [&] {
    steel_file_given(app, steel_file);
    for (const auto& [name, file] : {std::pair{"--output", &csv}, std::pair{"--png", &png}}) {
      if (app.count(name) != 0 && file->empty()) throw UsageError(std::string(name) + " needs a file name");
      if (*file == "-") {
        throw UsageError(std::string(name) + " -: standard output carries the program's table; give a file name");
      }
    }
    std::vector<NamedFile> inputs{{"INPUTFILE3 " + steel_file, steel_file}};
    for (auto&& more : {network_files(choice, "."), equilibrium_files(equilibrium_choice)}) {
      inputs.insert(inputs.end(), more.begin(), more.end());
    }
    refuse_files_named_twice({{"--csv " + csv, csv}, {"--png " + png, png}}, inputs);
    if (app.count("--from") != 0) options.from_C = from_C;
    if (andrews_ms) options.cooling.ms_formula = MsFormula::andrews;
    try {
      if (app.count("--rates") != 0) options.rates = parse_rates(rates_text);
      check_cct_options(options);
    } catch (const std::invalid_argument& e) {
      throw UsageError(e.what());
    }
    options.threads =
        static_cast<unsigned>(std::min<std::size_t>(threads != 0 ? threads : default_threads(), options.rates.size()));

    std::shared_ptr<const EquilibriumTable> table = load_equilibrium(equilibrium_choice);
    Steel steel = read_steel_file(steel_file, steel_file);
    steel.equilibrium = std::move(table);
    steel.diagram = equilibrium_choice.diagram;
    const std::filesystem::path steel_dir = std::filesystem::path(steel_file).parent_path();
    const auto net = load_network(choice, steel_dir.empty() ? std::filesystem::path(".") : steel_dir);
    Warnings warnings(program, no_warnings ? nullptr : &std::cerr, &std::cout);
    warn_steel_file(warnings, steel, steel_file, net.get());
    const double from = cct_from_C(steel, options);
    warn_peak(warnings, "--from " + significant(from, 6), from, steel.ac1, net.get());

    std::optional<AtomicFile> csv_file, png_file;
    if (!csv.empty()) csv_file.emplace(csv, csv);
    if (!png.empty()) png_file.emplace(png, png);

    std::cout << program << ": the steel of " << steel_file << " with " << network_text(choice) << ", equilibrium: "
              << equilibrium_source(equilibrium_choice) << "\n"
              << "Austenitising: heated from " << free_number(cct_start_C) << " degC at "
              << free_number(cct_heating_rate) << " K/s to " << fixed_number(from, 1) << " degC"
              << (app.count("--from") != 0 ? "" : " (Ac3 + 50 K)") << ", held " << free_number(options.hold_s)
              << " s; cooled to " << free_number(cct_end_C) << " degC at " << options.rates.size()
              << (options.rates.size() == 1 ? " rate" : " rates") << ", ASTM grain size "
              << free_number(options.cooling.grain_astm) << ", on " << options.threads
              << (options.threads == 1 ? " thread" : " threads") << "\n"
              << std::flush;

    Progress progress(static_cast<long>(options.rates.size()), "rates");
    options.on_rate_done = [&](std::size_t) { progress.advance(); };
    CctDiagram diagram;
    try {
      diagram = cct_diagram(steel, net, options);
    } catch (const EquilibriumRangeError& e) {
      throw uncovered_equilibrium(equilibrium_choice, e, "on the austenitising at " + significant(from, 6) + " degC");
    } catch (const std::invalid_argument& e) {
      throw UsageError(e.what());
    }
    progress.finish();
    const State& a = diagram.austenitised;
    const CoolingLineSources sources = cooling_line_sources(steel, steel_file);
    std::cout << "Austenitised: austenite " << fixed_number(a.austenite, 4) << " of " << fixed_number(a.austenite_carbon, 3)
              << " wt.% C, ferrite " << fixed_number(a.ferrite, 4) << ", pearlite " << fixed_number(a.pearlite, 4)
              << "\n"
              << "Lines: Ae3 " << fixed_number(diagram.ae3_C, 1) << " degC (" << sources.ae3 << "), Ae1 "
              << fixed_number(diagram.ae1_C, 1) << " degC (" << sources.ae1 << "), Bs " << fixed_number(diagram.bs_C, 1)
              << " degC, Ms " << fixed_number(diagram.ms_C, 1) << " degC\n";
    if (a.austenite < 0.99) {
      warnings.warn("--from " + significant(from, 6) + " --hold " + free_number(options.hold_s),
                    "the austenitising leaves " + fixed_number(1.0 - a.austenite, 4) +
                    " of the steel untransformed; the diagram is that of a partly austenitised steel");
    }
    std::string capped;
    for (const CctRow& row : diagram.rows) {
      if (row.hardness_carbon_capped) capped += (capped.empty() ? "" : ", ") + csv_number(row.rate_K_per_s);
    }
    if (!capped.empty()) {
      warnings.warn("", "at " + capped + " K/s the austenite a product formed from held more than 0.6 wt.% C: its "
                    "hardness is taken at 0.6 wt.% (docs/cooling.md)");
    }

    print_table(diagram.rows, std::cout);
    std::string text = cct_csv_header() + '\n';
    for (const CctRow& row : diagram.rows) text += cct_csv_row(row) + '\n';
    if (csv_file) csv_file->stream() << text;
    if (png_file) {
      std::vector<std::string> args{"--from", free_number(diagram.from_C), "--ae3", free_number(diagram.ae3_C),
                                    "--ae1", free_number(diagram.ae1_C), "--bs", free_number(diagram.bs_C),
                                    "--ms", free_number(diagram.ms_C), "--hold", free_number(options.hold_s),
                                    "--grain-size-astm", free_number(options.cooling.grain_astm), "--composition",
                                    composition_text(steel), "--equilibrium", equilibrium_source(equilibrium_choice),
                                    "--ae3-source", sources.ae3, "--ae1-source", sources.ae1, "--", "-",
                                    png_file->temporary().string()};
      std::cout << std::flush;
      run_plot_script("plot_cct.py", args, text, png);
    }
    commit_together({csv_file ? &*csv_file : nullptr, png_file ? &*png_file : nullptr});
    if (csv_file) std::cout << "Diagram written to " << csv << '\n';
    if (png_file) std::cout << "Picture drawn in " << png << '\n';
    return exit_ok;
  });
}
