#pragma once
// Where a run of a program lives: the working directory that holds its fixed-name
// files, and the console stream its messages go to. The programs pass "." and
// standard output; tests pass a scratch directory and a string stream.

#include <filesystem>
#include <ostream>
#include <string_view>

namespace austenite {

struct RunContext {
  std::filesystem::path dir;
  std::ostream& console;

  std::filesystem::path file(std::string_view name) const { return dir / name; }
};

// Every console line starts with one blank, followed by the text as given.
inline void console_line(std::ostream& out, std::string_view text) {
  out << ' ' << text << '\n';
}

}  // namespace austenite
