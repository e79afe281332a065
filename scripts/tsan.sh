#!/usr/bin/env bash
# Builds the project with ThreadSanitizer in build-tsan (or the directory given)
# and runs the tests that run the engine on several threads: the engine's own,
# and those of the tools that run histories and diagrams in parallel. Any data
# race or other report fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-"$root/build-tsan"}")
"$root/scripts/setup.sh"
(cd "$root" && cmake --preset tsan -B "$build" >/dev/null)
cmake --build "$build" -j"${AUS_JOBS:-$(nproc)}"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# The multi-threaded tests carry the label `threads` (tests/CMakeLists.txt):
# the engine's own on several threads, parallel_for, the batches, the diagrams
# and the fit (whose runs go on several threads), the progress bar they share.
# The byte comparison of the shipped isothermal diagrams is left out: it runs
# the same parallel_for as the other diagram tests, over 29 holds of 1e5 s, and
# takes many minutes under the sanitizer while proving nothing more about races.
ctest --test-dir "$build" --output-on-failure -j"${AUS_JOBS:-$(nproc)}" -L '^threads$' \
  -E '^MorvaneTta\.ShippedDiagramsAreWhatTheProgramGives$'
