#pragma once
// Results files written as a careful Unix tool writes them.
//
// What the target is decides how it is written:
//   - a regular file, or nothing yet: the results go into a new file of a unique
//     name beside it ("<target>.tmp.<8 hex digits>", created exclusively, so never
//     an existing file), which is renamed over the target only at commit(), when
//     everything has been written and flushed. A replaced file keeps its mode
//     (and, where the system allows, its owner and group); a new one gets 0666
//     less the umask. A file the user may not write, or made read-only (no
//     write bit, as 0444: refused to root too), is refused at once and never
//     replaced.
//   - a symbolic link: followed to the file it names (a dangling link to the
//     file it would name), which is then treated as above, the temporary made
//     beside that file, so the link stays a link and its target is updated.
//   - a character device or a FIFO (/dev/null, a terminal, a named pipe): written
//     into directly, never replaced; commit() only flushes.
//   - "-", where the caller allows it: standard output, written directly.
//   - anything else (a directory, a block device, a socket): refused at once.
// Destroyed without a commit (a failure, an exception), an AtomicFile removes
// its temporary and the target stays as it was.
//
// Several outputs of one run are committed together by commit_together(): all
// are finished (flushed, closed, checked) first and renamed only when every one
// is complete, so a failure of any replaces none.
//
// remove_temporaries_on_signals() makes every catchable signal that would end
// the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU,
// SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF) first stop and reap the child
// process registered with ChildProcessGuard, then remove the temporaries of
// every AtomicFile still open, and only then let the signal end the process.
// Before all that it calls the function given to write_out_on_signals(), if
// any, which writes out what a file holds in memory (the rows of
// "outputfile2"). No other signal interrupts the handler. A signal ignored
// when the program started (nohup) stays ignored. The programs call it once at
// start.
//
// Errors are IoErrors naming the target as `shown` (the file name the user
// gave) with the directory and the system's reason.

#include <sys/types.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

namespace austenite {

// Whether "-" names standard output (for a text output that may go to a pipe).
enum class Dash { is_a_name, is_stdout };

class AtomicFile {
 public:
  AtomicFile(std::filesystem::path target, std::string shown, Dash dash = Dash::is_a_name);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  std::ostream& stream() { return out_; }
  // The file the results go into before the commit: the temporary, or the
  // target itself when it is written directly. A child process (a plot script)
  // may write into it by name.
  const std::filesystem::path& temporary() const { return temporary_; }
  // True when the target is written into directly (a device, a FIFO, "-").
  bool direct() const { return direct_; }
  // Flushes, closes and renames over the target; IoError when any of it fails
  // (the temporary is then removed).
  void commit();

  // Flushes and closes; IoError when the file is incomplete. Then publish()
  // renames it over the target.
  void finish();
  void publish();

 private:
  class FdBuffer;
  std::filesystem::path target_;  // the file replaced: a link's target
  std::string shown_;
  std::filesystem::path temporary_;
  std::unique_ptr<FdBuffer> buffer_;
  std::ostream out_;
  int fd_ = -1;
  int slot_ = -1;
  bool direct_ = false;
  bool finished_ = false;
  bool committed_ = false;
};

// Finishes every file and, only when all are complete, renames each over its
// target. A null entry is skipped (an output that was not asked for).
void commit_together(std::initializer_list<AtomicFile*> files);

// The whole of `text` as the new content of `target`, in one step.
void replace_file_atomically(const std::filesystem::path& target, const std::string& text, const std::string& shown,
                             Dash dash = Dash::is_a_name);

void remove_temporaries_on_signals();

// The function the signal handler calls first; it must be async-signal-safe.
// One at a time (the last given); null for none.
void write_out_on_signals(void (*write_out)() noexcept);

// While alive, a signal that ends the program first stops `pid` (SIGTERM) and
// waits for it, so that a child does not write after its parent has gone. One
// child at a time.
class ChildProcessGuard {
 public:
  explicit ChildProcessGuard(pid_t pid);
  ~ChildProcessGuard();
  ChildProcessGuard(const ChildProcessGuard&) = delete;
  ChildProcessGuard& operator=(const ChildProcessGuard&) = delete;
};

// True when `a` and `b` name one existing file (through links too). A path
// that does not exist yet, and "-", is never the same file as anything.
bool same_existing_file(const std::filesystem::path& a, const std::filesystem::path& b);

// What a name stands for as a file a run reads or writes: a file that is there
// (a device or a FIFO too) by its device and inode, after links, so that a
// hard link, a symbolic link and another spelling of the path are all one
// file; a name not there yet by the path an AtomicFile would create for it (a
// dangling link followed to the name it would make, then absolute, with no
// ".", ".." or linked folder in it). Nothing for an empty name and for "-"
// (standard input or output, which the caller tells apart).
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::filesystem::path path;  // of a name not there yet
  bool operator==(const FileIdentity& other) const {
    return exists == other.exists && (exists ? device == other.device && inode == other.inode : path == other.path);
  }
};
std::optional<FileIdentity> file_identity(const std::filesystem::path& name);

// True when `a` and `b` are one file by file_identity(): an existing file
// through any name, or the same file to be created.
bool names_one_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace austenite
