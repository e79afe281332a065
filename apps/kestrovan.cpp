// kestrovan: asks on the console for the data of a ferrite-pearlite steel and
// writes them to "inputfile3" in the working directory for the model morvane.
// Reads the answers from standard input.

#include "cli.hpp"
#include "dialogue.hpp"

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
  describe_program(app, "Example: kestrovan < answers.txt");
  return run_program(app, argc, argv, [&] {
    run_dialogue(std::cin, {".", std::cout});
    return exit_ok;
  });
}
