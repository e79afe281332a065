// The built morvane-batch end to end: its results against separate morvane
// runs, thread counts, shards and their merge, failed histories, bad input of
// every kind, and interruption.

#include "studies/quench.hpp"
#include "datafiles/steel_files.hpp"
#include "datafiles/csv.hpp"
#include "numtext/numtext.hpp"
#include "datafiles/steels.hpp"
#include "datafiles/column_table.hpp"

#include "tests/support/study.hpp"
#include "tests/support/interrupt.hpp"
#include "tests/support/process.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define AUS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define AUS_SANITIZED 1
#endif
#endif

namespace austenite::testing {
namespace {

namespace fs = std::filesystem;

const fs::path examples = fs::path(AUS_SOURCE_DIR) / "examples";
const fs::path steel_c045 = examples / "c045-medium" / "heat-1Ks" / "inputfile3";

struct Ran {
  int status = -1;  // exit status; 128 + the signal when killed
  std::string err;
};

// Runs a program with `args` (given to the shell as they stand) in `dir`,
// bounded in time; standard output is dropped.
Ran run_in(const fs::path& dir, const std::string& exe, const std::string& args) {
  Command c;
  c.exe = exe;
  c.shell_args = args;
  c.dir = dir;
  c.drop_output = true;
  c.time_limit_s = 300;
  const ProgramRun run = testing::run(c);
  return {run.status, run.err};
}

Ran batch(const ScratchDir& dir, const std::string& args) { return run_in(dir.path(), MORVANE_BATCH_EXE, args); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The schedule file of a shipped example as the rows of one history.
std::string history_rows(const std::string& id, const fs::path& schedule) {
  std::istringstream in(read_file(schedule));
  std::string rows;
  for (double time, temp; in >> time >> temp && time >= 0.0;) {
    std::ostringstream row;
    row.precision(17);
    row << id << ',' << time << ',' << temp << '\n';
    rows += row.str();
  }
  return rows;
}

std::string steels_header() {
  std::string header;
  for (const auto& column : steel_columns()) header += (header.empty() ? "" : ",") + column;
  return header + "\n";
}

// The rows of morvane --csv on a shipped example in a folder of its own under
// `dir`, with `id` in front; `args` are morvane's options besides --csv.
std::string morvane_rows(const ScratchDir& dir, const fs::path& example, const std::string& id,
                         const std::string& args) {
  static int runs = 0;  // a folder for each run
  const fs::path run = dir.file("run-" + std::to_string(++runs));
  fs::create_directory(run);
  fs::copy_file(example / "inputfile3", run / "inputfile3");
  fs::copy_file(example / "temperature", run / "temperature");
  const Ran morvane = run_in(run, MORVANE_EXE, args + " --csv results.csv");
  EXPECT_EQ(morvane.status, 0) << morvane.err;
  const auto rows = lines_of(read_file(run / "results.csv"));
  EXPECT_GT(rows.size(), 2u);
  std::string text;
  for (std::size_t k = 1; k < rows.size(); ++k) text += id + "," + rows[k] + "\n";
  return text;
}

// Every shipped example as a history, each with the steel of its folder: the
// batch, unresolved, must give exactly the rows of morvane --csv of each with
// --no-cooling, and of morvane --cooling --csv without (the dips and the
// intercritical holds cool after austenite formed, the heatings end at their
// peak and are quenched).
TEST(BatchProgram, EqualsSeparateMorvaneRunsOnTheShippedExamples) {
  for (const bool cooling : {false, true}) {
    SCOPED_TRACE(cooling ? "cooling" : "--no-cooling");
    ScratchDir dir;
    std::string histories = "id,time_s,temperature_C\n";
    std::string steels = steels_header();
    std::string expected = "id,time_s,temperature_C,austenite,pearlite,ferrite,stage" +
                           std::string(cooling ? ",cooling_ferrite,cooling_pearlite,bainite,martensite,"
                                                 "retained_austenite,hardness_HV\n"
                                               : "\n");
    std::string expected_c045 = expected;
    for (const auto& steel_dir : {"c020-lowalloy", "c045-medium"}) {
      for (const auto& schedule : {"dip-below-ac1", "heat-10Ks", "heat-1Ks", "intercritical-760C"}) {
        const fs::path from = examples / steel_dir / schedule;
        const std::string id = std::string(steel_dir) + "/" + schedule;
        histories += history_rows(id, from / "temperature");
        steels += steel_csv_row(id, read_steel_file(from / "inputfile3", "inputfile3")) + "\n";
        const std::string rows = morvane_rows(dir, from, id, cooling ? "--network default --cooling" : "--network default");
        expected += rows;
        if (std::string(steel_dir) == "c045-medium") expected_c045 += rows;
      }
    }
    const std::string off = cooling ? "" : " --no-cooling";
    dir.write("histories.csv", histories);
    dir.write("steels.csv", steels);
    Ran ran = batch(dir, "histories.csv -o out.csv --steels steels.csv --network default --no-resolve "
                         "--equilibrium builtin" + off);
    ASSERT_EQ(ran.status, 0) << ran.err;
    if (!cooling) {
      // morvane's one warning on these examples, the cooling of the dips, said once
      // for both, then the summary.
      EXPECT_EQ(ran.err,
                "morvane-batch: warning: 2 histories ('c020-lowalloy/dip-below-ac1', 'c045-medium/dip-below-ac1'); in "
                "history 'c020-lowalloy/dip-below-ac1': point 50: 742 degC is below 745 degC, reached after austenite "
                "formed: the model has no reverse transformation and keeps the fractions on cooling (austenite 0.342365 "
                "here); later coolings are not reported\n"
                "morvane-batch: 8 histories read, 8 done, 0 failed, 2 warned; the messages are above\n");
    } else {
      // A cooling followed is no cooling the model ignores.
      EXPECT_EQ(ran.err.find("no reverse transformation"), std::string::npos) << ran.err;
      EXPECT_NE(ran.err.find("morvane-batch: 8 histories read, 8 done, 0 failed"), std::string::npos) << ran.err;
    }
    EXPECT_EQ(dir.read("out.csv"), expected);

    // One steel for all, from its "inputfile3".
    std::string c045_histories = "id,time_s,temperature_C\n";
    for (const auto& line : lines_of(histories)) {
      if (line.rfind("c045-medium/", 0) == 0) c045_histories += line + "\n";
    }
    dir.write("c045.csv", c045_histories);
    ran = batch(dir, "c045.csv -o c045-out.csv --steel '" + steel_c045.string() +
                         "' --network default --no-resolve --equilibrium builtin" + off);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(dir.read("c045-out.csv"), expected_c045);
  }
}

// The layout FE codes export, a column per node, gives the rows of the same
// histories written one row per point: resolved and unresolved, every point
// and --final, a node that fails among ones that run.
// A steels CSV of grades and lengths in micrometres alone runs, and gives
// what the steel file morvane-steel writes for the same words gives.
TEST(BatchProgram, SteelsByGradeEqualMorvaneSteelsFiles) {
  ScratchDir dir;
  const fs::path example = fs::path(AUS_SOURCE_DIR) / "examples" / "c045-medium" / "heat-10Ks";
  dir.write("histories.csv", "id,time_s,temperature_C\n" + history_rows("c45", example / "temperature") +
                                 history_rows("cr", example / "temperature"));
  dir.write("steels.csv", "id,grade,ferrite_half_thickness_um,spacing_um,colony_um\n"
                          "c45,C45E,5,0.2,20\ncr,42CrMo4,4,0.15,12\n");
  const Ran by_grade = batch(dir, "histories.csv -o by-grade.csv --steels steels.csv --network default --final");
  ASSERT_EQ(by_grade.status, 0) << by_grade.err;
  std::string expected;
  for (const auto& [id, grade, lengths] : {std::tuple{"c45", "C45E", "5 --spacing-um 0.2 --colony-um 20"},
                                           std::tuple{"cr", "42CrMo4", "4 --spacing-um 0.15 --colony-um 12"}}) {
    const std::string file = std::string(id) + ".steel";
    const Ran steel = run_in(dir.path(), MORVANE_STEEL_EXE,
                             std::string("--grade ") + grade + " --ferrite-half-thickness-um " + lengths + " -o " + file);
    ASSERT_EQ(steel.status, 0) << steel.err;
    dir.write(std::string(id) + ".csv", "id,time_s,temperature_C\n" + history_rows(id, example / "temperature"));
    const Ran one = batch(dir, std::string(id) + ".csv -o one.csv --steel " + file + " --network default --final");
    ASSERT_EQ(one.status, 0) << one.err;
    const auto rows = lines_of(dir.read("one.csv"));
    ASSERT_EQ(rows.size(), 2u);
    if (expected.empty()) expected = rows[0] + "\n";
    expected += rows[1] + "\n";
  }
  EXPECT_EQ(dir.read("by-grade.csv"), expected);
}

TEST(BatchProgram, WideLayoutGivesTheRowsOfTheLongLayout) {
  ScratchDir dir;
  const std::vector<std::string> ids = {"101", "102", "n-7", "cold"};
  std::string wide = "time_s";
  for (const auto& id : ids) wide += "," + id;
  wide += "\n";
  std::vector<std::string> columns(ids.size());
  for (int k = 0; k <= 60; ++k) {
    const double time = 1.5 * k;
    const double temps[] = {20.0 + 10.0 * time, std::min(900.0, 20.0 + 12.5 * time),
                            time < 60.0 ? 20.0 + 13.0 * time : 800.0 - 2.0 * (time - 60.0), k == 30 ? -280.0 : 20.0};
    std::ostringstream row;
    row.precision(17);
    row << time;
    for (std::size_t n = 0; n < ids.size(); ++n) {
      row << ',' << temps[n];
      std::ostringstream point;
      point.precision(17);
      point << ids[n] << ',' << time << ',' << temps[n] << '\n';
      columns[n] += point.str();
    }
    wide += row.str() + "\n";
  }
  std::string rows = "id,time_s,temperature_C\n";
  for (const auto& column : columns) rows += column;
  dir.write("wide.csv", wide);
  dir.write("long.csv", rows);
  for (const std::string options : {"", " --no-resolve", " --final"}) {
    SCOPED_TRACE(options);
    const std::string common = " --steel '" + steel_c045.string() + "' --network default --errors ";
    const Ran from_wide = batch(dir, "wide.csv --wide -o wide-out.csv" + common + "wide-errors.csv" + options);
    const Ran from_long = batch(dir, "long.csv -o long-out.csv" + common + "long-errors.csv" + options);
    EXPECT_EQ(from_wide.status, 3) << from_wide.err;  // the cold node fails alone
    EXPECT_EQ(from_long.status, 3) << from_long.err;
    EXPECT_EQ(dir.read("wide-out.csv"), dir.read("long-out.csv"));
    EXPECT_EQ(lines_of(dir.read("wide-out.csv")).size(), options == " --final" ? 4u : 1u + 3u * 61u);
    EXPECT_NE(dir.read("wide-errors.csv").find("cold,"), std::string::npos);
    EXPECT_NE(dir.read("wide-errors.csv").find("column 5: temperature_C -280 is below absolute zero"),
              std::string::npos)
        << dir.read("wide-errors.csv");
  }
}

// Steels with their own equilibrium: one table for all (--equilibrium), a table
// per steel (the column, relative to the steels file or absolute), the column
// beside --equilibrium. Unresolved, each history gives exactly the rows of
// morvane --equilibrium --csv (or of morvane alone, for a steel on the fits).
TEST(BatchProgram, EquilibriumTablesEqualMorvaneRunsWithThem) {
  ScratchDir dir;
  fs::create_directory(dir.file("eq"));
  fs::create_directory(dir.file("steels"));
  // A lever-rule-like equilibrium of the 0.45 C steel, finishing at 800 degC.
  dir.write("eq/c045.csv", "temperature_C,austenite_fraction\n700,0\n724,0.59\n800,1\n1000,1\n");
  const std::string table = dir.file("eq/c045.csv").string();
  const std::string head = "id,time_s,temperature_C,austenite,pearlite,ferrite,stage\n";
  std::string histories = "id,time_s,temperature_C\n";
  std::string c045_histories = histories;
  std::string own = steels_header().substr(0, steels_header().size() - 1) + ",equilibrium\n";
  std::string beside = own;
  std::string expected = head;        // the 0.45 C steel on its table, the 0.20 C steel on the fits
  std::string expected_c045 = head;   // the 0.45 C steel on its table
  bool table_tells = false;           // the table changes some result
  for (const std::string steel_dir : {"c045-medium", "c020-lowalloy"}) {
    const bool c045 = steel_dir == "c045-medium";
    for (const std::string schedule : {"dip-below-ac1", "heat-10Ks", "intercritical-760C"}) {
      const fs::path from = examples / steel_dir / schedule;
      const std::string id = steel_dir + "/" + schedule;
      histories += history_rows(id, from / "temperature");
      const std::string row = steel_csv_row(id, read_steel_file(from / "inputfile3", "inputfile3"));
      const std::string spec_rows = morvane_rows(dir, from, id, "--network default");
      if (c045) {
        c045_histories += history_rows(id, from / "temperature");
        const std::string table_rows = morvane_rows(dir, from, id, "--network default --equilibrium '" + table + "'");
        table_tells = table_tells || table_rows != spec_rows;
        expected += table_rows;
        expected_c045 += table_rows;
        // Relative to the folder of the steels file; once absolute, the same file.
        own += row + (schedule == "heat-10Ks" ? "," + table : ",../eq/c045.csv") + "\n";
        beside += row + ",\n";
      } else {
        expected += spec_rows;
        own += row + ",\n";
        beside += row + ",builtin\n";
      }
    }
  }
  EXPECT_TRUE(table_tells) << "the table is no test: it gives what the fits give";
  dir.write("histories.csv", histories);
  dir.write("c045.csv", c045_histories);
  dir.write("steels/own.csv", own);
  dir.write("steels/beside.csv", beside);

  Ran ran = batch(dir, "c045.csv -o one.csv --steel '" + steel_c045.string() +
                           "' --network default --no-resolve --equilibrium eq/c045.csv --no-cooling");
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(dir.read("one.csv"), expected_c045);
  // The column alone: its table for one steel, the fits for the other.
  ran = batch(dir, "histories.csv -o own.csv --steels steels/own.csv --network default --no-resolve "
                   "--equilibrium builtin --no-cooling");
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(dir.read("own.csv"), expected);
  // The column wins where it is given: 'builtin' over --equilibrium; an empty field takes --equilibrium.
  ran = batch(dir, "histories.csv -o beside.csv --steels steels/beside.csv --network default --no-resolve "
                   "--equilibrium eq/c045.csv --threads 3 --no-cooling");
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(ran.err.find("morvane-batch: 6 histories read, 6 done, 0 failed, 2 warned"), std::string::npos) << ran.err;
  EXPECT_EQ(dir.read("beside.csv"), expected);
}

// The cooling's options reach every history: the grain size of a steels row
// wins over --grain-size-astm (and equals it given for all), --quench-rate
// sets the quench of a history that ends at its peak and nothing of one that
// cools on its own, --quench changes nothing with the cooling, and a grain
// size outside -5 to 20 fails only the histories of its row.
TEST(BatchProgram, CoolingOptionsReachEveryHistory) {
  ScratchDir dir;
  dir.write("h.csv",
            "id,time_s,temperature_C\n"
            "peak,0,20\npeak,90,900\npeak,100,900\n"
            "slow,0,20\nslow,90,900\nslow,100,900\nslow,1000,20\n"
            "odd,0,20\nodd,90,900\n");
  const Steel steel = read_steel_file(steel_c045, "inputfile3");
  const std::string header = steels_header().substr(0, steels_header().size() - 1) + ",grain_size_astm\n";
  dir.write("same.csv", header + steel_csv_row("peak", steel) + ",\n" + steel_csv_row("slow", steel) + ",\n" +
                            steel_csv_row("odd", steel) + ",\n");
  dir.write("coarse.csv", header + steel_csv_row("peak", steel) + ",\n" + steel_csv_row("slow", steel) + ",4\n" +
                              steel_csv_row("odd", steel) + ",30\n");
  const auto rows = [&](const std::string& file, const std::string& id) {
    std::string out;
    for (const auto& line : lines_of(dir.read(file))) {
      if (line.rfind(id + ",", 0) == 0) out += line + "\n";
    }
    return out;
  };
  const std::string common = "h.csv --network default --final --steels ";
  ASSERT_EQ(batch(dir, common + "same.csv -o g8.csv").status, 0);
  ASSERT_EQ(batch(dir, common + "same.csv -o g4.csv --grain-size-astm 4").status, 0);
  const Ran coarse = batch(dir, common + "coarse.csv -o own.csv --errors e.csv");
  EXPECT_EQ(coarse.status, 3) << coarse.err;
  EXPECT_EQ(rows("own.csv", "slow"), rows("g4.csv", "slow"));
  EXPECT_NE(rows("g4.csv", "slow"), rows("g8.csv", "slow"));
  EXPECT_EQ(rows("own.csv", "peak"), rows("g8.csv", "peak"));
  EXPECT_EQ(rows("own.csv", "odd"), "");
  EXPECT_NE(dir.read("e.csv").find("odd,error,\"coarse.csv line 4: grain_size_astm 30: the ASTM grain size number "
                                   "must lie from -5 to 20\""),
            std::string::npos)
      << dir.read("e.csv");

  ASSERT_EQ(batch(dir, common + "same.csv -o slower.csv --quench-rate 30").status, 0);
  EXPECT_NE(rows("slower.csv", "peak"), rows("g8.csv", "peak"));
  EXPECT_EQ(rows("slower.csv", "slow"), rows("g8.csv", "slow"));
  ASSERT_EQ(batch(dir, common + "same.csv -o quench.csv --quench").status, 0);
  EXPECT_EQ(dir.read("quench.csv"), dir.read("g8.csv"));

  // What belongs to the cooling is refused without it.
  for (const char* args : {"--no-cooling --grain-size-astm 4", "--no-cooling --ms-andrews",
                           "--no-cooling --quench-rate 30", "--grain-size-astm 25"}) {
    const Ran refused = batch(dir, common + "same.csv -o x.csv " + args);
    EXPECT_EQ(refused.status, 2) << args << ": " << refused.err;
  }
  EXPECT_FALSE(fs::exists(dir.file("x.csv")));
}

// A table that stops short of what a history needs fails that history alone,
// naming the table, the temperature and the point it was heading for; the
// others run as they would without it.
TEST(BatchProgram, UncoveredEquilibriumFailsOnlyItsHistory) {
  ScratchDir dir;
  fs::create_directory(dir.file("tables"));
  // Up to 780 degC, where the 0.45 C steel is not yet all austenite.
  dir.write("tables/short.csv", "temperature_C,austenite_fraction\n700,0\n724,0.59\n780,0.9\n");
  dir.write("histories.csv", "id,time_s,temperature_C\n"
                             "warm,0,20\nwarm,148,760\nwarm,178,760\n"
                             "hot,0,20\nhot,176,900\nhot,206,900\n"
                             "warm-again,0,20\nwarm-again,150,770\n");
  std::string steels = steels_header().substr(0, steels_header().size() - 1) + ",equilibrium\n";
  const Steel steel = read_steel_file(steel_c045, "inputfile3");
  for (const char* id : {"warm", "hot", "warm-again"}) steels += steel_csv_row(id, steel) + ",../tables/short.csv\n";
  fs::create_directory(dir.file("steels"));
  dir.write("steels/steels.csv", steels);
  dir.write("warm.csv", "id,time_s,temperature_C\nwarm,0,20\nwarm,148,760\nwarm,178,760\n"
                        "warm-again,0,20\nwarm-again,150,770\n");

  Ran ran = batch(dir, "histories.csv -o out.csv --steels steels/steels.csv --network default --errors errors.csv");
  EXPECT_EQ(ran.status, 3) << ran.err;
  EXPECT_EQ(ran.err, "morvane-batch: 3 histories read, 2 done, 1 failed, 0 warned; the ids and messages are in "
                     "errors.csv\n");
  const auto errors = lines_of(dir.read("errors.csv"));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], "hot,error,\"steels/../tables/short.csv: the run needs the equilibrium at 780.6152032 degC, outside the "
                       "table (700 to 780 degC), on the way to point 2 of the history (176 s, 900 degC)\"");
  ran = batch(dir, "warm.csv -o warm-out.csv --steels steels/steels.csv --network default");
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(dir.read("out.csv"), dir.read("warm-out.csv"));
}

TEST(BatchProgram, HelpAndVersionTouchNothing) {
  ScratchDir dir;
  dir.write("out.csv", "results of an earlier run\n");
  const auto before = entries(dir.path());
  for (const char* args : {"--help", "merge --help", "--version"}) {
    Command c;
    c.exe = MORVANE_BATCH_EXE;
    c.shell_args = args;
    c.dir = dir.path();
    c.merge_streams = true;
    const ProgramRun run = testing::run(c);
    const std::string& text = run.out;
    EXPECT_EQ(run.status, 0) << args << ": " << text;
    EXPECT_NE(text.find(std::string(args) == "--version" ? "morvane-batch " : "OUT.csv"), std::string::npos)
        << args << ": " << text;
  }
  EXPECT_EQ(entries(dir.path()), before);
  EXPECT_EQ(dir.read("out.csv"), "results of an earlier run\n");
}

// A resolved study of 16 histories: one file whatever the threads, and shards
// whose merge is that file.
class BatchStudy : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("study.csv", study_csv(histories));
    fs::copy_file(steel_c045, dir.file("inputfile3"));
  }
  std::string run(const std::string& args) {
    const Ran ran = batch(dir, "study.csv --network default " + args);
    EXPECT_EQ(ran.status, 0) << args << ": " << ran.err;
    return ran.err;
  }
  static constexpr int histories = 16;
  ScratchDir dir;
};

