#!/usr/bin/env bash
# Induction hardening of a steel shaft, one way: CalculiX's transient heat
# conduction, then the phase fractions at every node by morvane-batch.
#
#   examples/induction-hardening/run.sh OUTDIR
#
# Writes into OUTDIR: shaft.inp (the CalculiX deck) and CalculiX's results,
# histories.csv (the nodal temperatures, one column per node), fractions.csv
# (morvane-batch's rows: the heating, then the cooling the batch follows, with
# what formed on it and the hardness), shaft.vtu (the mesh with the peak
# temperature, the fractions and the hardness, for ParaView), profile.csv and depths.csv (against
# depth), depths.png and hardness.png. Prints the austenitised depths, the
# effective hardening depth and the latent heat against the heat put in.
#
# Needs ccx (Debian calculix-ccx), /usr/bin/python3 with meshio and matplotlib
# (python3-meshio, python3-matplotlib), and morvane-batch: $MORVANE_BATCH, else
# the build tree's, else the one on PATH. The steel is the shipped c045-medium.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
python=/usr/bin/python3
batch=${MORVANE_BATCH:-}
if [ -z "$batch" ]; then
  if [ -x "$root/build/apps/morvane-batch" ]; then batch=$root/build/apps/morvane-batch
  else batch=$(command -v morvane-batch || true)
  fi
fi
command -v ccx >/dev/null || { echo "$0: ccx (CalculiX, Debian calculix-ccx) is not installed" >&2; exit 77; }
[ -n "$batch" ] && [ -x "$batch" ] || { echo "$0: morvane-batch not found (build the project or set MORVANE_BATCH)" >&2; exit 1; }

steel=$root/examples/c045-medium/heat-1Ks/inputfile3
ac1=$(sed -n 3p "$steel" | tr -d ' ')

"$python" "$here/shaft.py" deck "$out"
(cd "$out" && ccx -i shaft >ccx.log 2>&1) || { echo "$0: ccx failed, see $out/ccx.log" >&2; exit 1; }
grep -q "Total CalculiX Time" "$out/ccx.log" || { echo "$0: ccx did not finish, see $out/ccx.log" >&2; exit 1; }
"$python" "$here/shaft.py" histories "$out"
# Every node's own cooling is followed (the batch's default): the spray's
# ferrite, pearlite, bainite and martensite and the hardness by phase at the
# last point of each node's rows.
"$batch" "$out/histories.csv" --wide -o "$out/fractions.csv" --steel "$steel" --network default
"$python" "$here/shaft.py" results "$out" "$ac1"
