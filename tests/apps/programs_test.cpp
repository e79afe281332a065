// The command lines of morvane and kestrovan end to end: --help, --version and
// usage errors touch nothing; --dir, --network and --csv; the hint of a missing
// network file.

#include "datafiles/csv.hpp"
#include "datafiles/freeform.hpp"
#include "numtext/numtext.hpp"
#include "tests/support/process.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace austenite::testing {
namespace {

// Both paths lead into the source tree, which the tests only read: they copy inputs out of it and
// compare results with the files checked in there.
const std::string examples = std::string(AUS_SOURCE_DIR) + "/examples";
const std::string default_network_dir = std::string(AUS_SOURCE_DIR) + "/tools/default_network";

// A scratch copy of a shipped example, with or without its network files.
struct Example {
  // Both members are ready before the body runs, so the copies can use them. Only the inputs are
  // copied: the expected "console.txt" and "outputfile2" stay behind in `source`, so an
  // "outputfile2" found in `dir` was made by the test or its run. Without the network files,
  // "weightfile" and "minmaxfile" are missing from `dir`. A shipped input that is not there makes
  // copy_file throw, which fails the test.
  explicit Example(const std::string& name, bool with_network = true) : source(examples + "/" + name) {
    for (const char* f : {"inputfile3", "temperature", "weightfile", "minmaxfile"}) {
      if (with_network || std::string(f) == "inputfile3" || std::string(f) == "temperature") {
        std::filesystem::copy_file(source + "/" + f, dir.file(f));
      }
    }
  }
  std::string source;
  ScratchDir dir;
};

// The newline is dropped from each line and a final one adds no empty line: "a\n\nb\n" gives "a",
// "" and "b", the same as without the last newline. A comparison by lines therefore does not see a
// missing newline at the end.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every entry of a directory with its content: what must stay as it was.
std::map<std::string, std::string> snapshot(const ScratchDir& dir) {
  // Two of these maps are equal only if names and contents both agree, so a file added or removed
  // fails a test just as a changed one does.
  std::map<std::string, std::string> files;
  for (const auto& name : entries(dir.path())) files[name] = dir.read(name);
  return files;
}

// The arguments are a list rather than one command line, so an empty string reaches the program as
// an argument of its own.
struct UsageCase {
  const char* exe;
  std::vector<std::string> args;
  const char* says;  // part of the message on standard error
};

TEST(Programs, UsageErrorsExitWithStatusTwoTouchingNothing) {
  const UsageCase cases[] = {
      {MORVANE_EXE, {"--frobnicate"}, "--frobnicate"},
      {MORVANE_EXE, {"stray"}, "stray"},
      {MORVANE_EXE, {"--dir"}, "--dir"},
      {MORVANE_EXE, {"--csv"}, "--csv"},
      {MORVANE_EXE, {"--network", ""}, "--network"},
      {MORVANE_EXE, {"--csv", ""}, "--csv"},
      {MORVANE_EXE, {"--equilibrium", ""}, "--equilibrium"},
      {MORVANE_EXE, {"--csv-carbon"}, "--csv-carbon"},
      {MORVANE_EXE, {"--quench-temperature", "100"}, "--quench-csv"},
      {MORVANE_EXE, {"--quench-csv", "q.csv", "--quench-rate", "0"}, "--quench-rate"},
      {MORVANE_EXE, {"--quench-csv", ""}, "--quench-csv"},
      {MORVANE_EXE, {"--grain-size-astm", "6"}, "--cooling"},
      {MORVANE_EXE, {"--ms-andrews"}, "--ms-andrews"},
      {MORVANE_EXE, {"--cooling", "--prior-hardness", "-5"}, "--prior-hardness"},
      {MORVANE_EXE, {"--dilatation"}, "--csv FILE"},
      {MORVANE_EXE, {"--expansion", "ferrite=1e-5"}, "--dilatation"},
      {MORVANE_EXE, {"--csv", "d.csv", "--dilatation", "--expansion", "cementite=1e-5"},
       "'cementite' is no phase; the phases are ferrite, pearlite, austenite, bainite, martensite"},
      {MORVANE_EXE, {"--csv", "d.csv", "--dilatation", "--expansion", "ferrite"}, "give PHASE=ALPHA"},
      {MORVANE_EXE, {"--csv", "d.csv", "--dilatation", "--expansion", "ferrite=1.5e"}, "'1.5e' is not a number"},
      {MORVANE_EXE, {"--csv", "d.csv", "--dilatation", "--expansion", "ferrite=15"},
       "the expansion coefficient of ferrite is 15.0 per K"},
      {MORVANE_EXE, {"--csv", "d.csv", "--dilatation", "--expansion", "austenite=-2e-5"}, "austenite"},
      {MORVANE_EXE, {"--csv", "d.csv", "--dilatation", "--expansion", "bainite=1e-5,bainite=2e-5"},
       "bainite is given twice"},
      {KESTROVAN_EXE, {"--frobnicate"}, "--frobnicate"},
      {KESTROVAN_EXE, {"stray"}, "stray"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.write("inputfile3", "kept\n");
    dir.write("outputfile2", "kept\n");
    dir.write("temperature", "0 20\n-1 0\n");
    const auto before = snapshot(dir);
    const ProgramRun run = run_program(c.exe, dir.path(), "0.4\n", c.args);
    const std::string program = std::filesystem::path(c.exe).filename().string();
    EXPECT_EQ(run.status, 2) << program << " " << c.says;
    EXPECT_EQ(run.err.rfind(program + ": usage error: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << program << " " << c.says;
    EXPECT_EQ(snapshot(dir), before) << program << " " << c.says;
  }
}

TEST(Programs, HelpAndVersionExitZeroTouchingNothing) {
  for (const char* exe : {MORVANE_EXE, KESTROVAN_EXE}) {
    for (const char* flag : {"--help", "-h", "--version"}) {
      ScratchDir dir;
      dir.write("inputfile3", "kept\n");
      dir.write("outputfile2", "kept\n");
      const auto before = snapshot(dir);
      const ProgramRun run = run_program(exe, dir.path(), "", {flag});
      EXPECT_EQ(run.status, 0) << exe << " " << flag << ": " << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(snapshot(dir), before) << exe << " " << flag;
      const std::string program = std::filesystem::path(exe).filename().string();
      if (std::string(flag) == "--version") {
        // The project's one version: its VERSION file.
        std::string version = testing::read_file(std::string(AUS_SOURCE_DIR) + "/VERSION");
        version = version.substr(0, version.find('\n'));
        EXPECT_EQ(run.out, program + " " + version + "\n");
      } else {
        for (const char* part : {"Usage", "inputfile3", "Exit status"}) {
          EXPECT_NE(run.out.find(part), std::string::npos) << program << " help lacks " << part;
        }
      }
    }
  }
  const ProgramRun help = run_program(MORVANE_EXE, ".", "", {"--help"});
  for (const char* part : {"--dir", "--network", "--csv", "outputfile2", "temperature", "metres", "degC"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << "morvane help lacks " << part;
  }
}

TEST(Programs, DirRunsThereAndLeavesTheWorkingDirectoryAlone) {
  Example example("c045-medium/dip-below-ac1");
  ScratchDir elsewhere;
  // Inputs and working directory are two separate scratch directories, so a file read from or
  // written to the wrong one shows up. The console text must equal the shipped one, which leaves
  // no room for an extra line about the directory.
  const ProgramRun run = run_program(MORVANE_EXE, elsewhere.path(), "", {"--dir", example.dir.path().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, read_file(example.source + "/console.txt"));
  EXPECT_EQ(example.dir.read("outputfile2"), read_file(example.source + "/outputfile2"));
  EXPECT_TRUE(entries(elsewhere.path()).empty());
}

TEST(Programs, KestrovanWithoutArgumentsIsTheDialogue) {
  ScratchDir dir;
  // One answer per line, in the order the program asks for them. A question added to the dialogue,
  // or moved, needs the same change here.
  const ProgramRun run = run_program(KESTROVAN_EXE, dir.path(), "0.45\n0.28\n0.59\n0\n0\n0\n0\n5e-6\n2e-7\n1e-5\n725\ny\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Input information written to \"inputfile3\""), std::string::npos) << run.out;
  EXPECT_TRUE(std::filesystem::exists(dir.file("inputfile3")));
}

TEST(Programs, NetworkDefaultIsTheShippedNetworkBuiltIn) {
  for (const char* name : {"c045-medium/heat-10Ks", "c020-lowalloy/intercritical-760C"}) {
    // No network files are copied, so the run can succeed only with the network that --network
    // names.
    Example example(name, false);
    const ProgramRun run = run_program(MORVANE_EXE, example.dir.path(), "", {"--network", "default"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The checked-in results were made with tools/default_network/ copied in.
    EXPECT_EQ(run.out, read_file(example.source + "/console.txt")) << name;
    EXPECT_EQ(example.dir.read("outputfile2"), read_file(example.source + "/outputfile2")) << name;
    // The built-in network must not be written out as files beside the results.
    EXPECT_EQ(entries(example.dir.path()), (std::set<std::string>{"inputfile3", "outputfile2", "temperature"}));
  }
}

TEST(Programs, NetworkDirReadsTheFilesThere) {
  Example example("c045-medium/heat-10Ks", false);
  const ProgramRun run = run_program(MORVANE_EXE, example.dir.path(), "", {"--network", default_network_dir});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(example.dir.read("outputfile2"), read_file(example.source + "/outputfile2"));

  // A folder that is not there is a usage error at once, before any row.
  example.dir.write("outputfile2", "kept\n");
  const ProgramRun missing = run_program(MORVANE_EXE, example.dir.path(), "", {"--network", "no-such-dir"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("morvane: usage error: --network: 'no-such-dir' is not a directory"), std::string::npos)
      << missing.err;
  // The first run's table was overwritten with "kept" for this check: a table written anew by the
  // second run could otherwise pass for the old one.
  EXPECT_EQ(example.dir.read("outputfile2"), "kept\n");
}

TEST(Programs, MissingNetworkSaysHowToGetOneWhenTheRunFirstNeedsIt) {
  Example example("c045-medium/heat-10Ks", false);
  const ProgramRun run = run_program(MORVANE_EXE, example.dir.path());
  // Status 1 is a run that failed, in contrast to status 2 for a usage error: the command line is
  // valid here and the lack shows only once the network is needed.
  EXPECT_EQ(run.status, 1);
  // Warnings may come first on standard error, so they are taken out before the start of the text
  // is compared.
  EXPECT_EQ(without_warnings(run.err).rfind("morvane: error: weightfile: no such file in ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("--network default"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("tools/default_network/"), std::string::npos) << run.err;
  // The table holds the rows written before the schedule first rose above Ac1.
  const auto table = lines_of(example.dir.read("outputfile2"));
  const auto full = lines_of(read_file(example.source + "/outputfile2"));
  // More than two lines means that at least one point was written after the header and the
  // starting row.
  ASSERT_GT(table.size(), 2u);
  // This must stop the test if it fails: std::equal below takes its length from `table` alone and
  // would read past the end of a shorter `full`.
  ASSERT_LT(table.size(), full.size());
  EXPECT_TRUE(std::equal(table.begin(), table.end(), full.begin()));
}

// The fields stand in the order of the CSV columns, because read_results_csv fills them by
// position.
struct CsvRow {
  double time, temp, austenite, pearlite, ferrite;
  std::string stage;
};

std::vector<CsvRow> read_results_csv(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  CsvReader csv(in, file.string());
  // ASSERT_EQ returns without a value and so cannot be used in a function that returns one. After
  // a wrong header the rows are still read, by position.
  EXPECT_EQ(csv.header(), (std::vector<std::string>{"time_s", "temperature_C", "austenite", "pearlite", "ferrite",
                                                     "stage"}));
  std::vector<CsvRow> rows;
  while (csv.next()) {
    rows.push_back({csv.number(0), csv.number(1), csv.number(2), csv.number(3), csv.number(4),
                    std::string(csv.text(5))});
  }
  return rows;
}

// The table's fields as they are written from the CSV's values: table row k
// shows point k - 1 (the starting state for k = 0) with the fractions of CSV
// row k, its last row the CSV's last row.
void expect_table_is_the_csv_rounded(const std::string& table_text, const std::vector<CsvRow>& csv,
                                     const std::string& name) {
  const auto table = lines_of(table_text);
  // Stops before the loop if the sizes differ, since the loop takes its CSV indices from the
  // table's length. It leaves only this function; the calling test goes on.
  ASSERT_EQ(table.size(), csv.size() + 2) << name;  // header, starting row, one row per point
  for (std::size_t k = 0; k + 1 < table.size(); ++k) {
    // With 3 CSV rows the table has 5 lines and k runs from 0 to 3. Row 0 shows the starting state
    // with the fractions of csv[0], row 1 the time of csv[0] with the fractions of csv[1], and row
    // 3 the time of csv[2]. There csv[3] does not exist, so the fractions of csv[2] are repeated.
    const CsvRow& values = k + 1 == table.size() - 1 ? csv.back() : csv[k];
    const double time = k == 0 ? 0.0 : csv[k - 1].time;
    // -273.0 just fills the field of six characters.
    const double temp = k == 0 ? -273.0 : csv[k - 1].temp;
    std::string row = " ";
    row += fixed_field(time, 6, 2);
    row += "   ";
    row += fixed_field(temp, 6, 1);
    // The two zeros are columns the table has and the CSV does not; they are expected to be 0 in
    // each row.
    for (const double fraction : {values.austenite, values.pearlite, values.ferrite, 0.0, 0.0}) {
      row += "  ";
      row += fixed_field(fraction, 6, 4);
    }
    row += "    ";
    // The sum is of the unrounded fractions: three of 0.00004 show as 0.0000 each but give 0.0001
    // here. The order of adding matters, as another one can change the last bit and with it the
    // rounded digit.
    row += fixed_field((values.austenite + values.pearlite) + values.ferrite, 6, 4);
    EXPECT_EQ(table[k + 1], row) << name << " row " << k;
  }
}

TEST(Programs, CsvHoldsTheTableAtFullPrecision) {
  const std::set<std::string> stages{"heating", "pearlite-lamellae", "pearlite-colonies", "ferrite", "complete"};
  for (const char* name : {"c020-lowalloy/dip-below-ac1", "c020-lowalloy/heat-10Ks", "c045-medium/heat-1Ks",
                           "c045-medium/intercritical-760C"}) {
    Example example(name);
    const ProgramRun run = run_program(MORVANE_EXE, example.dir.path(), "", {"--csv", "results.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, read_file(example.source + "/console.txt")) << name;
    EXPECT_EQ(example.dir.read("outputfile2"), read_file(example.source + "/outputfile2")) << name;
    const auto csv = read_results_csv(example.dir.file("results.csv"));
    expect_table_is_the_csv_rounded(example.dir.read("outputfile2"), csv, name);
    // The points as read, and the stages the walk reached.
    std::ifstream schedule(example.dir.file("temperature"));
    // The schedule is read in step with the CSV, one point per row. Comparing doubles exactly
    // works because the CSV's text reads back as the very same value.
    FreeFormReader reader(schedule, "temperature");
    for (const CsvRow& row : csv) {
      double t = 0, temp = 0;
      reader.read(t, temp);
      EXPECT_EQ(row.time, t);
      EXPECT_EQ(row.temp, temp);
      EXPECT_TRUE(stages.count(row.stage)) << row.stage;
    }
    EXPECT_EQ(csv.front().stage, "heating");
  }
}

// --cooling follows the cooling: a heating to 900 degC and a cooling at 20 K/s
// of the 0.45 C steel, whose CSV carries the products with fractions summing
// to 1 on every row and ends mostly martensitic and hard; outputfile2 keeps its
// columns; the quench file is the cooled final state, without V1. A schedule
// that ends at its peak is quenched.
TEST(Programs, CoolingFollowsTheProductsPastThePeak) {
  Example example("c045-medium/heat-1Ks");
  std::string schedule = "0 20\n88 900\n118 900\n";
  for (int k = 1; k <= 880; ++k) schedule += std::to_string(118.0 + k / 20.0) + " " + std::to_string(900 - k) + "\n";
  example.dir.write("temperature", schedule + "-1 0\n");
  const ProgramRun run = run_program(MORVANE_EXE, example.dir.path(), "",
                                     {"--network", "default", "--cooling", "--csv", "r.csv", "--quench-csv", "q.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("no reverse transformation"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("V1"), std::string::npos) << run.err;
  const auto rows = lines_of(example.dir.read("r.csv"));
  ASSERT_EQ(rows.size(), 884u);
  EXPECT_EQ(rows[0],
            "time_s,temperature_C,austenite,pearlite,ferrite,stage,cooling_ferrite,cooling_pearlite,bainite,"
            "martensite,retained_austenite,hardness_HV");
  std::vector<double> last;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    std::vector<std::string> f;
    std::stringstream line(rows[k]);
    for (std::string x; std::getline(line, x, ',');) f.push_back(x);
    ASSERT_GE(f.size(), 11u) << rows[k];
    double sum = 0.0;
    for (const std::size_t c : {2, 3, 4, 6, 7, 8, 9}) sum += std::stod(f[c]);
    ASSERT_NEAR(sum, 1.0, 1e-9) << rows[k];
    last.clear();
    for (std::size_t c = 6; c < f.size(); ++c) last.push_back(std::stod(f[c]));
  }
  ASSERT_EQ(last.size(), 6u);
  EXPECT_GT(last[3], 0.5);    // martensite
  EXPECT_GT(last[5], 450.0);  // HV
  EXPECT_EQ(lines_of(example.dir.read("outputfile2")).size(), 885u);
  const auto quench = lines_of(example.dir.read("q.csv"));
  ASSERT_EQ(quench.size(), 2u);
  EXPECT_EQ(quench[1].substr(quench[1].rfind(',') + 1), rows.back().substr(rows.back().rfind(',') + 1));
  // Ending at its peak: quenched at 300 K/s to 20 degC.
  example.dir.write("temperature", "0 20\n88 900\n118 900\n-1 0\n");
  ASSERT_EQ(run_program(MORVANE_EXE, example.dir.path(), "", {"--network", "default", "--cooling", "--csv", "p.csv"}).status,
            0);
  const auto peak = lines_of(example.dir.read("p.csv"));
  std::stringstream final_row(peak.back());
  std::vector<std::string> f;
  for (std::string x; std::getline(final_row, x, ',');) f.push_back(x);
  ASSERT_EQ(f.size(), 12u);
  EXPECT_GT(std::stod(f[9]), 0.9) << peak.back();
}

// --csv-carbon and --quench-csv add files and change nothing else: the console
// and "outputfile2" are the shipped ones, the CSV is the plain one with one more
// column, and the quench file is one row.
TEST(Programs, CarbonColumnAndQuenchFileChangeNothingElse) {
  for (const char* name : {"c045-medium/intercritical-760C", "c020-lowalloy/heat-10Ks"}) {
    Example example(name);
    // The plain run comes first and leaves "plain.csv" for the comparison. The second run writes
    // "outputfile2" again, so the checks below see the table made with the added options.
    ASSERT_EQ(run_program(MORVANE_EXE, example.dir.path(), "", {"--csv", "plain.csv"}).status, 0);
    const ProgramRun run = run_program(MORVANE_EXE, example.dir.path(), "",
                                       {"--csv", "carbon.csv", "--csv-carbon", "--quench-csv", "quench.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, read_file(example.source + "/console.txt")) << name;
    EXPECT_EQ(example.dir.read("outputfile2"), read_file(example.source + "/outputfile2")) << name;
    EXPECT_NE(run.err.find("morvane: note: quench: critical cooling rate"), std::string::npos) << run.err;
    const auto plain = lines_of(example.dir.read("plain.csv"));
    const auto carbon = lines_of(example.dir.read("carbon.csv"));
    // The loop below indexes both lists by the length of `plain`, so unequal lengths must stop the
    // test.
    ASSERT_EQ(carbon.size(), plain.size());
    EXPECT_EQ(carbon[0], plain[0] + ",austenite_carbon_wt");
    for (std::size_t k = 1; k < plain.size(); ++k) {
      // The comma is part of the comparison, so the old row must end exactly where the new field
      // begins: "a,b" matches "a,b,0.4" but not "a,b1,0.4".
      ASSERT_EQ(carbon[k].substr(0, plain[k].size() + 1), plain[k] + ",") << k;
    }
    const auto quench = lines_of(example.dir.read("quench.csv"));
    ASSERT_EQ(quench.size(), 2u);
    EXPECT_EQ(quench[0], "austenite_carbon_wt,ms_C,martensite,retained_austenite,ferrite,pearlite,hardness_HV");
    // The quench starts from the carbon of the last row.
    EXPECT_EQ(quench[1].substr(0, quench[1].find(',')), carbon.back().substr(carbon.back().rfind(',') + 1));
  }
}

// --dilatation adds its two columns after the others and changes nothing else;
// below Ac1 the structure only expands (no transformation strain), and a
// coefficient given changes the dilatation alone.
TEST(Programs, DilatationColumnsChangeNothingElse) {
  Example example("c045-medium/heat-10Ks");
  const ProgramRun plain_run = run_program(MORVANE_EXE, example.dir.path(), "", {"--csv", "plain.csv", "--cooling"});
  ASSERT_EQ(plain_run.status, 0) << plain_run.err;
  const std::string plain_table = example.dir.read("outputfile2");
  const ProgramRun run =
      run_program(MORVANE_EXE, example.dir.path(), "", {"--csv", "dil.csv", "--cooling", "--dilatation"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, plain_run.out);
  EXPECT_EQ(run.err, plain_run.err);
  EXPECT_EQ(example.dir.read("outputfile2"), plain_table);
  ASSERT_EQ(run_program(MORVANE_EXE, example.dir.path(), "",
                        {"--csv", "hot.csv", "--cooling", "--dilatation", "--expansion", "ferrite=2e-5"})
                .status,
            0);
  const auto plain = lines_of(example.dir.read("plain.csv"));
  const auto dil = lines_of(example.dir.read("dil.csv"));
  const auto hot = lines_of(example.dir.read("hot.csv"));
  ASSERT_EQ(dil.size(), plain.size());
  ASSERT_EQ(hot.size(), plain.size());
  EXPECT_EQ(dil[0], plain[0] + ",dilatation,transformation_strain");
  int below_ac1 = 0;
  for (std::size_t k = 1; k < plain.size(); ++k) {
    SCOPED_TRACE(dil[k]);
    ASSERT_EQ(dil[k].substr(0, plain[k].size() + 1), plain[k] + ",");
    const std::string added = dil[k].substr(plain[k].size() + 1);
    const double dilatation = std::stod(added.substr(0, added.find(',')));
    const double strain = std::stod(added.substr(added.find(',') + 1));
    if (k == 1) {
      EXPECT_EQ(added, "0,0");
    }
    std::vector<std::string> fields;
    std::istringstream row(plain[k]);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    if (fields[2] == "0" && fields[5] == "heating") {
      ++below_ac1;
      EXPECT_EQ(strain, 0.0);
      EXPECT_GE(dilatation, 0.0);
    }
    ASSERT_EQ(hot[k].substr(0, plain[k].size() + 1), plain[k] + ",");
  }
  EXPECT_GT(below_ac1, 10);
  EXPECT_NE(hot[5], dil[5]);
}

// A schedule that cools through 700 degC more slowly than V1 is warned of.
TEST(Programs, QuenchWarnsOfACoolingSlowerThanTheCriticalRate) {
  Example example("c045-medium/heat-10Ks");
  // The way up is 800 K in 80 s, then 60 s at 820 degC, then 200 K down in 100 s. The cooling
  // passes 700 degC at 200 s, well inside its segment.
  example.dir.write("temperature", "0 20\n80 820\n140 820\n240 620\n-1 0\n");  // 2 K/s down
  const ProgramRun run = run_program(MORVANE_EXE, example.dir.path(), "", {"--quench-csv", "q.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("the schedule's cooling through 700 degC is 2 K/s, slower than V1"), std::string::npos)
      << run.err;
  // The schedule is still the slow one; with the rate given as 500 the warning must be gone.
  const ProgramRun fast =
      run_program(MORVANE_EXE, example.dir.path(), "", {"--quench-csv", "q.csv", "--quench-rate", "500"});
  ASSERT_EQ(fast.status, 0) << fast.err;
  EXPECT_EQ(fast.err.find("slower than V1"), std::string::npos) << fast.err;
}

TEST(Programs, CsvWritesTimesTheTableCannotHold) {
  Example example("c045-medium/heat-10Ks");
  // The table's time field has six characters with two decimals, so 999.99 is the largest time
  // that fits. 1000.00 needs seven and 123456.25 needs nine.
  example.dir.write("temperature", "0 20\n75.5 775\n999.995 775\n1000 800\n123456.25 800\n-1 0\n");
  const ProgramRun run = run_program(MORVANE_EXE, example.dir.path(), "", {"--csv", "results.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto csv = read_results_csv(example.dir.file("results.csv"));
  // Six lines make five points: the closing "-1 0" ends the schedule and gets no row.
  ASSERT_EQ(csv.size(), 5u);
  EXPECT_EQ(csv[2].time, 999.995);
  EXPECT_EQ(csv[3].time, 1000.0);
  EXPECT_EQ(csv[4].time, 123456.25);
  EXPECT_EQ(csv[4].stage, "complete");
  EXPECT_NE(example.dir.read("outputfile2").find("******"), std::string::npos);
  // The expected rows are built with fixed_field as well, so a time too long for its field is
  // compared as asterisks and not skipped.
  expect_table_is_the_csv_rounded(example.dir.read("outputfile2"), csv, "long times");
  // The text is the shortest that reads back: no padding, no exponent for these.
  EXPECT_NE(example.dir.read("results.csv").find("\n123456.25,800,"), std::string::npos);
}

TEST(Programs, CsvThatCannotBeWrittenStopsBeforeTheTableIsTouched) {
  Example example("c045-medium/heat-10Ks");
  example.dir.write("outputfile2", "kept\n");
  // The options are well formed and only opening the file fails, hence status 1 and not 2.
  const ProgramRun run = run_program(MORVANE_EXE, example.dir.path(), "", {"--csv", "no-such-dir/results.csv"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no-such-dir/results.csv"), std::string::npos) << run.err;
  EXPECT_EQ(example.dir.read("outputfile2"), "kept\n");
}

TEST(Programs, FailedRunLeavesAnEarlierCsvAsItWas) {
  Example example("c045-medium/heat-10Ks");
  example.dir.write("results.csv", "earlier\n");
  // Two good points come before the bad word, so the reading fails in the middle of the schedule
  // and not at its start.
  example.dir.write("temperature", "0 20\n100 800\n200 x\n-1 0\n");
  const ProgramRun run = run_program(MORVANE_EXE, example.dir.path(), "", {"--csv", "results.csv"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("temperature: line 3: 'x' is not a number"), std::string::npos) << run.err;
  EXPECT_EQ(example.dir.read("results.csv"), "earlier\n");
  EXPECT_EQ(entries(example.dir.path()).count("results.csv"), 1u);
  // A failed run must not leave a temporary file behind beside the earlier CSV either.
  for (const auto& name : entries(example.dir.path())) EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;
}

}  // namespace
}  // namespace austenite::testing
