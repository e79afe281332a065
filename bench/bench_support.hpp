#pragma once
// Shared set-up of the benchmarks: a scratch directory, a console that discards
// what it is given, the steel of the reference heating case with the shipped
// default network, and the whole-run cases of bench/inputs.

#include "carbon/carbon.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/getdat.hpp"
#include "datafiles/run_context.hpp"
#include "tests/support/scratch.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <system_error>

#ifndef AUS_SOURCE_DIR
#error "AUS_SOURCE_DIR must name the source tree"
#endif

namespace austenite::bench {

inline const std::filesystem::path source_dir{AUS_SOURCE_DIR};
// The steel: 0.45 C low-alloy, Ac1 718 degC, colony diameter 15 um, spacing 0.18 um.
inline const std::filesystem::path steel_file = source_dir / "tests/reference/cases/heating-1Ks/inputfile3";
inline const std::filesystem::path network_dir = source_dir / "tools/default_network";
inline const std::filesystem::path inputs_dir = source_dir / "bench/inputs";

// A console that swallows everything: the runs' messages are not what is timed.
class NullStream : public std::ostream {
 public:
  NullStream() : std::ostream(&buffer_) {}

 private:
  struct Discard : std::streambuf {
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  };
  Discard buffer_;
};

using austenite::testing::ScratchDir;

inline void copy_in(const ScratchDir& dir, const std::filesystem::path& from, const char* name) {
  std::filesystem::copy_file(from, dir.file(name), std::filesystem::copy_options::overwrite_existing);
}

// The steel data as the driver holds them after start-up, with the alloy
// parameters of vek_steel_omega.
struct Steel {
  std::array<double, 8> comp{};
  double lalpha = 0.0, lhypo = 0.0, leut = 0.0, lpearl = 0.0, lcol = 0.0;
  double ae1 = 0.0, izero = 0.0, q = 0.0;
  double xbar = 0.0, wdiff = 0.0;
};

inline Steel load_steel() {
  ScratchDir dir;
  copy_in(dir, steel_file, inputfile_name);
  NullStream console;
  const RunContext ctx{dir.path(), console};
  Steel s;
  getdat(s.comp, s.lalpha, s.lhypo, s.leut, s.lpearl, s.lcol, s.ae1, s.izero, s.q, ctx);
  // Reordered to C, Si, Mn, Ni, Mo, Cr, V as vek_steel_omega takes them.
  std::array<double, 10> c{};
  for (int k = 0; k < 8; ++k) c[k] = s.comp[k];
  c[3] = s.comp[4];
  c[4] = s.comp[5];
  c[5] = s.comp[3];
  double t10 = 0.0, t20 = 0.0;
  const int j = 0;
  vek_steel_omega(c, s.wdiff, s.xbar, t10, t20, j);
  return s;
}

// A directory holding everything a run of the model reads: the steel, the
// shipped network and (for whole runs) a schedule.
struct RunDir {
  ScratchDir dir;
  explicit RunDir(const std::filesystem::path& schedule = {}) {
    copy_in(dir, steel_file, inputfile_name);
    copy_in(dir, network_dir / "weightfile", "weightfile");
    copy_in(dir, network_dir / "minmaxfile", "minmaxfile");
    if (!schedule.empty()) copy_in(dir, schedule, "temperature");
  }
};

// Intervals of a schedule file, and those of them that reach above ae1 (the
// ones the model clips and may divide into sub-steps). The walk starts at
// (0 s, -273 degC), so the first point of the file ends the first interval.
struct ScheduleSize {
  long intervals = 0;
  long above_ae1 = 0;
};

inline ScheduleSize schedule_size(const std::filesystem::path& schedule, double ae1) {
  std::ifstream in = open_input(schedule, "temperature");
  FreeFormReader reader(in, "temperature");
  ScheduleSize size;
  double temp = -273.0;
  for (;;) {
    double nexttime = 0.0, nexttemp = 0.0;
    reader.read(nexttime, nexttemp);
    if (nexttime < 0.0) return size;
    ++size.intervals;
    if (temp > ae1 || nexttemp > ae1) ++size.above_ae1;
    temp = nexttemp;
  }
}

}  // namespace austenite::bench
