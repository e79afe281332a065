#!/usr/bin/env bash
# Instruction counts (callgrind, so that the figures hold on a loaded machine) of resolved runs of two
# builds: `morvane --resolve` on each shipped example, and `morvane-batch` on every 200th node of the
# surface-hardening study of make_surface_study.py (100 of its 20,000 histories, 1 thread), all under
# the built-in equilibrium and without the cooling half. Prints the instructions of each run; the
# sub-steps behind them come from tools/resolution_study (resolution_fine.csv).
#
#   bench/resolved_counts.sh OLD_BUILD NEW_BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
old=$(realpath "$1")
new=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
count() {  # instructions of the command
  valgrind --tool=callgrind --callgrind-out-file="$scratch/cg.out" "$@" >/dev/null 2>"$scratch/cg.err" || true
  awk '/^summary:/ {print $2}' "$scratch/cg.out"
}
printf '%-34s %16s %16s\n' run old new
for example in "$here"/../examples/*/*/; do
  [ -f "$example/temperature" ] || continue
  name=$(basename "$(dirname "$example")")/$(basename "$example")
  for build in old new; do
    mkdir -p "$scratch/$build"
    cp "$example/inputfile3" "$example/temperature" "$scratch/$build/"
  done
  a=$(count "$old/apps/morvane" --dir "$scratch/old" --network default --equilibrium builtin --resolve)
  b=$(count "$new/apps/morvane" --dir "$scratch/new" --network default --equilibrium builtin --resolve)
  printf '%-34s %16s %16s\n' "$name" "$a" "$b"
done
"$here/make_surface_study.py" 20000 | awk -F, 'NR == 1 || substr($1, 6) % 200 == 0' >"$scratch/study.csv"
cp "$here/../tests/reference/cases/heating-1Ks/inputfile3" "$scratch/inputfile3"
for build in old new; do
  eval "b_$build=\$(cd \"\$scratch\" && count \"\$$build/apps/morvane-batch\" study.csv -o $build.csv --steel inputfile3 \
    --network default --equilibrium builtin --threads 1)"
done
printf '%-34s %16s %16s\n' "surface study, 100 histories" "$b_old" "$b_new"
# The batch with nothing to run beyond reading and writing: the same 100 histories below Ac1.
awk -F, 'NR == 1 {print; next} {printf "%s,%s,%s\n", $1, $2, ($3 > 600 ? 600 : $3)}' "$scratch/study.csv" \
  >"$scratch/cold.csv"
for build in old new; do
  eval "c_$build=\$(cd \"\$scratch\" && count \"\$$build/apps/morvane-batch\" cold.csv -o cold-$build.csv \
    --steel inputfile3 --network default --equilibrium builtin --threads 1)"
done
printf '%-34s %16s %16s\n' "the same below Ac1 (no model work)" "$c_old" "$c_new"
