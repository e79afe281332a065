// A whole model run with arbitrary bytes as the steel data "inputfile3", along
// the schedule of the bad-input tests and with the built-in network. getdat
// decides what is accepted; whatever it accepts must run to the end or stop with
// an IoError naming "inputfile3", and reach no undefined behaviour on the way
// (extreme compositions, lengths or Ac1).
//
// The cost of a run grows with the number of lamellae per colony, (lcol / 2) /
// leut, summed at every sub-step, and with how far above Ac1 the schedule's
// intervals reach (a steel with Ac1 at 75 degC grows austenite in every one of
// them, across hundreds of kelvin). Their product is bounded here, so that a
// slow but correct run is not taken for a hang: the intended steels (Ac1 near
// 725 degC, a few thousand lamellae) stay in, Ac1 far below the schedule is
// run with fewer lamellae.

#include "fuzz_support.hpp"

#include "whole_run.hpp"
#include "getdat.hpp"
#include "io_error.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr double most_lamellae = 5000.0;  // per half colony
// Lamellae times the kelvin by which each interval reaches above Ac1, summed:
// 5000 lamellae with the schedule's top 50 K above Ac1 in all.
constexpr double most_work = 5000.0 * 50.0;

constexpr const char* schedule = "0 20\n70 726\n71 727\n72 728\n73 729\n74 730\n75 732\n80 735\n-1 0\n";
constexpr std::array<double, 8> schedule_temperatures{20, 726, 727, 728, 729, 730, 732, 735};

// Kelvin above Ac1 of the schedule's intervals, summed over the intervals.
double reach_above(double ac1) {
  double sum = 0.0;
  for (std::size_t k = 1; k < schedule_temperatures.size(); ++k) {
    sum += std::max(0.0, std::max(schedule_temperatures[k - 1], schedule_temperatures[k]) - ac1);
  }
  return sum;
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
  if (lamellae > most_lamellae || lamellae * reach_above(ae1) > most_work) return 0;

  // With warnings and without: the same console text, table and failure.
  const austenite::fuzzing::WholeRun run = austenite::fuzzing::run_with_and_without_warnings();
  if (!run.error.empty()) {
    const std::string prefix = std::string(austenite::inputfile_name) + ": ";
    if (run.error.rfind(prefix, 0) != 0) finding("the error names another file: " + run.error.substr(0, 200));
    austenite::fuzzing::check_message(run.error);
  }
  return 0;
}
