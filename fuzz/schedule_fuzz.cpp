// A whole model run with arbitrary bytes as the schedule "temperature", for the
// worked 0.385 C steel and the small valid network. The run either ends normally,
// with a results table that starts with its header, or stops with an IoError
// naming "temperature"; extreme times and temperatures must neither crash nor
// reach undefined behaviour anywhere in the stages.

#include "fuzz_support.hpp"

#include "driver.hpp"
#include "io_error.hpp"

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace {

constexpr const char* steel =
    "0.385  0.250  0.800  0.100  0.050  0.020  0.000\n"
    ".5000E-05  .1000E-04  .2000E-06  .5000E-05  .1000E-04\n"
    "725.0\n"
    ".1300E-01  .5334E+01\n";

std::string network_weights() {
  // A small network of fixed, varied weights: 13 units of a bias and 8 input
  // weights, the output bias and 13 output weights, one value a line.
  std::string text;
  for (int k = 0; k < 131; ++k) text += std::to_string(((k * 37) % 19 - 9) / 100.0) + "\n";
  return text;
}

constexpr const char* network_ranges =
    "0.9 1.0\n0 0.008\n0 0.015\n0 0.02\n0 0.02\n0 0.03\n0 0.01\n950 1300\n-2000 20000\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using austenite::fuzzing::finding;
  static const bool laid_out = [] {
    austenite::fuzzing::write_scratch_file("inputfile3", steel);
    austenite::fuzzing::write_scratch_file("weightfile", network_weights());
    austenite::fuzzing::write_scratch_file("minmaxfile", network_ranges);
    return true;
  }();
  (void)laid_out;
  austenite::fuzzing::write_scratch_file(austenite::schedule_name,
                                         std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    austenite::run_model(austenite::fuzzing::scratch_dir(), austenite::fuzzing::null_console());
  } catch (const austenite::IoError& error) {
    if (error.file() != austenite::schedule_name) finding("the error names '" + error.file() + "'");
    austenite::fuzzing::check_message(error.what());
    return 0;
  }
  std::ifstream table(austenite::fuzzing::scratch_dir() / "outputfile2");
  std::string header;
  if (!std::getline(table, header) || header.rfind(" Time /s", 0) != 0) finding("a complete run left no table");
  return 0;
}
