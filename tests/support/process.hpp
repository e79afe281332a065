#pragma once
// The one way the tests run a program: in a directory of its own, with its
// standard input, output and error redirected, and its exit status. The
// streams go through files of a scratch directory, so the program's directory
// holds nothing but what the program puts there.

#include "support/scratch.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace austenite::testing {

struct ProgramRun {
  int status = -1;  // exit status; 128 + signal number when killed by a signal; -1 when it did not run
  std::string out;  // standard output (with standard error, when merged)
  std::string err;
};

// A word quoted for the shell.
inline std::string shell_quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char ch : word) quoted += (ch == '\'' ? std::string("'\\''") : std::string(1, ch));
  return quoted + "'";
}

inline std::string quoted(const std::filesystem::path& path) { return shell_quoted(path.string()); }

struct Command {
  std::string exe;
  std::vector<std::string> args;  // each one word
  std::string shell_args;         // after `args`, given to the shell as they stand (quoting is the caller's)
  std::filesystem::path dir;      // where it runs; empty: where the test runs

  enum class Input { text, closed, directory };
  Input input_kind = Input::text;  // standard input: `input` (empty: at end at once), closed, or a directory
  std::string input;

  bool drop_output = false;     // standard output to /dev/null, not kept
  bool merge_streams = false;   // standard error into standard output, both in `out` in the order written
  std::string output_file;      // standard output to this file instead of being kept
  int time_limit_s = 0;         // killed after this many seconds (then 124, or 137 once killed hard); 0: none
};

inline ProgramRun run(const Command& c) {
  ScratchDir io;
  std::string command;
  if (!c.dir.empty()) command = "cd " + quoted(c.dir) + " && ";
  if (c.time_limit_s > 0) command += "timeout -k 5 " + std::to_string(c.time_limit_s) + " ";
  command += shell_quoted(c.exe);
  for (const std::string& arg : c.args) command += ' ' + shell_quoted(arg);
  if (!c.shell_args.empty()) command += ' ' + c.shell_args;
  switch (c.input_kind) {
    case Command::Input::text:
      write_file(io.file("stdin"), c.input);
      command += " <" + quoted(io.file("stdin"));
      break;
    case Command::Input::directory:
      std::filesystem::create_directory(io.file("stdin"));
      command += " <" + quoted(io.file("stdin"));
      break;
    case Command::Input::closed:
      command += " <&-";
      break;
  }
  const std::string out = c.drop_output               ? std::string("/dev/null")
                          : !c.output_file.empty() ? c.output_file
                                                   : io.file("stdout").string();
  command += " >" + shell_quoted(out);
  command += c.merge_streams ? std::string(" 2>&1") : " 2>" + quoted(io.file("stderr"));
  const int raw = std::system(command.c_str());
  ProgramRun run;
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  if (raw != -1 && WIFSIGNALED(raw)) run.status = 128 + WTERMSIG(raw);
  if (!c.drop_output && c.output_file.empty()) run.out = read_file(io.file("stdout"));
  if (!c.merge_streams) run.err = read_file(io.file("stderr"));
  return run;
}

// Runs `exe` with `args` in `dir`, with `input` on standard input (empty input:
// standard input at end of file at once).
inline ProgramRun run_program(const std::string& exe, const std::filesystem::path& dir, const std::string& input,
                              const std::vector<std::string>& args) {
  Command c;
  c.exe = exe;
  c.args = args;
  c.dir = dir;
  c.input = input;
  return run(c);
}

// Runs `exe` with no arguments in `dir`.
inline ProgramRun run_program(const std::string& exe, const std::filesystem::path& dir,
                              const std::string& input = "") {
  return run_program(exe, dir, input, {});
}

// Runs a tool with `args` given to the shell as they stand (quote paths that
// may hold blanks), where the test runs.
inline ProgramRun run_tool(const std::string& exe, const std::string& args) {
  Command c;
  c.exe = exe;
  c.shell_args = args;
  return run(c);
}

// Runs `exe` in `dir` with `args` given to the shell as they stand.
inline ProgramRun run_tool_in(const std::filesystem::path& dir, const std::string& exe, const std::string& args) {
  Command c;
  c.exe = exe;
  c.shell_args = args;
  c.dir = dir;
  return run(c);
}

}  // namespace austenite::testing
