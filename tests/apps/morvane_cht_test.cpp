// morvane-cht end to end: the shipped diagram and its trends, the same file for
// any thread count, where the network comes from, the picture, and the usage
// errors and failures, after which nothing is written.

#include "tests/support/process.hpp"

#include "datafiles/csv.hpp"
#include "model/resolve.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace austenite::testing {
namespace {

const std::filesystem::path source(AUS_SOURCE_DIR);
const std::filesystem::path shipped = source / "examples" / "c045-medium" / "cht";

ProgramRun cht(const std::string& args) { return run_tool(MORVANE_CHT_EXE, args); }

struct Diagram {
  std::vector<double> rate, start, half, finish;
};

// The columns of a diagram CSV; an empty field is NaN.
Diagram read_diagram(const std::filesystem::path& file) {
  std::ifstream in(file);
  CsvReader csv(in, file.string());
  const int rate = csv.column("rate_K_per_s"), start = csv.column("T_start_C"), half = csv.column("T_50_C"),
            finish = csv.column("T_finish_C");
  Diagram d;
  while (csv.next()) {
    d.rate.push_back(csv.number(rate));
    d.start.push_back(csv.optional_number(start).value_or(NAN));
    d.half.push_back(csv.optional_number(half).value_or(NAN));
    d.finish.push_back(csv.optional_number(finish).value_or(NAN));
  }
  return d;
}

TEST(MorvaneCht, ShippedDiagramIsWhatTheProgramGives) {
  ScratchDir dir;
  std::filesystem::copy_file(shipped / "inputfile3", dir.file("inputfile3"));
  const ProgramRun run = cht("--network default --csv " + quoted(dir.file("cht.csv")) + " " + quoted(dir.file("inputfile3")));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.read("cht.csv"), read_file(shipped / "cht.csv"))
      << "the diagram differs from examples/c045-medium/cht/cht.csv; if the model or the resolution changed on "
         "purpose, write it anew with examples/generate.py BUILD_DIR (see examples/c045-medium/cht/README.md)";
  EXPECT_NE(run.out.find("Resolved runs: every processed interval spans at most"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");  // no progress bar where standard error is not a terminal
}

// Faster heating leaves less time for the diffusion: start, 50 % and finish
// do not fall as the rate rises, and every level is reached at each rate. "Do
// not fall" within the temperature span of one processed interval at the
// faster rate: a resolved run places a level only to within about that (at
// 0.02 K/s and 1 s intervals the start moves by 4e-4 K between the two slowest
// rates, either way).
TEST(MorvaneCht, ShippedDiagramRisesWithTheRate) {
  const Diagram d = read_diagram(shipped / "cht.csv");
  const Resolution r = default_resolution();
  ASSERT_EQ(d.rate.size(), 16u);
  for (std::size_t k = 0; k < d.rate.size(); ++k) {
    ASSERT_FALSE(std::isnan(d.start[k]) || std::isnan(d.half[k]) || std::isnan(d.finish[k])) << "row " << k;
    EXPECT_LT(d.start[k], d.half[k]) << "row " << k;
    EXPECT_LT(d.half[k], d.finish[k]) << "row " << k;
    if (k == 0) continue;
    EXPECT_GT(d.rate[k], d.rate[k - 1]);
    const double span = std::min(r.max_step_K, d.rate[k] * r.max_step_s);
    EXPECT_GE(d.start[k], d.start[k - 1] - span) << "rate " << d.rate[k];
    EXPECT_GE(d.half[k], d.half[k - 1] - span) << "rate " << d.rate[k];
    EXPECT_GE(d.finish[k], d.finish[k - 1] - span) << "rate " << d.rate[k];
  }
  // Over five decades the finish rises by a great deal more than the resolution.
  EXPECT_GT(d.finish.back() - d.finish.front(), 50.0);
}

TEST(MorvaneCht, SameFileForAnyThreadCount) {
  ScratchDir dir;
  const std::string steel = quoted(shipped / "inputfile3");
  const std::string rates = "--rates 0.1,3,1000,0.5,40 --hold 5 --network default ";
  ASSERT_EQ(cht(rates + "--threads 1 --csv " + quoted(dir.file("one.csv")) + " " + steel).status, 0);
  ASSERT_EQ(cht(rates + "--csv " + quoted(dir.file("all.csv")) + " " + steel).status, 0);
  EXPECT_EQ(dir.read("one.csv"), dir.read("all.csv"));
}

// Without --network the built-in network, as every program but morvane: the
// files beside the steel file are not read; --network DIR reads those of DIR.
TEST(MorvaneCht, BuiltInNetworkUnlessChosen) {
  ScratchDir dir;
  const std::filesystem::path example = source / "examples" / "c045-medium" / "heat-1Ks";
  std::filesystem::create_directory(dir.file("case"));
  for (const char* name : {"inputfile3", "weightfile", "minmaxfile"}) {
    std::filesystem::copy_file(example / name, dir.file("case") / name);
  }
  std::filesystem::resize_file(dir.file("case/weightfile"), 10);  // a broken network beside the steel
  ASSERT_EQ(cht("--rates 10 -o " + quoted(dir.file("plain.csv")) + " " + quoted(dir.file("case/inputfile3"))).status, 0);
  ASSERT_EQ(cht("--network default --rates 10 --csv " + quoted(dir.file("default.csv")) + " --steel " +
                quoted(dir.file("case/inputfile3")))
                .status,
            0);
  EXPECT_EQ(dir.read("plain.csv"), dir.read("default.csv"));

  const ProgramRun broken = cht("--network " + quoted(dir.file("case")) + " --rates 10 " + quoted(dir.file("case/inputfile3")));
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("weightfile"), std::string::npos) << broken.err;
}

// A steel's own equilibrium: on slow heating the finish follows the table
// (99 % of the way from Ac1 to 798 degC, where it reaches 1) rather than the
// built-in fits; a table that stops short of where a run still needs it stops
// the diagram.
TEST(MorvaneCht, EquilibriumTableOfTheSteel) {
  ScratchDir dir;
  dir.write("eq.csv", "temperature_C,austenite_fraction\n724,0.58\n798,1\n1500,1\n");
  dir.write("short.csv", "temperature_C,austenite_fraction\n724,0.58\n798,1\n800,1\n");
  const std::string steel = quoted(shipped / "inputfile3");
  const ProgramRun run = cht("--rates 0.1 --network default --equilibrium " + quoted(dir.file("eq.csv")) + " --csv " +
                              quoted(dir.file("eq-cht.csv")) + " " + steel);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("the equilibrium of " + dir.file("eq.csv").string()), std::string::npos) << run.out;
  const Diagram d = read_diagram(dir.file("eq-cht.csv"));
  ASSERT_EQ(d.finish.size(), 1u);
  EXPECT_GT(d.finish[0], 790.0);
  EXPECT_LT(d.finish[0], 798.0);

