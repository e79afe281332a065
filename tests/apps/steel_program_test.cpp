// morvane-steel as a user runs it: every grade of the table gives a file whose
// lengths keep the lever rule to the last bit and whose full heating ends at
// austenite 1; the micrometre options give the same file as the metre ones;
// the equilibrium table is morvane-eqtable's; faulty words are usage errors
// that write nothing.

#include "datafiles/network_choice.hpp"
#include "datafiles/steel_files.hpp"
#include "studies/steel_words.hpp"
#include "tests/support/scratch.hpp"
#include "tests/support/process.hpp"
#include "carbon/phase_diagram.hpp"
#include "numtext/numtext.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace austenite::testing {
namespace {

// The program with arguments as the shell reads them (paths quoted by the caller).
ProgramRun run_tool(const std::string& exe, const std::string& args, const ScratchDir&) {
  Command c;
  c.exe = exe;
  c.shell_args = args;
  return run(c);
}

ProgramRun run_steel(const ScratchDir& dir, const std::string& args) {
  return run_tool(MORVANE_STEEL_EXE, args + " -o " + quoted(dir.file("inputfile3")), dir);
}

// Heats at 10 K/s from 20 to 950 degC, a point a second, and holds 950 degC for
// ten minutes: far beyond Ac3 of every grade and long enough for the ferrite.
State full_heating(const Steel& steel) {
  austenite::Run run(steel, NetworkSource(default_network()));
  double t = 0.0;
  for (double temp = 20.0; temp < 950.0; temp += 10.0, t += 1.0) run.feed(t, temp);
  for (int k = 0; k <= 600; ++k, t += 1.0) run.feed(t, 950.0);
  return run.finish();
}

const std::string lengths_um = "--ferrite-half-thickness-um 5 --spacing-um 0.2 --colony-um 20";

TEST(SteelProgram, EveryGradeGivesAFileThatCompletesOnFullHeating) {
  ASSERT_FALSE(builtin_grades().empty());
  for (const Grade& grade : builtin_grades()) {
    SCOPED_TRACE(grade.name);
    ScratchDir dir;
    const ProgramRun run = run_steel(dir, "--grade " + grade.name + " " + lengths_um);
    ASSERT_EQ(run.status, 0) << run.err;
    // Standard error says where Ac1 and Ac3 came from.
    EXPECT_NE(run.err.find(grade.ac1 ? "Ac1 = " + free_number(*grade.ac1) + " degC from the datasheet"
                                     : std::string("Ac1 = ")),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(grade.ac3 ? "Ac3 = " + free_number(*grade.ac3) + " degC from the datasheet of " + grade.name
                                     : "Ac3 = " + free_number(andrews_ac3(grade.composition)) +
                                           " degC by Andrews' formula (910 - 203 sqrt(C)"),
              std::string::npos)
        << run.err;
    const Steel steel = read_steel_file(dir.file("inputfile3"), "inputfile3");
    EXPECT_EQ(steel.composition, grade.composition);
    if (grade.ac1) {
      EXPECT_EQ(steel.ac1, *grade.ac1);
    }
    // The datasheet's Ac3 travels on the fifth line; Andrews' is formed again
    // from the composition wherever the steel is read.
    EXPECT_EQ(steel.ac3, grade.ac3);
    EXPECT_EQ(steel_ac3(steel).value, grade.ac3 ? *grade.ac3 : andrews_ac3(grade.composition));
    EXPECT_EQ(steel.lalpha, 5e-6);
    EXPECT_EQ(steel.leut, 2e-7);
    EXPECT_EQ(steel.lcol, 2e-5);
    // The repeat unit read back is ferrite plus pearlite as computed, and the
    // pearlite share is C / 0.77 to rounding.
    EXPECT_EQ(steel.lalpha + steel.lpearl, steel.lhypo);
    EXPECT_NEAR(steel.lpearl / steel.lhypo, steel.composition[0] / 0.77, 1e-15);
    EXPECT_NEAR(full_heating(steel).austenite, 1.0, 1e-9);
  }
}

// The 0.45 C steel of 5 um ferrite, 0.2 um spacing and 20 um colonies as the
// dialogue's four digits write it: the repeat unit .1203E-04 is shorter than
// ferrite plus pearlite (1.2031e-5), the austenite reaches 1 before the ferrite
// front reaches the ferrite half-thickness, and ferrite is left.
TEST(SteelProgram, FourDigitLengthsLeaveFerriteWhereFullPrecisionDoesNot) {
  ScratchDir dir;
  ASSERT_EQ(run_steel(dir, "--grade C45E " + lengths_um).status, 0);
  const Steel full = read_steel_file(dir.file("inputfile3"), "inputfile3");
  write_steel_file(dir.file("four_digits"), full, "four_digits");
  const Steel four = read_steel_file(dir.file("four_digits"), "four_digits");
  EXPECT_GT(full_heating(four).ferrite, 1e-6);
  const State end = full_heating(full);
  EXPECT_NEAR(end.austenite, 1.0, 1e-9);
  EXPECT_LT(end.ferrite, 1e-12);
}

TEST(SteelProgram, MicrometreOptionsGiveTheFileOfTheMetreValues) {
  struct Case {
    const char* um;
    const char* m;
  };
  for (const Case& c : {Case{"--ferrite-half-thickness-um 5 --spacing-um 0.2 --colony-um 20",
                             "--ferrite-half-thickness-m 5e-6 --spacing-m 2e-7 --colony-m 2e-5"},
                        Case{"--ferrite-half-thickness-um 7.3 --spacing-um .18 --colony-um 1.5e1",
                             "--ferrite-half-thickness-m 0.0000073 --spacing-m 1.8E-7 --colony-m 15e-6"},
                        Case{"--ferrite-half-thickness-um 0.123456789 --spacing-um 2.5e-1 --colony-um +33",
                             "--ferrite-half-thickness-m 1.23456789e-7 --spacing-m 0.25e-6 --colony-m 3.3e-5"}}) {
    SCOPED_TRACE(c.um);
    ScratchDir a, b;
    ASSERT_EQ(run_steel(a, std::string("--composition C=0.3,Mn=0.8,Cr=0.1 --ac1 722.5 ") + c.um).status, 0);
    ASSERT_EQ(run_steel(b, std::string("--composition C=0.3,Mn=0.8,Cr=0.1 --ac1 722.5 ") + c.m).status, 0);
    EXPECT_EQ(a.read("inputfile3"), b.read("inputfile3"));
  }
}

// Ac3: --ac3 over the datasheet, the datasheet over Andrews' formula; the
// file's fifth line holds it only where it was measured.
TEST(SteelProgram, Ac3AsGivenOrFromTheDatasheetOnTheFifthLine) {
  struct Case {
    std::string args;
    std::optional<double> ac3;
    std::string said;
  };
  for (const Case& c : {Case{"--grade C45E --ac3 782.5", 782.5, "Ac3 = 782.5 degC as given"},
                        Case{"--grade 42CrMo4", 790.0, "Ac3 = 790.0 degC from the datasheet of 42CrMo4"},
                        Case{"--grade C22E", std::nullopt, "degC by Andrews' formula"},
                        Case{"--composition C=0.3 --ac1 720", std::nullopt, "as no Ac3 was given"}}) {
    SCOPED_TRACE(c.args);
    ScratchDir dir;
    const ProgramRun run = run_steel(dir, c.args + " " + lengths_um);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    const std::string text = dir.read("inputfile3");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.ac3 ? 5 : 4) << text;
    if (c.ac3) {
      EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), csv_number(*c.ac3) + "\n");
    }
    EXPECT_EQ(read_steel_file(dir.file("inputfile3"), "inputfile3").ac3, c.ac3);
  }
}

