#include "apps/frontend/progress.hpp"

#include "numtext/numtext.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace austenite {
namespace {

constexpr int bar_cells = 24;
constexpr auto redraw_interval = std::chrono::milliseconds(100);

// Three significant figures for rates from 0.001 to millions per second.
std::string rate_text(double rate) {
  if (rate >= 100.0) return fixed_number(rate, 0);
  if (rate >= 10.0) return fixed_number(rate, 1);
  return significant(rate, 3);
}

}  // namespace

std::string progress_line(long done, long total, const std::string& unit, double elapsed_s) {
  // A total of zero or less counts as complete. The clamp keeps `filled` between 0 and bar_cells
  // even if `done` passes `total`; the unsigned casts below rely on that.
  const double share = total > 0 ? std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0) : 1.0;
  // Rounded down, so that 999 of 1000 shows 23 of the 24 cells and 99%, not a full bar.
  const int filled = static_cast<int>(share * bar_cells);
  std::string line = std::to_string(done) + '/' + std::to_string(total) + ' ' + unit + " [";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(bar_cells - filled), '.');
  char percent[16];
  std::snprintf(percent, sizeof percent, "] %3d%%", static_cast<int>(share * 100.0));
  line += percent;
  if (done > 0 && elapsed_s > 0.0) {
    const double rate = static_cast<double>(done) / elapsed_s;
    line += "  " + rate_text(rate) + "/s";
    // Assumes the average rate since the start: 200 of 1000 after 50 s is 4/s, which leaves 800 /
    // 4 = 200 s.
    if (done < total) line += "  " + clock_text(static_cast<double>(total - done) / rate) + " left";
    else line += "  " + clock_text(elapsed_s) + " in all";
  }
  return line;
}

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

Progress::Progress(long total, std::string unit, std::ostream& out, bool enabled)
    : total_(total), unit_(std::move(unit)), out_(out), enabled_(enabled), start_(Clock::now()), last_draw_(start_) {
  if (enabled_) {
    const std::lock_guard lock(mutex_);
    draw_locked(start_);
  }
}

Progress::Progress(long total, std::string unit)
    : Progress(total, std::move(unit), std::cerr, standard_error_is_terminal()) {}

Progress::~Progress() { finish(); }

void Progress::advance(long count) {
  const std::lock_guard lock(mutex_);
  // Counted even when nothing is drawn, so done() is right without a terminal.
  done_ += count;
  if (!enabled_ || finished_) return;
  const auto now = Clock::now();
  if (now - last_draw_ >= redraw_interval || done_ >= total_) draw_locked(now);
}

void Progress::finish() {
  const std::lock_guard lock(mutex_);
  if (finished_) return;
  finished_ = true;
  if (!enabled_) return;
  draw_locked(Clock::now());
  out_ << '\n' << std::flush;
}

void Progress::clear() {
  const std::lock_guard lock(mutex_);
  if (!enabled_ || finished_ || last_width_ == 0) return;
  out_ << '\r' << std::string(last_width_, ' ') << '\r' << std::flush;
  // Nothing is left on the line, so the next draw needs no padding and a second clear() does
  // nothing.
  last_width_ = 0;
}

long Progress::done() const {
  const std::lock_guard lock(mutex_);
  return done_;
}

void Progress::draw_locked(Clock::time_point now) {
  last_draw_ = now;
  const std::string line = progress_line(done_, total_, unit_, std::chrono::duration<double>(now - start_).count());
  // Blanks over what is left of a longer line before.
  const std::size_t pad = last_width_ > line.size() ? last_width_ - line.size() : 0;
  out_ << '\r' << line << std::string(pad, ' ') << std::flush;
  last_width_ = line.size();
}

}  // namespace austenite
