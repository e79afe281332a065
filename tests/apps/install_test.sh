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
for f in bin/morvane bin/kestrovan bin/morvane-cht bin/morvane-eqtable bin/morvane-fit-network bin/morvane-driving-force-table \
         bin/morvane-fit share/doc/morvane/copyright share/doc/morvane/README.md share/doc/morvane/docs/programs/README.md \
         share/morvane/tools/plot_results.py \
         share/morvane/tools/plot_cht.py share/morvane/tools/plot_fit.py share/morvane/tools/plot_files.py \
         share/morvane/default_network/weightfile share/morvane/default_network/minmaxfile \
         bin/morvane-steel share/morvane/data/grades.csv share/morvane/data/README.md; do
  [ -e "$scratch/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

# Developer tools only under the project's names.
for f in fit_network make_driving_force_table resolution_study; do
  [ ! -e "$scratch/prefix/bin/$f" ] || { echo "installed under its build name: bin/$f"; exit 1; }
done
"$scratch/prefix/bin/morvane-fit-network" --help | grep -q "^usage: morvane-fit-network " \
  || { echo "morvane-fit-network does not name itself"; exit 1; }

# A manual page for every installed program, made from its --help, that man opens.
if command -v help2man >/dev/null && command -v man >/dev/null; then
  for program in "$scratch"/prefix/bin/*; do
    name=$(basename "$program")
    page="$scratch/prefix/share/man/man1/$name.1.gz"
    [ -s "$page" ] || { echo "no manual page: $name"; exit 1; }
    text=$(MANWIDTH=100 man -l "$page" 2>/dev/null)
    grep -q "^NAME" <<<"$text" && grep -q "$name" <<<"$text" || { echo "man -l cannot open the page of $name"; exit 1; }
  done
  MANWIDTH=100 man -l "$scratch/prefix/share/man/man1/morvane-cht.1.gz" 2>/dev/null | grep -q -- "--network default|DIR" \
    || { echo "the page of morvane-cht lacks its options"; exit 1; }
fi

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
for f in ./usr/bin/morvane ./usr/bin/kestrovan ./usr/share/morvane/default_network/weightfile \
         ./usr/share/doc/morvane/copyright ./usr/share/doc/morvane/docs/programs/README.md; do
  grep -q " $f\$" <<<"$contents" || { echo "not in the package: $f"; exit 1; }
done
if command -v help2man >/dev/null; then
  grep -q " ./usr/share/man/man1/morvane.1.gz\$" <<<"$contents" || { echo "no manual page in the package"; exit 1; }
fi
! grep -q " ./usr/bin/fit_network\$" <<<"$contents" || { echo "the package has bin/fit_network"; exit 1; }
fields=$(dpkg-deb -f "$deb" Section Depends Recommends)
grep -q "^Section: science$" <<<"$fields" || { echo "the package is not in section science: $fields"; exit 1; }
# The module, where this build has it (not in the sanitizer builds), pins the
# Python it was built for; the plot scripts need Python 3 and numpy in any case.
if [ -d "$scratch/prefix/lib/python3/dist-packages/morvane" ]; then
  python_depends="^Depends:.*python3 (>= 3\.[0-9]*).*python3-numpy"
else
  python_depends="^Depends:.*python3.*python3-numpy"
fi
grep -q "$python_depends" <<<"$fields" || { echo "the package lacks its Python dependencies: $fields"; exit 1; }
grep -q "^Recommends:.*python3-matplotlib" <<<"$fields" || { echo "the package does not recommend matplotlib: $fields"; exit 1; }
# The description: a summary line, then its paragraph, with no list separators.
description=$(dpkg-deb -f "$deb" Description)
[ "$(head -1 <<<"$description")" = "Austenite formation on heating a ferrite-pearlite steel" ] &&
  ! grep -q "; \|;$" <<<"$description" || { echo "the package's description is not one text: $description"; exit 1; }
# The developer tools' manual pages say what the tools do and list their options.
if command -v help2man >/dev/null; then
  for page in morvane-fit-network morvane-driving-force-table; do
    text=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/man/man1/$page.1.gz" | gzip -dc)
    grep -q "^\.SH OPTIONS" <<<"$text" && [ "$(wc -l <<<"$text")" -gt 20 ] ||
      { echo "the manual page of $page is not a full page"; exit 1; }
  done
fi
echo "installed and packaged"
