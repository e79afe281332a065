// Every program refuses two outputs that are one file, and an output that is
// one of its inputs, whatever the names look like: "./a" for "a", a hard
// link, a symbolic link (to a file not there yet too), the network files of
// --network DIR, the tables a steels CSV names, a shard's record and merge's
// own shards. The refusal is a usage error naming both, and touches nothing.

#include "datafiles/steel_files.hpp"
#include "datafiles/steels.hpp"

#include "tests/support/process.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace austenite::testing {
namespace {

namespace fs = std::filesystem;

const fs::path example = fs::path(AUS_SOURCE_DIR) / "examples" / "c045-medium" / "heat-10Ks";

// Every file under `dir` (links as their text), to see that nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_symlink()) files[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file()) files[name] = read_file(entry.path());
    else files[name] = "(folder)";
  }
  return files;
}

ProgramRun shell(const fs::path& dir, const std::string& script) {
  Command c;
  c.exe = "/bin/sh";
  c.args = {"-c", script};
  c.dir = dir;
  c.time_limit_s = 120;
  return run(c);
}

// A run directory with a steel, a schedule, a network folder, two histories,
// a steels CSV naming a table of its own, and the two shards of a study.
void lay_out(const ScratchDir& dir) {
  fs::copy_file(example / "inputfile3", dir.file("inputfile3"));
  fs::copy_file(example / "temperature", dir.file("temperature"));
  fs::create_directory(dir.file("net"));
  for (const char* name : {"weightfile", "minmaxfile"}) {
    fs::copy_file(fs::path(AUS_SOURCE_DIR) / "tools" / "default_network" / name, dir.file("net") / name);
  }
  dir.write("h.csv", "id,time_s,temperature_C\na,0,20\na,100,900\nb,0,20\nb,50,780\n");
  dir.write("table.csv", "temperature_C,austenite_fraction\n700,0\n724,0.59\n800,1\n1000,1\n");
  std::string header;
  for (const auto& column : steel_columns()) header += (header.empty() ? "" : ",") + column;
  const Steel steel = read_steel_file(dir.file("inputfile3"), "inputfile3");
  dir.write("steels.csv", header + ",equilibrium\n" + steel_csv_row("a", steel) + ",table.csv\n" +
                              steel_csv_row("b", steel) + ",\n");
  const ProgramRun shards = shell(dir.path(), "for k in 0 1; do '" + std::string(MORVANE_BATCH_EXE) +
                                                  "' h.csv -o p$k.csv --steel inputfile3 --network default --final "
                                                  "--shard $k/2 || exit 1; done");
  ASSERT_EQ(shards.status, 0) << shards.err;
}

