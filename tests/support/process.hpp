#pragma once
// The one way the tests run a program: in a directory of its own, with its
// standard input, output and error redirected, and its exit status. The
// streams go through files of a scratch directory, so the program's directory
// holds nothing but what the program puts there.

#include "tests/support/scratch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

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

// --- A program in the background ---------------------------------------------
//
// For the tests that signal a program while it runs, or start it as a batch
// scheduler or nohup would: forked and exec'd here, so that its limits and the
// dispositions of its signals are set exactly in the child.
struct Launch {
  std::vector<std::string> args;      // the program first
  std::filesystem::path dir;          // where it runs; empty: where the test runs
  std::filesystem::path stderr_file;  // standard error into this file; empty: /dev/null
  // Standard output a pipe whose reader takes this many bytes and goes, as
  // `| head -c N` does (0: gone before the first byte); -1: /dev/null.
  // Standard input is /dev/null.
  long long stdout_head_bytes = -1;
  long long file_size_limit = -1;      // bytes, RLIMIT_FSIZE (as `ulimit -f`); -1: the test's own
  long long address_space_limit = -1;  // bytes, RLIMIT_AS (as `ulimit -v`); -1: the test's own
  std::vector<int> ignored_signals;    // ignored from the start (as nohup ignores SIGHUP)
  std::vector<std::string> environment;  // NAME=VALUE, besides the test's own
};

// The child's pid, or -1 when it could not be started; with stdout_head_bytes,
// once its reader has gone.
inline pid_t launch(const Launch& l) {
  // Everything the child needs is made before the fork: between fork and exec
  // it may only make system calls.
  std::vector<std::string> args = l.args;
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> added = l.environment;
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  for (auto& entry : added) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string dir = l.dir.string();
  const std::string err = l.stderr_file.empty() ? std::string("/dev/null") : l.stderr_file.string();
  const bool piped = l.stdout_head_bytes >= 0;
  int out_pipe[2] = {-1, -1};
  if (piped && ::pipe(out_pipe) != 0) return -1;
  if (piped && l.stdout_head_bytes == 0) ::close(out_pipe[0]);  // the reader gone at once
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
    const int in = ::open("/dev/null", O_RDONLY);
    if (piped && l.stdout_head_bytes > 0) ::close(out_pipe[0]);
    const int out = piped ? out_pipe[1] : ::open("/dev/null", O_WRONLY);
    const int error = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || error < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(error, 2);
    if (l.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(l.file_size_limit), static_cast<rlim_t>(l.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (l.address_space_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(l.address_space_limit), static_cast<rlim_t>(l.address_space_limit)};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    for (const int signal_number : l.ignored_signals) ::signal(signal_number, SIG_IGN);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (piped) ::close(out_pipe[1]);
  if (piped && l.stdout_head_bytes > 0) {
    char byte = 0;
    for (long long taken = 0; taken < l.stdout_head_bytes && ::read(out_pipe[0], &byte, 1) == 1;) ++taken;
    ::close(out_pipe[0]);
  }
  return pid;
}

struct Ending {
  bool by_signal = false;
  int signal_number = 0;  // that ended it, when by_signal
  int status = -1;        // its exit status otherwise
};

inline Ending wait_for(pid_t pid) {
  Ending ended;
  int status = 0;
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return ended;
  ended.by_signal = WIFSIGNALED(status);
  if (ended.by_signal) ended.signal_number = WTERMSIG(status);
  if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
  return ended;
}

}  // namespace austenite::testing
