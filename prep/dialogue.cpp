#include "prep/dialogue.hpp"

#include "datafiles/atomic_file.hpp"
#include "model/engine.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/getdat.hpp"
#include "datafiles/io_error.hpp"
#include "prep/lever_rule.hpp"
#include "numtext/numtext.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

namespace austenite {
namespace {

constexpr double offered_fit1 = default_izero;  // first fitting parameter of the nucleation rate
constexpr double fixed_fit2 = default_q;        // second fitting parameter, never asked for

[[noreturn]] void refuse(const std::string& what) { throw IoError(inputfile_name, what + "; the file is not written"); }

// An answer that makes a steel the model always refuses, at that answer.
[[noreturn]] void refuse_answer(const FreeFormReader& reader, const std::string& what) {
  throw IoError("standard input", "line " + std::to_string(reader.last_read().last_line) + ": " + what +
                                      "; " + inputfile_name + " is not written");
}

// A composition as line 1 of "inputfile3" holds it: three decimals.
double written_composition(double wt_percent) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", wt_percent);
  return std::strtod(text, nullptr);
}

}  // namespace

void run_dialogue(std::istream& answers, const RunContext& ctx, DialogueObserver* observer) {
  std::ostream& out = ctx.console;
  FreeFormReader reader(answers, "standard input");
  DialogueAnswers a;
  auto& compo = a.compo;  // C, Si, Mn, Cr, Ni, Mo, V in wt.%
  auto& micro = a.micro;  // lengths of line 2 in file order, m
  const auto ask = [&](std::string_view text, Question question, double& answer) {
    console_line(out, text);
    out.flush();  // the question stands before the user types
    if (observer) observer->asked(question);
    reader.read(answer);
    if (observer && question != Question::colony_diameter) observer->answered(question, a, reader.last_read());
  };

  a.fit1 = offered_fit1;
  const double fit2 = fixed_fit2;

  console_line(out, "     This program prepares the formatted *inputfile*");
  console_line(out, "     to be used with the model *morvane*");
  console_line(out, " ");
  console_line(out, " ");
  console_line(out, " Composition of the steel studied (/wt.%)");
  ask(" Carbon content?", Question::carbon, compo[0]);
  // The carbon as the file will hold it (three decimals), against the model's
  // limit. No carbon at all is the one exception: the lever rule then gives no
  // pearlite and a repeat unit of the ferrite alone, and that file is written
  // as it always was (a carbon-free steel the model itself refuses).
  const bool no_carbon = compo[0] == 0.0;
  if (std::isfinite(compo[0]) && !no_carbon) {
    std::array<double, 7> carbon_alone{};
    carbon_alone[0] = written_composition(compo[0]);
    if (const std::string problem = carbon_problem(carbon_alone); !problem.empty()) {
      refuse_answer(reader, carbon_alone[0] == compo[0]
                                ? problem
                                : "carbon content " + free_number(compo[0]) + " wt.% is written " +
                                      free_number(carbon_alone[0]) + " in " + inputfile_name + " (three decimals): " +
                                      problem);
    }
  }
  ask(" Silicon content?", Question::silicon, compo[1]);
  ask(" Manganese content?", Question::manganese, compo[2]);
  ask(" Cromium content?", Question::chromium, compo[3]);
  ask(" Nickel content?", Question::nickel, compo[4]);
  ask(" Molybdenum content?", Question::molybdenum, compo[5]);
  ask(" Vanadium content?", Question::vanadium, compo[6]);

  console_line(out, " Microstructure");
  ask(" Average half-thickness of ferrite layers/grains?", Question::ferrite_half_thickness, micro[0]);
  ask(" Average pearlite spacing?", Question::pearlite_spacing, micro[2]);
  if (!(micro[2] > front_seed)) {
    refuse_answer(reader, "pearlite spacing " + free_number(micro[2]) + " m: the model needs more than the " +
                              free_number(front_seed) +
                              " m at which the austenite fronts start, or the pearlite never transforms");
  }
  ask(" Pearlite colony diameter?", Question::colony_diameter, micro[4]);

  const CellHalfThicknesses cell = lever_rule_half_thicknesses(compo[0], micro[0]);
  micro[3] = cell.lpearl;
  micro[1] = cell.lhypo;
  if (observer) observer->answered(Question::colony_diameter, a, reader.last_read());

  ask(" Lower critical temperature (Ac1)?", Question::ac1, a.ac1);
  const double ac1 = a.ac1;

  for (;;) {
    console_line(out, " Is the fitting parameter " + free_number(a.fit1) + " ?  (y/n)");
    out.flush();
    const char answer = reader.read_char();
    if (answer == 'y') break;
    if (answer == 'n') {
      ask(" Input the fitting parameter ", Question::fitting_parameter, a.fit1);
      break;
    }
    console_line(out, "Please answer y or n");
  }
  const double fit1 = a.fit1;

  if (const std::string problem = hypoeutectoid_problem(compo[0]); !problem.empty()) refuse(problem);

  const std::string text = inputfile3_text(compo, micro, ac1, fit1, fit2, inputfile_name);
  // What the model will read back must be a steel it can use.
  if (!no_carbon) {
    std::istringstream back(text);
    std::array<double, 8> comp{};
    Steel steel;
    read_inputfile3(back, inputfile_name, comp, steel.lalpha, steel.lhypo, steel.leut, steel.lpearl, steel.lcol,
                    steel.ac1, steel.izero, steel.q);
    for (int k = 0; k < 7; ++k) steel.composition[k] = comp[k];
    try {
      check_steel(steel);
    } catch (const SteelError& e) {
      refuse(std::string("the model would refuse this steel: ") + e.what());
    }
  }
  replace_file_atomically(ctx.dir / inputfile_name, text, inputfile_name);
  console_line(out, std::string("Input information written to \"") + inputfile_name + "\" ");
}

}  // namespace austenite
