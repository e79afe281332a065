#include "datafiles/history_chunks.hpp"

#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"
#include "datafiles/schedule_text.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace austenite {
namespace {

// The carriage return counts as blank, so an empty line ending in CR LF, whose row still holds the
// CR, is passed over like a bare one.
bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f'; }

bool blank_line(std::string_view line) { return std::all_of(line.begin(), line.end(), is_blank); }

std::string at_line(long line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

}  // namespace

// Jumps from feed to feed with memchr. A last line without a feed adds nothing, and an empty view
// never enters the loop, so its pointer is not used.
std::size_t count_line_feeds(std::string_view text) {
  std::size_t feeds = 0;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (feed == nullptr) break;
    ++feeds;
    at = static_cast<const char*>(feed) + 1;
  }
  return feeds;
}

void parse_history_chunk(std::string_view text, long first_line, const HistoryColumns& columns, HistoryChunk& chunk) {
  chunk.runs.clear();
  chunk.time_s.clear();
  chunk.temperature_C.clear();
  chunk.fault.reset();
  // Rows of a heat-transfer export are some 25 bytes: room for most at once.
  chunk.time_s.reserve(text.size() / 24 + 1);
  chunk.temperature_C.reserve(text.size() / 24 + 1);
  const std::size_t fields = columns.header.size();
  const auto id_col = static_cast<std::size_t>(columns.id);
  CsvRecordSplitter record;
  long line = first_line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t feed = std::min(text.find('\n', at), text.size());
    const std::string_view row = text.substr(at, feed - at);
    at = feed + 1;
    const long here = line++;
    if (row.size() > longest_line) {
      chunk.fault = at_line(here, "longer than " + std::to_string(longest_line >> 20) +
                                      " MiB: not a line of this file (no line ends?)");
      break;
    }
    if (blank_line(row)) continue;
    if (!record.split(row, fields)) {
      chunk.fault = at_line(here, record.fault());
      break;
    }
    const std::string_view id = record.fields()[id_col];
    if (id.empty()) {
      chunk.fault = at_line(here, "the id is empty");
      break;
    }
    if (chunk.runs.empty() || chunk.runs.back().id != id) {
      HistoryChunk::Run run;
      run.id = std::string(id);
      run.first_line = here;
      run.begin = chunk.time_s.size();
      chunk.runs.push_back(std::move(run));
    }
    HistoryChunk::Run& run = chunk.runs.back();
    const bool first_row = run.rows == 0;
    ++run.rows;
    run.last_line = here;
    const auto field_of = [&](int col) { return record.fields()[static_cast<std::size_t>(col)]; };
    const bool segments_row = columns.schedule >= 0 && !field_of(columns.schedule).empty();
    // A schedule is a history of one row: the row that mixes it with points,
    // and every row of the run after it, add nothing.
    if (run.mixed) continue;
    if (!first_row && (segments_row || run.segments)) {
      if (run.error.empty()) run.error = columns.file + " " + at_line(here, history_schedule_mixed_error(run.id));
      run.mixed = true;
      continue;
    }
    if (segments_row) {
      run.segments = true;
      if (columns.time >= 0 && (!field_of(columns.time).empty() || !field_of(columns.temperature).empty())) {
        run.error = columns.file + " " + at_line(here, history_schedule_and_point);
      } else if (std::string bad =
                     history_schedule_points(field_of(columns.schedule), chunk.time_s, chunk.temperature_C);
                 !bad.empty()) {
        run.error = columns.file + " " + at_line(here, bad);
      }
      run.end = chunk.time_s.size();
      continue;
    }
    if (columns.time < 0) {
      if (run.error.empty()) {
        run.error = columns.file + " " + at_line(here, history_no_schedule);
        run.first_row_unreadable = first_row;
      }
      chunk.time_s.push_back(std::numeric_limits<double>::quiet_NaN());
      chunk.temperature_C.push_back(std::numeric_limits<double>::quiet_NaN());
      run.end = chunk.time_s.size();
      continue;
    }
    // A value that does not read fails its history, not the file; only the
    // first fault of a run is kept, and so only that one is put in words.
    std::string unreadable;
    const auto value = [&](int col) {
      const std::string_view field = record.fields()[static_cast<std::size_t>(col)];
      if (!field.empty()) {
        if (const std::optional<double> number = parse_decimal(field)) return *number;
      }
      if (run.error.empty() && unreadable.empty()) {
        unreadable = columns.file + " " +
                     at_line(here, csv_number_fault(columns.header[static_cast<std::size_t>(col)], field));
      }
      return std::numeric_limits<double>::quiet_NaN();
    };
    const double time = value(columns.time);
    const double temperature = value(columns.temperature);
    if (run.error.empty()) {
      if (!unreadable.empty()) {
        run.error = std::move(unreadable);
        run.first_row_unreadable = first_row;
      } else if (run.end > run.begin && time < chunk.time_s.back()) {
        run.error = columns.file + " " + at_line(here, history_order_error(time, chunk.time_s.back()));
      } else if (std::string bad = history_point_error(time, temperature); !bad.empty()) {
        run.error = columns.file + " " + at_line(here, bad);
      }
    }
    chunk.time_s.push_back(time);
    chunk.temperature_C.push_back(temperature);
    run.end = chunk.time_s.size();
  }
}

