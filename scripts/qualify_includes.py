#!/usr/bin/env python3
"""Every project include names its folder from the source root.

    scripts/qualify_includes.py --check [ROOT]   list every flat project include; exit 1 if any
    scripts/qualify_includes.py --fix [ROOT]     rewrite them to name their folder

With the layers of cmake/layers.cmake given (--library
NAME=FOLDER:REACHED,...:SOURCE,... and --private HEADER, as the CTest test
lint.qualified_includes passes them), --check also lists an include by which a
library (its sources and the headers of its folder) reaches a folder it does
not link, and a private header included from outside its folder and its tests.

The source root is the one include root of the project (CMakeLists.txt puts it
on every target's include path), so `#include "model/engine.hpp"` says which
folder, and so which layer, an include reaches. A flat include ("engine.hpp",
or "support/scratch.hpp" from inside tests/) is one that names no such path.

--fix finds the header a flat include means as the compiler did while the
folders were exported one by one: a header beside the including file first;
else the one header of the tree whose path ends in the name; where several do
(two fit.hpp), the one in the including file's own folder (tests/X mirrors X),
else the one in a library folder rather than in a folder of programs, tools or
tests (which no library links). A name still ambiguous after that is reported
and left for its author to write out. Headers generated at build time are
included under the folder they are generated into (GENERATED below).

Only quoted includes are project includes: <morvane.h> is the C interface as
its callers include it, installed or not.
"""

import argparse
import os
import re
import sys

# Source files whose includes are the project's.
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".c", ".cc", ".hh", ".inc", ".cpp.in", ".hpp.in", ".h.in")
HEADER_SUFFIXES = (".hpp", ".h", ".hh", ".inc")
# Build trees and what is not source.
SKIP_DIRS = {".git", ".ci", "__pycache__", "node_modules", "corpus"}

# Headers made at configure time, by the name a flat include used and the path
# (from the include root of the build tree) they are included by.
GENERATED = {
    "version.hpp": "generated/version.hpp",
}

# Folders whose code no library links: a flat name found both here and in a
# library folder meant the library's header, unless included from here.
LEAF_FOLDERS = {"apps", "bench", "fuzz", "python", "tests", "tools", "capi", "docs", "validation"}

INCLUDE = re.compile(r'^(?P<lead>[ \t]*#[ \t]*include[ \t]*)"(?P<name>[^"\n]+)"', re.MULTILINE)


def skipped(directory):
    return directory in SKIP_DIRS or directory.startswith("build") or directory.startswith(".")


def walk(root):
    for path, directories, files in os.walk(root):
        directories[:] = sorted(d for d in directories if not skipped(d))
        for name in sorted(files):
            yield os.path.relpath(os.path.join(path, name), root)


def top_folder(relative):
    """The source folder a file belongs to: tests/model/x.cpp belongs to model/."""
    parts = relative.split(os.sep)
    if len(parts) > 2 and parts[0] == "tests":
        return parts[1]
    return parts[0] if len(parts) > 1 else ""


class Resolver:
    def __init__(self, root, files):
        self.root = root
        self.headers = sorted(f for f in files if f.endswith(HEADER_SUFFIXES))
        self.header_set = set(self.headers)

    def qualified(self, name):
        return name in self.header_set or name in GENERATED.values()

    def candidates(self, name):
        return [h for h in self.headers if h == name or h.endswith("/" + name)]

    def resolve(self, including, name):
        """(path, None) for the header a flat include means, (None, why) if it
        cannot be told, (name, None) if it is already qualified, or (None, None)
        for an include that is not the project's."""
        beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
        if self.qualified(name):
            if beside != name and beside in self.header_set:
                return None, f"names {name}, but {beside} beside it is what the compiler takes"
            return name, None
        if beside in self.header_set:
            return beside, None
        if name in GENERATED:
            return GENERATED[name], None
        found = self.candidates(name)
        if not found:
            return None, None
        if len(found) == 1:
            return found[0], None
        own = [h for h in found if top_folder(h) == top_folder(including)]
        if len(own) == 1:
            return own[0], None
        libraries = [h for h in found if h.split("/")[0] not in LEAF_FOLDERS]
        if len(libraries) == 1:
            return libraries[0], None
        return None, "is ambiguous: " + ", ".join(found)


def sources(root, files):
    for relative in files:
        if relative.endswith(SOURCE_SUFFIXES):
            yield relative


