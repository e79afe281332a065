#include "datafiles/outdat2.hpp"

#include "datafiles/atomic_file.hpp"
#include "datafiles/io_error.hpp"
#include "numtext/numtext.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace austenite {

// The lines held for the file, where the signal handler can reach them. Only
// whole lines are counted in `filled`: a line is copied in first and counted
// after, so a handler that breaks into the copy writes the lines before it.
// Whoever writes them out (the table, or the handler) holds `busy`.
struct Outdat2File::Held {
  static constexpr std::size_t capacity = 64 * 1024;
  std::atomic<int> fd{-1};
  std::atomic<std::size_t> filled{0};
  std::atomic<bool> busy{false};
  off_t written = 0;  // bytes in the file so far
  char lines[capacity];
};

namespace {

using Held = Outdat2File::Held;

[[noreturn]] void write_failed(const char* what) {
  const int code = errno;
  throw IoError(outputfile_name, std::string(what) + (code != 0 ? std::string(": ") + std::strerror(code) : ""));
}

// The tables open now, for the signal handler: fixed storage, since a handler
// may neither allocate nor lock.
std::array<std::atomic<Held*>, 16> open_tables{};

void register_table(Held* held) {
  for (auto& slot : open_tables) {
    Held* empty = nullptr;
    if (slot.compare_exchange_strong(empty, held)) return;
  }
  // More than 16 at once: this one's rows are not written out on a signal.
}

void unregister_table(Held* held) {
  for (auto& slot : open_tables) {
    Held* mine = held;
    if (slot.compare_exchange_strong(mine, nullptr)) return;
  }
}

// Writes `size` bytes to the table's file, the caller holding `busy`. When the
// system takes only part of them, the file is cut back to its last whole line,
// so that a full disk or a file-size limit leaves no half row. Returns 0, or
// the errno of the failure (-1 when the system gave none). Async-signal-safe.
int write_block(Held& held, const char* data, std::size_t size) {
  const int fd = held.fd.load();
  std::size_t at = 0;
  while (at < size) {
    errno = 0;
    const ssize_t n = ::write(fd, data + at, size - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int code = errno != 0 ? errno : -1;
      std::size_t whole = at;
      while (whole > 0 && data[whole - 1] != '\n') --whole;
      if (whole < at) {
        while (::ftruncate(fd, held.written + static_cast<off_t>(whole)) != 0 && errno == EINTR) {
        }
      }
      held.written += static_cast<off_t>(whole);
      return code;
    }
    at += static_cast<std::size_t>(n);
  }
  held.written += static_cast<off_t>(size);
  return 0;
}

// The signal handler's part: every open table's whole lines written out. A
// table's own write on another thread is let finish first (this thread's are
// made with the signals blocked, so none is under way here). `busy` is kept
// afterwards: the program ends, and nothing more is written.
void write_out_open_tables() noexcept {
  const int saved_errno = errno;
  for (auto& slot : open_tables) {
    Held* held = slot.load();
    if (held == nullptr) continue;
    bool claimed = false;
    for (int tries = 0; tries < 2000 && !claimed; ++tries) {
      claimed = !held->busy.exchange(true, std::memory_order_acquire);
      if (!claimed) {
        const timespec pause{0, 500'000};
        ::nanosleep(&pause, nullptr);
      }
    }
    if (claimed && held->fd.load() >= 0) write_block(*held, held->lines, held->filled.load(std::memory_order_acquire));
  }
  errno = saved_errno;
}

// The signals blocked in this thread while it writes: no handler breaks into a
// block half sent.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

// `busy` held for the table's own writes. It is taken from a signal handler
// only on its way to end the program: then this waits for the end.
class Claimed {
 public:
  explicit Claimed(Held& held) : held_(held) {
    while (held_.busy.exchange(true, std::memory_order_acquire)) sched_yield();
  }
  ~Claimed() { held_.busy.store(false, std::memory_order_release); }
  Claimed(const Claimed&) = delete;
  Claimed& operator=(const Claimed&) = delete;

 private:
  Held& held_;
};

}  // namespace

Outdat2File::Outdat2File(std::chrono::steady_clock::duration interval) : interval_(interval) {}

Outdat2File::~Outdat2File() {
  if (held_ == nullptr) return;
  if (is_open()) {
    // On the way out of a failed run: its rows are kept.
    if (!broken_) {
      try {
        write_held(nullptr, 0);
      } catch (const std::exception&) {
        // The run has failed already; its own error is the one reported.
      }
    }
    ::close(take_fd());
  }
  unregister_table(held_.get());
}

int Outdat2File::take_fd() {
  const SignalsBlocked blocked;
  const Claimed claimed(*held_);
  return held_->fd.exchange(-1);
}

bool Outdat2File::is_open() const { return held_ != nullptr && held_->fd.load(std::memory_order_relaxed) >= 0; }

void Outdat2File::open(const std::filesystem::path& path) {
  if (is_open()) close();
  errno = 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0 && errno == ELOOP) {
    throw IoError(outputfile_name,
                  "is a symbolic link: refused (the table is written only as a file of the run directory; remove "
                  "the link)");
  }
  if (fd < 0) write_failed("cannot be created");
  if (held_ == nullptr) {
    held_.reset(new Held);  // the lines themselves left unset
    register_table(held_.get());
    write_out_on_signals(write_out_open_tables);
  }
  held_->filled.store(0);
  held_->written = 0;
  held_->fd.store(fd);
  broken_ = false;
  due_ = {};  // the first line is written at once
}