TEST_F(BatchStudy, OneFileWhateverTheThreads) {
  run("-o one.csv --threads 1");
  run("-o three.csv --threads 3");
  run("-o all.csv");
  const std::string one = dir.read("one.csv");
  EXPECT_EQ(lines_of(one).size(), lines_of(study_csv(histories)).size());
  EXPECT_EQ(dir.read("three.csv"), one);
  EXPECT_EQ(dir.read("all.csv"), one);

  // --final: one row per history, its last point's fractions (the peaks
  // quenched), what formed on cooling and its peak.
  run("-o final-one.csv --final --threads 1");
  run("-o final-all.csv --final");
  const std::string final_rows = dir.read("final-one.csv");
  EXPECT_EQ(dir.read("final-all.csv"), final_rows);
  const auto finals = lines_of(final_rows);
  ASSERT_EQ(finals.size(), histories + 1u);
  EXPECT_EQ(finals[0],
            "id,end_time_s,peak_temperature_C,austenite,pearlite,ferrite,stage,cooling_ferrite,cooling_pearlite,"
            "bainite,martensite,retained_austenite,hardness_HV");
  const auto points = lines_of(one);
  std::size_t f = 1;
  for (std::size_t k = 1; k < points.size(); ++k) {
    const bool last_of_history = k + 1 == points.size() || points[k + 1].substr(0, 10) != points[k].substr(0, 10);
    if (!last_of_history) continue;
    // id,time,temperature,fractions...,stage against id,time,peak,fractions...,stage
    const auto fields = [](const std::string& row) {
      std::vector<std::string> out;
      std::istringstream in(row);
      for (std::string field; std::getline(in, field, ',');) out.push_back(field);
      return out;
    };
    const auto p = fields(points[k]);
    const auto q = fields(finals[f++]);
    ASSERT_EQ(p.size(), 13u);
    ASSERT_EQ(q.size(), 13u);
    EXPECT_EQ(q[0], p[0]);
    EXPECT_EQ(q[1], p[1]);
    EXPECT_EQ(q[2], p[2]);  // the study's histories end at their peak
    for (int c = 3; c < 13; ++c) EXPECT_EQ(q[static_cast<std::size_t>(c)], p[static_cast<std::size_t>(c)]) << points[k];
  }
  EXPECT_EQ(f, finals.size());
}