  // At 0.1 K/s the run is complete before it needs more than 800 degC; at
  // 1000 K/s it is not.
  const ProgramRun uncovered = cht("--rates 0.1,1000 --network default --equilibrium " + quoted(dir.file("short.csv")) +
                                    " --csv " + quoted(dir.file("short-cht.csv")) + " " + steel);
  EXPECT_EQ(uncovered.status, 1);
  EXPECT_NE(uncovered.err.find(dir.file("short.csv").string() + ": the run needs the equilibrium at"),
            std::string::npos)
      << uncovered.err;
  EXPECT_NE(uncovered.err.find("on the heating to 1000.0 degC"), std::string::npos) << uncovered.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("short-cht.csv")));
}

TEST(MorvaneCht, DrawsThePictureWhole) {
  if (run_tool("/usr/bin/python3", "-c 'import matplotlib'").status != 0) {
    GTEST_SKIP() << "/usr/bin/python3 has no matplotlib (apt-get install python3-matplotlib)";
  }
  ScratchDir dir;
  const ProgramRun run = cht("--rates 1,100 --hold 0 --network default --png " + quoted(dir.file("cht.png")) + " " +
                              quoted(shipped / "inputfile3"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.read("cht.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"cht.png"}));

  // A new picture is made under the umask, as a CSV is (not with the 0600 of
  // a temporary); one drawn anew keeps the mode of the one it replaces.
  const auto mode = [&] { return static_cast<unsigned>(std::filesystem::status(dir.file("cht.png")).permissions()) & 0777u; };
  const std::string again = "--rates 100 --hold 0 --network default --png " + quoted(dir.file("cht.png")) + " " +
                            quoted(shipped / "inputfile3");
  std::filesystem::remove(dir.file("cht.png"));
  const mode_t umask_before = ::umask(027);
  const ProgramRun masked = cht(again);
  ::umask(umask_before);
  ASSERT_EQ(masked.status, 0) << masked.err;
  EXPECT_EQ(mode(), 0640u);
  std::filesystem::permissions(dir.file("cht.png"), std::filesystem::perms(0604));
  ASSERT_EQ(cht(again).status, 0);
  EXPECT_EQ(mode(), 0604u);

  // A picture that cannot be written fails before the runs, and the CSV asked
  // for is not written either.
  const ProgramRun failed = cht("--rates 1 --network default --csv " + quoted(dir.file("kept.csv")) + " --png " +
                                 quoted(dir.file("nosuch/cht.png")) + " " + quoted(shipped / "inputfile3"));
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_NE(failed.err.find("nosuch/cht.png"), std::string::npos) << failed.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("kept.csv")));
}

struct UsageCase {
  const char* name;
  std::string args;  // before the steel file
  const char* message;
};

TEST(MorvaneCht, BadOptionsAreUsageErrorsThatTouchNothing) {
  const std::string steel = quoted(shipped / "inputfile3");
  for (const UsageCase& c : {
           UsageCase{"unknown option", "--frobnicate", "frobnicate"},
           UsageCase{"rates not numbers", "--rates 1,fast", "'fast' is not a number"},
           UsageCase{"empty rate", "--rates 1,,10", "'' is not a number"},
           UsageCase{"no rates", "--rates ''", "'' is not a number"},
           UsageCase{"empty picture name", "--png ''", "--png needs a file name"},
           UsageCase{"trailing comma", "--rates 1,10,", "'' is not a number"},
           UsageCase{"zero rate", "--rates 0", "heating rate 0.0 K/s"},
           UsageCase{"negative rate", "--rates=-2", "heating rate -2.0 K/s"},
           UsageCase{"peak at the start", "--peak 20", "peak temperature 20.0 degC"},
           UsageCase{"peak not a number", "--peak hot", "--peak"},
           UsageCase{"negative hold", "--hold=-1", "hold -1.0 s"},
           UsageCase{"no threads", "--threads 0", "--threads"},
           UsageCase{"empty network", "--network ''", "--network"},
           UsageCase{"empty equilibrium", "--equilibrium ''", "--equilibrium"},
           UsageCase{"two steel files", steel, "not expected"},
       }) {
    ScratchDir dir;
    const ProgramRun run = cht(c.args + " --csv " + quoted(dir.file("cht.csv")) + " " + steel);
    EXPECT_EQ(run.status, 2) << c.name << ": " << run.err;
    EXPECT_EQ(run.err.rfind("morvane-cht: usage error: ", 0), 0u) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.file("cht.csv"))) << c.name;
  }
  ScratchDir dir;
  const ProgramRun no_steel = cht("--rates 1");
  EXPECT_EQ(no_steel.status, 2);
  EXPECT_NE(no_steel.err.find("INPUTFILE3"), std::string::npos) << no_steel.err;
  const ProgramRun help = cht("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--rates"), std::string::npos);
}

