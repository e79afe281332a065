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
