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
// Every line reaches the disk as it is written, so a run stopped by a later
// failure keeps every row. A line that cannot be written is an IoError naming
// the file; so is an "outputfile2" that is a symbolic link, which is refused.

#include "run_context.hpp"

#include <filesystem>
#include <string>

namespace austenite {

inline constexpr const char* outputfile_name = "outputfile2";

// The open table: a file descriptor, opened without following a symbolic link
// (a link planted in a shared run folder must not make the run overwrite the
// file it names), each line written through at once.
class Outdat2File {
 public:
  Outdat2File() = default;
  ~Outdat2File();
  Outdat2File(const Outdat2File&) = delete;
  Outdat2File& operator=(const Outdat2File&) = delete;
  bool is_open() const { return fd_ >= 0; }
  // Creates or truncates `path`; IoError when it cannot, or is a link.
  void open(const std::filesystem::path& path);
  // One line and its line feed, written through; IoError when not written.
  void write_line(const std::string& line);
  // IoError when the table is not open or cannot be closed.
  void close();

 private:
  int fd_ = -1;
};

// The table's own memory between calls: the open file and the last total.
struct Outdat2Memory {
  Outdat2File file;
  double vtot = 0.0;
};

void outdat2(const double& time, const double& temp, const double& vaus, const double& vper, const double& vffr,
             const double& vpfr, const double& vpcm, int mode, Outdat2Memory& memory, const RunContext& ctx);

// The header line and one row of the table, without line feed.
std::string results_header();
std::string results_row(double time, double temp, double vaus, double vper, double vffr, double vpfr,
                        double vpcm, double vtot);

}  // namespace austenite
