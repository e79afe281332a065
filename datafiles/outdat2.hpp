#pragma once
// outdat2: the results table "outputfile2" in the working directory.
//
//   mode 0  announce the file on the console, create or replace it, write the
//           header line;
//   mode 1  write one row: time (s), temperature (deg C), the austenite, pearlite
//           and ferrite fractions, the two further fraction columns, and their
//           total (vaus + vper) + vffr;
//   mode 2  close the table;
//   any other mode does nothing.
//
// The rows are held in memory and written in blocks, not one write per row,
// keeping what writing each row through at once gave:
//   - a run that stops on a failure (an exception of any kind: an IoError, a
//     refused value, a failing model) keeps every row made before it: the
//     table is written out when it is closed and when it is destroyed on the
//     way out of a failed run;
//   - a run ended by a catchable signal (SIGINT, SIGTERM, SIGHUP, SIGPIPE,
//     SIGXFSZ, ... as remove_temporaries_on_signals() handles them) keeps every
//     complete row made before the signal, and never a half or a repeated row:
//     the handler writes out the whole rows still held, and a block is written
//     with those signals blocked, so that the handler never sees it half sent;
//   - a watcher of a long run (tail -f outputfile2) sees rows come: the header
//     at once, then the rows held whenever a row comes 50 ms or more after the
//     last write (so in blocks at least 20 times a second while the run makes
//     rows), whenever 64 KiB are held, and at the end. A row followed by a
//     long pause of the run shows with the next row.
// What only a SIGKILL, a crash or a power cut stops loses the rows held: those
// made since the last write. A block that cannot be written (a full disk) is an
// IoError naming the file; a row cut by it is taken off again, so the file
// ends on a whole row, and nothing more is written to it. An "outputfile2"
// that is a symbolic link is refused.

#include "datafiles/run_context.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace austenite {

inline constexpr const char* outputfile_name = "outputfile2";

// The open table: a file descriptor, opened without following a symbolic link
// (a link planted in a shared run folder must not make the run overwrite the
// file it names), and the rows held for it.
class Outdat2File {
 public:
  // The time after a write from which the next row is written at once, with
  // those held before it.
  static constexpr std::chrono::milliseconds default_interval{50};

  explicit Outdat2File(std::chrono::steady_clock::duration interval = default_interval);
  // Writes out the rows still held (a failed run keeps them), then closes.
  ~Outdat2File();
  Outdat2File(const Outdat2File&) = delete;
  Outdat2File& operator=(const Outdat2File&) = delete;
  bool is_open() const;
  // Creates or truncates `path`; IoError when it cannot, or is a link.
  void open(const std::filesystem::path& path);
  // One line and its line feed: held, and written with those before it once
  // the interval has passed since the last write (the first line at once) or
  // the memory is full; IoError when that write fails, or an earlier one did.
  void write_line(const std::string& line);
  // Writes out every line held; IoError when it cannot.
  void flush();
  // Writes out what is held and closes; IoError when the table is not open,
  // cannot be written or cannot be closed.
  void close();

  // What the signal handler reaches: the file and the lines held for it.
  struct Held;

 private:
  // Writes out the lines held, then `size` bytes at `line`; IoError on failure.
  void write_held(const char* line, std::size_t size);
  void refuse_if_broken() const;
  // The file taken from the handler's reach, to be closed.
  int take_fd();
  std::unique_ptr<Held> held_;
  std::chrono::steady_clock::duration interval_;
  std::chrono::steady_clock::time_point due_{};  // of the next write
  bool broken_ = false;                          // a write failed: nothing more is written
};

// The table's own memory between calls: the open file, the last total and
// the text of the last row (its buffer kept from row to row).
struct Outdat2Memory {
  Outdat2File file;
  double vtot = 0.0;
  std::string row;
};

void outdat2(const double& time, const double& temp, const double& vaus, const double& vper, const double& vffr,
             const double& vpfr, const double& vpcm, int mode, Outdat2Memory& memory, const RunContext& ctx);

// The header line and one row of the table, without line feed.
std::string results_header();
std::string results_row(double time, double temp, double vaus, double vper, double vffr, double vpfr,
                        double vpcm, double vtot);
// The same row appended to `row`.
void append_results_row(std::string& row, double time, double temp, double vaus, double vper, double vffr,
                        double vpfr, double vpcm, double vtot);

}  // namespace austenite
