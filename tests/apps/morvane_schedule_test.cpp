// morvane's schedule sources and dense results end to end: a schedule in
// segments runs as the file morvane-schedule writes for it; a file without its
// terminating point runs with a warning once any option is given; a resolved
// run's dense rows hold the schedule's rows and the inserted states between
// them, and place the 50 % mark of a three-point schedule where a fine run
// does.

#include "tests/support/process.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace austenite::testing {
namespace {

const std::string source = std::string(AUS_SOURCE_DIR);
const std::string steel_dir = source + "/examples/c045-medium/heat-1Ks";

// A run directory with the 0.45 C steel and the shipped network.
struct RunDir {
  RunDir() {
    dir.write("inputfile3", read_file(steel_dir + "/inputfile3"));
    for (const char* f : {"weightfile", "minmaxfile"}) dir.write(f, read_file(source + "/tools/default_network/" + f));
  }
  ScratchDir dir;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
  return fields;
}

// The temperature where the austenite of a results CSV first reaches `level`,
// linear between the rows around it.
std::optional<double> crossing_C(const std::string& csv, double level) {
  const auto rows = lines_of(csv);
  double T0 = 0.0, a0 = 0.0;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const auto f = fields_of(rows[k]);
    const double T = std::stod(f[1]), a = std::stod(f[2]);
    if (a >= level) return k == 1 ? T : T0 + (T - T0) * (level - a0) / (a - a0);
    T0 = T;
    a0 = a;
  }
  return std::nullopt;
}

const char* const segments = "heat 10 K/s to 850; hold 2 min; cool 20 K/s to 700; quench";

