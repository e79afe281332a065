#!/usr/bin/env bash
# Sets up what is missing, builds, runs morvane on a shipped example in a scratch
# copy (the checkout stays as it is), and plots the phase fractions.
#   scripts/example.sh [CASE]     CASE defaults to c045-medium/heat-1Ks (see examples/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case_name=${1:-c045-medium/heat-1Ks}
source_dir="$root/examples/$case_name"
[ -f "$source_dir/inputfile3" ] || { echo "example: no case $case_name under examples/" >&2; exit 1; }

"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" >/dev/null

run_dir=$(mktemp -d "${TMPDIR:-/tmp}/austenite-example.XXXXXX")
cp "$source_dir"/{inputfile3,temperature,weightfile,minmaxfile} "$run_dir/"
(cd "$run_dir" && "$root/build/apps/morvane" > console.txt)
cat "$run_dir/console.txt"

python=python3
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null && python=/usr/bin/python3
"$python" "$root/tools/plot_results.py" "$run_dir/outputfile2" "$run_dir/temperature" "$run_dir/fractions.png" \
  --title "$case_name" >/dev/null

echo
echo "Example $case_name, run in $run_dir:"
echo "  results table   $run_dir/outputfile2"
echo "  console text    $run_dir/console.txt"
echo "  plot            $run_dir/fractions.png"
echo "  final austenite fraction: $(sed -n 's/.*Final Vaus= *//p' "$run_dir/console.txt")"
