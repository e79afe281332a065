#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for a bounded time over its
# corpus in fuzz/corpus/<harness>/. Fails on any finding: a crash, a sanitizer
# report, an exception other than the readers' IoError, a hang (an input that
# takes longer than 10 s) or a broken check of a harness.
#
#   scripts/fuzz.sh [SECONDS]   fuzz each harness for SECONDS (default 60); with
#                               0, only run every corpus input once (regression)
#   scripts/fuzz.sh --long SECONDS
#                               the long run, outside CI: every harness for
#                               SECONDS, then its corpus minimised (merged) into
#                               <build>/fuzz-minimised/<harness>, and its inputs
#                               run and coverage printed (for fuzz/README.md)
#
# At most AUS_JOBS harnesses (default: every core) run at once.
#
# The build goes to build-fuzz (AUS_FUZZ_BUILD overrides). New inputs found while
# fuzzing are kept in <build>/fuzz-corpus/<harness>; a finding is written to
# <build>/fuzz-findings/<harness>-crash-... and should, once mended, be copied
# into fuzz/corpus/<harness>/ as a regression input.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
long=0
if [ "${1:-}" = "--long" ]; then
  long=1
  shift
  [ -n "${1:-}" ] || { echo "fuzz.sh --long needs SECONDS" >&2; exit 2; }
fi
seconds=${1:-60}
jobs=${AUS_JOBS:-$(nproc)}
build=$(realpath -m "${AUS_FUZZ_BUILD:-"$root/build-fuzz"}")

"$root/scripts/setup.sh" clang libclang-rt-14-dev
(cd "$root" && cmake --preset fuzz -B "$build" >/dev/null)

# harness and the longest input it is given, in bytes
harnesses=(freeform_fuzz:4096 csv_fuzz:4096 equilibrium_fuzz:4096 getdat_fuzz:1024 network_fuzz:8192 schedule_fuzz:512 steel_fuzz:1024 histories_fuzz:4096 options_fuzz:4096 measurements_fuzz:4096 run_bytes_fuzz:2048
           shards_fuzz:4096 hdf5_shards_fuzz:4096 grades_fuzz:4096 steel_files_fuzz:1024 equilibrium_choice_fuzz:4096 capi_run_bytes_fuzz:4096)
names=()
for entry in "${harnesses[@]}"; do names+=("${entry%%:*}"); done
if ! cmake --build "$build" -j"${AUS_JOBS:-$(nproc)}" --target "${names[@]}" >"$build/fuzz-build.log" 2>&1; then
  tail -40 "$build/fuzz-build.log"
  exit 1
fi

findings="$build/fuzz-findings"
mkdir -p "$findings"
pids=()
for entry in "${harnesses[@]}"; do
  name=${entry%%:*}
  max_len=${entry##*:}
  corpus="$root/fuzz/corpus/$name"
  log="$build/fuzz-$name.log"
  common=(-max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/$name-"
          -print_final_stats=1)
  # No more than $jobs at once: wait for one to end before starting another.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  if [ "$seconds" -eq 0 ]; then
    "$build/fuzz/$name" "${common[@]}" "$corpus"/* >"$log" 2>&1 &
  else
    work="$build/fuzz-corpus/$name"
    mkdir -p "$work"
    "$build/fuzz/$name" "${common[@]}" -max_total_time="$seconds" "$work" "$corpus" >"$log" 2>&1 &
  fi
  pids+=($!)
done

wait || true  # the last ones; each one's outcome is read from its log
failed=0
for k in "${!names[@]}"; do
  name=${names[$k]}
  log="$build/fuzz-$name.log"
  if ! grep -qE "ERROR: libFuzzer|ERROR: AddressSanitizer|runtime error|finding:|Test unit written" "$log" &&
     grep -qE "^stat::number_of_executed_units|^Executed .* in|^Done [0-9]+ runs" "$log"; then
    # (A regression run, over the corpus files, prints no coverage: no grep
    # that finds nothing may end the script under pipefail.)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
    coverage=$(grep -oE "cov: [0-9]+ ft: [0-9]+" "$log" | tail -1 || true)
    echo "$name: no finding, ${runs:-?} inputs run, ${coverage:-coverage ?}"
    if [ "$long" -eq 1 ]; then
      minimised="$build/fuzz-minimised/$name"
      rm -rf "$minimised"
      mkdir -p "$minimised"
      "$build/fuzz/$name" -merge=1 -max_len="${harnesses[$k]##*:}" -timeout=10 "$minimised" \
        "$build/fuzz-corpus/$name" "$root/fuzz/corpus/$name" >"$build/fuzz-$name-merge.log" 2>&1 || true
      echo "  minimised corpus: $(ls "$minimised" | wc -l) inputs in $minimised"
    fi
  else
    failed=1
    echo "$name: FINDING (log $log, inputs in $findings):"
    grep -E "finding:|ERROR:|runtime error|SUMMARY|uncaught|Test unit written" "$log" | head -20 || tail -20 "$log"
  fi
done
exit "$failed"
