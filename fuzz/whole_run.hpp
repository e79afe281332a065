#pragma once
// A whole model run in the scratch directory, twice: with warnings and without.
// Warnings must be lines of their own and change nothing of what the run writes
// (console text, results table) nor how it fails.
//
// Every interval above Ac1 is cut into `substeps` sub-steps in place of the
// model's 1000: the same code paths (entering, crossing and leaving each stage,
// the caps, the sums over the lamella discs) at a two-hundredth of the work.
// The network is the built-in one, parsed once per process (network_fuzz reads
// network files; read for every input they took a third of the time).

#include "fuzz/fuzz_support.hpp"

#include "apps/frontend/model_run.hpp"

#include <exception>
#include <sstream>
#include <string>

namespace austenite::fuzzing {

inline constexpr int substeps = 5;

struct WholeRun {
  std::string console;
  std::string table;
  std::string error;  // what() of the failure, empty after a normal end
};

inline WholeRun run_once(std::ostream* warnings) {
  WholeRun run;
  std::ostringstream console;
  ModelOptions options;
  options.dir = scratch_dir();
  options.warnings = warnings;
  options.substeps = substeps;
  options.network = NetworkChoice{NetworkChoice::Kind::built_in, {}};
  remove_scratch_file("outputfile2");
  try {
    run_model(options, console);
  } catch (const std::exception& e) {
    run.error = e.what();
    if (run.error.empty()) finding("a failure without a message");
  }
  run.console = console.str();
  run.table = read_scratch_file("outputfile2");
  return run;
}

// The run without warnings, after checking the one with them against it.
inline WholeRun run_with_and_without_warnings() {
  std::ostringstream warnings;
  const WholeRun warned = run_once(&warnings);
  const WholeRun silent = run_once(nullptr);
  check_warnings(warnings.str());
  if (warned.console != silent.console) finding("warnings changed the console text");
  if (warned.table != silent.table) finding("warnings changed the results table");
  if (warned.error != silent.error) finding("warnings changed the failure: " + warned.error + " / " + silent.error);
  return silent;
}

}  // namespace austenite::fuzzing
