// The bounds of the model's values through every program: what no run should
// start from (a colony of more lamellae than any real steel has, an Ac1 below
// absolute zero) is refused with the value by every door but morvane without
// arguments, which warns and runs as it always has.

#include "tests/support/process.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace austenite::testing {
namespace {

const std::string composition = "0.450  0.250  0.700  0.200  0.100  0.020  0.000\n";
const std::string fitting = ".1300E-01  .5334E+01\n";
// A colony diameter of 0.1 m (100 typed for 100 micrometres in millimetres):
// 555,555 lamellae per colony. (Of 20 m, typed for 20 micrometres, 1.1e8: hours
// of a run.)
const std::string colony_in_metres = composition + "4e-6 9.625e-6 1.8e-7 5.625e-6 0.1\n724.0\n" + fitting;
const std::string colony_message =
    "a colony diameter of 0.1 m over a pearlite spacing of 1.8e-07 m gives 555555 lamellae per colony, more than "
    "the 100001 of any real steel";
const std::string ac1_below_zero = composition + ".4000E-05  .9625E-05  .1800E-06  .5625E-05  .1500E-04\n-300.0\n" + fitting;
const std::string ac1_message = "Ac1 -300 degC is below absolute zero (-273.15 degC)";

struct Door {
  const char* name;
  std::string exe;
  std::string args;  // STEEL: the steel file; the run directory holds "histories.csv"
  int status;
};

std::vector<Door> doors() {
  return {
      {"morvane_with_options", MORVANE_EXE, "--network default --steel STEEL", 1},
      {"batch", MORVANE_BATCH_EXE, "histories.csv -o out.csv --network default --steel STEEL", 1},
      {"cht", MORVANE_CHT_EXE, "--rates 10 STEEL", 1},
      {"tta", MORVANE_TTA_EXE, "--holds 750 STEEL", 1},
      {"cct", MORVANE_CCT_EXE, "--rates 10 STEEL", 1},
      {"fit", MORVANE_FIT_EXE, "STEEL --curve histories.csv", 1},
  };
}

ProgramRun run_door(const Door& door, const ScratchDir& dir, const std::string& steel) {
  dir.write("steel", steel);
  dir.write("inputfile3", steel);
  dir.write("temperature", "0 20\n10 700\n-1 0\n");
  dir.write("histories.csv", "id,time_s,temperature_C\na,0,20\na,10,700\n");
  std::string args = door.args;
  args.replace(args.find("STEEL"), 5, "steel");
  return run_tool_in(dir.path(), door.exe, args);
}

TEST(Bounds, EveryDoorButTheBareProgramRefusesAColonyInMetresAndAnAc1BelowAbsoluteZero) {
  for (const Door& door : doors()) {
    for (const auto& [steel, message] : {std::pair{colony_in_metres, colony_message},
                                         std::pair{ac1_below_zero, ac1_message}}) {
      SCOPED_TRACE(std::string(door.name) + ": " + message);
      ScratchDir dir;
      const ProgramRun run = run_door(door, dir, steel);
      // morvane with options warns of Ac1 as morvane does, and runs.
      if (std::string(door.name) == "morvane_with_options" && message == ac1_message) {
        EXPECT_EQ(run.status, 0) << run.err;
        // Its warnings name the file it read the steel from.
        EXPECT_NE(run.err.find("warning: steel: line 3: " + ac1_message), std::string::npos) << run.err;
        continue;
      }
      EXPECT_EQ(run.status, door.status) << run.err;
      EXPECT_NE(run.err.find("error: steel: " + message), std::string::npos) << run.err;
      for (const char* output : {"out.csv", "outputfile2"}) EXPECT_FALSE(std::filesystem::exists(dir.file(output))) << output;
    }
  }
}

// Without arguments (and with --dir and --no-warnings alone) the program takes
// its inputs as they are: the colony is a warning, the run the model's.
TEST(Bounds, TheBareProgramWarnsOfTheColonyAndRuns) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--no-warnings"}, std::vector<std::string>{"--dir", "."}}) {
    ScratchDir dir;
    dir.write("inputfile3", colony_in_metres);
    dir.write("temperature", "0 20\n10 700\n-1 0\n");
    const ProgramRun run = run_program(MORVANE_EXE, dir.path(), "", args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Final Vaus=  0.0"), std::string::npos) << run.out;
    const bool silenced = !args.empty() && args[0] == "--no-warnings";
    EXPECT_EQ(run.err.find("morvane: warning: inputfile3: line 2: " + colony_message) != std::string::npos,
              !silenced)
        << run.err;
  }
}

}  // namespace
}  // namespace austenite::testing
