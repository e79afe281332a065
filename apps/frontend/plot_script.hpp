#pragma once
// The plot scripts of tools/ (Python 3 with matplotlib), run by the programs
// that draw a PNG. A script is looked for next to the running program, then
// where `cmake --install` puts it (<prefix>/share/morvane/tools/ beside
// <prefix>/bin/), and by a program of the build tree in the source tree it was
// built from.
// /usr/bin/python3 runs it: Debian's python3-matplotlib is installed for it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace austenite {

// The script of that file name ("plot_cht.py"), or nullopt with `looked` the
// places tried.
std::optional<std::filesystem::path> find_plot_script(const std::string& name, std::vector<std::filesystem::path>* looked);

// Runs the script with `args`, `input` on its standard input; its standard
// output and error are the program's. Throws IoError naming `shown` (the
// picture the user asked for) when the script or Python cannot be found or the
// script fails. While it runs, a signal that ends the program stops it first.
// The picture's path among `args` is normally an AtomicFile's temporary(),
// committed by the caller with its other outputs.
void run_plot_script(const std::string& name, const std::vector<std::string>& args, const std::string& input,
                     const std::string& shown);

}  // namespace austenite
