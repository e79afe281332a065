// A whole model run with arbitrary bytes as the steel data "inputfile3", along
// the schedule of the bad-input tests and with the built-in network. getdat
// decides what is accepted; whatever it accepts must run to the end or stop with
// an IoError naming "inputfile3", and reach no undefined behaviour on the way
// (extreme compositions, lengths or Ac1).
//
// The cost of a run is the sum over the lamella discs of a colony, 2 (lcol / 2)
// / leut + 1 of them, at every sub-step of every interval that reaches above
// Ac1 (a steel with Ac1 at 75 degC grows austenite in every interval of the
// schedule). The harness runs whole_run.hpp's few sub-steps and bounds the
// lamellae per half colony times the intervals above Ac1 by 1000 x 8 (5000
// lamellae in all 8 intervals ran 0.2 s in the fuzz build, and made the
// harness half as fast for no more coverage), so no steel accepted takes more
// than a few tens of milliseconds: every Ac1 is run, the more lamellae the
// fewer intervals above it (a colony keeps its discs up to 2^20 lamellae, so no
// code path needs more).

#include "fuzz/fuzz_support.hpp"

#include "fuzz/whole_run.hpp"
#include "datafiles/getdat.hpp"
#include "datafiles/io_error.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Lamellae per half colony times the intervals that reach above Ac1.
constexpr double most_work = 1000.0 * 8;

constexpr const char* schedule = "0 20\n70 726\n71 727\n72 728\n73 729\n74 730\n75 732\n80 735\n-1 0\n";
constexpr std::array<double, 8> schedule_temperatures{20, 726, 727, 728, 729, 730, 732, 735};

// The schedule's intervals that reach above Ac1 (the one from the starting
// state at -273 degC included).
double intervals_above(double ac1) {
  double count = 0.0;
  for (std::size_t k = 0; k < schedule_temperatures.size(); ++k) {
    const double from = k == 0 ? austenite::start_temperature_C : schedule_temperatures[k - 1];
    if (std::max(from, schedule_temperatures[k]) > ac1) count += 1.0;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using austenite::fuzzing::finding;
  static const bool laid_out = [] {
    austenite::fuzzing::write_scratch_file(austenite::schedule_name, schedule);
    return true;
  }();
  (void)laid_out;
  austenite::fuzzing::write_scratch_file(austenite::inputfile_name,
                                         std::string_view(reinterpret_cast<const char*>(data), size));
  std::ostream& console = austenite::fuzzing::null_console();

  std::array<double, 8> comp{};
  double lalpha = 0, lhypo = 0, leut = 0, lpearl = 0, lcol = 0, ae1 = 0, izero = 0, q = 0;
  try {
    austenite::getdat(comp, lalpha, lhypo, leut, lpearl, lcol, ae1, izero, q,
                      {austenite::fuzzing::scratch_dir(), console});
  } catch (const austenite::IoError&) {
    return 0;  // getdat_fuzz looks after the refusals
  }
  if (!(lalpha > 0 && lhypo > 0 && leut > 0 && lpearl > 0 && lcol > 0)) return 0;
  const double lamellae = (lcol / 2.0) / leut;
  if (!(lamellae * std::max(1.0, intervals_above(ae1)) <= most_work)) return 0;

  // With warnings and without: the same console text, table and failure.
  const austenite::fuzzing::WholeRun run = austenite::fuzzing::run_with_and_without_warnings();
  if (!run.error.empty()) {
    const std::string prefix = std::string(austenite::inputfile_name) + ": ";
    if (run.error.rfind(prefix, 0) != 0) finding("the error names another file: " + run.error.substr(0, 200));
    austenite::fuzzing::check_message(run.error);
  }
  return 0;
}
