#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the installed programs run from any
# directory with the network built in, and `cpack -G DEB` packages the same files.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for f in bin/morvane bin/kestrovan bin/morvane-eqtable bin/fit_network share/morvane/tools/plot_results.py \
         share/morvane/default_network/weightfile share/morvane/default_network/minmaxfile; do
  [ -e "$scratch/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

example="$source/examples/c045-medium/heat-10Ks"
mkdir "$scratch/run"
cp "$example/inputfile3" "$example/temperature" "$scratch/run/"
(cd / && "$scratch/prefix/bin/morvane" --dir "$scratch/run" --network default >"$scratch/console.txt")
cmp "$scratch/run/outputfile2" "$example/outputfile2"
cmp "$scratch/console.txt" "$example/console.txt"

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/deb" >/dev/null)
deb=$(ls "$scratch"/deb/*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/morvane ./usr/bin/kestrovan ./usr/share/morvane/default_network/weightfile; do
  grep -q " $f\$" <<<"$contents" || { echo "not in the package: $f"; exit 1; }
done
echo "installed and packaged"
