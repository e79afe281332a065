// A whole model run with arbitrary bytes as the schedule "temperature", for the
// worked 0.385 C steel and the built-in network. The run either ends normally,
// with a results table that starts with its header, or stops with an IoError
// naming "temperature"; extreme times and temperatures must neither crash nor
// reach undefined behaviour anywhere in the stages. The run with warnings must
// write the same.
//
// The work of an input is bounded by its lines: only the first `most_lines`
// are the schedule (a point is read from one line or more), so at most that
// many intervals, each of whole_run.hpp's few sub-steps over the 25 lamellae of
// the steel. A point's cost is mostly its row, read, formatted and written, so
// a long input of short lines was the slow one; the stages, their entries and
// the warnings all come within a few points.

#include "fuzz/fuzz_support.hpp"

#include "fuzz/whole_run.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr const char* steel =
    "0.385  0.250  0.800  0.100  0.050  0.020  0.000\n"
    ".5000E-05  .1000E-04  .2000E-06  .5000E-05  .1000E-04\n"
    "725.0\n"
    ".1300E-01  .5334E+01\n";

constexpr std::size_t most_lines = 32;

// The bytes up to the end of the `most_lines`-th line, or all of them.
std::string_view first_lines(std::string_view bytes) {
  std::size_t end = 0;
  for (std::size_t lines = 0; lines < most_lines; ++lines) {
    const std::size_t at = bytes.find('\n', end);
    if (at == std::string_view::npos) return bytes;
    end = at + 1;
  }
  return bytes.substr(0, end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using austenite::fuzzing::finding;
  static const bool laid_out = [] {
    austenite::fuzzing::write_scratch_file("inputfile3", steel);
    return true;
  }();
  (void)laid_out;
  austenite::fuzzing::write_scratch_file(
      austenite::schedule_name, first_lines(std::string_view(reinterpret_cast<const char*>(data), size)));
  const austenite::fuzzing::WholeRun run = austenite::fuzzing::run_with_and_without_warnings();
  if (!run.error.empty()) {
    const std::string prefix = std::string(austenite::schedule_name) + ": ";
    if (run.error.rfind(prefix, 0) != 0) finding("the error names another file: " + run.error.substr(0, 200));
    austenite::fuzzing::check_message(run.error);
    return 0;
  }
  if (run.table.rfind(" Time /s", 0) != 0) finding("a complete run left no table");
  return 0;
}
