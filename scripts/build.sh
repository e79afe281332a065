#!/usr/bin/env bash
# Configures and builds the Release tree in build/ (or the directory given).
# AUS_JOBS sets how many compile and test jobs run at once (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-"$root/build"}")
shift || true
# The preset `release` (CMakePresets.json), in the directory given.
(cd "$root" && cmake --preset release -B "$build" "$@" >/dev/null)
cmake --build "$build" -j"${AUS_JOBS:-$(nproc)}"
