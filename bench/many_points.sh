#!/usr/bin/env bash
# Instruction counts (callgrind: the same figure on a loaded machine) of two
# morvane builds on schedules of many points, and the check that both write
# the same bytes.
#
#   bench/many_points.sh OLD_MORVANE NEW_MORVANE [POINTS]
#
# Two schedules of POINTS points (default 1,000,000), a slow heating of the
# 0.45 C steel from 20 to 700 degC that stays below Ac1 (so that the model's
# own work is small and the reading and writing show): one with short numbers
# ("0.01 20.0068"), one written by morvane-schedule at full precision. Each is
# run without options (warnings on, as by default) and with --csv. Needs
# valgrind (scripts/setup.sh valgrind) and the new build's morvane-schedule
# beside its morvane.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 OLD_MORVANE NEW_MORVANE [POINTS]" >&2
  exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
points=${3:-1000000}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
schedule_tool=$(dirname "$new")/morvane-schedule
work=$(mktemp -d "${TMPDIR:-/tmp}/aus-many-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir "$work/short" "$work/full"
for d in short full; do
  cp "$root/examples/c045-medium/heat-1Ks/inputfile3" "$root/tools/default_network/weightfile" \
     "$root/tools/default_network/minmaxfile" "$work/$d/"
done
python3 - "$work/short/temperature" "$points" <<'PY'
import sys
path, n = sys.argv[1], int(sys.argv[2])
with open(path, "w") as f:
    for k in range(n):
        f.write(f"{k * 0.01:.2f} {20 + k * 680.0 / n:.4f}\n")
    f.write("-1 0\n")
PY
"$schedule_tool" "heat 1 K/min to 700" --step "$(python3 -c "print(680.0 / ($points - 1))") K" \
  -o "$work/full/temperature" >/dev/null

# Instructions of one run of $1 in directory $2 with options $3...
count() {
  local exe=$1 dir=$2
  shift 2
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$exe" "$@" >console.txt 2>valgrind.txt)
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$dir/valgrind.txt"
}

printf '%-8s %-10s %14s %14s %10s %10s %7s  %s\n' schedule options old new old/point new/point old/new bytes
for d in short full; do
  n=$(($(wc -l <"$work/$d/temperature") - 1))
  for opts in "" "--csv r.csv"; do
    rm -rf "$work/a" "$work/b"
    cp -r "$work/$d" "$work/a"
    cp -r "$work/$d" "$work/b"
    # shellcheck disable=SC2086
    a=$(count "$old" "$work/a" $opts)
    # shellcheck disable=SC2086
    b=$(count "$new" "$work/b" $opts)
    same=same
    for f in outputfile2 console.txt r.csv; do
      if [ -e "$work/a/$f" ] && ! cmp -s "$work/a/$f" "$work/b/$f"; then same="DIFFER ($f)"; fi
    done
    printf '%-8s %-10s %14s %14s %10.0f %10.0f %7.2f  %s\n' "$d" "${opts:-none}" "$a" "$b" \
      "$(echo "$a / $n" | bc -l)" "$(echo "$b / $n" | bc -l)" "$(echo "$a / $b" | bc -l)" "$same"
  done
done
