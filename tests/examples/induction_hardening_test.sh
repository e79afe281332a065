#!/usr/bin/env bash
# The induction-hardening example end to end: CalculiX, morvane-batch --wide and
# the results; the depths of 99 % and 50 % austenite at the peak lie within the
# layer whose peak passed Ac1, below the surface and inside the finely meshed
# 3 mm, the effective hardening depth between the 99 % depth and the heated
# layer's, and the surface after the spray is mostly martensite, the fractions
# of its row summing to 1. Exit 77 (skipped) without ccx.
#   induction_hardening_test.sh SOURCE_DIR MORVANE_BATCH
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
MORVANE_BATCH=$2 "$1/examples/induction-hardening/run.sh" "$out" >"$out/console.txt" 2>&1 || status=$?
cat "$out/console.txt"
[ "$status" -eq 77 ] && exit 77
[ "$status" -eq 0 ] || { echo "run.sh failed with status $status"; exit 1; }
for file in shaft.vtu depths.csv profile.csv depths.png hardness.png histories.csv fractions.csv; do
  [ -s "$out/$file" ] || { echo "no $file"; exit 1; }
done
for field in austenite_at_peak peak_temperature_C pearlite ferrite latent_heat_J_per_m3 cooling_ferrite cooling_pearlite \
    bainite martensite retained_austenite hardness_HV; do
  grep -q "Name=\"$field\"" "$out/shaft.vtu" || { echo "shaft.vtu has no field $field"; exit 1; }
done
grep -q "^Heat put in: .* taken up by austenite formation" "$out/console.txt" || { echo "no heat balance"; exit 1; }
awk -F, '
  $1 == "austenite_at_peak_0.99" { d99 = $2 }
  $1 == "austenite_at_peak_0.5" { d50 = $2 }
  $1 == "peak_above_ac1" { heated = $2 }
  $1 == "effective_hardening" { hardened = $2 }
  END {
    printf "99 %%: %s mm, 50 %%: %s mm, hardened: %s mm, heated layer: %s mm\n", d99, d50, hardened, heated
    if (!(d99 > 0 && d99 <= d50 && d50 <= heated && heated < 3)) { print "the depths are not within the heated layer"; exit 1 }
    if (!(hardened > d99 && hardened <= heated)) { print "the effective hardening depth is not within the austenitised layer"; exit 1 }
  }' "$out/depths.csv"
# The surface row of the profile: mostly martensite after the spray, and every
# phase counted once (austenite, pearlite, ferrite, then what formed on cooling
# but the retained austenite, which is the austenite; six decimals each).
awk -F, 'NR == 2 {
    sum = $4 + $5 + $6 + $7 + $8 + $9 + $10
    printf "surface: martensite %s, %s HV, fractions sum to %.9f\n", $10, $12, sum
    if (!($10 > 0.9 && $12 > 600 && sum > 1 - 1e-5 && sum < 1 + 1e-5 && $11 == $4)) { print "the surface is not hardened as a sum of its phases"; exit 1 }
  }' "$out/profile.csv"