ChunkedHistoryReader::ChunkedHistoryReader(std::istream& in, std::string name, ChunkRunner run)
    : ChunkedHistoryReader(in, std::move(name), std::move(run), Sizes{}) {}

ChunkedHistoryReader::ChunkedHistoryReader(std::istream& in, std::string name, ChunkRunner run, Sizes sizes)
    : in_(in), run_(std::move(run)), sizes_(sizes), ids_(in) {
  // The header as every CSV of ours is read; the rows after it in windows.
  const CsvReader csv(in, name);
  columns_.file = std::move(name);
  columns_.id = csv.column(history_id_column);
  columns_.schedule = csv.optional_column(history_schedule_column);
  // Beside a schedule column the points' columns may be left out, but not one of them alone.
  const bool points_left_out = columns_.schedule >= 0 && csv.optional_column(history_time_column) < 0 &&
                               csv.optional_column(history_temperature_column) < 0;
  columns_.time = points_left_out ? -1 : csv.column(history_time_column);
  columns_.temperature = points_left_out ? -1 : csv.column(history_temperature_column);
  columns_.header = csv.header();
  next_line_ = csv.line_number() + 1;
  sizes_.chunk_bytes = std::max<std::size_t>(sizes_.chunk_bytes, 1);
  sizes_.window_chunks = std::max<std::size_t>(sizes_.window_chunks, 1);
}

bool ChunkedHistoryReader::read_window() {
  used_ = 0;
  chunk_ = 0;
  run_index_ = 0;
  if (read_all_) return false;
  const std::size_t window = sizes_.chunk_bytes * sizes_.window_chunks;
  std::size_t target = std::max(window, held_ + 1);
  std::size_t whole = 0;         // bytes of the window: whole lines
  std::size_t searched = held_;  // bytes known to hold no line feed: the start of a line, from the last window
  bool unreadable = false;
  for (;;) {
    if (capacity_ < target) {
      auto larger = std::make_unique<char[]>(target);
      if (held_ > 0) std::memcpy(larger.get(), buffer_.get(), held_);
      buffer_ = std::move(larger);
      capacity_ = target;
    }
    while (held_ < target && !read_all_) {
      in_.read(buffer_.get() + held_, static_cast<std::streamsize>(target - held_));
      held_ += static_cast<std::size_t>(in_.gcount());
      if (held_ < target) read_all_ = true;
    }
    if (read_all_) {
      unreadable = in_.bad();
      whole = held_;
      break;
    }
    const char* const start = buffer_.get();
    // Searched backwards, so the first line feed met is the window's last and everything up to it
    // is whole lines. The search stops at `searched`, since the bytes before it are known to hold
    // none.
    const char* feed = start + held_;
    while (feed > start + searched && feed[-1] != '\n') --feed;
    if (feed > start + searched) {
      whole = static_cast<std::size_t>(feed - start);
      break;
    }
    searched = held_;
    if (held_ > longest_line) {
      // A line with no end in sight: its fault is the window's last word.
      whole = held_;
      read_all_ = true;
      break;
    }
    // A line longer than the window: read on until it ends.
    target = std::max(held_ + window, 2 * held_);
  }

  // The chunks, each ending at a line feed (but the file's last).
  const std::string_view text(buffer_.get(), whole);
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at + sizes_.chunk_bytes;
    // The search starts at the piece's last byte, not after it, so a piece that already ends in a
    // line feed is not stretched by another line. With 4-byte chunks and lines of 3 bytes, feed
    // included, the first search starts at byte 3, finds the feed at 5 and makes a piece of 6
    // bytes.
    end = end >= text.size() ? text.size() : std::min(text.find('\n', end - 1), text.size() - 1) + 1;
    pieces.push_back(text.substr(at, end - at));
    at = end;
  }
  const auto each = [&](const std::function<void(std::size_t)>& body) {
    if (run_) {
      run_(pieces.size(), body);
    } else {
      for (std::size_t k = 0; k < pieces.size(); ++k) body(k);
    }
  };
  std::vector<long> first_lines(pieces.size());
  std::vector<std::size_t> feeds(pieces.size());
  each([&](std::size_t k) { feeds[k] = count_line_feeds(pieces[k]); });
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    first_lines[k] = next_line_;
    next_line_ += static_cast<long>(feeds[k]);
  }
  // Grown before the bodies run: each then fills an element of its own, and none is moved while
  // another thread writes to it.
  if (chunks_.size() < pieces.size()) chunks_.resize(pieces.size());
  used_ = pieces.size();
  each([&](std::size_t k) { parse_history_chunk(pieces[k], first_lines[k], columns_, chunks_[k]); });
  unreadable_ = unreadable;

  // What follows the window's last line feed is the start of the next window.
  std::memmove(buffer_.get(), buffer_.get() + whole, held_ - whole);
  held_ -= whole;
  return used_ > 0;
}