TEST(SteelProgram, CompositionAndAc1AsGiven) {
  ScratchDir dir;
  const ProgramRun run = run_steel(dir, "--composition ' mn=0.7, C=0.385 ,V=0.01' --ac1 725 " + lengths_um);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("as given"), std::string::npos) << run.err;
  EXPECT_EQ(dir.read("inputfile3").substr(0, dir.read("inputfile3").find('\n')), "0.385  0  0.7  0  0  0  0.01");
  const Steel steel = read_steel_file(dir.file("inputfile3"), "inputfile3");
  EXPECT_EQ(steel.ac1, 725.0);
  EXPECT_EQ(steel.izero, 0.013);
  EXPECT_EQ(steel.q, 5.334);
  // 0.385 C is half the eutectoid: pearlite and ferrite equally thick.
  EXPECT_DOUBLE_EQ(steel.lpearl, 5e-6);
}

TEST(SteelProgram, EquilibriumTableIsMorvaneEqtables) {
  ScratchDir dir;
  const ProgramRun run = run_steel(dir, "--grade c45e " + lengths_um + " --equilibrium-table " +
                                         quoted(dir.file("steel.csv")));
  ASSERT_EQ(run.status, 0) << run.err;
  const ProgramRun eqtable =
      run_tool(EQTABLE_EXE, "--equilibrium builtin --ac1 735 --ac3 780 " + quoted(dir.file("inputfile3")) + " -o " +
                                quoted(dir.file("eqtable.csv")),
               dir);
  ASSERT_EQ(eqtable.status, 0) << eqtable.err;
  EXPECT_EQ(dir.read("steel.csv"), dir.read("eqtable.csv"));
}