// A history that cools more slowly through 700 degC than the critical rate for
// martensite alone is warned of with --no-cooling --quench, by its id; a fast
// one is not. With the cooling followed V1 is no question: no such warning.
TEST(BatchProgram, QuenchSlowerThanTheCriticalRateIsWarnedOf) {
  ScratchDir dir;
  dir.write("h.csv",
            "id,time_s,temperature_C\n"
            "fast,0,20\nfast,10,900\nfast,11,20\n"
            "slow,0,20\nslow,10,900\nslow,10010,20\n");
  Ran ran = batch(dir, "h.csv -o q.csv --final --quench --errors e.csv --steel " + quoted(steel_c045) +
                           " --network default --no-cooling");
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(ran.err.find("slower than V1"), std::string::npos) << ran.err;
  const std::string errors = dir.read("e.csv");
  EXPECT_NE(errors.find("slow,warning,\"the history's cooling through 700 degC is"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("fast,warning,\"the history's cooling"), std::string::npos) << errors;
  ran = batch(dir, "h.csv -o q.csv --final --quench --errors e.csv --steel " + quoted(steel_c045) +
                       " --network default");
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err.find("V1"), std::string::npos) << ran.err;
}

// --final --detail --quench: the plain final columns as they are, then the
// austenite's carbon, the level temperatures and the time above Ac1 as the
// full run's points show them, then the quench of the final state.
TEST_F(BatchStudy, FinalDetailAndQuenchAgreeWithTheFullRun) {
  run("-o points.csv --no-cooling");
  run("-o final.csv --final --no-cooling");
  run("-o detail.csv --final --detail --quench --threads 3 --no-cooling");
  const auto split = [](const std::string& row) {
    std::vector<std::string> out;
    std::istringstream in(row);
    for (std::string field; std::getline(in, field, ',');) out.push_back(field);
    if (!row.empty() && row.back() == ',') out.emplace_back();
    return out;
  };
  const auto plain = lines_of(dir.read("final.csv"));
  const auto detail = lines_of(dir.read("detail.csv"));
  ASSERT_EQ(detail.size(), plain.size());
  EXPECT_EQ(detail[0], plain[0] +
                           ",austenite_carbon_wt,T_1_C,T_50_C,T_99_C,time_above_ac1_s,martensite,retained_austenite,"
                           "hardness_HV");
  const Steel steel = read_steel_file(steel_c045, "inputfile3");
  // The points of each history, by id.
  std::map<std::string, std::vector<std::vector<std::string>>> points;
  const auto point_rows = lines_of(dir.read("points.csv"));
  for (std::size_t k = 1; k < point_rows.size(); ++k) {
    auto f = split(point_rows[k]);
    points[f[0]].push_back(f);
  }
  int with_levels = 0;
  for (std::size_t k = 1; k < detail.size(); ++k) {
    SCOPED_TRACE(detail[k]);
    ASSERT_EQ(detail[k].substr(0, plain[k].size() + 1), plain[k] + ",");
    const auto q = split(detail[k]);
    ASSERT_EQ(q.size(), 15u);
    State final_state;
    final_state.austenite = std::stod(q[3]);
    final_state.pearlite = std::stod(q[4]);
    final_state.ferrite = std::stod(q[5]);
    final_state.austenite_carbon = austenite_carbon(steel.composition[0], final_state.austenite, final_state.pearlite);
    EXPECT_EQ(q[7], csv_number(final_state.austenite_carbon));
    // Each level lies between the points of the full run around its crossing.
    const auto& rows = points.at(q[0]);
    const double levels[] = {0.01, 0.5, 0.99};
    for (int l = 0; l < 3; ++l) {
      const std::string& cell = q[8 + static_cast<std::size_t>(l)];
      std::size_t first = 0;
      while (first < rows.size() && std::stod(rows[first][3]) < levels[l]) ++first;
      if (first == rows.size()) {
        EXPECT_EQ(cell, "") << levels[l];
        continue;
      }
      ASSERT_NE(cell, "") << levels[l];
      ASSERT_GT(first, 0u);
      ++with_levels;
      const double at = std::stod(cell);
      EXPECT_GT(at, std::stod(rows[first - 1][2]) - 1e-9) << levels[l];
      EXPECT_LE(at, std::stod(rows[first][2]) + 1e-9) << levels[l];
    }
    // Above Ac1: linear between the points.
    double above = 0.0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      const double t0 = std::stod(rows[r - 1][1]), t1 = std::stod(rows[r][1]);
      const double a = std::stod(rows[r - 1][2]) - steel.ac1, b = std::stod(rows[r][2]) - steel.ac1;
      if (a > 0.0 && b > 0.0) above += t1 - t0;
      else if (a > 0.0 || b > 0.0) above += (t1 - t0) * (std::max(a, b) / std::fabs(a - b));
    }
    EXPECT_NEAR(std::stod(q[11]), above, 1e-9 * (1.0 + above));
    const QuenchResult quenched = quench(steel, final_state);
    EXPECT_EQ(q[12], csv_number(quenched.martensite));
    EXPECT_EQ(q[13], csv_number(quenched.retained_austenite));
    EXPECT_EQ(q[14], csv_number(quenched.hardness_HV));
  }
  EXPECT_GT(with_levels, 16);
}