// After a write that failed, no later row is written: the table would have a gap.
void Outdat2File::refuse_if_broken() const {
  if (!broken_) return;
  errno = 0;
  write_failed("cannot be written: an earlier row could not be written");
}

void Outdat2File::write_held(const char* line, std::size_t size) {
  int failure = 0;
  {
    const SignalsBlocked blocked;
    const Claimed claimed(*held_);
    const std::size_t filled = held_->filled.load(std::memory_order_relaxed);
    failure = write_block(*held_, held_->lines, filled);
    if (failure == 0 && size > 0) failure = write_block(*held_, line, size);
    held_->filled.store(0, std::memory_order_release);
  }
  if (failure != 0) {
    broken_ = true;
    errno = failure > 0 ? failure : 0;
    write_failed("cannot be written");
  }
}

void Outdat2File::write_line(const std::string& line) {
  if (!is_open()) {
    errno = EBADF;
    write_failed("cannot be written");
  }
  refuse_if_broken();
  Held& held = *held_;
  const std::size_t size = line.size() + 1;
  const std::size_t filled = held.filled.load(std::memory_order_relaxed);
  if (size > Held::capacity) {
    const std::string text = line + '\n';  // longer than the memory for lines: written through
    write_held(text.data(), text.size());
  } else {
    std::size_t at = filled;
    if (filled + size > Held::capacity) {
      write_held(nullptr, 0);
      at = 0;
    }
    std::memcpy(held.lines + at, line.data(), line.size());
    held.lines[at + line.size()] = '\n';
    held.filled.store(at + size, std::memory_order_release);
  }
  const auto now = std::chrono::steady_clock::now();
  if (now >= due_) {
    write_held(nullptr, 0);
    due_ = now + interval_;
  }
}

void Outdat2File::flush() {
  if (!is_open() || held_->filled.load(std::memory_order_relaxed) == 0) return;
  refuse_if_broken();
  write_held(nullptr, 0);
}

void Outdat2File::close() {
  // As a stream's close: a table that is not open cannot be closed.
  if (!is_open()) {
    errno = 0;
    write_failed("cannot be closed");
  }
  flush();
  const int fd = take_fd();
  errno = 0;
  if (::close(fd) != 0) write_failed("cannot be closed");
}

std::string results_header() {
  return " Time /s  Temp./C  Vaus   Vpearl   Vfer    Vpfr    Vpcm     Total";
}

void append_results_row(std::string& row, double time, double temp, double vaus, double vper, double vffr,
                        double vpfr, double vpcm, double vtot) {
  // The row's 66 characters composed in place: the fields, the blanks between them.
  char text[80];
  char* at = text;
  const auto blanks = [&](int n) {
    for (int k = 0; k < n; ++k) *at++ = ' ';
  };
  blanks(1);
  at = put_fixed_field(at, time, 6, 2);
  blanks(3);
  at = put_fixed_field(at, temp, 6, 1);
  for (const double fraction : {vaus, vper, vffr, vpfr, vpcm}) {
    blanks(2);
    at = put_fixed_field(at, fraction, 6, 4);
  }
  blanks(4);
  at = put_fixed_field(at, vtot, 6, 4);
  row.append(text, at);
}

std::string results_row(double time, double temp, double vaus, double vper, double vffr, double vpfr,
                        double vpcm, double vtot) {
  std::string row;
  row.reserve(80);  // one allocation for the whole row
  append_results_row(row, time, temp, vaus, vper, vffr, vpfr, vpcm, vtot);
  return row;
}

void outdat2(const double& time, const double& temp, const double& vaus, const double& vper, const double& vffr,
             const double& vpfr, const double& vpcm, int mode, Outdat2Memory& memory, const RunContext& ctx) {
  switch (mode) {
    case 0: {
      console_line(ctx.console, std::string("Output data stored in \"") + outputfile_name + "\" ");
      const auto path = ctx.file(outputfile_name);
      std::error_code ec;
      if (std::filesystem::is_directory(path, ec)) {
        throw IoError(outputfile_name, "cannot be created: a directory of that name stands there");
      }
      memory.file.open(path);
      memory.file.write_line(results_header());
      break;
    }
    case 1:
      memory.vtot = (vaus + vper) + vffr;
      // The row in the table's own buffer: no allocation per row.
      memory.row.clear();
      append_results_row(memory.row, time, temp, vaus, vper, vffr, vpfr, vpcm, memory.vtot);
      memory.file.write_line(memory.row);
      break;
    case 2:
      memory.file.close();
      break;
    default:
      break;
  }
}

}  // namespace austenite
