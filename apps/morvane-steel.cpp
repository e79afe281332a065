// morvane-steel: an "inputfile3" from the words a metallurgist uses, a grade or
// a composition and the lengths of the microstructure in micrometres, with the
// two derived lengths written at full precision so that the repeat unit is the
// ferrite plus the pearlite half-thickness to the last bit (a full heating then
// ends at austenite 1, which four digits of each length do not ensure).

#include "apps/frontend/cli.hpp"
#include "studies/steel_words.hpp"
#include "apps/frontend/warnings.hpp"
#include "datafiles/steel_files.hpp"

#include "datafiles/atomic_file.hpp"
#include "datafiles/csv.hpp"
#include "datafiles/default_network.hpp"
#include "datafiles/equilibrium_choice.hpp"
#include "numtext/numtext.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/getdat.hpp"
#include "datafiles/io_error.hpp"

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace austenite {
namespace {

// Makes one Steel from a grade or a composition and three lengths, by way of SteelInWords and
// steel_from_words, and writes it as a steel data file, on request with its lever-rule equilibrium
// table. Each LengthOption joins a micrometre and a metre option and yields metres once the
// command line has been parsed. The table is computed and the steel text completed in memory
// before an output is opened, and both files are then committed in one call. With --list the
// grades are printed and nothing else happens.
constexpr const char* program = "morvane-steel";

// One of the three lengths, given in micrometres or in metres (not both).
struct LengthOption {
  const char* words;  // what it is, as the messages say it
  // Both texts are kept as typed: the conversion starts from the text, and the messages quote it.
  std::string micrometres;
  std::string metres;
  // Set by add_length and owned by the CLI::App. They are null until then, and value()
  // dereferences them without a test.
  CLI::Option* um = nullptr;
  CLI::Option* m = nullptr;

  // Gives the length in metres whichever option was used, so --spacing-um 0.2 returns 2e-7. Call
  // it after parsing, since before that both counts are 0 and the length is reported as missing.
  double value() const {
    if (um->count() > 0 && m->count() > 0) {
      throw UsageError(um->get_name() + " and " + m->get_name() + " give the same length: give one of them");
    }
    if (um->count() == 0 && m->count() == 0) {
      throw UsageError(std::string("the ") + words + " is needed: give " + um->get_name() + " (micrometres) or " +
                       m->get_name() + " (metres)");
    }
    // Both and neither have been refused above, so exactly one option was given and false here
    // means metres.
    const bool in_um = um->count() > 0;
    const std::string& text = in_um ? micrometres : metres;
    const std::optional<double> length = in_um ? micrometres_to_metres(text) : parse_decimal(text);
    if (!length) {
      throw UsageError((in_um ? um : m)->get_name() + " " + shown_token(text) + ": not a number (" +
                       (in_um ? "micrometres" : "metres") + ", with a decimal point)");
    }
    // Written as a negated comparison so that a NaN is refused too; a test for <= 0 would let it
    // pass.
    if (!(*length > 0.0)) {
      throw UsageError((in_um ? um : m)->get_name() + " " + shown_token(text) + ": a length must be above 0");
    }
    return *length;
  }
};

// Makes two options from one stem: "spacing" gives --spacing-um and --spacing-m. The app keeps
// references to the two strings, so the LengthOption has to stay where it is until parsing is
// over. That the two exclude each other is left to value(), which names both in its message.
void add_length(CLI::App& app, LengthOption& length, const std::string& stem, const std::string& help) {
  length.um = app.add_option("--" + stem + "-um", length.micrometres, help + ", in micrometres")
                  ->type_name("UM")
                  ->group("Inputs");
  length.m = app.add_option("--" + stem + "-m", length.metres, help + ", in metres (as \"inputfile3\" holds it)")
                 ->type_name("M")
                 ->group("Inputs");
}

std::string optional_text(const std::optional<double>& value) { return value ? free_number(*value) : "-"; }

void list_grades(std::ostream& out) {
  out << left_aligned("grade", 9) << left_aligned("number", 12);
  for (const char* element : {"C", "Si", "Mn", "Cr", "Ni", "Mo", "V"}) out << left_aligned(element, 7);
  out << left_aligned("Ac1", 6) << "Ac3 (wt.%, degC on slow heating)\n";
  for (const Grade& grade : builtin_grades()) {
    out << left_aligned(grade.name, 9) << left_aligned(grade.number, 12);
    for (const double value : grade.composition) out << left_aligned(free_number(value), 7);
    out << left_aligned(optional_text(grade.ac1), 6) << optional_text(grade.ac3) << '\n';
    out << "  composition: " << grade.composition_source << '\n';
    out << "  Ac1, Ac3: " << grade.critical_source << '\n';
  }
  out << "The compositions are nominal (midpoints of a standard's ranges or a typical analysis); give "
         "--composition for a heat's own analysis. Where no Ac1 or Ac3 is listed, Andrews' formulas give them.\n";
}

// Pairs values and symbols by position, so the symbols must keep the order of the composition
// array. Carbon 0.2 and manganese 0.5 with zeros elsewhere give "0.2 C 0.5 Mn".
std::string composition_text(const std::array<double, 7>& composition) {
  constexpr const char* symbols[] = {"C", "Si", "Mn", "Cr", "Ni", "Mo", "V"};
  std::string text;
  for (std::size_t k = 0; k < composition.size(); ++k) {
    // Zeros are left out except for carbon, which is shown even at 0.
    if (k > 0 && composition[k] == 0.0) continue;
    text += (text.empty() ? "" : " ") + free_number(composition[k]) + " " + symbols[k];
  }
  return text;
}

}  // namespace
}  // namespace austenite

