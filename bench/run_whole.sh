#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench), runs the Google Benchmark
# binaries with a short minimum time, and times the built morvane program on
# the three whole-run inputs of bench/inputs (hyperfine when installed,
# otherwise bash's time over five runs).
#
#   bench/run_whole.sh [--callgrind]
#
# --callgrind also counts the instructions of one run of the 3000-interval case
# under valgrind: a figure that repeats exactly from run to run, unlike times.
# AUS_BENCH_MIN_TIME sets the minimum time of each benchmark (seconds, 0.1).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-bench
min_time=${AUS_BENCH_MIN_TIME:-0.1}
repeats=5
cases=(heating-1Ks hold-733C fine-0.1s)
callgrind=0
case "${1:-}" in
  "") ;;
  --callgrind) callgrind=1 ;;
  *) echo "usage: $0 [--callgrind]" >&2; exit 2 ;;
esac

echo "== build ($build)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DAUS_BENCH=ON -DAUS_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target micro_bench run_bench morvane >/dev/null
morvane=$build/apps/morvane

echo "== routines"
"$build/bench/micro_bench" --benchmark_min_time="$min_time"
echo "== whole runs through run_model"
"$build/bench/run_bench" --benchmark_min_time="$min_time"

work=$(mktemp -d "${TMPDIR:-/tmp}/aus-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# A run directory per case: the reference steel, the shipped network, the schedule.
for c in "${cases[@]}"; do
  mkdir "$work/$c"
  cp "$root/tests/reference/cases/heating-1Ks/inputfile3" "$root/tools/default_network/weightfile" \
     "$root/tools/default_network/minmaxfile" "$work/$c/"
  cp "$root/bench/inputs/$c/temperature" "$work/$c/"
  if ! (cd "$work/$c" && "$morvane" >/dev/null); then
    echo "morvane failed on $c" >&2
    exit 1
  fi
done

# Mean and minimum wall time (s) of $repeats runs in directory $1.
time_runs() {
  local dir=$1
  if command -v hyperfine >/dev/null; then
    hyperfine --style none --warmup 1 --runs "$repeats" --export-csv "$work/times.csv" \
      "cd '$dir' && '$morvane' >/dev/null" >/dev/null
    awk -F, 'NR == 2 { printf "%.4f %.4f\n", $2, $7 }' "$work/times.csv"
  else
    local TIMEFORMAT=%R r times=()
    for ((r = 0; r < repeats; r++)); do
      times+=("$( { time (cd "$dir" && "$morvane" >/dev/null); } 2>&1 )")
    done
    printf '%s\n' "${times[@]}" | awk '{ s += $1; if (NR == 1 || $1 < m) m = $1 } END { printf "%.4f %.4f\n", s / NR, m }'
  fi
}

echo "== morvane, $repeats runs each ($(command -v hyperfine >/dev/null && echo hyperfine || echo "bash time"))"
printf '%-12s %9s %10s %10s %14s\n' case intervals "mean s" "min s" "us/interval"
for c in "${cases[@]}"; do
  # outputfile2: a header, one row per interval and the row at the end of the run.
  intervals=$(($(wc -l <"$work/$c/outputfile2") - 2))
  read -r mean min < <(time_runs "$work/$c")
  printf '%-12s %9d %10s %10s %14.1f\n' "$c" "$intervals" "$mean" "$min" \
    "$(awk -v t="$mean" -v n="$intervals" 'BEGIN { print t / n * 1e6 }')"
done

if ((callgrind)); then
  echo "== callgrind, fine-0.1s"
  (cd "$work/fine-0.1s" &&
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$morvane" >/dev/null 2>"$work/callgrind.log")
  awk '/Collected/ { print "instructions (Ir):", $NF }' "$work/callgrind.log"
fi
