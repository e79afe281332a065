#!/usr/bin/env bash
# The study-scale batch: a surface-hardening study (make_surface_study.py) through
# morvane-batch on 1, 2, 4, 8 and 15 threads, to CSV and to HDF5, each timed as
# a whole process by farm-bench (median wall time and peak memory of RUNS runs),
# and the baseline's morvane-batch on 1 thread beside it.
#
#   bench/study_scale.sh BUILD/apps/morvane-batch [BASELINE/apps/morvane-batch]
# NODES (default 20000), RUNS (default 3), THREADS ("1 2 4 8 15") and FORMATS
# ("csv h5") change the study and the runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
batch=$(realpath "$1")
baseline=${2:+$(realpath "$2")}
nodes=${NODES:-20000}
runs=${RUNS:-3}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$here/make_surface_study.py" "$nodes" >"$scratch/study.csv"
cp "$here/../tests/reference/cases/heating-1Ks/inputfile3" "$scratch/inputfile3"
cd "$scratch"
echo "study: $nodes histories, $(wc -l <study.csv) lines, $(du -m study.csv | cut -f1) MB; $(uptime | sed 's/.*load/load/')"
measure() {  # label, command...
  local label=$1
  shift
  farm-bench -n "$runs" --warmup "${WARMUP:-0}" --timeout 3600 -- "$@" >"$scratch/report" 2>&1 || true
  local wall peak
  wall=$(awk '/^A wall s/ {print $5}' "$scratch/report")
  peak=$(awk '/^A peak MiB/ {print $5}' "$scratch/report")
  printf '%-28s wall %8s s   peak %8s MiB\n' "$label" "$wall" "$peak"
}
common=(--steel inputfile3 --network default)
if [ -n "$baseline" ]; then
  measure "baseline csv 1 thread" "$baseline" study.csv -o base.csv "${common[@]}" --threads 1
fi
for format in ${FORMATS:-csv h5}; do
  for threads in ${THREADS:-1 2 4 8 15}; do
    measure "$format $threads threads" "$batch" study.csv -o "out.$format" "${common[@]}" --threads "$threads"
  done
done
if [ -n "$baseline" ] && [ -f base.csv ] && [ -f out.csv ]; then
  cmp base.csv out.csv && echo "CSV of the baseline and of this build: identical"
fi
ls -l out.* base.csv 2>/dev/null | awk '{print $5, $9}'
echo "end: $(uptime | sed 's/.*load/load/')"
