#pragma once
// Runs one of the tools' programs with arguments, its standard output and error
// captured into files of a scratch directory.

#include "support/scratch.hpp"

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace austenite::testing {

struct ToolRun {
  int status = -1;  // exit status, -1 if the program did not exit normally
  std::string out;
  std::string err;
};

// `args` is passed to the shell as it stands: quote paths that may hold blanks.
inline ToolRun run_tool(const std::string& exe, const std::string& args, const ScratchDir& dir) {
  const std::string command = "'" + exe + "' " + args + " > '" + dir.file("run.stdout").string() + "' 2> '" +
                              dir.file("run.stderr").string() + "'";
  const int raw = std::system(command.c_str());
  ToolRun run;
  run.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
  run.out = dir.read("run.stdout");
  run.err = dir.read("run.stderr");
  return run;
}

inline std::string quoted(const std::filesystem::path& path) {
  std::string text(1, '\'');
  text += path.string();
  text += '\'';
  return text;
}

}  // namespace austenite::testing
