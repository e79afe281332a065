#pragma once
// Interrupting a program while it writes its results: it is started with its
// output thrown away, the test waits until its results files are open (the
// temporaries "<target>.tmp.<hex>" beside their targets), or until another
// sign of its progress, and a little more, then sends the signal and waits for
// the end.

#include "tests/support/scratch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace austenite::testing {

struct Interrupted {
  int temporaries = 0;  // open when the signal was sent
  bool ready = false;   // what the signal waited for came before it
  bool by_signal = false;
  int signal_number = 0;  // that ended the program, when by_signal
  int status = -1;        // its exit status otherwise
};

// The temporaries of results files in `dir`.
inline int temporaries_in(const std::filesystem::path& dir) {
  int count = 0;
  for (const auto& name : entries(dir)) count += name.find(".tmp.") != std::string::npos;
  return count;
}

// Runs `args` (the program first), waits up to 60 s until `ready()` holds
// (`ready` tells whether it did), `settle` more, then sends `signal_number` and
// waits for the end.
template <class Ready>
Interrupted interrupt_when(std::vector<std::string> args, Ready ready, std::chrono::milliseconds settle,
                           int signal_number) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  Interrupted result;
  if (spawned != 0) return result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(result.ready = ready()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(settle);
  kill(pid, signal_number);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return result;
  result.by_signal = WIFSIGNALED(status);
  if (result.by_signal) result.signal_number = WTERMSIG(status);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// Runs `args` (the program first), waits up to 60 s until `dir` holds
// `temporaries` temporaries, 300 ms more, then sends `signal_number`.
inline Interrupted interrupt_while_writing(std::vector<std::string> args, const std::filesystem::path& dir,
                                           int temporaries, int signal_number) {
  int seen = 0;
  Interrupted result = interrupt_when(
      std::move(args), [&] { return (seen = temporaries_in(dir)) >= temporaries; }, std::chrono::milliseconds(300),
      signal_number);
  result.temporaries = seen;
  return result;
}

}  // namespace austenite::testing