// The pointer leads into chunks_ and holds only until another window is parsed over it. A chunk's
// fault is thrown once its runs are taken, because those rows stand before it in the file.
const HistoryChunk::Run* ChunkedHistoryReader::peek() {
  for (;;) {
    if (chunk_ < used_) {
      const HistoryChunk& chunk = chunks_[chunk_];
      if (run_index_ < chunk.runs.size()) return &chunk.runs[run_index_];
      if (chunk.fault) throw IoError(columns_.file, *chunk.fault);
      ++chunk_;
      run_index_ = 0;
      continue;
    }
    // The stream that failed after its last window is a fault of the file
    // once every row read before it is taken.
    if (!unreadable_ && read_window()) continue;
    if (unreadable_) throw IoError(columns_.file, "cannot be read");
    return nullptr;
  }
}

void ChunkedHistoryReader::join(History& h, bool segments, bool& mixed, const HistoryChunk& chunk,
                                const HistoryChunk::Run& run) const {
  // A history in segments is its one row: a run that goes on with it, or a
  // schedule that goes on with points, mixes them, and from there on nothing
  // adds to the history.
  if (mixed) return;
  if (segments || run.segments) {
    if (h.error.empty()) h.error = columns_.file + " " + at_line(run.first_line, history_schedule_mixed_error(h.id));
    mixed = true;
    return;
  }
  mixed = run.mixed;
  // The run goes on with the history of the chunk before: its first row had
  // no time before it within its chunk to be checked against.
  if (h.error.empty()) {
    const double time = chunk.time_s[run.begin];
    if (run.first_row_unreadable) {
      h.error = run.error;
    } else if (!h.time_s.empty() && time < h.time_s.back()) {
      h.error = columns_.file + " " + at_line(run.first_line, history_order_error(time, h.time_s.back()));
    } else {
      h.error = run.error;
    }
  }
  const auto begin = static_cast<std::ptrdiff_t>(run.begin);
  const auto end = static_cast<std::ptrdiff_t>(run.end);
  h.time_s.insert(h.time_s.end(), chunk.time_s.begin() + begin, chunk.time_s.begin() + end);
  h.temperature_C.insert(h.temperature_C.end(), chunk.temperature_C.begin() + begin,
                         chunk.temperature_C.begin() + end);
}

bool ChunkedHistoryReader::next(History& h) {
  if (at_end_) return false;
  const HistoryChunk::Run* run = peek();
  if (run == nullptr) {
    at_end_ = true;
    if (histories_ == 0) {
      throw IoError(columns_.file, history_file_empty);
    }
    return false;
  }
  if (checks_ids_) {
    const long first = run->first_line;
    const auto earlier = [&](const std::string& id) {
      std::optional<IdsMet::Span> found;
      ids_.read_again([&] {
        ChunkedHistoryReader again(ids_.stream(), columns_.file, {}, sizes_);
        again.checks_ids_ = false;
        History h;
        while (!found && again.next(h) && h.first_line < first) {
          if (h.id == id) found = IdsMet::Span{h.first_line, again.last_line_};
        }
      });
      return found;
    };
    if (const auto before = ids_.check(run->id, earlier)) {
      throw IoError(columns_.file, at_line(run->first_line, history_id_back_error(run->id, before->first, before->last)));
    }
  }
  {
    const HistoryChunk& chunk = chunks_[chunk_];
    const auto begin = static_cast<std::ptrdiff_t>(run->begin);
    const auto end = static_cast<std::ptrdiff_t>(run->end);
    h.id = run->id;
    h.first_line = run->first_line;
    h.error = run->error;
    h.time_s.assign(chunk.time_s.begin() + begin, chunk.time_s.begin() + end);
    h.temperature_C.assign(chunk.temperature_C.begin() + begin, chunk.temperature_C.begin() + end);
  }
  const bool segments = run->segments;
  bool mixed = run->mixed;
  long last = run->last_line;
  ++run_index_;
  for (;;) {
    const HistoryChunk::Run* more = peek();
    if (more == nullptr) {
      at_end_ = true;
      break;
    }
    if (more->id != h.id) break;
    join(h, segments, mixed, chunks_[chunk_], *more);
    last = more->last_line;
    ++run_index_;
  }
  if (checks_ids_) ids_.add(h.id, IdsMet::Span{h.first_line, last});
  last_line_ = last;
  ++histories_;
  return true;
}

}  // namespace austenite