TEST_F(BatchStudy, ShardsMergedEqualTheWhole) {
  run("-o whole.csv --threads 4");
  run("-o whole-final.csv --final --threads 4");
  for (const int n : {1, 3, 5, 20}) {  // 20 shards of 16 histories: some are empty
    std::string parts, final_parts;
    for (int k = 0; k < n; ++k) {
      const std::string shard = " --shard " + std::to_string(k) + "/" + std::to_string(n);
      const std::string name = "part-" + std::to_string(n) + "-" + std::to_string(k);
      run("-o " + name + ".csv --threads 2" + shard);
      parts += " " + name + ".csv";
      if (n == 3) {
        run("-o " + name + "-final.csv --final --threads 2" + shard);
        final_parts += " " + name + "-final.csv";
      }
    }
    Ran merged = batch(dir, "merge merged.csv" + parts);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(dir.read("merged.csv"), dir.read("whole.csv")) << n << " shards";
    if (n == 3) {
      merged = batch(dir, "merge merged-final.csv" + final_parts);
      ASSERT_EQ(merged.status, 0) << merged.err;
      EXPECT_EQ(dir.read("merged-final.csv"), dir.read("whole-final.csv"));
    }
  }
}

// Each shard has a record beside it (which shard of how many, and of which
// study): merge orders shards by their number, and refuses a missing shard, a
// shard of another study or of other options, one given twice, one cut short,
// and a file without its record, naming the file; the shards stay plain CSV.
TEST_F(BatchStudy, ShardsKnowWhatTheyAre) {
  run("-o whole.csv --threads 4");
  for (int k = 0; k < 3; ++k) run("-o p" + std::to_string(k) + ".csv --shard " + std::to_string(k) + "/3");
  EXPECT_TRUE(fs::exists(dir.file("p0.csv.shard")));
  EXPECT_EQ(dir.read("p0.csv").rfind("id,time_s,temperature_C,", 0), 0u);  // the CSV as ever
  EXPECT_EQ(dir.read("p1.csv.shard").rfind("morvane-batch shard\nshard 1/3\nstudy ", 0), 0u);

  Ran merged = batch(dir, "merge reordered.csv p2.csv p0.csv p1.csv");
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(dir.read("reordered.csv"), dir.read("whole.csv"));

  // Shards of another study: other histories, or the same with other options.
  dir.write("other.csv", study_csv(histories - 1));
  const Ran other = batch(dir, "other.csv --network default -o q1.csv --shard 1/3");
  ASSERT_EQ(other.status, 0) << other.err;
  run("-o r1.csv --shard 1/3 --no-resolve");
  run("-o s1.csv --shard 1/4");
  // A shard cut short: its last line lost.
  fs::copy_file(dir.file("p1.csv"), dir.file("cut1.csv"));
  fs::copy_file(dir.file("p1.csv.shard"), dir.file("cut1.csv.shard"));
  const std::string whole_shard = dir.read("p1.csv");
  dir.write("cut1.csv", whole_shard.substr(0, whole_shard.rfind('\n', whole_shard.size() - 2) + 1));
  fs::copy_file(dir.file("p1.csv"), dir.file("bare1.csv"));  // no record beside it
  const struct {
    const char* shards;
    std::vector<std::string> says;
  } refused[] = {
      {"p0.csv p2.csv", {"p0.csv", "shard 1/3 of its study is missing"}},
      {"p0.csv q1.csv p2.csv", {"q1.csv", "of study", "other options"}},
      {"p0.csv r1.csv p2.csv", {"r1.csv", "other options"}},
      {"p0.csv s1.csv p2.csv", {"s1.csv", "is shard 1/4"}},
      {"p0.csv p1.csv p1.csv p2.csv", {"p1.csv", "given twice"}},
      {"p0.csv cut1.csv p2.csv", {"cut1.csv", "cut short"}},
      {"p0.csv bare1.csv p2.csv", {"bare1.csv", "no shard record", "bare1.csv.shard"}},
  };
  for (const auto& c : refused) {
    const Ran ran = batch(dir, std::string("merge bad.csv ") + c.shards);
    EXPECT_EQ(ran.status, 1) << c.shards << ": " << ran.err;
    for (const auto& part : c.says) EXPECT_NE(ran.err.find(part), std::string::npos) << c.shards << ": " << ran.err;
    EXPECT_FALSE(fs::exists(dir.file("bad.csv"))) << c.shards;
  }
}

