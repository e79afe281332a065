// morvane-dilatometry: a measured length-change curve read as austenite
// fractions: the heating's baselines, the lever rule between them (or the
// steel's own phase lengths), Ac1 and Ac3 by the offset method, and the same
// for the cooling where the record cools.

#include "apps/frontend/cli.hpp"
#include "apps/frontend/help_formatter.hpp"
#include "apps/frontend/plot_script.hpp"
#include "datafiles/atomic_file.hpp"
#include "datafiles/io_error.hpp"
#include "datafiles/raw_curve.hpp"
#include "datafiles/steel_files.hpp"
#include "numtext/numtext.hpp"
#include "studies/dilatometry.hpp"

#include <iostream>
#include <optional>

namespace austenite {
namespace {

constexpr const char* program = "morvane-dilatometry";
// The options of the analysis itself, in the help.
constexpr const char* reading_group = "Reading the record";

}  // namespace
}  // namespace austenite

int main(int argc, char** argv) {
  using namespace austenite;
  CLI::App app{
      "A measured length-change curve of a dilatometer read as austenite fractions.\n\n"
      "Reads RAW (CSV, or text with blanks between the fields) with the time, the temperature and the change in "
      "length found by their names in the header (time, temperature, dL in um, mm or relative as dL/L0, in any "
      "case and common spellings), or chosen with --columns. Finds the heating, fits straight baselines to the "
      "ferrite and pearlite below the transformation and to the austenite above it, over windows it chooses "
      "and reports (or --low and --high), and gives the austenite fraction by the lever rule between them (with "
      "--steel by the steel's own phase lengths, whose austenite holds its carbon), Ac1 and Ac3 where the curve "
      "leaves each line by the strain --offset, and the same for the cooling where the record cools. "
      "See docs/dilatometry.md.\n"
      "Prints the baselines and temperatures on standard output; a record that never leaves a baseline, too "
      "short or too noisy to place one, is refused with a message saying which and where (exit status 1, "
      "nothing written).",
      program};
  std::string raw;
  std::optional<double> length_mm;
  std::string output;
  std::string cooling_output;
  std::string png;
  std::string report;
  std::string low_text, high_text;
  std::string columns_text;
  std::string unit_text;
  std::string steel_file;
  DilatometryOptions options;
  app.add_option("RAW", raw, "The measured record")->required();
  app.add_option("--length-mm", length_mm,
                 "The sample's length L0 in mm, which makes a change in um, nm or mm a strain")
      ->type_name("L0")
      ->group(help_group::inputs);
  app.add_option("-o,--output", output,
                 "Write the heating's (and hold's) austenite fraction to FILE: time_s,temperature_C,austenite, a row "
                 "per point, as morvane-fit --curve reads it")
      ->type_name("FRACTION.csv");
  app.add_option("--cooling-output", cooling_output,
                 "Write the cooling's austenite fraction to FILE in the same columns")
      ->type_name("FILE.csv");
  app.add_option("--png", png,
                 "Draw the curve with both baselines, their windows, the two temperatures and the fraction below it "
                 "(needs /usr/bin/python3 with matplotlib)")
      ->type_name("FILE.png");
  app.add_option("--report", report,
                 "Write the baselines, windows, temperatures, expansion coefficients and transformation strains to "
                 "FILE as JSON")
      ->type_name("FILE.json");
  app.add_option("--low", low_text, "The heating's low (ferrite and pearlite) window in degC (default: chosen)")
      ->type_name("LOW,HIGH")
      ->group(reading_group);
  app.add_option("--high", high_text, "The heating's high (austenite) window in degC (default: chosen)")
      ->type_name("LOW,HIGH")
      ->group(reading_group);
  app.add_option("--offset", options.offset,
                 "The strain by which the curve leaves a baseline at Ac1 and Ac3 (default 5e-05: 0.5 um on 10 mm)")
      ->type_name("STRAIN")
      ->group(reading_group);
  app.add_option("--columns", columns_text,
                 "The columns of the time, the temperature and the change in length: names of the header or numbers "
                 "from 1")
      ->type_name("TIME,TEMPERATURE,CHANGE")
      ->group(help_group::inputs);
  app.add_option("--unit", unit_text, "The unit of the change in length where its name has none: um, nm, mm, "
                                      "relative, % or um/m")
      ->type_name("UNIT")
      ->group(help_group::inputs);
  app.add_option("--steel", steel_file,
                 "The steel (in the layout of \"inputfile3\"): the fraction on heating by its own phase lengths, "
                 "whose austenite holds its carbon, with the expansion coefficients the record's baselines measure, "
                 "in place of the plain lever rule")
      ->type_name("INPUTFILE3")
      ->group(help_group::inputs);
  describe_program(app, "Example: morvane-dilatometry raw.csv --length-mm 10 -o fraction.csv --png dil.png --report "
                        "dil.json");

  return run_program(app, argc, argv, [&] {
    for (const auto& [name, file] : {std::pair{"--output", &output}, std::pair{"--cooling-output", &cooling_output},
                                     std::pair{"--png", &png}, std::pair{"--report", &report}}) {
      if (app.count(name) != 0 && file->empty()) throw UsageError(std::string(name) + " needs a file name");
      if (*file == "-") {
        throw UsageError(std::string(name) + " -: standard output carries the program's summary; give a file name");
      }
    }
    if (raw.empty()) throw UsageError("RAW needs a file name");
    if (app.count("--steel") != 0 && steel_file.empty()) throw UsageError("--steel needs a file name");
    RawColumnChoice choice;
    try {
      if (!columns_text.empty()) choice = parse_column_choice(columns_text);
      if (!low_text.empty()) options.low = parse_window(low_text, "--low");
      if (!high_text.empty()) options.high = parse_window(high_text, "--high");
    } catch (const std::invalid_argument& e) {
      throw UsageError(e.what());
    }
    if (!unit_text.empty()) {
      choice.unit = length_unit_from_text(unit_text);
      if (!choice.unit) {
        throw UsageError("--unit '" + unit_text + "' is no unit of a change in length: um, nm, mm, relative, % or um/m");
      }
    }
    if (length_mm && !(*length_mm > 0.0)) {
      throw UsageError("--length-mm " + free_number(*length_mm) + ": the sample's length must be above 0");
    }
    if (!(options.offset > 0.0) || options.offset >= 0.1) {
      throw UsageError("--offset " + free_number(options.offset) + ": a strain above 0 and below 0.1");
    }
    refuse_files_named_twice({{"-o " + output, output},
                              {"--cooling-output " + cooling_output, cooling_output},
                              {"--png " + png, png},
                              {"--report " + report, report}},
                             {{"RAW " + raw, raw}, {"--steel " + steel_file, steel_file}});
    options.length_mm = length_mm;
    std::optional<Steel> steel;
    if (!steel_file.empty()) steel = read_steel_file(steel_file, steel_file);
    const RawCurve curve = read_raw_curve_file(raw, raw, choice);
    const DilatometryResult result =
        steel ? analyse_dilatometry(curve, options, *steel, Expansion{}, steel_file) : analyse_dilatometry(curve, options);

    std::optional<AtomicFile> fraction_file, cooling_file, png_file, report_file;
    if (!output.empty()) fraction_file.emplace(output, output);
    if (!cooling_output.empty()) cooling_file.emplace(cooling_output, cooling_output);
    if (!png.empty()) png_file.emplace(png, png);
    if (!report.empty()) report_file.emplace(report, report);

    std::cout << program << ": " << raw << ": " << curve.points.size() << " points; time '" << curve.time_column
              << "', temperature '" << curve.temperature_column << "', change in length '" << curve.change_column
              << "' (" << length_unit_name(curve.unit) << ")";
    if (length_mm) std::cout << " on L0 = " << free_number(*length_mm) << " mm";
    std::cout << "\nFraction: " << result.method << "; offset " << free_number(options.offset) << " in strain\n";
    write_segment(std::cout, result, result.heating);
    if (result.hold_last > result.heating.last) {
      std::cout << "Hold: to line " << result.line[result.hold_last] << " ("
                << significant(result.time_s[result.hold_last] - result.time_s[result.heating.last], 6) << " s)\n";
    }
    if (result.cooling) {
      write_segment(std::cout, result, *result.cooling);
    } else if (!result.cooling_note.empty()) {
      std::cout << "Cooling: not analysed: " << result.cooling_note << "\n";
    }
    if (!cooling_output.empty() && !result.cooling) {
      throw IoError(ErrorKind::refused, cooling_output,
                    "not written: " + (result.cooling_note.empty() ? std::string("the record does not cool")
                                                                   : result.cooling_note));
    }

    if (fraction_file) fraction_file->stream() << fraction_csv(result.fraction);
    if (cooling_file) cooling_file->stream() << fraction_csv(result.cooling_fraction);
    if (report_file) report_file->stream() << dilatometry_json(result);
    if (png_file) {
      std::cout << std::flush;
      run_plot_script("plot_dilatometry.py", {"-", png_file->temporary().string()}, dilatometry_plot_data(result), png);
    }
    commit_together({fraction_file ? &*fraction_file : nullptr, cooling_file ? &*cooling_file : nullptr,
                     png_file ? &*png_file : nullptr, report_file ? &*report_file : nullptr});
    if (fraction_file) std::cout << "Fraction: " << output << "\n";
    if (cooling_file) std::cout << "Cooling fraction: " << cooling_output << "\n";
    if (report_file) std::cout << "Report: " << report << "\n";
    if (png_file) std::cout << "Picture: " << png << "\n";
    return exit_ok;
  });
}