TEST(SteelProgram, FaultyWordsAreUsageErrorsThatWriteNothing) {
  struct Case {
    std::string args;
    std::string message;
  };
  const std::string table = " --equilibrium-table TABLE";
  for (const Case& c : {
           Case{"--composition C=0.45,W=1 " + lengths_um, "unknown element 'W'"},
           Case{"--composition Mn=0.7 " + lengths_um, "no carbon"},
           Case{"--composition C=0.4,C=0.5 " + lengths_um, "C is given twice"},
           Case{"--composition C=0,45 " + lengths_um, "not ELEMENT=wt.%"},
           Case{"--composition C=0.8 " + lengths_um, "hypoeutectoid"},
           Case{"--grade C45 " + lengths_um, "no grade 'C45'"},
           Case{"--grade C45E --composition C=0.4 " + lengths_um, "--grade and --composition cannot be given together"},
           Case{lengths_um, "give --grade"},
           Case{"--grade C45E --spacing-um 0.2 --colony-um 20", "ferrite"},
           Case{"--grade C45E --ferrite-half-thickness-m 5e-6 " + lengths_um, "give one of them"},
           Case{"--grade C45E --ferrite-half-thickness-um 5,0 --spacing-um 0.2 --colony-um 20", "not a number"},
           Case{"--grade C45E --ferrite-half-thickness-um -5 --spacing-um 0.2 --colony-um 20", "above 0"},
           Case{"--grade C45E --ac3 700 " + lengths_um + table, "Ac3 = 700.0 degC as given is not above Ac1 = 735.0"},
           Case{"--grade C45E --ac3 735 " + lengths_um, "Ac3 = 735.0 degC as given is not above Ac1 = 735.0"},
           Case{"--grade C45E --ac1 -300 " + lengths_um, "Ac1 -300 degC is below absolute zero (-273.15 degC)"},
           Case{"--grade C45E --ferrite-half-thickness-um 5 --spacing-um 0.2 --colony-um 1e5", "lamellae per colony"},
           Case{"--grade C45E " + lengths_um + " --equilibrium-table STEEL", "name one file: give each output a name of its own"},
           // Standard output carries the summary: "-" is no file name here.
           Case{"--grade C45E " + lengths_um + " --equilibrium-table - --ac3 790", "--equilibrium-table -: standard"},
       }) {
    SCOPED_TRACE(c.args);
    ScratchDir dir;
    std::string args = c.args;
    if (const auto at = args.find("TABLE"); at != std::string::npos) args.replace(at, 5, quoted(dir.file("t.csv")));
    if (const auto at = args.find("STEEL"); at != std::string::npos) {
      args.replace(at, 5, quoted(dir.file("inputfile3")));
    }
    const ProgramRun run = run_steel(dir, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{});
  }
  ScratchDir dir;
  const ProgramRun to_stdout = run_tool(MORVANE_STEEL_EXE, "--grade C45E " + lengths_um + " -o -", dir);
  EXPECT_EQ(to_stdout.status, 2);
  EXPECT_NE(to_stdout.err.find("--output -: standard output carries"), std::string::npos) << to_stdout.err;
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{});
}

