// Results files as a careful tool writes them: what each kind of target
// becomes, modes and the umask, outputs committed together, and the signals
// that end a program while its temporaries are open.

#include "datafiles/atomic_file.hpp"
#include "datafiles/io_error.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

namespace austenite::testing {
namespace {

namespace fs = std::filesystem;

// The mask drops the file type and keeps the permission, set-id and sticky bits. stat follows a
// symlink, so the mode is that of its target.
mode_t mode_of(const fs::path& p) {
  struct stat info {};
  EXPECT_EQ(::stat(p.c_str(), &info), 0) << p;
  return info.st_mode & 07777;
}

// Returns an empty string if nothing was thrown, in which no phrase can be found, so a missing
// error fails the caller's check. Exceptions other than IoError pass through.
std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const IoError& e) {
    return e.what();
  }
  return "";
}

// Counts the names holding ".tmp.", each comparison adding 0 or 1. Zero means that no temporary
// was left behind.
int temporaries(const ScratchDir& dir) {
  int count = 0;
  for (const auto& name : entries(dir.path())) count += name.find(".tmp.") != std::string::npos;
  return count;
}

TEST(AtomicFile, ReplacedFileKeepsItsModeAndNewFileFollowsTheUmask) {
  ScratchDir dir;
  dir.write("private.csv", "old\n");
  ::chmod(dir.file("private.csv").c_str(), 0600);
  // A rename puts a new file in the old one's place, so the mode 0600 survives only if it is
  // carried over to the temporary.
  replace_file_atomically(dir.file("private.csv"), "new\n", "private.csv");
  EXPECT_EQ(dir.read("private.csv"), "new\n");
  EXPECT_EQ(mode_of(dir.file("private.csv")), 0600u);

  // A new file gets 0666 without the bits of the mask: 0666 & ~027 = 0640. The mask belongs to the
  // whole process, so it is put back straight after the write.
  const mode_t old_mask = ::umask(027);
  replace_file_atomically(dir.file("fresh.csv"), "x\n", "fresh.csv");
  ::umask(old_mask);
  EXPECT_EQ(mode_of(dir.file("fresh.csv")), 0640u);
}

TEST(AtomicFile, ReadOnlyFileIsRefusedAtOnceAndKept) {
  ScratchDir dir;
  dir.write("kept.csv", "old\n");
  ::chmod(dir.file("kept.csv").c_str(), 0444);
  // Only the constructor runs, so the refusal comes before any result is written. A rename needs
  // write permission on the directory, not on the file, so the system alone would not protect a
  // read-only target.
  const std::string message = error_of([&] { AtomicFile file(dir.file("kept.csv"), "kept.csv"); });
  EXPECT_NE(message.find("kept.csv: is read-only (mode 0444)"), std::string::npos) << message;
  EXPECT_EQ(dir.read("kept.csv"), "old\n");
  EXPECT_EQ(temporaries(dir), 0);
}

TEST(AtomicFile, SymlinkIsFollowedAndItsTargetReplacedBesideIt) {
  ScratchDir dir;
  fs::create_directory(dir.file("real"));
  dir.write("real/results.csv", "old\n");
  ::chmod(dir.file("real/results.csv").c_str(), 0640);
  // The link's text is relative and must be resolved from the link's own directory, not from the
  // current one.
  fs::create_symlink("real/results.csv", dir.file("link.csv"));
  {
    AtomicFile file(dir.file("link.csv"), "link.csv");
    EXPECT_EQ(file.temporary().parent_path(), dir.file("real"));  // beside the target: the rename stays on its disc
    file.stream() << "new\n";
    file.commit();
  }
  EXPECT_TRUE(fs::is_symlink(dir.file("link.csv")));
  EXPECT_EQ(dir.read("real/results.csv"), "new\n");
  EXPECT_EQ(mode_of(dir.file("real/results.csv")), 0640u);

  fs::create_symlink("made.csv", dir.file("dangling.csv"));  // a link to a file still to come
  replace_file_atomically(dir.file("dangling.csv"), "made\n", "dangling.csv");
  EXPECT_TRUE(fs::is_symlink(dir.file("dangling.csv")));
  EXPECT_EQ(dir.read("made.csv"), "made\n");
}