// A study whose every history fails replaces nothing: the earlier results and
// error files stay, exit 1, the first failures said; a history that runs
// beside them writes both, exit 3. The error file tells failures from
// warnings by its column kind.
TEST(BatchProgram, AStudyWhoseEveryHistoryFailsReplacesNothing) {
  ScratchDir dir;
  fs::copy_file(steel_c045, dir.file("inputfile3"));
  dir.write("bad.csv", "id,time_s,temperature_C\nup,0,20\nup,-1,900\ndown,0,-300\n");
  for (const std::string out : {"out.csv", "out.h5"}) {
    SCOPED_TRACE(out);
    dir.write(out, "earlier results\n");
    dir.write("errors.csv", "earlier errors\n");
    const Ran ran = batch(dir, "bad.csv -o " + out + " --errors errors.csv --network default");
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_NE(ran.err.find("history 'down': bad.csv line 4: temperature_C -300 is below absolute zero"),
              std::string::npos)
        << ran.err;
    EXPECT_NE(ran.err.find("error: " + out + ": is left as it was, as is errors.csv: none of the 2 histories could "
                           "be run"),
              std::string::npos)
        << ran.err;
    EXPECT_EQ(dir.read(out), "earlier results\n");
    EXPECT_EQ(dir.read("errors.csv"), "earlier errors\n");
  }
  dir.write("mixed.csv", "id,time_s,temperature_C\nup,0,20\nup,-1,900\nok,0,20\nok,10,400\n");
  const Ran mixed = batch(dir, "mixed.csv -o out.csv --errors errors.csv --network default");
  EXPECT_EQ(mixed.status, 3) << mixed.err;
  EXPECT_EQ(dir.read("errors.csv").rfind("id,kind,message\nup,error,\"mixed.csv line 3: ", 0), 0u)
      << dir.read("errors.csv");
  EXPECT_NE(dir.read("out.csv").find("\nok,"), std::string::npos);
}

// One long id among many short ones in an HDF5 table: the table's memory grows
// with the ids themselves, not with the rows times the longest (which took
// 1.5 GB for one 8 KB id among 65,536 short ones), so the run fits under a
// limit of 400 MB of address space, and the id comes back whole.
TEST(BatchProgram, ALongIdInAnHdf5TableTakesItsOwnRoom) {
#ifdef AUS_SANITIZED
  GTEST_SKIP() << "a sanitizer's run needs an address space far beyond the limit this test sets";
#endif
  ScratchDir dir;
  fs::copy_file(steel_c045, dir.file("inputfile3"));
  std::string histories = "id,time_s,temperature_C\n";
  for (int k = 0; k < 65536; ++k) {
    const std::string id = std::string(1, 'c').append(std::to_string(k));
    histories += id + ",0,20\n" + id + ",1,25.5\n";
  }
  const std::string long_id(8192, 'L');
  histories += long_id + ",0,20\n" + long_id + ",1,25\n";
  dir.write("h.csv", histories);
  Command c;
  c.exe = "/bin/sh";
  c.args = {"-c", "ulimit -v 400000 && exec '" + std::string(MORVANE_BATCH_EXE) +
                      "' h.csv --final -o t.h5 --threads 2 --steel inputfile3 --network default --no-resolve"};
  c.dir = dir.path();
  c.time_limit_s = 120;
  const ProgramRun ran = testing::run(c);
  ASSERT_EQ(ran.status, 0) << ran.err;
  ColumnTableReader reader(dir.file("t.h5"), "t.h5");
  ASSERT_EQ(reader.rows(), 65537u);
  ColumnBlock block(reader.columns());
  reader.read(65536, 1, block);
  EXPECT_EQ(block.texts(0).front(), long_id);
}

// Every option that changes a result is of the study: a shard run with another
// value of any of them does not merge with the others, while the same options
// (given in another order) do.
TEST_F(BatchStudy, ShardsOfOtherResultOptionsDoNotMerge) {
  const std::string base = "--final --quench";
  run(base + " --quench-temperature 20 --quench-rate 300 -o p0.csv --shard 0/2");
  run("--quench-rate 300 --final --quench -o p1.csv --shard 1/2 --threads 3");
  const Ran same = batch(dir, "merge whole.csv p0.csv p1.csv");
  EXPECT_EQ(same.status, 0) << same.err;
  for (const std::string other : {"--resolve-tol 0.01", "--quench-rate 100", "--quench-temperature 50",
                                  "--no-resolve"}) {
    run(base + " " + other + " -o q1.csv --shard 1/2");
    const Ran ran = batch(dir, "merge bad.csv p0.csv q1.csv");
    EXPECT_EQ(ran.status, 1) << other << ": " << ran.err;
    EXPECT_NE(ran.err.find("other options"), std::string::npos) << other << ": " << ran.err;
    EXPECT_FALSE(fs::exists(dir.file("bad.csv"))) << other;
  }
}

