#pragma once
// A progress bar for the tools that run many cases, on standard error:
//
//   morvane-cht: [##########--------------] 7/16 rates, 2.3 rates/s, 0:04 left
//
// drawn over itself on one line, at most ten times a second, and only where
// the stream is a terminal: a redirected standard error (a log file, a batch
// job) gets nothing at all. Workers on any thread call advance(); the bar is
// cleared again when the work is done or the Progress goes out of scope.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>

namespace austenite {

class Progress {
 public:
  // `program` starts the line, `items` names what is counted ("rates",
  // "histories"); `total` of them are to be done. Draws on `out` only when
  // `enabled`.
  Progress(std::string program, std::string items, std::size_t total, std::ostream& out, bool enabled);
  // On standard error when it is a terminal.
  Progress(std::string program, std::string items, std::size_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `count` more items done. Thread-safe.
  void advance(std::size_t count = 1);
  // Clears the bar; further calls draw nothing.
  void finish();

  std::size_t done() const;

 private:
  void draw(bool force);

  std::string program_;
  std::string items_;
  std::size_t total_;
  std::ostream& out_;
  bool enabled_;
  bool drawn_ = false;
  std::size_t done_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
  mutable std::mutex mutex_;
};

// Whether standard error is a terminal.
bool stderr_is_terminal();

// The text of the bar (without the carriage return): `done` of `total` after
// `elapsed_s` seconds. The rate and the time left appear once something is done.
std::string progress_line(const std::string& program, const std::string& items, std::size_t done, std::size_t total,
                          double elapsed_s);

}  // namespace austenite