// A steel that morvane would warn of draws the same warnings when it is
// written, and --no-warnings silences them without changing the file.
TEST(SteelProgram, SaysTheWarningsMorvaneGivesOfTheFile) {
  struct Case {
    std::string args;
    std::string says;
  };
  for (const Case& c : {
           Case{"--grade C45E --ferrite-half-thickness-um 5e6 --spacing-um 0.2 --colony-um 20",
                "lengths are in metres: a ferrite half-thickness of 5 m lies outside 1e-08 to 0.001 m (10 nm to 1 mm); did you mean 5e-06"},
           Case{"--composition C=0.45,Mn=-1 " + lengths_um, "manganese -1 wt.% is negative"},
           Case{"--composition C=0.7699999999 " + lengths_um, "lengths are in metres: a pearlite half-thickness of 38500 m lies outside"},
       }) {
    SCOPED_TRACE(c.args);
    ScratchDir dir;
    const ProgramRun warned = run_steel(dir, c.args);
    ASSERT_EQ(warned.status, 0) << warned.err;
    EXPECT_NE(warned.err.find("morvane-steel: warning: " + dir.file("inputfile3").string() + ": " + c.says),
              std::string::npos)
        << warned.err;
    const std::string written = dir.read("inputfile3");
    const ProgramRun silenced = run_steel(dir, c.args + " --no-warnings");
    ASSERT_EQ(silenced.status, 0) << silenced.err;
    EXPECT_EQ(silenced.err.find("warning"), std::string::npos) << silenced.err;
    EXPECT_EQ(silenced.out, warned.out);
    EXPECT_EQ(dir.read("inputfile3"), written);
  }
  ScratchDir dir;
  const ProgramRun plain = run_steel(dir, "--grade C45E " + lengths_um);
  EXPECT_EQ(plain.err.find("warning"), std::string::npos) << plain.err;
}

// The table and the steel file are put in place together: when the steel file
// cannot be written (a full disc), the earlier table stays as it was.
TEST(SteelProgram, AFailedSteelFileLeavesTheEarlierTable) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
  ScratchDir dir;
  dir.write("t.csv", "an earlier table\n");
  const ProgramRun run = run_tool(MORVANE_STEEL_EXE,
                                  "--grade C45E " + lengths_um + " --equilibrium-table " + quoted(dir.file("t.csv")) +
                                      " -o /dev/full",
                                  dir);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("/dev/full"), std::string::npos) << run.err;
  EXPECT_EQ(dir.read("t.csv"), "an earlier table\n");
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"t.csv"});
}

TEST(SteelProgram, ListShowsEveryGradeWithItsSources) {
  ScratchDir dir;
  const ProgramRun run = run_tool(MORVANE_STEEL_EXE, "--list", dir);
  ASSERT_EQ(run.status, 0);
  for (const Grade& grade : builtin_grades()) {
    EXPECT_NE(run.out.find(grade.name), std::string::npos);
    EXPECT_NE(run.out.find(grade.composition_source), std::string::npos);
    EXPECT_NE(run.out.find(grade.critical_source), std::string::npos);
  }
}

}  // namespace
}  // namespace austenite::testing
