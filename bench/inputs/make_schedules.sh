#!/usr/bin/env bash
# Writes the schedule files ("temperature") of the whole-run benchmarks. The
# steel is tests/reference/cases/heating-1Ks/inputfile3 (Ac1 = 718 degC); the
# files are checked in, so this only needs running after a change here.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# Continuous heating at 1 K/s, one point a second, 600 to 950 degC.
mkdir -p "$here/heating-1Ks"
awk 'BEGIN { for (t = 0; t <= 350; t++) print t, 600 + t; print -1, 0 }' >"$here/heating-1Ks/temperature"

# The same heating with a hold of 1500 one-second points at Ac1 + 15 K = 733 degC.
mkdir -p "$here/hold-733C"
awk 'BEGIN {
  for (t = 0; t <= 133; t++) print t, 600 + t
  for (k = 1; k <= 1500; k++) print 133 + k, 733
  for (d = 1; d <= 217; d++) print 1633 + d, 733 + d
  print -1, 0
}' >"$here/hold-733C/temperature"

# 3000 intervals of 0.1 s above Ac1, heating at 0.2 K/s from 720 to 780 degC:
# the fronts move in nearly every interval.
mkdir -p "$here/fine-0.1s"
awk 'BEGIN {
  print 0, 700
  for (k = 0; k <= 3000; k++) printf "%.1f %.3f\n", 10 + k / 10, 720 + k / 50
  print -1, 0
}' >"$here/fine-0.1s/temperature"

# The four cases timed against the earlier code (bench/speed_vs_old.py). Each
# directory holds its schedule and, where it is not the reference steel, its
# own "inputfile3".
#
# A thermocouple-like trace: points 0.1 s apart, 5 K/s from 20 to 950 degC,
# then 300 s held at 950 degC.
mkdir -p "$here/trace-5Ks"
awk 'BEGIN {
  for (k = 0; k <= 1860; k++) printf "%.1f %.1f\n", k / 10, 20 + k / 2
  for (k = 1; k <= 3000; k++) printf "%.1f 950\n", 186 + k / 10
  print -1, 0
}' >"$here/trace-5Ks/temperature"

# 600 to 733 degC at 1 K/s, then a 3000 s intercritical hold at Ac1 + 15 K in
# one-second points.
mkdir -p "$here/hold-3000s"
awk 'BEGIN {
  for (t = 0; t <= 133; t++) print t, 600 + t
  for (k = 1; k <= 3000; k++) print 133 + k, 733
  print -1, 0
}' >"$here/hold-3000s/temperature"

# The reference steel with a colony of 90 um: 250 lamellae on each side of the
# middle one (501 discs), heated as heating-1Ks.
mkdir -p "$here/colony-250"
cp "$here/heating-1Ks/temperature" "$here/colony-250/temperature"
sed '2s/.1500E-04/.9001E-04/' "$here/../../tests/reference/cases/heating-1Ks/inputfile3" >"$here/colony-250/inputfile3"

# A 0.3 C steel (its own "inputfile3") heated at 1 K/s from 600 degC and held
# 3000 s at 740 degC in one-second points: the ferrite stage begins on the way
# up, and its front stops at the equilibrium fraction in the first seconds of
# the hold.
mkdir -p "$here/ferrite-hold-740C"
awk 'BEGIN {
  for (t = 0; t <= 140; t++) print t, 600 + t
  for (k = 1; k <= 3000; k++) print 140 + k, 740
  print -1, 0
}' >"$here/ferrite-hold-740C/temperature"
printf '%s\n' '0.300  0.250  0.800  0.150  0.100  0.030  0.000' '.8750E-05  .1400E-04  .2500E-06  .5250E-05  .1000E-04' \
  '722.0' '.1300E-01  .5334E+01' >"$here/ferrite-hold-740C/inputfile3"
