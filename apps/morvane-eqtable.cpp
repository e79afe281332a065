// morvane-eqtable: an equilibrium table for morvane --equilibrium, for a steel
// known only by its carbon content and the Ac1 and Ac3 measured on slow
// heating, by the lever rule on a straight A3 line.

#include "apps/frontend/cli.hpp"
#include "apps/frontend/equilibrium_option.hpp"
#include "datafiles/io_error.hpp"
#include "numtext/numtext.hpp"
#include "datafiles/steel_files.hpp"
#include "apps/frontend/warnings.hpp"

#include <cmath>
#include <iostream>
#include <string>

namespace {

// Taken from the shared lever-rule constants, not written out here, so this program's defaults
// stay equal to those used elsewhere for such a table.
constexpr double default_top = austenite::lever_table_top;    // deg C
constexpr double default_step = austenite::lever_table_step;  // K
// A table finer than this between Ac1 and Ac3 says nothing more (the lever rule
// is a straight-line approximation) and would only fill the memory.
constexpr double max_rows = 1e6;

// Six significant digits, for messages only; the table is computed from the unrounded values.
std::string shown(double value) { return austenite::significant(value, 6); }

}  // namespace

int main(int argc, char** argv) {
  using namespace austenite;
  CLI::App app{
      "Writes an equilibrium table (for morvane --equilibrium FILE.csv) for a hypoeutectoid steel of which only "
      "the carbon content and the critical temperatures Ac1 and Ac3 of slow heating are known.\n\n"
      "The austenite fraction follows the lever rule with carbon-free ferrite (that of the kestrovan dialogue) "
      "on a straight A3 line from (Ac1, C / P) to (Ac3, the steel's carbon C), P the steel's own pearlite fraction "
      "(its pearlite half-thickness over its repeat half-thickness, C / 0.77 for a steel of the dialogue):\n"
      "  c(T) = C / P + (C - C / P) (T - Ac1) / (Ac3 - Ac1),  f(T) = C / c(T), limited to 0..1,\n"
      "so that f is the steel's pearlite fraction at Ac1 and 1 at Ac3 and above. This is an approximation: the real A3 "
      "line is curved, alloying elements open a three-phase field and move the eutectoid point, and "
      "measured critical temperatures depend on the heating rate. The table holds the fraction only; the "
      "interface carbon of the front velocities stays that of the built-in fits.\n"
      "Reads C, the lengths and Ac1 from INPUTFILE3 (the layout of \"inputfile3\"); the table starts at --ac1, which must not "
      "lie above the file's Ac1 (the model forms austenite from the file's Ac1 up). Rows every --step K from Ac1, "
      "one at Ac3 and one at --top; written whole or not at all.",
      "morvane-eqtable"};
  double ac1 = 0.0, ac3 = 0.0, step = default_step, top = default_top;
  std::string steel_file, output;
  app.add_option("--ac1", ac1, "Ac1 measured on slow heating, degC")->required()->type_name("DEGC");
  app.add_option("--ac3", ac3, "Ac3 measured on slow heating, degC")->required()->type_name("DEGC");
  add_steel_file_options(app, steel_file, "The steel data file (carbon and Ac1 are read from it)");
  app.add_option("-o,--output", output, "The table to write (CSV; - for standard output)")->required()->type_name("FILE.csv");
  app.add_option("--step", step, "Temperature step of the rows between Ac1 and Ac3, K")
      ->check(CLI::PositiveNumber)
      ->capture_default_str()
      ->type_name("K");
  app.add_option("--top", top, "Highest temperature of the table, degC (above Ac3)")
      ->capture_default_str()
      ->type_name("DEGC");
  bool no_warnings = false;
  app.add_flag("--no-warnings", no_warnings,
               "Say nothing of input that runs but is probably a mistake (a length in other units, a steel whose "
               "lengths do not add up, ...)");
  describe_program(app, "Example: morvane-eqtable --ac1 725 --ac3 798 inputfile3 -o c45.csv && morvane "
                        "--equilibrium c45.csv");
  return run_program(app, argc, argv, [&] {
    steel_file_given(app, steel_file);
    for (const auto& [name, value] : {std::pair{"--ac1", ac1}, std::pair{"--ac3", ac3}, std::pair{"--step", step},
                                      std::pair{"--top", top}}) {
      if (!std::isfinite(value)) throw UsageError(std::string(name) + " " + shown(value) + ": not a finite number");
    }
    if (ac1 < ac3 && (ac3 - ac1) / step > max_rows) {
      throw UsageError("--step " + shown(step) + ": more than " + shown(max_rows) + " rows from --ac1 " + shown(ac1) +
                       " to --ac3 " + shown(ac3) + "; give a step of at least " + shown((ac3 - ac1) / max_rows) +
                       " K");
    }
    const CriticalTemperatures critical{ac1, ac3};
    if (!(ac1 < ac3)) {
      throw UsageError("--ac1 " + shown(ac1) + " and --ac3 " + shown(ac3) + ": Ac3 must lie above Ac1");
    }
    if (!(top > ac3)) throw UsageError("--top " + shown(top) + ": it must lie above --ac3 " + shown(ac3));
    refuse_files_named_twice({{"-o " + output, output}}, {{"INPUTFILE3 " + steel_file, steel_file}});
    const Steel steel = read_steel_file(steel_file, steel_file);
    const double carbon = steel.composition[0];
    const double pearlite = steel.lpearl / steel.lhypo;
    Warnings warnings("morvane-eqtable", no_warnings ? nullptr : &std::cerr, &std::cout);
    warn_steel_file(warnings, steel, steel_file, nullptr);  // no network: the table needs none
    try {
      check_lever_rule(carbon, pearlite, critical);
    } catch (const std::invalid_argument& e) {
      throw IoError(steel_file, e.what());
    }
    if (steel.ac1 < ac1) {
      throw IoError(steel_file, "Ac1 = " + shown(steel.ac1) + " degC, below --ac1 " + shown(ac1) +
                                    " degC: the model forms austenite from the file's Ac1 up, where the table would "
                                    "have no value; give the same Ac1 in both");
    }
    const EquilibriumTable table = lever_rule_table(carbon, pearlite, critical, step, top);
    write_equilibrium_table(output, table, output, Dash::is_stdout);
    // The table on standard output ("-o -"): the summary goes beside it, to
    // standard error.
    (output == "-" ? std::cerr : std::cout) << "morvane-eqtable: " << output << ": " << table.columns().temperature_C.size() << " rows, "
              << shown(ac1) << " to " << shown(top) << " degC; austenite fraction "
              << shown(table.columns().austenite_fraction.front()) << " at Ac1 (the steel's pearlite fraction, "
              << "lpearl / lhypo), 1 from Ac3 = " << shown(ac3) << " degC\n";
    return exit_ok;
  });
}
