#include "atomic_file.hpp"

#include "io_error.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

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
  for (Slot& slot : slots) {
    if (slot.used.load()) ::unlink(slot.path);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

std::string reason(int code) { return std::generic_category().message(code); }

std::string where(const std::filesystem::path& target) {
  const auto dir = target.parent_path();
  return dir.empty() ? std::string(".") : dir.string();
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target, std::string shown)
    : target_(std::move(target)), shown_(std::move(shown)) {
  std::error_code ec;
  // Known at once rather than at the rename, after all the work.
  if (std::filesystem::is_directory(target_, ec)) {
    throw IoError(shown_, "cannot be replaced in " + where(target_) + " (" + reason(EISDIR) + ")");
  }
  std::random_device entropy;
  int fd = -1;
  int open_error = 0;
  constexpr int attempts = 16;
  for (int attempt = 0; attempt < attempts && fd < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp.%08x", static_cast<unsigned>(entropy()));
    temporary_ = target_;
    temporary_ += suffix;
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    open_error = errno;
    if (fd < 0 && open_error != EEXIST) break;
  }
  if (fd < 0) throw IoError(shown_, "cannot be created in " + where(target_) + " (" + reason(open_error) + ")");
  ::close(fd);
  slot_ = register_temporary(temporary_);
  out_.open(temporary_, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out_) {
    std::filesystem::remove(temporary_, ec);
    unregister_temporary(slot_);
    throw IoError(shown_, "cannot be created in " + where(target_));
  }
}

AtomicFile::~AtomicFile() {
  if (committed_) return;
  out_.close();
  std::error_code ec;
  std::filesystem::remove(temporary_, ec);
  unregister_temporary(slot_);
}

void AtomicFile::commit() {
  errno = 0;
  out_.flush();
  bool written = static_cast<bool>(out_);
  out_.close();
  written = written && static_cast<bool>(out_);
  if (!written) {
    const int code = errno;
    throw IoError(shown_, "cannot be written in " + where(target_) + (code != 0 ? " (" + reason(code) + ")" : ""));
  }
  std::error_code ec;
  std::filesystem::rename(temporary_, target_, ec);
  if (ec) throw IoError(shown_, "cannot be replaced in " + where(target_) + " (" + ec.message() + ")");
  committed_ = true;
  unregister_temporary(slot_);
}

void replace_file_atomically(const std::filesystem::path& target, const std::string& text, const std::string& shown) {
  AtomicFile file(target, shown);
  file.stream() << text;
  file.commit();
}

void remove_temporaries_on_signals() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_die;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace austenite
