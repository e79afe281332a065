// morvane: austenite formation in a ferrite-pearlite steel along a heating schedule.
// Takes no arguments; works on the fixed-name files of the working directory.

#include "driver.hpp"

#include <exception>
#include <iostream>

int main() {
  try {
    austenite::run_model(".", std::cout);
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "morvane: error: standard output: cannot be written\n";
      return 1;
    }
    return 0;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "morvane: error: " << error.what() << '\n';
    return 1;
  }
}
