// kestrovan: asks on the console for the data of a ferrite-pearlite steel and
// writes them to "inputfile3" in the working directory for the model morvane.
// Reads the answers from standard input.

#include "apps/frontend/cli.hpp"
#include "apps/frontend/dialogue_warnings.hpp"

#include <iostream>

int main(int argc, char** argv) {
  using namespace austenite;
  CLI::App app{
      "Prepares \"inputfile3\", the steel data file of the model morvane, in a dialogue on the console.\n\n"
      "Asks for the composition (C, Si, Mn, Cr, Ni, Mo, V in wt.%), the ferrite half-thickness, the pearlite "
      "spacing and the pearlite colony diameter (in metres), Ac1 (degC) and the fitting parameter of the "
      "nucleation rate; derives the pearlite and repeat-unit half-thicknesses and writes \"inputfile3\" in the "
      "working directory, replacing an existing one only when the whole new file is written.",
      "kestrovan"};
  bool no_warnings = false;
  app.add_flag("--no-warnings", no_warnings,
               "Say nothing of answers that are probably a mistake (a length not in metres, a decimal comma, a "
               "composition outside the network's range, an Ac1 far from Andrews') and give no reminder of the "
               "unit at the length questions; these go to standard error only and change nothing else");
  describe_program(app, "Example: kestrovan < answers.txt");
  return run_program(app, argc, argv, [&] {
    Warnings warnings("kestrovan", no_warnings ? nullptr : &std::cerr, &std::cout);
    DialogueWarnings observer(warnings);
    run_dialogue(std::cin, {".", std::cout}, &observer);
    return exit_ok;
  });
}
