#include "progress.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>

namespace austenite {
namespace {

constexpr int bar_width = 24;                        // characters between the brackets
constexpr std::chrono::milliseconds redraw_every{100};  // at most ten redraws a second
constexpr const char* clear_to_end = "\x1b[K";       // ANSI: erase the rest of the line

std::string clock_text(double seconds) {
  const long s = std::lround(seconds);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  }
  return text;
}

std::string rate_text(double per_second) {
  char text[32];
  if (per_second >= 100.0) {
    std::snprintf(text, sizeof text, "%.0f", per_second);
  } else if (per_second >= 1.0) {
    std::snprintf(text, sizeof text, "%.1f", per_second);
  } else {
    std::snprintf(text, sizeof text, "%.2g", per_second);
  }
  return text;
}

}  // namespace

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

std::string progress_line(const std::string& program, const std::string& items, std::size_t done, std::size_t total,
                          double elapsed_s) {
  const std::size_t shown = done < total ? done : total;
  const int filled = total == 0 ? bar_width : static_cast<int>((shown * bar_width) / total);
  std::string line = program + ": [" + std::string(filled, '#') + std::string(bar_width - filled, '-') + "] " +
                     std::to_string(shown) + "/" + std::to_string(total) + " " + items;
  if (shown > 0 && elapsed_s > 0.0) {
    const double per_second = static_cast<double>(shown) / elapsed_s;
    line += ", " + rate_text(per_second) + " " + items + "/s";
    const double left = static_cast<double>(total - shown) / per_second;
    line += ", " + clock_text(left) + " left";
  }
  return line;
}

Progress::Progress(std::string program, std::string items, std::size_t total, std::ostream& out, bool enabled)
    : program_(std::move(program)),
      items_(std::move(items)),
      total_(total),
      out_(out),
      enabled_(enabled),
      start_(std::chrono::steady_clock::now()),
      last_draw_(start_) {
  std::lock_guard lock(mutex_);
  draw(true);
}

Progress::Progress(std::string program, std::string items, std::size_t total)
    : Progress(std::move(program), std::move(items), total, std::cerr, stderr_is_terminal()) {}

Progress::~Progress() { finish(); }

void Progress::advance(std::size_t count) {
  std::lock_guard lock(mutex_);
  done_ += count;
  draw(done_ >= total_);
}

void Progress::finish() {
  std::lock_guard lock(mutex_);
  if (enabled_ && drawn_) out_ << '\r' << clear_to_end << std::flush;
  enabled_ = false;
}

std::size_t Progress::done() const {
  std::lock_guard lock(mutex_);
  return done_;
}

void Progress::draw(bool force) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - last_draw_ < redraw_every) return;
  last_draw_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  out_ << '\r' << progress_line(program_, items_, done_, total_, elapsed) << clear_to_end << std::flush;
  drawn_ = true;
}

}  // namespace austenite
