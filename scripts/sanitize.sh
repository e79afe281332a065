#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (any
# report stops the program) in build-asan, or the directory given, and runs the
# whole test suite there. Non-zero when the build or any test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-"$root/build-asan"}")
"$root/scripts/setup.sh"
(cd "$root" && cmake --preset asan -B "$build" >/dev/null)
cmake --build "$build" -j"${AUS_JOBS:-$(nproc)}"
# A leak or any report is a failure; the programs' own exit status stays theirs.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j"${AUS_JOBS:-$(nproc)}"