// Histories the model cannot run fail alone, into the error file; the others
// give what they give without them. Shards of the error file merge too.
TEST(BatchProgram, FailedHistoriesAreReportedAndTheOthersRun) {
  ScratchDir dir;
  const std::string good = study_csv(3);
  const auto rows_of = [&](const std::string& id) {
    std::string rows;
    for (const auto& line : lines_of(good)) {
      if (line.rfind(id + ",", 0) == 0) rows += line + "\n";
    }
    return rows;
  };
  const std::string bad = "id,time_s,temperature_C\n"
                          "early,-1,20\nearly,10,800\n" +  // line 2: a negative time
                          rows_of("node-00000") +
                          "cold,0,-280\n"    // below absolute zero
                          "nosteel,0,20\n"  // no steel in the table
                          "refused,0,20\nrefused,100,760\n" +
                          rows_of("node-00001") + rows_of("node-00002");
  dir.write("good.csv", good);
  dir.write("bad.csv", bad);
  Steel steel = read_steel_file(steel_c045, "inputfile3");
  std::string steels = steels_header();
  for (const char* id : {"early", "node-00000", "cold", "node-00001", "node-00002"}) {
    steels += steel_csv_row(id, steel) + "\n";
  }
  Steel refused = steel;
  refused.lalpha = -1e-6;
  steels += steel_csv_row("refused", refused) + "\n";
  dir.write("steels.csv", steels);

  Ran ran = batch(dir, "good.csv -o good-out.csv --steels steels.csv --network default --no-cooling");
  ASSERT_EQ(ran.status, 0) << ran.err;
  ran = batch(dir, "bad.csv -o bad-out.csv --steels steels.csv --network default --no-cooling --errors errors.csv");
  EXPECT_EQ(ran.status, 3) << ran.err;
  EXPECT_EQ(ran.err, "morvane-batch: 7 histories read, 3 done, 4 failed, 0 warned; the ids and messages are in "
                     "errors.csv\n");
  EXPECT_EQ(dir.read("bad-out.csv"), dir.read("good-out.csv"));
  const auto errors = lines_of(dir.read("errors.csv"));
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_EQ(errors[0], "id,kind,message");
  EXPECT_EQ(errors[1], "early,error,\"bad.csv line 2: time_s -1 is negative: a history starts at 0 s or later\"");
  EXPECT_EQ(errors[2].rfind("cold,error,\"bad.csv line ", 0), 0u) << errors[2];
  EXPECT_NE(errors[2].find("temperature_C -280 is below absolute zero"), std::string::npos) << errors[2];
  EXPECT_EQ(errors[3], "nosteel,error,\"steels.csv: no steel for id 'nosteel'\"");
  EXPECT_EQ(errors[4].rfind("refused,error,\"steels.csv line 7: ", 0), 0u) << errors[4];

  // Without an error file the failures are listed on standard error.
  ran = batch(dir, "bad.csv -o bad-out2.csv --steels steels.csv --network default --no-cooling --final");
  EXPECT_EQ(ran.status, 3);
  const auto messages = lines_of(ran.err);
  ASSERT_EQ(messages.size(), 5u) << ran.err;
  EXPECT_EQ(messages[0], "morvane-batch: history 'early': bad.csv line 2: time_s -1 is negative: a history starts "
                         "at 0 s or later");
  EXPECT_EQ(messages[4], "morvane-batch: 7 histories read, 3 done, 4 failed, 0 warned; the messages are above");

  // The error files of shards merge into the error file of the whole.
  for (int k = 0; k < 3; ++k) {
    const std::string s = std::to_string(k);
    ran = batch(dir, "bad.csv -o p" + s + ".csv --steels steels.csv --network default --no-cooling --shard " + s +
                         "/3 --errors e" + s + ".csv");
    EXPECT_TRUE(ran.status == 0 || ran.status == 3) << ran.err;
  }
  ASSERT_EQ(batch(dir, "merge merged-errors.csv e0.csv e1.csv e2.csv").status, 0);
  EXPECT_EQ(dir.read("merged-errors.csv"), dir.read("errors.csv"));
  ASSERT_EQ(batch(dir, "merge merged.csv p0.csv p1.csv p2.csv").status, 0);
  EXPECT_EQ(dir.read("merged.csv"), dir.read("good-out.csv"));
}

// A fault of a value fails its history alone, with its file, line and value in
// the error file, and the histories around it are computed as without it (exit
// status 3); the summary line is said without a terminal too.
TEST(BatchProgram, AValueFaultFailsOnlyItsHistory) {
  const std::string megabyte(1 << 20, 'x');
  struct ValueCase {
    const char* name;
    std::string rows;  // the history 'bad', between node-00000 and node-00001
    std::vector<std::string> says;
  };
  const ValueCase cases[] = {
      {"not a number", "bad,0,20\nbad,1,abc\n", {"line ", "'abc'"}},
      {"nan", "bad,nan,20\n", {"'nan'"}},
      {"inf", "bad,0,20\nbad,1,inf\n", {"'inf'"}},
      {"time going back", "bad,0,20\nbad,2,30\nbad,1,40\n", {"time_s 1", "comes before"}},
      {"below absolute zero", "bad,0,-300\n", {"-300", "absolute zero"}},
      {"a megabyte of a value", "bad,0," + megabyte + "\n", {"'xxx"}},
  };
  ScratchDir dir;
  const std::string good = study_csv(2);
  const auto lines = lines_of(good);
  std::string first, second;  // the rows of node-00000 and node-00001
  for (std::size_t k = 1; k < lines.size(); ++k) (lines[k].rfind("node-00000,", 0) == 0 ? first : second) += lines[k] + "\n";
  dir.write("good.csv", good);
  dir.write("inputfile3", read_file(steel_c045));
  ASSERT_EQ(batch(dir, "good.csv -o good-out.csv --network default --no-cooling").status, 0);
  for (const auto& c : cases) {
    dir.write("bad.csv", "id,time_s,temperature_C\n" + first + c.rows + second);
    const Ran ran = batch(dir, "bad.csv -o out.csv --network default --no-cooling --errors errors.csv");
    EXPECT_EQ(ran.status, 3) << c.name << ": " << ran.err;
    EXPECT_EQ(dir.read("out.csv"), dir.read("good-out.csv")) << c.name;
    const auto errors = lines_of(dir.read("errors.csv"));
    ASSERT_EQ(errors.size(), 2u) << c.name;
    EXPECT_EQ(errors[1].rfind("bad,error,\"bad.csv line ", 0), 0u) << c.name << ": " << errors[1];
    EXPECT_LT(errors[1].size(), 1000u) << c.name;
    for (const auto& part : c.says) EXPECT_NE(errors[1].find(part), std::string::npos) << c.name << ": " << errors[1];
    EXPECT_EQ(ran.err, "morvane-batch: 3 histories read, 2 done, 1 failed, 0 warned; the ids and messages are in "
                       "errors.csv\n")
        << c.name;
  }
}