def folder_of(relative, folders):
    """The library folder a file is in (the longest that holds it), or None."""
    best = None
    for folder in folders:
        if relative.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def layer_faults(root, files, libraries, private_headers):
    """Includes that break the layers: a library's source reaching a folder its
    library does not link, a private header included from another folder."""
    reach = {}
    for record in libraries:
        name, _, rest = record.partition("=")
        folder, reached, own_sources = (rest.split(":") + ["", ""])[:3]
        reach[folder] = (name, {f for f in reached.split(",") if f}, {f for f in own_sources.split(",") if f})
    faults = []
    for relative in sources(root, files):
        with open(os.path.join(root, relative), encoding="utf-8", errors="surrogateescape") as stream:
            text = stream.read()
        own = folder_of(relative, reach)
        for match in INCLUDE.finditer(text):
            name = match.group("name")
            line = text.count("\n", 0, match.start()) + 1
            if name in private_headers:
                home = os.path.dirname(name)
                if not (relative.startswith(home + "/") or relative.startswith("tests/" + home + "/")):
                    faults.append(f"{relative}:{line}: #include \"{name}\" is private to {home}/")
            if own is None or name in GENERATED.values() or not os.path.isfile(os.path.join(root, name)):
                continue
            library, reached, own_sources = reach[own]
            if relative not in own_sources and not relative.endswith(HEADER_SUFFIXES):
                continue  # a program beside the library (tools/), not the library
            if name.startswith(own + "/"):
                continue
            target = folder_of(name, reach)
            if target is None or target not in reached:
                faults.append(f"{relative}:{line}: #include \"{name}\": the library {library} "
                              f"does not link {target or os.path.dirname(name)}/ (cmake/layers.cmake)")
    return faults


def run(root, fix):
    files = list(walk(root))
    resolver = Resolver(root, files)
    flat = []
    unresolved = []
    changed_files = 0
    for relative in sources(root, files):
        path = os.path.join(root, relative)
        with open(path, encoding="utf-8", errors="surrogateescape") as stream:
            text = stream.read()

        def replace(match):
            name = match.group("name")
            target, why = resolver.resolve(relative, name)
            line = text.count("\n", 0, match.start()) + 1
            if why:
                unresolved.append(f"{relative}:{line}: #include \"{name}\" {why}")
                return match.group(0)
            if target is None or target == name:
                return match.group(0)
            flat.append(f"{relative}:{line}: #include \"{name}\" -> \"{target}\"")
            return f'{match.group("lead")}"{target}"'

        new_text = INCLUDE.sub(replace, text)
        if fix and new_text != text:
            with open(path, "w", encoding="utf-8", errors="surrogateescape") as stream:
                stream.write(new_text)
            changed_files += 1
    return flat, unresolved, changed_files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--check", action="store_true", help="list flat project includes, exit 1 if any")
    mode.add_argument("--fix", action="store_true", help="rewrite flat project includes to name their folder")
    parser.add_argument("--library", action="append", default=[], metavar="NAME=FOLDER:REACHED,...",
                        help="a library of the layers: its folder and the folders of every library it links")
    parser.add_argument("--private", action="append", default=[], metavar="HEADER",
                        help="a header no other folder may include")
    parser.add_argument("root", nargs="?", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                        help="the source root (default: this script's project)")
    args = parser.parse_args()
    root = os.path.realpath(args.root)
    if not os.path.isfile(os.path.join(root, "CMakeLists.txt")):
        print(f"qualify_includes: {root} is not the project's source root (no CMakeLists.txt)", file=sys.stderr)
        return 2
    flat, unresolved, changed_files = run(root, args.fix)
    for line in flat:
        print(line)
    for line in unresolved:
        print(line, file=sys.stderr)
    if args.fix:
        print(f"qualify_includes: {len(flat)} includes rewritten in {changed_files} files"
              + (f", {len(unresolved)} left to write by hand" if unresolved else ""))
        return 1 if unresolved else 0
    faults = layer_faults(root, list(walk(root)), args.library, set(args.private))
    for line in faults:
        print(line, file=sys.stderr)
    if faults:
        print(f"qualify_includes: {len(faults)} includes cross the layers", file=sys.stderr)
    if flat or unresolved:
        print(f"qualify_includes: {len(flat) + len(unresolved)} project includes do not name their folder "
              "from the source root (scripts/qualify_includes.py --fix rewrites them)", file=sys.stderr)
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