int main(int argc, char** argv) {
  using namespace austenite;
  CLI::App app{
      "Writes the steel data file \"inputfile3\" that morvane and the other programs read, from a steel grade or "
      "a composition and the lengths of the ferrite-pearlite microstructure in micrometres.\n\n"
      "The pearlite half-thickness and the repeat-unit half-thickness follow by the lever rule, as the kestrovan "
      "dialogue derives them: pearlite = ferrite / (0.77 / C - 1), so that the pearlite share of the repeat unit "
      "is C / 0.77, and repeat unit = ferrite + pearlite. Every value is written at full precision (the shortest "
      "text that reads back to the same number), so that the repeat unit read back is ferrite plus pearlite to "
      "the last digit and a full heating ends at austenite 1; kestrovan's four digits can leave a small part of "
      "the ferrite untransformed, or the austenite short of 1.\n"
      "Ac1 is --ac1 where given, else the grade's datasheet value, else Andrews' formula, and Ac3 likewise "
      "(--ac3, the datasheet, Andrews' short formula 910 - 203 sqrt(C) - 15.2 Ni + 44.7 Si + 104 V + 31.5 Mo + "
      "13.1 W); standard error says which. A measured or datasheet Ac3 goes on a fifth line of the file, which the "
      "other programs read (morvane without arguments reads the four lines only); without it they form Andrews' "
      "value from the composition. Grades and their sources: --list.",
      program};
  std::string grade_name, composition_text_given, output = inputfile_name, table_file;
  std::optional<double> ac1, ac3;
  double izero = default_izero, q = default_q;
  bool list = false;
  LengthOption ferrite{"average half-thickness of the ferrite layers or grains", {}, {}};
  LengthOption spacing{"average pearlite (interlamellar) spacing", {}, {}};
  LengthOption colony{"pearlite colony diameter", {}, {}};

  auto* grade_opt = app.add_option("--grade", grade_name,
                                    "The steel grade by name or material number (C45E, 1.1191, 42CrMo4, ...): "
                                    "its nominal composition and, where its datasheet gives it, its Ac1; --list "
                                    "shows them")
                        ->type_name("NAME")
                        ->group("Inputs");
  auto* composition_opt =
      app.add_option("--composition", composition_text_given,
                     "The composition in wt.%, as C=0.45,Mn=0.7,Si=0.25 (elements C, Si, Mn, Cr, Ni, Mo, V; those "
                     "not given are 0)")
          ->type_name("EL=WT,...")
          ->group("Inputs");
  grade_opt->excludes(composition_opt);
  add_length(app, ferrite, "ferrite-half-thickness", "Average half-thickness of the ferrite layers or grains");
  add_length(app, spacing, "spacing", "Average pearlite (interlamellar) spacing");
  add_length(app, colony, "colony", "Pearlite colony diameter");
  app.add_option("--ac1", ac1, "Ac1 measured on slow heating, degC (default: the grade's, else Andrews' formula)")
      ->type_name("DEGC")
      ->group("Inputs");
  app.add_option("--izero", izero, "The first fitting parameter of the nucleation rate (izero)")
      ->capture_default_str()
      ->type_name("VALUE")
      ->group("Model");
  app.add_option("--q", q, "The second fitting parameter of the nucleation rate (q)")
      ->capture_default_str()
      ->type_name("VALUE")
      ->group("Model");
  app.add_option("-o,--output", output, "The steel data file to write, replaced whole or not at all")
      ->capture_default_str()
      ->type_name("FILE")
      ->group("Outputs");
  app.add_option("--equilibrium-table", table_file,
                 "Also write the lever-rule equilibrium table of the steel from its Ac1 and Ac3 (as said above), "
                 "for --equilibrium FILE.csv: a straight A3 line and the fraction only, as morvane-eqtable "
                 "--equilibrium builtin --ac1 --ac3 writes it (morvane-eqtable's default, the steel's own diagram "
                 "with every carbon column, is what --equilibrium steel runs without a table)")
      ->type_name("FILE.csv")
      ->group("Outputs");
  app.add_option("--ac3", ac3, "Ac3 measured on slow heating, degC (default: the grade's, else Andrews' formula)")
      ->type_name("DEGC")
      ->group("Inputs");
  bool no_warnings = false;
  app.add_flag("--no-warnings", no_warnings,
               "Say nothing of a steel that is written but is probably a mistake (a length far outside a "
               "microstructure's, a composition outside the network's range, an Ac1 far from Andrews'): the "
               "warnings morvane gives when it reads the file, on standard error only");
  app.add_flag("--list", list, "List the grades with their compositions, critical temperatures and sources, and "
                               "write nothing")
      ->group("Outputs");
  describe_program(app,
                   "Examples: morvane-steel --grade C45E --ferrite-half-thickness-um 5 --spacing-um 0.2 "
                   "--colony-um 20\n"
                   "          morvane-steel --composition C=0.2,Mn=0.5 --ferrite-half-thickness-um 10 --spacing-um "
                   "0.25 --colony-um 15 --ac1 720 -o c20/inputfile3");
  return run_program(app, argc, argv, [&] {
    if (list) {
      list_grades(std::cout);
      return exit_ok;
    }
    SteelInWords words;
    if (grade_opt->count() > 0) {
      try {
        words.grade = &builtin_grade(grade_name);
      } catch (const std::invalid_argument& e) {
        throw UsageError("--grade: " + std::string(e.what()));
      }
      words.composition = words.grade->composition;
    } else if (composition_opt->count() > 0) {
      try {
        words.composition = parse_composition(composition_text_given);
      } catch (const std::invalid_argument& e) {
        throw UsageError("--composition: " + std::string(e.what()));
      }
    } else {
      throw UsageError("the steel is needed: give --grade NAME (--list shows them) or --composition C=...,Mn=...");
    }
    words.lalpha = ferrite.value();
    words.leut = spacing.value();
    words.lcol = colony.value();
    for (const auto& [name, value] : {std::pair{"--ac1", ac1}, std::pair{"--ac3", ac3},
                                      std::pair{"--izero", std::optional<double>(izero)},
                                      std::pair{"--q", std::optional<double>(q)}}) {
      if (value && !std::isfinite(*value)) throw UsageError(std::string(name) + ": not a finite number");
    }
    words.ac1 = ac1;
    words.ac3 = ac3;
    words.izero = izero;
    words.q = q;
    SteelFromWords made;
    try {
      made = steel_from_words(words);
    } catch (const std::invalid_argument& e) {
      throw UsageError(e.what());  // check_steel's refusals too: the values came from the command line
    }
    const Steel& steel = made.steel;

    for (const auto& [name, file] : {std::pair{"--output", &output}, std::pair{"--equilibrium-table", &table_file}}) {
      if (*file == "-") {
        throw UsageError(std::string(name) + " -: standard output carries the program's summary; give a file name");
      }
    }
    // The table first: when it cannot be made, neither file is written.
    std::optional<EquilibriumTable> table;
    CriticalTemperatures critical;
    if (!table_file.empty()) {
      refuse_files_named_twice({{"-o " + output, output}, {"--equilibrium-table " + table_file, table_file}}, {});
      critical = CriticalTemperatures{steel.ac1, steel_ac3(steel).value};
      try {
        check_lever_rule(steel.composition[0], steel.lpearl / steel.lhypo, critical);
      } catch (const std::invalid_argument& e) {
        throw UsageError("--equilibrium-table: " + std::string(e.what()));
      }
      // From the steel's own pearlite fraction at Ac1, as morvane-eqtable makes it.
      table = lever_rule_table(steel.composition[0], steel.lpearl / steel.lhypo, critical, lever_table_step,
                               lever_table_top);
    }

    std::cerr << program << ": " << ac1_note(made, "--ac1") << '\n';
    std::cerr << program << ": " << ac3_note(made, "--ac3")
              << (made.ac3_estimated ? " (not written into the file: the programs form it from the composition)" : "")
              << '\n';
    // What morvane will say of the file, said before it is written; the
    // composition against the built-in network, as kestrovan compares it.
    Warnings warnings(program, no_warnings ? nullptr : &std::cerr, &std::cout);
    warn_steel_file(warnings, steel, output, warnings.on() ? default_network().get() : nullptr);
    const std::string text = steel_file_full_text(steel, output);
    // Both complete before either is put in place: a failure replaces neither.
    std::optional<AtomicFile> table_out;
    if (table) {
      table_out.emplace(table_file, table_file);
      table_out->stream() << equilibrium_table_text(*table);
    }
    AtomicFile steel_out(output, output);
    steel_out.stream() << text;
    commit_together({table_out ? &*table_out : nullptr, &steel_out});
    std::cout << program << ": wrote " << output << ": " << (words.grade ? words.grade->name + ", " : "")
              << composition_text(steel.composition) << " (wt.%); ferrite " << csv_number(steel.lalpha)
              << " m + pearlite " << csv_number(steel.lpearl) << " m (lever rule) = repeat unit "
              << csv_number(steel.lhypo) << " m; spacing " << csv_number(steel.leut) << " m, colony "
              << csv_number(steel.lcol) << " m; Ac1 " << free_number(steel.ac1) << " degC, Ac3 "
              << free_number(steel_ac3(steel).value) << " degC\n";
    if (table) {
      std::cout << program << ": wrote " << table_file << ": the lever-rule equilibrium from Ac1 "
                << free_number(critical.ac1) << " to Ac3 " << free_number(critical.ac3) << " degC\n";
    }
    return exit_ok;
  });
}
