// morvane-eqtable: an equilibrium table for morvane --equilibrium FILE.csv: by
// default the steel's own diagram (the interface-carbon lines mapped onto its
// Ac1 and Ac3, the lever rule on them) with every carbon column, so that the
// table read back gives the run of --equilibrium steel; with --equilibrium
// builtin the table this program wrote before, the lever rule on a straight
// A3 line from the Ac1 and Ac3 measured on slow heating.

#include "apps/frontend/cli.hpp"
#include "apps/frontend/equilibrium_option.hpp"
#include "carbon/phase_diagram.hpp"
#include "datafiles/io_error.hpp"
#include "numtext/numtext.hpp"
#include "datafiles/steel_files.hpp"
#include "apps/frontend/warnings.hpp"

#include <cmath>
#include <iostream>
#include <optional>
#include <string>

namespace {

constexpr double default_top = austenite::lever_table_top;    // deg C
constexpr double default_step = austenite::lever_table_step;  // K
// A table finer than this between Ac1 and Ac3 says nothing more (the lever rule
// is a straight-line approximation) and would only fill the memory.
constexpr double max_rows = 1e6;

std::string shown(double value) { return austenite::significant(value, 6); }

}  // namespace

int main(int argc, char** argv) {
  using namespace austenite;
  CLI::App app{
      "Writes an equilibrium table (for morvane --equilibrium FILE.csv) for a hypoeutectoid steel.\n\n"
      "By default (--equilibrium steel) the table is the steel's own diagram, as every program runs it under "
      "--equilibrium steel: the interface carbon of austenite against ferrite and against cementite from the fitted "
      "lines mapped so that both give the eutectoid carbon (0.77 wt.%) at the steel's Ac1 and the austenite/ferrite "
      "line gives the steel's carbon at its Ac3, the lever rule with carbon-free ferrite on them, a row every --step K "
      "from a row 1 K below Ac1 to --top, with the columns temperature_C, austenite_fraction, c_gamma_alpha, "
      "c_gamma_theta, c_alpha_gamma and c_gamma_ferrite_front. Given back with --equilibrium FILE.csv at the default "
      "step it gives the run of --equilibrium steel. Ac1 is the file's; Ac3 is --ac3, else the file's fifth line, "
      "else Andrews' formula (standard error says which).\n"
      "With --equilibrium builtin it is the lever-rule table of a steel known only by its carbon and the Ac1 and Ac3 "
      "of slow heating (--ac1 and --ac3 both needed): the austenite fraction by the lever rule with carbon-free "
      "ferrite on a straight A3 line from (Ac1, C / P) to (Ac3, C), P the steel's own pearlite fraction (its pearlite "
      "half-thickness over its repeat half-thickness, C / 0.77 for a steel of the dialogue):\n"
      "  c(T) = C / P + (C - C / P) (T - Ac1) / (Ac3 - Ac1),  f(T) = C / c(T), limited to 0..1,\n"
      "the fraction column alone (the interface carbon stays that of the built-in fits); the table starts at --ac1, "
      "which must not lie above the file's Ac1, with rows every --step K, one at Ac3 and one at --top. Either an "
      "approximation: the real A3 line is curved, alloying elements open a three-phase field and move the eutectoid "
      "point, and measured critical temperatures depend on the heating rate.\n"
      "Reads C, the lengths, Ac1 and Ac3 from INPUTFILE3 (the layout of \"inputfile3\"); written whole or not at all.",
      "morvane-eqtable"};
  std::optional<double> ac1, ac3;
  double step = default_step, top = default_top;
  std::string steel_file, output;
  EquilibriumChoice choice = EquilibriumChoice::steel_diagram();
  app.add_option("--ac1", ac1,
                 "Ac1 measured on slow heating, degC: needed by --equilibrium builtin; the steel's diagram takes the "
                 "file's, and --ac1 must then be that value")
      ->type_name("DEGC");
  app.add_option("--ac3", ac3,
                 "Ac3 measured on slow heating, degC: needed by --equilibrium builtin; for the steel's diagram it "
                 "replaces the file's (its fifth line, else Andrews' formula)")
      ->type_name("DEGC");
  app.add_option_function<std::string>(
         "--equilibrium",
         [&choice](const std::string& value) {
           if (value == "steel") {
             choice = EquilibriumChoice::steel_diagram();
           } else if (value == "builtin") {
             choice = EquilibriumChoice{};
           } else {
             throw CLI::ValidationError("--equilibrium", "'" + value + "': the table written is 'steel' (the "
                                        "steel's diagram, the default) or 'builtin' (the lever-rule table)");
           }
         },
         "The table to write: 'steel' (the steel's own diagram with every carbon column, the default) or 'builtin' "
         "(the lever rule on a straight A3 line from --ac1 and --ac3, the fraction alone, as this program wrote "
         "before)")
      ->type_name("steel|builtin");
  add_steel_file_options(app, steel_file, "The steel data file (carbon, Ac1 and Ac3 are read from it)");
  app.add_option("-o,--output", output, "The table to write (CSV; - for standard output)")->required()->type_name("FILE.csv");
  app.add_option("--step", step, "Temperature step of the rows, K")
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
  describe_program(app, "Examples: morvane-eqtable inputfile3 -o c45.csv && morvane --equilibrium c45.csv\n"
                        "          morvane-eqtable --equilibrium builtin --ac1 725 --ac3 798 inputfile3 -o c45.csv");
  return run_program(app, argc, argv, [&] {
    steel_file_given(app, steel_file);
    for (const auto& [name, value] : {std::pair{"--ac1", ac1}, std::pair{"--ac3", ac3},
                                      std::pair{"--step", std::optional<double>(step)},
                                      std::pair{"--top", std::optional<double>(top)}}) {
      if (value && !std::isfinite(*value)) {
        throw UsageError(std::string(name) + " " + shown(*value) + ": not a finite number");
      }
    }
    const bool diagram = choice.diagram == Diagram::steel;
    if (!diagram && (!ac1 || !ac3)) {
      throw UsageError("--equilibrium builtin (the lever rule on a straight A3 line) needs --ac1 and --ac3");
    }
    if (ac1 && ac3 && !(*ac1 < *ac3)) {
      throw UsageError("--ac1 " + shown(*ac1) + " and --ac3 " + shown(*ac3) + ": Ac3 must lie above Ac1");
    }
    refuse_files_named_twice({{"-o " + output, output}}, {{"INPUTFILE3 " + steel_file, steel_file}});
    Steel steel = read_steel_file(steel_file, steel_file);
    Warnings warnings("morvane-eqtable", no_warnings ? nullptr : &std::cerr, &std::cout);
    warn_steel_file(warnings, steel, steel_file, nullptr);  // no network: the table needs none
    const double carbon = steel.composition[0];
    const double pearlite = steel.lpearl / steel.lhypo;
    if (diagram) {
      if (ac1 && *ac1 != steel.ac1) {
        throw UsageError("--ac1 " + shown(*ac1) + ": the steel's diagram is tied to the file's Ac1 = " +
                         shown(steel.ac1) + " degC; give the file that Ac1, or --equilibrium builtin");
      }
      if (ac3) steel.ac3 = *ac3;
      const SteelAc3 steel_ac3_value = steel_ac3(steel);
      if (!(top > steel_ac3_value.value)) {
        throw UsageError("--top " + shown(top) + ": it must lie above Ac3 " + shown(steel_ac3_value.value));
      }
      if ((top - steel.ac1) / step > max_rows) {
        throw UsageError("--step " + shown(step) + ": more than " + shown(max_rows) + " rows from Ac1 " +
                         shown(steel.ac1) + " to --top " + shown(top));
      }
      std::optional<SteelDiagram> lines;
      try {
        lines.emplace(carbon, steel.ac1, steel_ac3_value.value);
      } catch (const std::invalid_argument& e) {
        throw IoError(steel_file, e.what());
      }
      warnings.note("Ac3 = " + free_number(steel_ac3_value.value) + " degC " +
                    (ac3 ? std::string("as given by --ac3")
                         : steel_ac3_value.source == Ac3Source::given ? std::string("from the fifth line of ") + steel_file
                                                                     : ac3_source_text(steel_ac3_value.source)));
      const EquilibriumTable table = steel_diagram_table(*lines, step, top);
      write_equilibrium_table(output, table, output, Dash::is_stdout);
      (output == "-" ? std::cerr : std::cout)
          << "morvane-eqtable: " << output << ": " << table.columns().temperature_C.size() << " rows, "
          << shown(table.lowest_temperature()) << " to " << shown(top) << " degC; the steel's diagram on Ac1 = "
          << shown(steel.ac1) << " and Ac3 = " << shown(steel_ac3_value.value) << " degC: austenite fraction "
          << shown(lines->austenite_fraction(steel.ac1)) << " at Ac1 (C / 0.77), 1 from Ac3\n";
      return exit_ok;
    }
    if ((*ac3 - *ac1) / step > max_rows) {
      throw UsageError("--step " + shown(step) + ": more than " + shown(max_rows) + " rows from --ac1 " + shown(*ac1) +
                       " to --ac3 " + shown(*ac3) + "; give a step of at least " + shown((*ac3 - *ac1) / max_rows) +
                       " K");
    }
    const CriticalTemperatures critical{*ac1, *ac3};
    if (!(top > *ac3)) throw UsageError("--top " + shown(top) + ": it must lie above --ac3 " + shown(*ac3));
    try {
      check_lever_rule(carbon, pearlite, critical);
    } catch (const std::invalid_argument& e) {
      throw IoError(steel_file, e.what());
    }
    if (steel.ac1 < *ac1) {
      throw IoError(steel_file,
                    "Ac1 = " + shown(steel.ac1) + " degC, below --ac1 " + shown(*ac1) +
                        " degC: the model forms austenite from the file's Ac1 up, where the table would have no "
                        "value; give the same Ac1 in both");
    }
    const EquilibriumTable table = lever_rule_table(carbon, pearlite, critical, step, top);
    write_equilibrium_table(output, table, output, Dash::is_stdout);
    // The table on standard output ("-o -"): the summary goes beside it, to
    // standard error.
    (output == "-" ? std::cerr : std::cout) << "morvane-eqtable: " << output << ": " << table.columns().temperature_C.size() << " rows, "
              << shown(*ac1) << " to " << shown(top) << " degC; austenite fraction "
              << shown(table.columns().austenite_fraction.front()) << " at Ac1 (the steel's pearlite fraction, "
              << "lpearl / lhypo), 1 from Ac3 = " << shown(*ac3) << " degC\n";
    return exit_ok;
  });
}
