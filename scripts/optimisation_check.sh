#!/usr/bin/env bash
# Optimisation changes no output bit: the program built at -O0 (Debug) and at
# -O3 (Release) agrees byte for byte with the independent reference on the same
# generated cases, console text, results table and full-precision CSV.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cases=${1:-200}
"$root/scripts/build.sh" "$root/build" >/dev/null
(cd "$root" && cmake --preset debug -DAUS_TESTS=OFF >/dev/null)
cmake --build "$root/build-debug" -j"${AUS_JOBS:-$(nproc)}" --target morvane >/dev/null
for build in build build-debug; do
  echo "== $build"
  python3 "$root/tests/reference/compare_random.py" "$root/$build/apps/morvane" --cases "$cases" --seed 4242
done
# The full-precision results of the two builds, on every shipped example.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for example in "$root"/examples/*/*/; do
  [ -f "$example/temperature" ] || continue
  for build in build build-debug; do
    mkdir -p "$scratch/$build"
    cp "$example/inputfile3" "$example/temperature" "$scratch/$build/"
    "$root/$build/apps/morvane" --dir "$scratch/$build" --network default --csv "$scratch/$build/results.csv" >/dev/null
  done
  cmp "$scratch/build/results.csv" "$scratch/build-debug/results.csv"
done
echo "Release and Debug builds agree"