TEST(MorvaneCht, FailuresNameTheFileAndWriteNothing) {
  ScratchDir dir;
  dir.write("bad_steel", "0.45 0.25 x 0.2 0.1 0.02 0\n1e-5 2e-5 2e-7 1e-5 1e-5\n724\n0.013 5.334\n");
  struct Failure {
    const char* name;
    std::string args;
    std::string message;
  };
  for (const Failure& f : {
           Failure{"no steel file", "--network default " + quoted(dir.file("nosuch")), dir.file("nosuch").string()},
           Failure{"steel not a number", "--network default " + quoted(dir.file("bad_steel")),
                   dir.file("bad_steel").string()},
           Failure{"network folder without files", "--network " + quoted(dir.path()) + " " + quoted(shipped / "inputfile3"),
                   "weightfile"},
       }) {
    const ProgramRun run = cht("--csv " + quoted(dir.file("cht.csv")) + " " + f.args);
    EXPECT_EQ(run.status, 1) << f.name << ": " << run.err;
    EXPECT_EQ(run.err.rfind("morvane-cht: error: ", 0), 0u) << f.name << ": " << run.err;
    EXPECT_NE(run.err.find(f.message), std::string::npos) << f.name << ": " << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("cht.csv"))) << f.name;
  }
  const ProgramRun unwritable = cht("--rates 1 --network default --csv " + quoted(dir.file("nosuch/cht.csv")) + " " +
                                     quoted(shipped / "inputfile3"));
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("nosuch/cht.csv"), std::string::npos) << unwritable.err;
}

