#include "apps/frontend/plot_script.hpp"

#include "datafiles/atomic_file.hpp"
#include "datafiles/io_error.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

#ifndef AUS_SOURCE_TOOLS_DIR
#define AUS_SOURCE_TOOLS_DIR ""
#endif
#ifndef AUS_BUILT_PROGRAMS_DIR
#define AUS_BUILT_PROGRAMS_DIR ""
#endif
#ifndef AUS_INSTALLED_SCRIPTS_DIR
#define AUS_INSTALLED_SCRIPTS_DIR ""
#endif

namespace austenite {
namespace {

constexpr const char* python = "/usr/bin/python3";

// The kernel's link to the running executable depends on neither argv[0] nor the working
// directory. If it cannot be read the result is empty, and find_plot_script has no places to try.
std::filesystem::path program_dir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

// Writes all of `text` to `fd`; false when the reader went away.
bool write_all(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    // write may take only part of the text, so each pass goes on from `written`; a call
    // interrupted by a signal is repeated.
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> find_plot_script(const std::string& name,
                                                      std::vector<std::filesystem::path>* looked) {
  std::vector<std::filesystem::path> places;
  const std::filesystem::path here = program_dir();
  if (!here.empty()) {
    places.push_back(here / name);
    // AUS_INSTALLED_SCRIPTS_DIR is relative to the installation prefix.
    if (*AUS_INSTALLED_SCRIPTS_DIR != '\0') places.push_back(here.parent_path() / AUS_INSTALLED_SCRIPTS_DIR / name);
  }
  // A program of the build tree draws with the scripts of its source tree; an
  // installed one only with its own.
  std::error_code ec;
  // equivalent compares the directories themselves, not their spelling, so a path through a
  // symbolic link matches too; an error counts as no match.
  if (*AUS_SOURCE_TOOLS_DIR != '\0' && !here.empty() &&
      std::filesystem::equivalent(here, AUS_BUILT_PROGRAMS_DIR, ec)) {
    places.push_back(std::filesystem::path(AUS_SOURCE_TOOLS_DIR) / name);
  }
  // The order of `places` is the order of preference: the first regular file wins. `looked` is
  // filled only when none is found.
  for (const auto& place : places) {
    if (std::filesystem::is_regular_file(place, ec)) return place;
  }
  if (looked != nullptr) *looked = places;
  return std::nullopt;
}

void run_plot_script(const std::string& name, const std::vector<std::string>& args, const std::string& input,
                     const std::string& shown) {
  std::vector<std::filesystem::path> looked;
  const auto script = find_plot_script(name, &looked);
  if (!script) {
    std::string places;
    for (const auto& place : looked) places += (places.empty() ? "" : ", ") + place.string();
    throw IoError(shown, "cannot be drawn: the plot script " + name + " is not installed (looked in " + places + ")");
  }
  if (::access(python, X_OK) != 0) {
    throw IoError(shown, std::string("cannot be drawn: ") + python +
                             " is missing; install Python 3 with matplotlib (apt-get install python3-matplotlib)");
  }

  std::vector<std::string> words{python, script->string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, which must not be changed or resized until the spawn
  // is done.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw IoError(shown, std::string("cannot be drawn: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  // A write end left open in the child would keep its standard input from ever reaching end of
  // file.
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, python, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[0]);
  // posix_spawn returns the error number itself, so the message is made from `spawned`, not errno.
  if (spawned != 0) {
    ::close(pipe_fds[1]);
    throw IoError(shown, std::string("cannot be drawn: ") + python + ": " + std::strerror(spawned));
  }
  // Stopped and reaped if a signal ends this program while it draws, so that
  // it writes nothing after the program has gone.
  const ChildProcessGuard guard(pid);
  // A script that stops reading early must not kill us with SIGPIPE.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  // Set after the spawn, because an ignored signal stays ignored across exec and the script would
  // inherit it.
  sigaction(SIGPIPE, &ignore, &previous);
  // The result is not used: a script may stop reading early and still succeed, so its exit status
  // alone decides.
  write_all(pipe_fds[1], input);
  ::close(pipe_fds[1]);
  sigaction(SIGPIPE, &previous, nullptr);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw IoError(shown, std::string("cannot be drawn: ") + std::strerror(errno));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                            : "signal " + std::to_string(WTERMSIG(status));
  throw IoError(shown, "was not drawn: " + script->string() + " failed (" + how + ")");
}

}  // namespace austenite