// morvane's checks per history and per steel: a steel whose ferrite layer is
// thicker than its repeat unit (4 m in a CSV of metres) fails its histories; one
// whose lengths do not add up runs, and the warning is said once for all its
// histories with their count and the first ids, and per history in the error
// file.
TEST(BatchProgram, ChecksEachSteelAndHistoryAsMorvaneDoes) {
  ScratchDir dir;
  const std::string study = study_csv(5);
  dir.write("h.csv", study);
  Steel steel = read_steel_file(steel_c045, "inputfile3");
  Steel metres = steel;
  metres.lalpha = 4.0;
  Steel apart = steel;  // 4 + 5.625 um in a repeat half-thickness of 20 um: the fractions start at 0.48
  apart.lalpha = 4e-6;
  apart.lhypo = 20e-6;
  apart.leut = 1.8e-7;
  apart.lpearl = 5.625e-6;
  apart.lcol = 1.5e-5;
  std::string steels = steels_header() + steel_csv_row("node-00000", steel) + "\n" +
                       steel_csv_row("node-00001", metres) + "\n";
  for (const char* id : {"node-00002", "node-00003", "node-00004"}) steels += steel_csv_row(id, apart) + "\n";
  dir.write("steels.csv", steels);
  const Ran ran = batch(dir, "h.csv -o out.csv --steels steels.csv --network default --no-cooling --errors errors.csv");
  EXPECT_EQ(ran.status, 3) << ran.err;
  const auto errors = lines_of(dir.read("errors.csv"));
  const auto has = [](const std::vector<std::string>& lines, const std::string& start, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind(start, 0) == 0 && line.find(part) != std::string::npos;
    });
  };
  EXPECT_TRUE(has(errors, "node-00001,error,\"", "starting ferrite fraction")) << dir.read("errors.csv");
  EXPECT_FALSE(has(errors, "node-00001,warning,\"", "starting ferrite fraction")) << dir.read("errors.csv");
  EXPECT_TRUE(has(errors, "node-00001,warning,\"", "lengths are in metres")) << dir.read("errors.csv");
  for (const char* id : {"node-00002", "node-00003", "node-00004"}) {
    EXPECT_TRUE(has(errors, std::string(id) + ",warning,\"", "is not the ferrite half-thickness plus the pearlite"))
        << id;
  }
  const auto messages = lines_of(ran.err);
  // (The refused steel's lengths do not add up either.) A steel's warning names the file it was read from.
  EXPECT_TRUE(has(messages, "morvane-batch: warning: 4 histories ('node-00001', 'node-00002', 'node-00003', ...); in "
                            "history 'node-00001': steels.csv: the repeat-unit half-thickness 9.625e-06 m",
                  "sum to 415585"))
      << ran.err;
  EXPECT_EQ(messages.back(),
            "morvane-batch: 5 histories read, 4 done, 1 failed, 4 warned; the ids and messages are in errors.csv");
  // The results of the others are there; the refused one is not.
  const std::string out = dir.read("out.csv");
  EXPECT_NE(out.find("\nnode-00000,"), std::string::npos);
  EXPECT_EQ(out.find("\nnode-00001,"), std::string::npos);
  EXPECT_NE(out.find("\nnode-00004,"), std::string::npos);
}

// Histories in kelvin run as they are, and are said once for all, with the
// count and the first ids; the results are those without the warning.
TEST(BatchProgram, HistoriesInKelvinAreWarnedOfByKind) {
  ScratchDir dir;
  std::string histories = "id,time_s,temperature_C\n";
  for (const char* id : {"k1", "k2", "k3", "k4"}) {
    histories += std::string(id) + ",0,293\n" + id + ",100,1100\n" + id + ",130,1539\n";
  }
  dir.write("h.csv", histories);
  dir.write("inputfile3", read_file(steel_c045));
  const Ran ran = batch(dir, "h.csv -o out.csv --network default --errors errors.csv");
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(ran.err.find("morvane-batch: warning: 4 histories ('k1', 'k2', 'k3', ...); in history 'k1': point 3: "
                         "1539 degC lies above 1538 degC, the melting point of iron; temperatures are in degC"),
            std::string::npos)
      << ran.err;
  EXPECT_NE(ran.err.find("morvane-batch: warning: 4 histories ('k1', 'k2', 'k3', ...); in history 'k1': point 1: "
                         "the schedule starts at 293 degC, room temperature in kelvin"),
            std::string::npos)
      << ran.err;
  EXPECT_NE(ran.err.find("morvane-batch: 4 histories read, 4 done, 0 failed, 4 warned; the ids and messages are in "
                         "errors.csv"),
            std::string::npos)
      << ran.err;
  const Ran quiet = batch(dir, "h.csv -o quiet.csv --network default");
  EXPECT_EQ(dir.read("out.csv"), dir.read("quiet.csv"));
}

// Ids that need quoting (a comma, a quote) are read quoted and written back
// quoted, as RFC 4180 says, in the results, the final rows, the error file and
// through a merge of shards.
TEST(BatchProgram, IdsThatNeedQuotesAreWrittenQuoted) {
  ScratchDir dir;
  const auto lines = lines_of(study_csv(2));
  std::string histories = "id,time_s,temperature_C\n";
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const bool first = lines[k].rfind("node-00000,", 0) == 0;
    histories += (first ? "\"node,0\"" : "\"say \"\"1\"\"\"") + lines[k].substr(lines[k].find(',')) + "\n";
  }
  histories += "\"bad,id\",0,abc\n";
  dir.write("h.csv", histories);
  dir.write("inputfile3", read_file(steel_c045));
  EXPECT_EQ(batch(dir, "h.csv -o out.csv --network default --no-cooling --errors errors.csv").status, 3);
  EXPECT_EQ(batch(dir, "h.csv -o final.csv --final --network default --no-cooling --errors errors2.csv").status, 3);
  const auto out = lines_of(dir.read("out.csv"));
  ASSERT_GT(out.size(), 2u);
  EXPECT_EQ(out[1].rfind("\"node,0\",0,20,", 0), 0u) << out[1];
  EXPECT_EQ(out.back().rfind("\"say \"\"1\"\"\",", 0), 0u) << out.back();
  const auto final_rows = lines_of(dir.read("final.csv"));
  ASSERT_EQ(final_rows.size(), 3u);
  EXPECT_EQ(final_rows[1].rfind("\"node,0\",", 0), 0u);
  EXPECT_EQ(lines_of(dir.read("errors.csv")).at(1).rfind("\"bad,id\",error,\"h.csv line ", 0), 0u) << dir.read("errors.csv");
  for (int k = 0; k < 3; ++k) {
    const std::string s = std::to_string(k);
    EXPECT_EQ(batch(dir, "h.csv -o p" + s + ".csv --network default --no-cooling --errors e" + s + ".csv --shard " + s + "/3").status,
              k == 2 ? 3 : 0);
  }
  ASSERT_EQ(batch(dir, "merge merged.csv p0.csv p1.csv p2.csv").status, 0);
  EXPECT_EQ(dir.read("merged.csv"), dir.read("out.csv"));
  ASSERT_EQ(batch(dir, "merge merged-errors.csv e1.csv e0.csv e2.csv").status, 0);
  EXPECT_EQ(dir.read("merged-errors.csv"), dir.read("errors.csv"));
}

TEST(BatchProgram, CrlfLineEndsReadAsLf) {
  ScratchDir dir;
  const std::string study = study_csv(2);
  std::string crlf;
  for (const auto& line : lines_of(study)) crlf += line + "\r\n";
  dir.write("lf.csv", study);
  dir.write("crlf.csv", crlf);
  const std::string steel = " --steel '" + steel_c045.string() + "' --network default";
  ASSERT_EQ(batch(dir, "lf.csv -o lf-out.csv" + steel).status, 0);
  ASSERT_EQ(batch(dir, "crlf.csv -o crlf-out.csv" + steel).status, 0);
  EXPECT_EQ(dir.read("crlf-out.csv"), dir.read("lf-out.csv"));
}

