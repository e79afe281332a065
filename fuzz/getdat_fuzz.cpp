// getdat on arbitrary bytes written as "inputfile3". It either fills in the steel
// data or stops with an IoError naming "inputfile3"; when it succeeds, every
// value is finite and the lengths keep the promise the model relies on (all
// positive, and few enough lamellae that the 2n + 1 discs of a colony, with
// n = (lcol / 2) / leut truncated, can be counted in a 32-bit integer).

#include "fuzz/fuzz_support.hpp"

#include "model/engine.hpp"
#include "datafiles/getdat.hpp"
#include "datafiles/io_error.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using austenite::fuzzing::finding;
  austenite::fuzzing::write_scratch_file(austenite::inputfile_name,
                                         std::string_view(reinterpret_cast<const char*>(data), size));
  const austenite::RunContext ctx{austenite::fuzzing::scratch_dir(), austenite::fuzzing::null_console()};

  std::array<double, 8> comp{};
  comp[7] = 42.0;  // not getdat's to touch
  double lalpha = 0, lhypo = 0, leut = 0, lpearl = 0, lcol = 0, ae1 = 0, izero = 0, q = 0;
  try {
    austenite::getdat(comp, lalpha, lhypo, leut, lpearl, lcol, ae1, izero, q, ctx);
  } catch (const austenite::IoError& error) {
    if (error.file() != austenite::inputfile_name) finding("the error names '" + error.file() + "'");
    austenite::fuzzing::check_message(error.what());
    return 0;
  }
  if (comp[7] != 42.0) finding("getdat wrote the eighth composition entry");
  // What the model accepts of what was read.
  austenite::Steel steel{{comp[0], comp[1], comp[2], comp[3], comp[4], comp[5], comp[6]},
                         lalpha, lhypo, leut, lpearl, lcol, ae1, izero, q};
  try {
    austenite::check_steel(steel);
  } catch (const austenite::SteelError& error) {
    austenite::fuzzing::check_message(error.what());
    return 0;
  }
  for (const double value : {comp[0], comp[1], comp[2], comp[3], comp[4], comp[5], comp[6], lalpha, lhypo, leut,
                             lpearl, lcol, ae1, izero, q}) {
    if (!std::isfinite(value)) finding("getdat accepted a non-finite value");
  }
  for (const double length : {lalpha, lhypo, leut, lpearl, lcol}) {
    if (!(length > 0.0)) finding("the model accepted a length that is not positive");
  }
  if (!(2.0 * std::trunc((lcol / 2.0) / leut) + 1.0 <= 2147483647.0)) {
    finding("the model accepted more lamellae than a 32-bit count holds");
  }
  return 0;
}