// The diagram checks what it is given as morvane does: a peak above the
// network's range or not above Ac1 and a steel of implausible lengths are
// warned of (the diagram is the same bytes), a steel whose layers are thicker
// than their repeat unit is refused.
TEST(MorvaneCht, WarnsOfThePeakAndTheSteelAndRefusesImpossibleFractions) {
  ScratchDir dir;
  dir.write("apart", "0.45 0.25 0.7 0.2 0.1 0.02 0\n4e-6 20e-6 1.8e-7 5.625e-6 1.5e-5\n724\n0.013 5.334\n");
  dir.write("metres", "0.45 0.25 0.7 0.2 0.1 0.02 0\n4 9.625e-6 1.8e-7 5.625e-6 1.5e-5\n724\n0.013 5.334\n");
  const std::string steel = " --rates 10 --hold 0 --network default " + quoted(shipped / "inputfile3");
  const struct {
    const char* args;
    const char* says;
  } warned[] = {
      {"--peak 1273", "morvane-cht: warning: --peak 1273: 1273 degC lies above Ac1 and outside"},
      {"--peak 700", "morvane-cht: warning: --peak 700: the peak 700 degC is not above Ac1"},
  };
  for (const auto& w : warned) {
    const ProgramRun run = cht(std::string(w.args) + " --csv " + quoted(dir.file("a.csv")) + steel);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(w.says), std::string::npos) << run.err;
    const ProgramRun quiet = cht(std::string(w.args) + " --no-warnings --csv " + quoted(dir.file("b.csv")) + steel);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(dir.read("a.csv"), dir.read("b.csv"));
  }
  const ProgramRun apart = cht("--rates 10 --hold 0 --peak 900 --network default " + quoted(dir.file("apart")));
  EXPECT_EQ(apart.status, 0) << apart.err;
  EXPECT_NE(apart.err.find("is not the ferrite half-thickness plus the pearlite half-thickness"), std::string::npos)
      << apart.err;
  const ProgramRun metres = cht("--rates 10 --network default " + quoted(dir.file("metres")));
  EXPECT_EQ(metres.status, 1) << metres.err;
  EXPECT_NE(metres.err.find("the starting ferrite fraction"), std::string::npos) << metres.err;
}

}  // namespace
}  // namespace austenite::testing