TEST(MorvaneSchedule, SegmentsRunAsTheFileMorvaneScheduleWrites) {
  struct Case {
    const char* name;
    std::vector<std::string> written;   // morvane-schedule's options
    std::vector<std::string> file_run;  // morvane's on the file
    std::vector<std::string> text_run;  // morvane's with --schedule
    const char* text = segments;
  };
  const std::vector<Case> cases{
      {"plain", {}, {}, {}},
      {"resolved", {}, {"--resolve"}, {"--resolve"}},
      {"step", {"--step", "5 K, 7 s"}, {}, {"--schedule-step", "5 K, 7 s"}},
      {"quench rate", {"--quench-rate", "50", "--quench-temperature", "100"}, {},
       {"--quench-rate", "50", "--quench-temperature", "100"}},
      // The other forms: a start, ramps by their duration, a rate per minute, units written out.
      {"every form", {}, {"--resolve"}, {"--resolve"},
       "start at 100 C; heat to 800 degC in 1 min; heat 600 K/min to 840; hold 0.5 min; cool to 760 in 20 s; "
       "cool 5 K/s to 700 \u00b0C; hold 1 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir from_file, from_text;
    std::vector<std::string> written{c.text, "-o", "temperature"};
    written.insert(written.end(), c.written.begin(), c.written.end());
    ASSERT_EQ(run_program(MORVANE_SCHEDULE_EXE, from_file.dir.path(), "", written).status, 0);
    std::vector<std::string> file_run{"--csv", "r.csv"}, text_run{"--schedule", c.text, "--csv", "r.csv"};
    file_run.insert(file_run.end(), c.file_run.begin(), c.file_run.end());
    text_run.insert(text_run.end(), c.text_run.begin(), c.text_run.end());
    const ProgramRun a = run_program(MORVANE_EXE, from_file.dir.path(), "", file_run);
    const ProgramRun b = run_program(MORVANE_EXE, from_text.dir.path(), "", text_run);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(from_text.dir.read("outputfile2"), from_file.dir.read("outputfile2"));
    EXPECT_EQ(from_text.dir.read("r.csv"), from_file.dir.read("r.csv"));
    EXPECT_FALSE(std::filesystem::exists(from_text.dir.file("temperature")));
  }
}

TEST(MorvaneSchedule, SegmentsThatCannotBeReadAreUsageErrorsThatWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases{
      {{"--schedule", "heat 10 K/s to 850; soak 10 min"}, "segment 2 (\"soak 10 min\")"},
      {{"--schedule", "heat 0 K/s to 850"}, "segment 1 (\"heat 0 K/s to 850\")"},
      {{"--schedule", "heat 10 K/s to 850; cool 5 K/s to 900"}, "segment 2 (\"cool 5 K/s to 900\")"},
      {{"--schedule", "heat 10 K/s to 850; hold"}, "a hold needs its time"},
      {{"--schedule", "heat 10 K/s to 850", "--schedule-step", "0 K"}, "--schedule-step: \"0 K\""},
      {{"--schedule-step", "2 K"}, "--schedule-step needs --schedule"},
      {{"--dense", "--csv", "r.csv"}, "--dense needs --resolve"},
      {{"--resolve", "--dense"}, "--dense writes the rows of the --csv file"},
  };
  for (const Case& c : cases) {
    RunDir run;
    const ProgramRun r = run_program(MORVANE_EXE, run.dir.path(), "", c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(run.dir.file("outputfile2"))) << c.says;
  }
}

TEST(MorvaneSchedule, FileWithoutTerminatorRunsWithAWarningOnceAnOptionIsGiven) {
  const std::string points = "0 20\n40 700\n60 800\n80 850\n";
  RunDir whole, cut, bare;
  whole.dir.write("temperature", points + "-1 0\n");
  cut.dir.write("temperature", points);
  bare.dir.write("temperature", points);
  const ProgramRun a = run_program(MORVANE_EXE, whole.dir.path(), "", {"--csv", "r.csv"});
  const ProgramRun b = run_program(MORVANE_EXE, cut.dir.path(), "", {"--csv", "r.csv"});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(cut.dir.read("outputfile2"), whole.dir.read("outputfile2"));
  EXPECT_EQ(cut.dir.read("r.csv"), whole.dir.read("r.csv"));
  EXPECT_EQ(b.err,
            "morvane: warning: temperature: ends after line 4 with no terminating point (a point with a negative "
            "time): the run takes its 4 points as the whole schedule (end the file with a line \"-1 0\")\n" +
                a.err);
  // A time without its temperature at the end is said, and not run.
  RunDir half;
  half.dir.write("temperature", points + "90\n");
  const ProgramRun c = run_program(MORVANE_EXE, half.dir.path(), "", {"--csv", "r.csv"});
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(half.dir.read("r.csv"), whole.dir.read("r.csv"));
  EXPECT_NE(c.err.find("temperature: ends after line 5 with no terminating point (a point with a negative time): "
                       "the run takes its 4 points as the whole schedule, not the time on line 5, which has no "
                       "temperature"),
            std::string::npos)
      << c.err;
  // Without arguments the program stops there, as it always has.
  const ProgramRun plain = run_program(MORVANE_EXE, bare.dir.path());
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.err.find("temperature: ends after line 4 with no terminating point"), std::string::npos) << plain.err;
}

// A schedule that is a pipe is read as the run goes, as it always was: the
// same results as from the file, and without its terminator the same warning
// once the run reaches its end.
TEST(MorvaneSchedule, APipeRunsAsTheFileDoes) {
  const std::string points = "0 20\n40 700\n60 800\n80 850\n";
  for (const bool terminated : {true, false}) {
    RunDir file, pipe;
    file.dir.write("temperature", points + (terminated ? "-1 0\n" : ""));
    ASSERT_EQ(::mkfifo(pipe.dir.file("temperature").c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(pipe.dir.file("temperature")) << points << (terminated ? "-1 0\n" : ""); });
    const ProgramRun b = run_program(MORVANE_EXE, pipe.dir.path(), "", {"--csv", "r.csv"});
    writer.join();
    const ProgramRun a = run_program(MORVANE_EXE, file.dir.path(), "", {"--csv", "r.csv"});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(pipe.dir.read("outputfile2"), file.dir.read("outputfile2"));
    EXPECT_EQ(pipe.dir.read("r.csv"), file.dir.read("r.csv"));
    // Read as it goes, the terminator's warning comes when the run reaches the end.
    EXPECT_EQ(b.err.find("no terminating point") != std::string::npos, !terminated) << b.err;
  }
}

