#pragma once
// Histories of the long layout (histories.hpp) read in chunks that can be
// parsed at once, on as many threads as the caller gives: the reader of a
// study of millions of rows.
//
// A record of our CSV never spans lines, so the text is cut at line feeds:
// a window of the file (a few MiB, so memory does not grow with the study) is
// read whole and cut into chunks; the line feeds of every chunk are counted
// first, so that each chunk knows the number of its first line, and then every
// chunk is parsed on its own into runs of rows of one id. The runs are joined
// in file order into histories, across chunks and windows, with the checks a
// chunk cannot make alone: a history's time going back across the cut, an id
// that comes back after another id has begun, the fault that comes first.
//
// The result is that of HistoryReader for the long layout, message for
// message: the same histories, the same `error` of each, and the same IoError
// at the same point of the reading when the file has a fault of its structure.

#include "datafiles/csv.hpp"
#include "datafiles/histories.hpp"

#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace austenite {

// Runs body(k) for every k in 0..count-1 and returns when all have returned,
// on whatever threads it has (the bodies share nothing). Empty: one after
// another on the calling thread.
using ChunkRunner = std::function<void(std::size_t count, const std::function<void(std::size_t)>& body)>;

// What a history's rows need of the header: the file's name for the messages,
// the header's columns and where the id, the time and the temperature stand.
struct HistoryColumns {
  std::string file;
  std::vector<std::string> header;
  int id = 0, time = 0, temperature = 0;
  int schedule = -1;  // the column of histories in segments; -1: none (time and temperature -1: only that)
};

// The rows of one chunk of the text, in runs of one id each.
struct HistoryChunk {
  struct Run {
    std::string id;
    long first_line = 0, last_line = 0;
    std::size_t begin = 0, end = 0;  // its rows' values in time_s and temperature_C
    // The first fault of its values as HistoryReader states it, as far as the
    // chunk can tell: a run that continues a history of the chunk before has
    // its first row's time checked against that history when they are joined.
    std::string error;
    bool first_row_unreadable = false;  // `error` is of its first row: a field that is not a number
    bool segments = false;              // its first row gives the history's schedule: the points are its
    bool mixed = false;                 // a row mixed a schedule with points: none after it is kept
    std::size_t rows = 0;
  };
  std::vector<Run> runs;
  std::vector<double> time_s, temperature_C;
  // The fault of the file's structure ("line N: ...", as the IoError's detail)
  // that ends the chunk's rows: a row with another number of fields than the
  // header, a fault of quoting, an empty id, a line beyond longest_line.
  std::optional<std::string> fault;
};

// Line feeds in `text`.
std::size_t count_line_feeds(std::string_view text);

// Parses `text`, whole lines whose first is line `first_line` of the file (the
// last may have no line feed), into `chunk`, whose storage is reused.
void parse_history_chunk(std::string_view text, long first_line, const HistoryColumns& columns, HistoryChunk& chunk);

class ChunkedHistoryReader {
 public:
  struct Sizes {
    std::size_t chunk_bytes = std::size_t{512} << 10;  // of a chunk, cut at the next line feed
    std::size_t window_chunks = 32;                    // chunks read and parsed at once
  };

  // Reads the header (IoError when the file is empty or a column is missing,
  // as HistoryReader).
  ChunkedHistoryReader(std::istream& in, std::string name, ChunkRunner run = {});
  ChunkedHistoryReader(std::istream& in, std::string name, ChunkRunner run, Sizes sizes);

  // The next history, in file order; false at the end. IoError at a fault of
  // the file, and for a file with no history at all, as HistoryReader.
  bool next(History& history);

  long histories() const { return histories_; }
  const std::string& name() const { return columns_.file; }

 private:
  const HistoryChunk::Run* peek();
  bool read_window();
  // Joins `run` to the history `h` of the runs before it (`segments`: given by
  // its schedule; `mixed`: a row has mixed a schedule with points, nothing
  // more is kept).
  void join(History& h, bool segments, bool& mixed, const HistoryChunk& chunk, const HistoryChunk::Run& run) const;

  std::istream& in_;
  ChunkRunner run_;
  Sizes sizes_;
  HistoryColumns columns_;
  long next_line_ = 0;  // of the first line not yet in a window
  bool read_all_ = false;
  // The text read: a window of whole lines, then the start of the next line.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0, held_ = 0;
  std::vector<HistoryChunk> chunks_;  // of the window: the first `used_` (their storage kept from window to window)
  std::size_t used_ = 0;
  std::size_t chunk_ = 0, run_index_ = 0;
  bool unreadable_ = false;  // the stream failed after the last window
  bool at_end_ = false;
  long histories_ = 0;
  IdsMet ids_;
  bool checks_ids_ = true;  // false for the reading again that confirms a digest
  long last_line_ = 0;      // of the last history handed out
};

}  // namespace austenite
