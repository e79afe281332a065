#!/usr/bin/env bash
# The resolved runs of two source trees, compared to the bit: builds
# bench/resolved_dump.cpp against the libraries of each tree's build, runs both
# on generated cases (those of tests/reference/compare_random.py) and on the
# benchmark cases, and compares what they print.
#
#   bench/compare_resolved.sh OLD_TREE OLD_BUILD NEW_TREE NEW_BUILD [CASES]
#
# A build is a configured and built CMake build directory of its tree (the
# libraries frontend, model, micro, carbon and datafiles). CASES: generated
# cases, 200 unless given.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ $# -ge 4 ] || { echo "usage: $0 OLD_TREE OLD_BUILD NEW_TREE NEW_BUILD [CASES]" >&2; exit 2; }
cases=${5:-200}
work=$(mktemp -d "${TMPDIR:-/tmp}/aus-resolved-XXXXXX")
trap 'rm -rf "$work"' EXIT

build_dump() {  # TREE BUILD OUT
  local tree=$1 build=$2
  local includes=()
  for d in model micro carbon datafiles apps/frontend; do includes+=(-I "$tree/$d"); done
  g++ -std=c++20 -O2 -ffp-contract=off "${includes[@]}" "$here/resolved_dump.cpp" -o "$3" \
    "$build/apps/libfrontend.a" "$build/model/libmodel.a" "$build/micro/libmicro.a" \
    "$build/carbon/libcarbon.a" "$build/datafiles/libdatafiles.a"
}
build_dump "$1" "$2" "$work/old"
build_dump "$3" "$4" "$work/new"

mkdir "$work/cases"
HERE_DIR=$here python3 - "$work/cases" "$cases" <<'EOF'
import os, random, shutil, sys
here = os.environ["HERE_DIR"]
root = os.path.dirname(here)
sys.path.insert(0, os.path.join(root, "tests", "reference"))
from compare_random import make_case
out, count = sys.argv[1], int(sys.argv[2])
for k in range(count):
    path = os.path.join(out, "generated-%03d" % k)
    os.makedirs(path)
    make_case(random.Random(1818 * 100003 + k), path)
for case in sorted(os.listdir(os.path.join(here, "inputs"))):
    src = os.path.join(here, "inputs", case)
    if not os.path.isdir(src):
        continue
    path = os.path.join(out, "bench-" + case)
    os.makedirs(path)
    steel = os.path.join(src, "inputfile3")
    shutil.copy(steel if os.path.exists(steel) else
                os.path.join(root, "tests/reference/cases/heating-1Ks/inputfile3"), path)
    shutil.copy(os.path.join(src, "temperature"), path)
    for name in ("weightfile", "minmaxfile"):
        shutil.copy(os.path.join(root, "tools/default_network", name), path)
EOF

dirs=("$work"/cases/*)
"$work/old" "${dirs[@]}" >"$work/old.txt"
"$work/new" "${dirs[@]}" >"$work/new.txt"
if cmp -s "$work/old.txt" "$work/new.txt"; then
  echo "resolved runs: ${#dirs[@]} cases, $(grep -c '^  [0-9]' "$work/new.txt") states, identical"
else
  diff "$work/old.txt" "$work/new.txt" | head -20
  echo "resolved runs differ" >&2
  exit 1
fi
