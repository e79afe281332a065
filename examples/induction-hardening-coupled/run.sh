#!/usr/bin/env bash
# Induction hardening of a steel shaft, coupled both ways: DOLFINx's transient
# heat equation with the latent heat of austenite formation fed back at every
# step, beside the one-way answer, on the case of examples/induction-hardening.
#
#   examples/induction-hardening-coupled/run.sh OUTDIR
#
# Writes into OUTDIR the XDMF time series of both answers, shaft.vtu, profile.csv,
# compare.csv, energy.csv, profiles.png and surface.png (README.md says what each
# holds); prints the two answers side by side and their energy balances.
#
# Needs /usr/bin/python3 with DOLFINx, meshio and matplotlib (Debian
# python3-dolfinx, python3-meshio, python3-matplotlib: scripts/setup.sh installs
# them) and the Python module morvane (on PYTHONPATH already, else the build
# tree's, build/python).
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
python=/usr/bin/python3
if ! "$python" -c "import morvane" 2>/dev/null; then
  if [ -d "$root/build/python/morvane" ]; then
    export PYTHONPATH="$root/build/python${PYTHONPATH:+:$PYTHONPATH}"
  else
    echo "$0: the Python module morvane is not found (build the project, or put it on PYTHONPATH)" >&2
    exit 1
  fi
fi
for module in dolfinx meshio matplotlib; do
  "$python" -c "import $module" 2>/dev/null || {
    echo "$0: $python cannot import $module: install python3-$module (scripts/setup.sh installs it)" >&2
    exit 1
  }
done
exec "$python" "$here/coupled.py" "$@"
