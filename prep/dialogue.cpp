#include "dialogue.hpp"

#include "atomic_file.hpp"
#include "fields.hpp"
#include "freeform.hpp"
#include "getdat.hpp"
#include "io_error.hpp"
#include "lever_rule.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace austenite {
namespace {

constexpr double offered_fit1 = 0.013;     // first fitting parameter of the nucleation rate
constexpr double fixed_fit2 = 5.334;       // second fitting parameter, never asked for

[[noreturn]] void refuse(const std::string& what) { throw IoError(inputfile_name, what + "; the file is not written"); }

}  // namespace

void run_dialogue(std::istream& answers, const RunContext& ctx) {
  std::ostream& out = ctx.console;
  FreeFormReader reader(answers, "standard input");
  const auto ask = [&](std::string_view question) {
    console_line(out, question);
    out.flush();  // the question stands before the user types
    double value = 0.0;
    reader.read(value);
    return value;
  };

  std::array<double, 7> compo{};  // C, Si, Mn, Cr, Ni, Mo, V in wt.%
  std::array<double, 5> micro{};  // lengths of line 2 in file order, m
  double fit1 = offered_fit1;
  const double fit2 = fixed_fit2;

  console_line(out, "     This program prepares the formatted *inputfile*");
  console_line(out, "     to be used with the model *morvane*");
  console_line(out, " ");
  console_line(out, " ");
  console_line(out, " Composition of the steel studied (/wt.%)");
  compo[0] = ask(" Carbon content?");
  compo[1] = ask(" Silicon content?");
  compo[2] = ask(" Manganese content?");
  compo[3] = ask(" Cromium content?");
  compo[4] = ask(" Nickel content?");
  compo[5] = ask(" Molybdenum content?");
  compo[6] = ask(" Vanadium content?");

  console_line(out, " Microstructure");
  micro[0] = ask(" Average half-thickness of ferrite layers/grains?");
  micro[2] = ask(" Average pearlite spacing?");
  micro[4] = ask(" Pearlite colony diameter?");

  const CellHalfThicknesses cell = lever_rule_half_thicknesses(compo[0], micro[0]);
  micro[3] = cell.lpearl;
  micro[1] = cell.lhypo;

  const double ac1 = ask(" Lower critical temperature (Ac1)?");

  for (;;) {
    console_line(out, " Is the fitting parameter " + free_number(fit1) + " ?  (y/n)");
    out.flush();
    const char answer = reader.read_char();
    if (answer == 'y') break;
    if (answer == 'n') {
      fit1 = ask(" Input the fitting parameter ");
      break;
    }
    console_line(out, "Please answer y or n");
  }

  if (const std::string problem = hypoeutectoid_problem(compo[0]); !problem.empty()) refuse(problem);

  const std::string text = inputfile3_text(compo, micro, ac1, fit1, fit2, inputfile_name);
  replace_file_atomically(ctx.dir / inputfile_name, text, inputfile_name);
  console_line(out, std::string("Input information written to \"") + inputfile_name + "\" ");
}

}  // namespace austenite
