// kestrovan: asks on the console for the data of a ferrite-pearlite steel and
// writes them to "inputfile3" in the working directory for the model morvane.
// Takes no arguments; reads the answers from standard input.

#include "dialogue.hpp"

#include <exception>
#include <iostream>

int main() {
  try {
    austenite::run_dialogue(std::cin, {".", std::cout});
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "kestrovan: error: standard output: cannot be written\n";
      return 1;
    }
    return 0;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "kestrovan: error: " << error.what() << '\n';
    return 1;
  }
}
