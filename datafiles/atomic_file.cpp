#include "datafiles/atomic_file.hpp"

#include "datafiles/io_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

namespace austenite {
namespace {

// Temporaries open at this moment, for the signal handler: fixed storage, since
// a handler may neither allocate nor lock. A slot's path is written before its
// flag is raised and the flag lowered before the path is reused.
constexpr int temporary_slots = 64;
constexpr std::size_t longest_path = 4096;
struct Slot {
  std::atomic<bool> used{false};
  char path[longest_path] = {};
};
std::array<Slot, temporary_slots> slots;
std::mutex slots_mutex;
std::atomic<pid_t> child_process{0};
std::atomic<void (*)() noexcept> write_out_at_signal{nullptr};

int register_temporary(const std::filesystem::path& path) {
  const std::string text = path.string();
  if (text.size() >= longest_path) return -1;
  const std::lock_guard lock(slots_mutex);
  for (int k = 0; k < temporary_slots; ++k) {
    Slot& slot = slots[static_cast<std::size_t>(k)];
    if (!slot.used.load()) {
      std::memcpy(slot.path, text.c_str(), text.size() + 1);
      slot.used.store(true);
      return k;
    }
  }
  return -1;  // more than 64 at once: this one is not cleaned up on a signal
}

void unregister_temporary(int k) {
  if (k < 0) return;
  const std::lock_guard lock(slots_mutex);
  slots[static_cast<std::size_t>(k)].used.store(false);
}

extern "C" void remove_temporaries_and_die(int signal_number) {
  const int saved_errno = errno;
  // What a file held in memory goes out first: it is a result the run keeps.
  if (const auto write_out = write_out_at_signal.load()) write_out();
  // The child first, so that it writes nothing once the temporaries are gone.
  const pid_t child = child_process.exchange(0);
  if (child > 0) {
    ::kill(child, SIGTERM);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  for (Slot& slot : slots) {
    if (slot.used.load()) ::unlink(slot.path);
  }
  errno = saved_errno;
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

std::string reason(int code) { return std::generic_category().message(code); }

std::string where(const std::filesystem::path& target) {
  const auto dir = target.parent_path();
  return dir.empty() ? std::string(".") : dir.string();
}

std::string octal_mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The file a chain of symbolic links ends at (the name itself when it is not
// a link), or the name a dangling link would create.
std::filesystem::path follow_links(const std::filesystem::path& name, const std::string& shown) {
  constexpr int deepest = 40;  // as the kernel's own limit on a chain of links
  std::filesystem::path at = name;
  for (int depth = 0; depth < deepest; ++depth) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    std::error_code ec;
    const std::filesystem::path next = std::filesystem::read_symlink(at, ec);
    if (ec) throw IoError(shown, "cannot be written: the link " + at.string() + " cannot be read (" + ec.message() + ")");
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  throw IoError(shown, "cannot be written: " + reason(ELOOP));
}

}  // namespace

// A stream buffer over a file descriptor that keeps the system's reason for
// the first write that failed.
class AtomicFile::FdBuffer : public std::streambuf {
 public:
  explicit FdBuffer(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    if (error_ != 0) return false;
    const char* at = pbase();
    while (at < pptr()) {
      const ssize_t n = ::write(fd_, at, static_cast<std::size_t>(pptr() - at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : EIO;
        return false;
      }
      at += n;
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return true;
  }

  int fd_;
  int error_ = 0;
  std::array<char, 1 << 16> buffer_{};
};

AtomicFile::AtomicFile(std::filesystem::path target, std::string shown, Dash dash)
    : shown_(std::move(shown)), out_(nullptr) {
  if (dash == Dash::is_stdout && target == "-") {
    target_ = temporary_ = target;
    direct_ = true;
    fd_ = STDOUT_FILENO;
    std::cout.flush();
  } else {
    target_ = follow_links(target, shown_);
    struct stat info {};
    const bool exists = ::stat(target_.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
      throw IoError(shown_, "cannot be replaced in " + where(target_) + " (" + reason(EISDIR) + ")");
    }
    if (exists && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
      // Written into as it stands: a device or a pipe's reader takes the bytes.
      fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) throw IoError(shown_, "cannot be opened for writing (" + reason(errno) + ")");
      temporary_ = target_;
      direct_ = true;
    } else if (exists && !S_ISREG(info.st_mode)) {
      throw IoError(shown_, "cannot be written: it is neither a regular file, a character device nor a FIFO");
    } else {
      // A file made read-only is kept from being replaced, by root too.
      if (exists && (info.st_mode & 0222) == 0) {
        throw IoError(shown_, "is read-only (mode " + octal_mode(info.st_mode) + "): not replaced");
      }
      if (exists && ::access(target_.c_str(), W_OK) != 0) {
        throw IoError(shown_, "cannot be replaced (" + reason(errno) + ")");
      }
      std::random_device entropy;
      int open_error = 0;
      constexpr int attempts = 16;
      for (int attempt = 0; attempt < attempts && fd_ < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".tmp.%08x", static_cast<unsigned>(entropy()));
        temporary_ = target_;
        temporary_ += suffix;
        // 0666 less the umask for a new file, as any tool creates one.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        open_error = errno;
        if (fd_ < 0 && open_error != EEXIST) break;
      }
      if (fd_ < 0) {
        throw IoError(shown_, "cannot be created in " + where(target_) + " (" + reason(open_error) + ")");
      }
      slot_ = register_temporary(temporary_);
      if (exists) {
        // The replaced file's owner, group and mode (the mode after the owner,
        // since a change of owner clears the set-id bits).
        if (::fchown(fd_, info.st_uid, info.st_gid) != 0) (void)!::fchown(fd_, static_cast<uid_t>(-1), info.st_gid);
        (void)::fchmod(fd_, info.st_mode & 07777);
      }
    }
  }
  buffer_ = std::make_unique<FdBuffer>(fd_);
  out_.rdbuf(buffer_.get());
}

AtomicFile::~AtomicFile() {
  if (committed_) return;
  if (fd_ >= 0 && fd_ != STDOUT_FILENO) ::close(fd_);
  if (!direct_ && !temporary_.empty()) {
    std::error_code ec;
    std::filesystem::remove(temporary_, ec);
    unregister_temporary(slot_);
  }
}

void AtomicFile::finish() {
  if (finished_) return;
  out_.flush();
  int code = buffer_->error();
  bool written = static_cast<bool>(out_) && code == 0;
  if (written && fd_ != STDOUT_FILENO) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      code = errno;
      written = false;
    }
  }
  if (!written) {
    const std::string place = direct_ ? "" : " in " + where(target_);
    throw IoError(shown_, "cannot be written" + place + (code != 0 ? " (" + reason(code) + ")" : ""));
  }
  finished_ = true;
}

void AtomicFile::publish() {
  if (committed_) return;
  if (!direct_) {
    std::error_code ec;
    std::filesystem::rename(temporary_, target_, ec);
    if (ec) throw IoError(shown_, "cannot be replaced in " + where(target_) + " (" + ec.message() + ")");
    unregister_temporary(slot_);
  }
  committed_ = true;
}

void AtomicFile::commit() {
  finish();
  publish();
}

void commit_together(std::initializer_list<AtomicFile*> files) {
  for (AtomicFile* file : files) {
    if (file != nullptr) file->finish();
  }
  for (AtomicFile* file : files) {
    if (file != nullptr) file->publish();
  }
}

void replace_file_atomically(const std::filesystem::path& target, const std::string& text, const std::string& shown,
                             Dash dash) {
  AtomicFile file(target, shown, dash);
  file.stream() << text;
  file.commit();
}

void remove_temporaries_on_signals() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGVTALRM, SIGPROF}) {
    struct sigaction current {};
    sigaction(signal_number, nullptr, &current);
    // An ignored signal (nohup, a shell's background job) stays ignored; a
    // handler someone else set (a sanitizer, Python) is left to them.
    if (current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_die;
    // No other signal breaks into the handler: a second one (Ctrl-C pressed
    // twice, SIGTERM after SIGINT) waits and then ends the program as the
    // first did, after the rows and temporaries are dealt with.
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal_number, &action, nullptr);
  }
}

void write_out_on_signals(void (*write_out)() noexcept) { write_out_at_signal.store(write_out); }

ChildProcessGuard::ChildProcessGuard(pid_t pid) { child_process.store(pid); }
ChildProcessGuard::~ChildProcessGuard() { child_process.store(0); }

bool same_existing_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.empty() || b.empty() || a == "-" || b == "-") return false;
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& name) {
  if (name.empty() || name == "-") return std::nullopt;
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0) return FileIdentity{true, info.st_dev, info.st_ino, {}};
  if (errno != ENOENT) return std::nullopt;  // not to be read or written anyway: that error is said by the run
  std::filesystem::path target;
  try {
    target = follow_links(name, name.string());
  } catch (const IoError&) {
    return std::nullopt;  // a loop of links, said when the run writes it
  }
  std::error_code ec;
  std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(target, ec), ec);
  if (ec) return std::nullopt;
  return FileIdentity{false, 0, 0, full.lexically_normal()};
}

bool names_one_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::optional<FileIdentity> x = file_identity(a);
  return x && x == file_identity(b);
}

}  // namespace austenite
