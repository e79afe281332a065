#!/usr/bin/env bash
# Soak run of morvane-batch (not part of CI): generated studies of 10,000 and
# 100,000 histories on every core, each timed as a whole process with its peak
# resident memory. Memory must stay flat in the number of histories: results
# are streamed to the file in order, never all held.
#
#   bench/batch_soak.sh [BUILD_DIR] [-- extra morvane-batch options, e.g. --no-resolve]
#
# SOAK_SIZES="10000 100000" sets the study sizes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true
[ "${1:-}" = "--" ] && shift
batch=$build/apps/morvane-batch
[ -x "$batch" ] || { echo "batch_soak: build $batch first" >&2; exit 1; }
scratch=$(mktemp -d /tmp/aus-soak-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# Each history: 20 degC, then 600 degC up to its peak (730 to 900 degC) in
# 10 K points at its rate (1 to 30 K/s), and a hold of 0, 10 or 20 s.
generate() {
  awk -v n="$1" 'BEGIN {
    print "id,time_s,temperature_C"
    for (h = 0; h < n; h++) {
      rate = 30 ^ ((h * 7) % 11 / 10); peak = 730 + 170 * ((h * 5) % 13) / 12; hold = 10 * (h % 3)
      printf "node-%06d,0,20\n", h
      for (T = 600; T < peak; T += 10) printf "node-%06d,%.9g,%.9g\n", h, (T - 20) / rate, T
      top = (peak - 20) / rate
      printf "node-%06d,%.9g,%.9g\n", h, top, peak
      if (hold > 0) printf "node-%06d,%.9g,%.9g\n", h, top + hold, peak
    }
  }'
}

echo "cores: $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg); options: ${*:-(none)}"
printf '%10s %12s %12s %14s %12s\n' histories rows seconds ms_per_history peak_MB
for n in ${SOAK_SIZES:-10000 100000}; do
  generate "$n" >"$scratch/study.csv"
  /usr/bin/time -f '%e %M' -o "$scratch/time" "$batch" "$scratch/study.csv" -o "$scratch/out.csv" \
    --steel "$root/tests/reference/cases/heating-1Ks/inputfile3" --network default "$@"
  read -r seconds kilobytes <"$scratch/time"
  rows=$(($(wc -l <"$scratch/out.csv") - 1))
  awk -v n="$n" -v r="$rows" -v s="$seconds" -v k="$kilobytes" \
    'BEGIN { printf "%10d %12d %12.1f %14.3f %12.1f\n", n, r, s, 1000 * s / n, k / 1024 }'
  rm -f "$scratch/out.csv"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
