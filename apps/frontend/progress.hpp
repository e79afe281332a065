#pragma once
// A progress bar for the tools that run many cases: done/total, the share done,
// the rate and the time left, redrawn in place on one line of standard error.
// It draws only when standard error is a terminal, so logs, pipes and batch
// jobs see nothing of it.
//
//   1234/10000 histories [######..................]  12%  456/s  0:01:23 left
//
// advance() may be called from any thread; the line is redrawn at most ten
// times a second and once more at the end.

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>

namespace austenite {

// The text of the bar (without the carriage return): `done` of `total` cases
// called `unit`, after `elapsed_s` seconds. The rate and the time left are shown
// once anything is done and time has passed.
std::string progress_line(long done, long total, const std::string& unit, double elapsed_s);

// Whether standard error is a terminal.
bool standard_error_is_terminal();

class Progress {
 public:
  // Draws on `out` when `enabled`; the tools pass standard_error_is_terminal().
  Progress(long total, std::string unit, std::ostream& out, bool enabled);
  // On standard error when it is a terminal.
  Progress(long total, std::string unit);
  ~Progress();  // ends the line, as finish()
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void advance(long count = 1);
  // Blanks the bar's line, so that a message can be written on it; the next
  // redraw brings the bar back below the message.
  void clear();
  // Draws the last state and ends the line; further calls do nothing.
  void finish();
  long done() const;
  bool enabled() const { return enabled_; }

 private:
  using Clock = std::chrono::steady_clock;
  void draw_locked(Clock::time_point now);

  long total_;
  std::string unit_;
  std::ostream& out_;
  bool enabled_;
  bool finished_ = false;
  long done_ = 0;
  Clock::time_point start_;
  Clock::time_point last_draw_;
  std::size_t last_width_ = 0;
  mutable std::mutex mutex_;
};

}  // namespace austenite