TEST(FileIdentity, EveryProgramRefusesOneFileNamedTwice) {
  struct Case {
    std::string setup;  // shell commands run before the snapshot
    std::string exe;
    std::string args;
    std::string message;
  };
  const std::string lengths = " --ferrite-half-thickness-um 4 --spacing-um 0.18 --colony-um 15";
  const std::string batch = " h.csv --steel inputfile3 --network default";
  for (const Case& c : {
           Case{"", MORVANE_EXE, "--network default --csv r.csv --quench-csv r.csv",
                "--csv r.csv and --quench-csv r.csv name one file"},
           Case{"", MORVANE_EXE, "--network default --quench-csv outputfile2",
                "\"outputfile2\" and --quench-csv outputfile2 name one file"},
           Case{"", MORVANE_EXE, "--network default --csv ./temperature", "--csv ./temperature names an input too"},
           Case{"ln temperature hard", MORVANE_EXE, "--network default --csv hard",
                "--csv hard names an input too (\"temperature\")"},
           Case{"", MORVANE_EXE, "--network net --csv net/../net/weightfile",
                "names an input too (the network file net/weightfile)"},
           Case{"ln -s ../inputfile3 net/steel", MORVANE_EXE, "--network default --steel net/steel --csv inputfile3",
                "names an input too (--steel net/steel)"},
           Case{"", MORVANE_FIT_EXE, "-o f.txt --report f.txt --curve h.csv inputfile3",
                "-o f.txt and --report f.txt name one file"},
           Case{"mkdir x", MORVANE_FIT_EXE, "--png p.png --report x/../p.png --curve h.csv inputfile3",
                "--report x/../p.png and --png p.png name one file"},
           Case{"", MORVANE_BATCH_EXE, batch + " -o out.csv --errors ./out.csv",
                "-o out.csv and --errors ./out.csv name one file"},
           Case{"", MORVANE_BATCH_EXE, batch + " -o out.csv --errors out.csv.shard --shard 0/2",
                "--errors out.csv.shard and the shard record out.csv.shard of -o out.csv name one file"},
           Case{"", MORVANE_BATCH_EXE, " h.csv --steels steels.csv --network default -o ./table.csv",
                "-o ./table.csv names an input too (the equilibrium table"},
           Case{"", MORVANE_BATCH_EXE, " h.csv --steel inputfile3 -o e.csv --network net --errors net/minmaxfile",
                "--errors net/minmaxfile names an input too (the network file net/minmaxfile)"},
           Case{"", MORVANE_BATCH_EXE, "merge ./p0.csv p0.csv p1.csv",
                "OUT.csv ./p0.csv names an input too (the shard p0.csv)"},
           Case{"", MORVANE_BATCH_EXE, "merge p1.csv.shard p0.csv p1.csv",
                "names an input too (the shard record p1.csv.shard)"},
           Case{"", MORVANE_CHT_EXE, "--csv c.csv --png c.csv inputfile3", "--csv c.csv and --png c.csv name one file"},
           Case{"ln -s c.png link", MORVANE_CHT_EXE, "--png c.png --png-time link inputfile3",
                "--png c.png and --png-time link name one file"},
           Case{"", MORVANE_TTA_EXE, "--holds 750 --csv t.csv --png ./t.csv inputfile3", "--csv t.csv and --png ./t.csv name one file"},
           Case{"ln -s s L", MORVANE_STEEL_EXE, "--grade C45E" + lengths + " -o s --equilibrium-table L",
                "-o s and --equilibrium-table L name one file"},
           Case{"ln -s inputfile3 steel", EQTABLE_EXE, "steel --ac1 724 --ac3 790 -o inputfile3",
                "-o inputfile3 names an input too (INPUTFILE3 steel)"},
       }) {
    SCOPED_TRACE(c.exe + " " + c.args);
    ScratchDir dir;
    lay_out(dir);
    if (!c.setup.empty()) {
      ASSERT_EQ(shell(dir.path(), c.setup).status, 0);
    }
    const auto before = snapshot(dir.path());
    const ProgramRun ran = shell(dir.path(), "exec '" + c.exe + "' " + c.args);
    EXPECT_EQ(ran.status, 2) << ran.err;
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// Outputs that only look alike are still taken: names that share a stem.
TEST(FileIdentity, DistinctOutputsRun) {
  ScratchDir dir;
  lay_out(dir);
  const ProgramRun ran = shell(dir.path(), "exec '" + std::string(MORVANE_EXE) +
                                               "' --network default --csv r.csv --quench-csv r.csv.quench");
  EXPECT_EQ(ran.status, 0) << ran.err;
  const ProgramRun batch = shell(dir.path(), "exec '" + std::string(MORVANE_BATCH_EXE) +
                                                 "' h.csv --steel inputfile3 --network default -o out.csv --errors "
                                                 "out.csv.errors --shard 1/2");
  EXPECT_EQ(batch.status, 0) << batch.err;
  for (const char* name : {"out.csv", "out.csv.shard", "out.csv.errors", "out.csv.errors.shard"}) {
    EXPECT_TRUE(fs::exists(dir.file(name))) << name;
  }
}

}  // namespace
}  // namespace austenite::testing
