#!/usr/bin/env bash
# The induction-hardening example end to end: CalculiX, morvane-batch --wide and
# the results; the depths of 99 % and 50 % austenite at the peak lie within the
# layer whose peak passed Ac1, below the surface and inside the finely meshed
# 3 mm. Exit 77 (skipped) without ccx.
#   induction_hardening_test.sh SOURCE_DIR MORVANE_BATCH
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
MORVANE_BATCH=$2 "$1/examples/induction-hardening/run.sh" "$out" >"$out/console.txt" 2>&1 || status=$?
cat "$out/console.txt"
[ "$status" -eq 77 ] && exit 77
[ "$status" -eq 0 ] || { echo "run.sh failed with status $status"; exit 1; }
for file in shaft.vtu depths.csv profile.csv depths.png histories.csv fractions.csv; do
  [ -s "$out/$file" ] || { echo "no $file"; exit 1; }
done
for field in austenite_at_peak peak_temperature_C pearlite ferrite latent_heat_J_per_m3; do
  grep -q "Name=\"$field\"" "$out/shaft.vtu" || { echo "shaft.vtu has no field $field"; exit 1; }
done
grep -q "^Heat put in: .* taken up by austenite formation" "$out/console.txt" || { echo "no heat balance"; exit 1; }
awk -F, '
  $1 == "austenite_at_peak_0.99" { d99 = $2 }
  $1 == "austenite_at_peak_0.5" { d50 = $2 }
  $1 == "peak_above_ac1" { heated = $2 }
  END {
    printf "99 %%: %s mm, 50 %%: %s mm, heated layer: %s mm\n", d99, d50, heated
    if (!(d99 > 0 && d99 <= d50 && d50 <= heated && heated < 3)) { print "the depths are not within the heated layer"; exit 1 }
  }' "$out/depths.csv"