// The histories and the steels as a spreadsheet saves them (a byte-order mark,
// names in capitals, every field quoted, CRLF) give the results of the plain
// files; saved with semicolons and decimal commas they are refused with the
// hint, before anything is written.
TEST(BatchProgram, SpreadsheetSavedFilesGiveThePlainResults) {
  const auto as_saved = [](const std::string& plain) {
    std::string saved = "\xEF\xBB\xBF";
    bool header = true;
    for (std::string line : lines_of(plain)) {
      if (header) {
        for (char& ch : line) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      }
      std::string quoted = "\"";
      for (const char ch : line) quoted += ch == ',' ? std::string("\",\"") : std::string(1, ch);
      saved += quoted + "\"\r\n";
      header = false;
    }
    return saved;
  };
  ScratchDir dir;
  const std::string histories = study_csv(2);
  std::string steels = steels_header();
  for (const auto& line : lines_of(histories)) {
    const std::string id = line.substr(0, line.find(','));
    if (id == "id" || steels.find("\n" + id + ",") != std::string::npos) continue;
    steels += steel_csv_row(id, read_steel_file(steel_c045, "inputfile3")) + "\n";
  }
  dir.write("plain.csv", histories);
  dir.write("plain-steels.csv", steels);
  dir.write("saved.csv", as_saved(histories));
  dir.write("saved-steels.csv", as_saved(steels));
  ASSERT_EQ(batch(dir, "plain.csv -o plain-out.csv --steels plain-steels.csv --network default").status, 0);
  const Ran ran = batch(dir, "saved.csv -o saved-out.csv --steels saved-steels.csv --network default");
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(dir.read("saved-out.csv"), dir.read("plain-out.csv"));

  std::string semicolons = histories;
  for (char& ch : semicolons) ch = ch == ',' ? ';' : ch == '.' ? ',' : ch;
  dir.write("semicolons.csv", semicolons);
  const Ran refused = batch(dir, "semicolons.csv -o semicolons-out.csv --steels plain-steels.csv --network default");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("semicolons.csv: line 1: "), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("save it comma-separated with a decimal point"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(dir.file("semicolons-out.csv")));
}

// Histories that are not a regular file are read once: from a pipe as "-" or
// /dev/stdin, from a FIFO; and the results go to standard output as "-".
TEST(BatchProgram, HistoriesFromAPipeEqualThoseFromAFile) {
  ScratchDir dir;
  dir.write("h.csv", study_csv(3));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const std::string steel = " --steel '" + steel_c045.string() + "' --network default";
  ASSERT_EQ(batch(dir, "h.csv -o file.csv" + steel).status, 0);
  const std::string from_file = dir.read("file.csv");
  for (const std::string& how : {std::string("cat h.csv | '" MORVANE_BATCH_EXE "' - -o out.csv"),
                                 std::string("cat h.csv | '" MORVANE_BATCH_EXE "' /dev/stdin -o out.csv"),
                                 std::string("(cat h.csv > fifo &) && '" MORVANE_BATCH_EXE "' fifo -o out.csv"),
                                 std::string("'" MORVANE_BATCH_EXE "' h.csv -o - > out.csv")}) {
    fs::remove(dir.file("out.csv"));
    const std::string command = "cd '" + dir.path().string() + "' && " + how + steel + " 2>.stderr";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << how << ": " << dir.read(".stderr");
    EXPECT_EQ(dir.read("out.csv"), from_file) << how;
  }
  EXPECT_TRUE(fs::is_fifo(dir.file("fifo")));
}

// A shard of histories from a pipe is of the study of the bytes it read: it
// merges with the other shards of the same histories from a file, and not
// with a shard of other histories from a pipe.
TEST(BatchProgram, ShardsFromAPipeKnowTheirStudy) {
  ScratchDir dir;
  dir.write("h.csv", study_csv(4));
  dir.write("other.csv", study_csv(3));
  const std::string steel = " --steel '" + steel_c045.string() + "' --network default";
  ASSERT_EQ(batch(dir, "h.csv -o whole.csv" + steel).status, 0);
  ASSERT_EQ(batch(dir, "h.csv -o p0.csv --shard 0/2" + steel).status, 0);
  for (const std::string& how : {std::string("cat h.csv | '" MORVANE_BATCH_EXE "' - -o p1.csv --shard 1/2"),
                                 std::string("cat other.csv | '" MORVANE_BATCH_EXE "' - -o q1.csv --shard 1/2")}) {
    const std::string command = "cd '" + dir.path().string() + "' && " + how + steel + " 2>.stderr";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << how << ": " << dir.read(".stderr");
  }
  const Ran merged = batch(dir, "merge merged.csv p1.csv p0.csv");
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(dir.read("merged.csv"), dir.read("whole.csv"));
  const Ran refused = batch(dir, "merge bad.csv p0.csv q1.csv");
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find("shards of another histories file"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(dir.file("bad.csv")));
}

// A history with a point far above anything physical (a corrupt node of an
// export) fails alone and at once; the others run.
TEST(BatchProgram, HistoryFarAboveAnythingPhysicalFailsAlone) {
  ScratchDir dir;
  dir.write("h.csv", study_csv(1) + "bad,0,20\nbad,10,1e200\n");
  const Ran ran = batch(dir, "h.csv -o out.csv --errors errors.csv --steel '" + steel_c045.string() +
                                 "' --network default");
  EXPECT_EQ(ran.status, 3) << ran.err;
  const std::string clean = study_csv(1);
  const std::string line = std::to_string(std::count(clean.begin(), clean.end(), '\n') + 2);  // of bad's 1e200
  EXPECT_NE(dir.read("errors.csv").find("bad,error,\"h.csv line " + line + ": temperature_C 1e+200 is above 5000 degC"),
            std::string::npos)
      << dir.read("errors.csv");
  EXPECT_NE(dir.read("out.csv").find("node-00000,"), std::string::npos);
}

// A device node as the results (a node of /dev/null's kind, made here: only
// root may) is written into and stays a device.
TEST(BatchProgram, DeviceOutputIsWrittenIntoNotReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  ScratchDir dir;
  dir.write("h.csv", study_csv(2));
  ASSERT_EQ(std::system(("mknod '" + dir.file("null").string() + "' c 1 3").c_str()), 0);
  const Ran ran = batch(dir, "h.csv -o null --errors null --steel '" + steel_c045.string() + "' --network default");
  EXPECT_EQ(ran.status, 2) << "one device for both outputs is one file: " << ran.err;
  const Ran once = batch(dir, "h.csv -o null --steel '" + steel_c045.string() + "' --network default");
  EXPECT_EQ(once.status, 0) << once.err;
  EXPECT_TRUE(fs::is_character_file(dir.file("null")));
}

// An interrupt (SIGINT from the terminal, SIGTERM from a job scheduler) in the
// middle of a long batch leaves the old results and no temporary.
class BatchInterrupt : public ::testing::TestWithParam<int> {};

TEST_P(BatchInterrupt, LeavesTheOldResultsAndNoTemporary) {
  const int signal_number = GetParam();
  ScratchDir dir;
  dir.write("study.csv", study_csv(3000));
  dir.write("out.csv", "results of an earlier run\n");
  dir.write("errors.csv", "errors of an earlier run\n");
  const auto before = entries(dir.path());
  const std::string study = dir.file("study.csv").string(), out = dir.file("out.csv").string(),
                    errors = dir.file("errors.csv").string(), steel = steel_c045.string();
  // Interrupted once the results are being written (both temporaries are
  // there), a little later.
  const Interrupted run = interrupt_while_writing({MORVANE_BATCH_EXE, study, "-o", out, "--errors", errors, "--steel",
                                                   steel, "--network", "default", "--threads", "2"},
                                                  dir.path(), 2, signal_number);
  EXPECT_EQ(run.temporaries, 2) << "the batch did not start writing within 60 s";
  ASSERT_TRUE(run.by_signal) << "the batch ended before the signal, status " << run.status;
  EXPECT_EQ(run.signal_number, signal_number);
  EXPECT_EQ(entries(dir.path()), before);
  EXPECT_EQ(dir.read("out.csv"), "results of an earlier run\n");
  EXPECT_EQ(dir.read("errors.csv"), "errors of an earlier run\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchInterrupt, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

}  // namespace
}  // namespace austenite::testing
