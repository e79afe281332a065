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
for f in bin/morvane bin/kestrovan bin/morvane-cht bin/morvane-eqtable bin/fit_network bin/morvane-fit share/morvane/tools/plot_results.py \
         share/morvane/tools/plot_cht.py share/morvane/tools/plot_fit.py share/morvane/tools/plot_files.py \
         share/morvane/default_network/weightfile share/morvane/default_network/minmaxfile \
         bin/morvane-steel share/morvane/data/grades.csv share/morvane/data/README.md; do
  [ -e "$scratch/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

example="$source/examples/c045-medium/heat-10Ks"
mkdir "$scratch/run"
cp "$example/inputfile3" "$example/temperature" "$scratch/run/"
(cd / && "$scratch/prefix/bin/morvane" --dir "$scratch/run" --network default >"$scratch/console.txt")
cmp "$scratch/run/outputfile2" "$example/outputfile2"
cmp "$scratch/console.txt" "$example/console.txt"

# The grades are built in: the installed morvane-steel needs no file of the source tree.
(cd / && "$scratch/prefix/bin/morvane-steel" --grade C45E --ferrite-half-thickness-um 5 --spacing-um 0.2 \
   --colony-um 20 -o "$scratch/run/c45e" 2>/dev/null >/dev/null)
[ -s "$scratch/run/c45e" ] || { echo "installed morvane-steel wrote no steel"; exit 1; }

# The diagram tool finds its plot script beside its installed self.
if /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
  (cd / && "$scratch/prefix/bin/morvane-cht" --rates 10 --network default --png "$scratch/cht.png" \
     "$example/inputfile3" >/dev/null)
  [ -s "$scratch/cht.png" ] || { echo "installed morvane-cht drew no picture"; exit 1; }
fi

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/deb" >/dev/null)
deb=$(ls "$scratch"/deb/*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/morvane ./usr/bin/kestrovan ./usr/share/morvane/default_network/weightfile; do
  grep -q " $f\$" <<<"$contents" || { echo "not in the package: $f"; exit 1; }
done
echo "installed and packaged"