TEST(AtomicFile, DeviceAndFifoAreWrittenIntoNeverReplaced) {
  {
    AtomicFile null("/dev/null", "/dev/null");
    // direct() tells that the output goes straight into the target, with no temporary and no
    // rename.
    EXPECT_TRUE(null.direct());
    null.stream() << "thrown away\n";
    null.commit();
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  // Opening a FIFO for writing waits until someone opens it for reading, so the reader needs its
  // own thread. std::launch::async ensures that; a deferred task would start only at get(), and
  // the write before it would wait forever. The reader ends when the writer closes the pipe.
  std::future<std::string> reader = std::async(std::launch::async, [&] {
    std::ifstream in(dir.file("pipe"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  });
  replace_file_atomically(dir.file("pipe"), "through the pipe\n", "pipe");
  EXPECT_EQ(reader.get(), "through the pipe\n");
  EXPECT_TRUE(fs::is_fifo(dir.file("pipe")));

  // A full device is a write that fails, naming the target and the reason.
  const std::string message = error_of([] { replace_file_atomically("/dev/full", "x\n", "/dev/full"); });
  EXPECT_NE(message.find("/dev/full: cannot be written (No space left on device)"), std::string::npos) << message;
}

TEST(AtomicFile, TargetsThatAreNoFileAreRefused) {
  ScratchDir dir;
  fs::create_directory(dir.file("folder"));
  // In both cases the constructor alone must refuse: a folder cannot be replaced by a file, and a
  // missing parent directory leaves nowhere to put the temporary.
  EXPECT_NE(error_of([&] { AtomicFile f(dir.file("folder"), "folder"); }).find("folder: cannot be replaced"),
            std::string::npos);
  EXPECT_NE(error_of([&] { AtomicFile f(dir.file("nosuch/x.csv"), "nosuch/x.csv"); }).find("cannot be created"),
            std::string::npos);
  EXPECT_EQ(temporaries(dir), 0);
}

TEST(AtomicFile, DashIsStandardOutputOnlyWhereAllowed) {
  ::testing::internal::CaptureStdout();
  replace_file_atomically("-", "to stdout\n", "-", Dash::is_stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to stdout\n");

  ScratchDir dir;
  // Without Dash::is_stdout the dash is an ordinary relative name, so the test moves into the
  // scratch directory. It goes back before that directory is removed.
  const fs::path here = fs::current_path();
  fs::current_path(dir.path());
  replace_file_atomically("-", "a file\n", "-");
  fs::current_path(here);
  EXPECT_EQ(dir.read("-"), "a file\n");
}

TEST(AtomicFile, OutputsCommittedTogetherReplaceNoneWhenOneFails) {
  ScratchDir dir;
  dir.write("errors.csv", "old errors\n");
  {
    AtomicFile errors(dir.file("errors.csv"), "errors.csv");
    AtomicFile results("/dev/full", "/dev/full");
    errors.stream() << "new errors\n";
    results.stream() << "rows\n";
    // The null entry is skipped. errors comes first and could be written, yet it must not replace
    // its target, so every output has to be written out before the first rename.
    EXPECT_THROW(commit_together({&errors, nullptr, &results}), IoError);
  }
  EXPECT_EQ(dir.read("errors.csv"), "old errors\n");
  EXPECT_EQ(temporaries(dir), 0);
}

TEST(AtomicFile, SameExistingFile) {
  ScratchDir dir;
  dir.write("a", "x");
  fs::create_symlink("a", dir.file("link"));
  EXPECT_TRUE(same_existing_file(dir.file("a"), dir.file("link")));
  // Another spelling of the same path counts as the same file. Below, a missing file matches
  // nothing, and two equal dashes are not taken for a file.
  EXPECT_TRUE(same_existing_file(dir.file("a"), dir.path() / "." / "a"));
  EXPECT_FALSE(same_existing_file(dir.file("a"), dir.file("b")));
  EXPECT_FALSE(same_existing_file("-", "-"));
}

// --- Signals -------------------------------------------------------------------

struct Ended {
  bool by_signal = false;
  // Stays 0 when the process ended by itself.
  int signal_number = 0;
};

// In a child process: the handlers set, a temporary open beside dir/out.csv,
// `before` run, then `signal_number` raised; the child writes "alive" to
// dir/alive if it lives on.
Ended raise_with_a_temporary(const ScratchDir& dir, int signal_number, const std::function<void()>& before = {}) {
  // The signal is meant to end the process that receives it, so it is raised in a child and the
  // test reads the outcome from the wait status.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Must come before the handlers are set, so that they meet a signal that is already ignored.
    if (before) before();
    remove_temporaries_on_signals();
    AtomicFile file(dir.file("out.csv"), "out.csv");
    file.stream() << "partial";
    ::raise(signal_number);
    std::ofstream(dir.file("alive")) << "alive";
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // WTERMSIG means something only after WIFSIGNALED. A handler that cleaned up and then called
  // exit would show here as not ended by a signal.
  return {WIFSIGNALED(status), WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, RemovesTheTemporaryAndEndsTheProgramBySignal) {
  ScratchDir dir;
  dir.write("out.csv", "old\n");
  const Ended ended = raise_with_a_temporary(dir, GetParam());
  EXPECT_TRUE(ended.by_signal);
  EXPECT_EQ(ended.signal_number, GetParam());
  EXPECT_EQ(temporaries(dir), 0);
  EXPECT_EQ(dir.read("out.csv"), "old\n");
}

// Each of these ends a process by default. SIGPIPE and SIGXFSZ can come from writing the output
// itself.
INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGQUIT, SIGALRM, SIGUSR1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Gives names such as INT and TERM, which are valid as test names.
                           return std::string(sigabbrev_np(info.param));
                         });

TEST(Signals, IgnoredAtStartStaysIgnored) {  // nohup
  ScratchDir dir;
  const Ended ended = raise_with_a_temporary(dir, SIGHUP, [] { ::signal(SIGHUP, SIG_IGN); });
  EXPECT_FALSE(ended.by_signal);
  // Not being ended by a signal is not enough, since a handler could have called exit; this file
  // shows that the child ran on after the raise.
  EXPECT_TRUE(fs::exists(dir.file("alive")));
}

TEST(Signals, ChildIsStoppedAndReapedBeforeTheParentEnds) {
  // Three processes take part: the test, the parent and its sleeping child. The pipe brings the
  // child's pid back to the test, which could not learn it otherwise.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t parent = ::fork();
  if (parent == 0) {
    remove_temporaries_on_signals();
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // In place before the SIGTERM is raised, so that the handler knows which child to stop and
    // wait for.
    const ChildProcessGuard guard(child);
    (void)!::write(fds[1], &child, sizeof child);
    ::raise(SIGTERM);
    ::_exit(0);
  }
  ::close(fds[1]);
  pid_t child = 0;
  // The test has closed its own writing end, so if the parent dies early this read returns 0 and
  // fails instead of hanging.
  ASSERT_EQ(::read(fds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(parent, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  // Reaped by its parent, the child is gone altogether (an orphan would live on).
  EXPECT_EQ(::kill(child, 0), -1);
  // Signal 0 only asks whether the process exists. A dead child that nobody has waited for still
  // does, so ESRCH shows that it was reaped as well as stopped.
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace austenite::testing
