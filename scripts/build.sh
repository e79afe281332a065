#!/usr/bin/env bash
# Configures and builds the Release tree in build/ (or the directory given).
# AUS_JOBS sets how many compile and test jobs run at once (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" -j"${AUS_JOBS:-$(nproc)}"