TEST(MorvaneSchedule, DenseRowsHoldThePointsAndPlaceTheHalfMarkAsAFineRun) {
  // Three points: 10 K/s to 850 degC and 600 s there.
  RunDir coarse;
  coarse.dir.write("temperature", "0 20\n83 850\n683 850\n-1 0\n");
  const ProgramRun sparse = run_program(MORVANE_EXE, coarse.dir.path(), "", {"--resolve", "--csv", "sparse.csv"});
  const ProgramRun dense =
      run_program(MORVANE_EXE, coarse.dir.path(), "", {"--resolve", "--csv", "dense.csv", "--dense"});
  ASSERT_EQ(sparse.status, 0) << sparse.err;
  ASSERT_EQ(dense.status, 0) << dense.err;
  EXPECT_EQ(dense.out, sparse.out);
  // The sparse run says its rows are sparse, the dense one does not.
  EXPECT_NE(sparse.err.find("morvane: note: temperature: line 2: the rows of"), std::string::npos) << sparse.err;
  EXPECT_EQ(dense.err.find("note"), std::string::npos) << dense.err;

  const auto sparse_rows = lines_of(coarse.dir.read("sparse.csv"));
  const auto dense_rows = lines_of(coarse.dir.read("dense.csv"));
  ASSERT_EQ(dense_rows.front(), sparse_rows.front() + ",inserted");
  std::vector<std::string> points;
  long inserted = 0;
  for (std::size_t k = 1; k < dense_rows.size(); ++k) {
    const std::string& row = dense_rows[k];
    const std::string flag = row.substr(row.rfind(',') + 1);
    ASSERT_TRUE(flag == "0" || flag == "1") << row;
    if (flag == "0") points.push_back(row.substr(0, row.rfind(',')));
    inserted += flag == "1";
  }
  EXPECT_EQ(points, std::vector<std::string>(sparse_rows.begin() + 1, sparse_rows.end()));
  EXPECT_GT(inserted, 100);

  // A plain run of 0.05 K points up to 850 degC, the reference.
  RunDir fine;
  ASSERT_EQ(run_program(MORVANE_SCHEDULE_EXE, fine.dir.path(), "",
                        {"start at 20; heat to 850 in 83 s; hold 600 s", "--step", "0.05 K, 1 s", "-o",
                         "temperature"})
                .status,
            0);
  ASSERT_EQ(run_program(MORVANE_EXE, fine.dir.path(), "", {"--csv", "fine.csv"}).status, 0);
  const auto fine_half = crossing_C(fine.dir.read("fine.csv"), 0.5);
  const auto dense_half = crossing_C(coarse.dir.read("dense.csv"), 0.5);
  ASSERT_TRUE(fine_half && dense_half);
  EXPECT_NEAR(*dense_half, *fine_half, 1.0);
  // The sparse rows put it far from there (on the straight line from 20 degC).
  const auto sparse_half = crossing_C(coarse.dir.read("sparse.csv"), 0.5);
  ASSERT_TRUE(sparse_half);
  EXPECT_GT(std::abs(*sparse_half - *fine_half), 50.0);
}

// A batch history in segments runs as the same points given row by row.
TEST(MorvaneSchedule, BatchHistoryInSegmentsRunsAsItsPoints) {
  RunDir dir;
  ASSERT_EQ(run_program(MORVANE_SCHEDULE_EXE, dir.dir.path(), "", {segments, "-o", "t"}).status, 0);
  // A history of points before it, in both files.
  std::string rows = "id,time_s,temperature_C\nz,0,20\nz,10,700\n";
  std::istringstream points(dir.dir.read("t"));
  for (std::string t, T; points >> t >> T && t != "-1";) rows += "x," + t + "," + T + "\n";
  dir.dir.write("points.csv", rows);
  dir.dir.write("segments.csv",
                std::string("id,time_s,temperature_C,schedule\nz,0,20,\nz,10,700,\nx,,,") + segments + "\n");
  for (const char* name : {"points", "segments"}) {
    const ProgramRun run = run_program(MORVANE_BATCH_EXE, dir.dir.path(), "",
                                       {std::string(name) + ".csv", "-o", std::string(name) + ".out.csv", "--steel",
                                        "inputfile3", "--network", "default"});
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
  }
  const std::string from_points = dir.dir.read("points.out.csv");
  EXPECT_GT(lines_of(from_points).size(), 1000u);
  EXPECT_TRUE(dir.dir.read("segments.out.csv") == from_points) << "the results differ";
}

}  // namespace
}  // namespace austenite::testing
