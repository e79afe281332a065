// morvane-batch against spoilt inputs and command lines: every case must end
// with a status from 1 to 127 (1 for a fault of a file, 2 for a usage error),
// one short message on standard error naming the file, the line and the value
// (or the option), and every file that was there before left exactly as it
// was, with nothing new beside it (no results, no temporary).

#include "datafiles/steel_files.hpp"
#include "datafiles/shards.hpp"
#include "datafiles/steels.hpp"

#include "tests/support/study.hpp"
#include "tests/support/process.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>


#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace austenite::testing {
namespace {

namespace fs = std::filesystem;

// Used in two ways: parsed into a Steel for the generated tables, and copied as text to be the
// clean inputfile3.
const fs::path steel_file = fs::path(AUS_SOURCE_DIR) / "examples" / "c045-medium" / "heat-1Ks" / "inputfile3";
// Compared with std::string, so by content and not by address. The snapshots of the test use the
// same marker to stand for a directory they come across.
constexpr const char* directory = "<a directory>";  // a file content that makes a directory instead
// Useful only for a name the test has already written, such as inputfile3; removing a file that
// does not exist changes nothing.
constexpr const char* absent = "<absent>";          // a file content that removes the clean file
// Keeps a message from echoing its input: megabyte_header, for one, offers a column name of
// 1,048,576 characters.
constexpr std::size_t longest_message = 1000;        // bytes

// An aggregate: the braces in cases() fill the members by position, so reordering them breaks the
// table. An entry of `files` under the name of a clean file replaces that file, as it is written
// later. `args` is passed on as shell text, which is how '' in it becomes an empty argument.
struct BadCase {
  std::string name;
  std::map<std::string, std::string> files;  // beside the clean ones
  std::string args;
  int status;
  std::vector<std::string> says;  // each must be in the message
};

std::string steels_text(const std::vector<std::string>& ids, const std::string& header_extra = "") {
  std::string text;
  for (const auto& column : steel_columns()) text += (text.empty() ? "" : ",") + column;
  text += header_extra + "\n";
  const Steel steel = read_steel_file(steel_file, "inputfile3");
  for (const auto& id : ids) text += steel_csv_row(id, steel) + "\n";
  return text;
}

// Steels with the column of their own equilibrium: (id, field) pairs.
std::string steels_with_tables(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string text;
  for (const auto& column : steel_columns()) text += (text.empty() ? "" : ",") + column;
  text += ",equilibrium\n";
  const Steel steel = read_steel_file(steel_file, "inputfile3");
  // An empty table name still leaves its comma, so the row has as many fields as the header.
  for (const auto& [id, table] : rows) text += steel_csv_row(id, steel) + "," + table + "\n";
  return text;
}

const std::string head = "id,time_s,temperature_C\n";
// Begins with a space because it is appended straight to other arguments. Both files it names
// exist before the run, so a program that opened its outputs too early would be caught changing
// them. Cases about -o, --errors or --network spell out their own options and leave this out.
const std::string run = " -o out.csv --errors errors.csv --network default";

std::vector<BadCase> cases() {
  const std::string megabyte(1 << 20, 'x');
  std::string garbage;
  for (int k = 0; k < 4096; ++k) garbage += static_cast<char>((k * 37 + 11) % 256);
  Steel refused = read_steel_file(steel_file, "inputfile3");
  refused.leut = 0.0;
  return {
      // The histories file.
      {"missing", {}, "nothere.csv" + run, 1, {"nothere.csv", "no such file"}},
      {"directory", {{"d.csv", directory}}, "d.csv" + run, 1, {"d.csv", "is a directory"}},
      {"empty", {{"e.csv", ""}}, "e.csv" + run, 1, {"e.csv", "is empty"}},
      {"header_only", {{"e.csv", head}}, "e.csv" + run, 1, {"e.csv", "no histories"}},
      {"wrong_column", {{"e.csv", "id,time,temperature_C\na,0,20\n"}}, "e.csv" + run, 1,
       {"e.csv", "line 1", "no column 'time_s'"}},
      {"missing_column", {{"e.csv", "id,time_s\na,0\n"}}, "e.csv" + run, 1, {"e.csv", "'temperature_C'"}},
      {"short_row", {{"e.csv", head + "a,0,20\na,1\n"}}, "e.csv" + run, 1, {"e.csv", "line 3", "2 fields"}},
      {"long_row", {{"e.csv", head + "a,0,20,5\n"}}, "e.csv" + run, 1, {"e.csv", "line 2", "4 fields"}},
      {"empty_id", {{"e.csv", head + ",0,20\n"}}, "e.csv" + run, 1, {"e.csv", "line 2", "id is empty"}},
      {"interleaved_ids", {{"e.csv", head + "a,0,20\nb,0,20\na,1,30\n"}}, "e.csv" + run, 1,
       {"e.csv", "line 4", "'a' comes back", "lines 2 to 2"}},
      {"repeated_id", {{"e.csv", head + "a,0,20\na,1,20\nb,0,20\nc,0,20\nb,1,20\n"}}, "e.csv" + run, 1,
       {"e.csv", "line 6", "'b' comes back", "lines 4 to 4"}},
      {"line_without_end", {{"e.csv", head + std::string((16 << 20) + 1, 'x')}}, "e.csv" + run, 1,
       {"e.csv", "line 2", "longer than 16 MiB"}},
      {"megabyte_header", {{"e.csv", megabyte + "\n"}}, "e.csv" + run, 1, {"e.csv", "line 1", "no column 'id'"}},
      {"binary_garbage", {{"e.csv", garbage}}, "e.csv" + run, 1, {"e.csv"}},
      // The command line.
      {"threads_0", {}, "h.csv --threads 0" + run, 2, {"usage error", "--threads"}},
      {"threads_not_a_number", {}, "h.csv --threads many" + run, 2, {"usage error", "--threads"}},
      {"shard_3_of_2", {}, "h.csv --shard 3/2" + run, 2, {"usage error", "--shard", "'3/2'", "K must be below N"}},
      {"shard_of_0", {}, "h.csv --shard 0/0" + run, 2, {"usage error", "--shard", "'0/0'"}},
      {"shard_not_k_of_n", {}, "h.csv --shard 2" + run, 2, {"usage error", "--shard", "'2'", "K/N"}},
      {"shard_negative", {}, "h.csv --shard -1/2" + run, 2, {"usage error", "--shard"}},
      {"steel_and_steels", {}, "h.csv --steel inputfile3 --steels steels.csv" + run, 2, {"usage error", "--steel"}},
      {"no_output", {}, "h.csv --network default", 2, {"usage error", "-o OUT.csv"}},
      {"steel_empty", {}, "h.csv --steel ''" + run, 2, {"usage error", "--steel needs a value"}},
      {"errors_empty", {}, "h.csv -o out.csv --errors '' --network default", 2, {"usage error", "--errors"}},
      {"network_empty", {}, "h.csv -o out.csv --network ''", 2, {"usage error", "--network"}},
      {"shard_empty", {}, "h.csv --shard ''" + run, 2, {"usage error", "--shard"}},
      {"shard_huge", {}, "h.csv --shard 1/99999999999999999999" + run, 2, {"usage error", "--shard"}},
      {"no_histories", {}, "-o out.csv --network default", 2, {"usage error", "HISTORIES.csv"}},
      {"unknown_option", {}, "h.csv --fast" + run, 2, {"usage error", "--fast"}},
      {"stray_argument", {}, "h.csv more.csv" + run, 2, {"usage error", "more.csv"}},
      {"output_is_the_histories", {}, "h.csv -o ./h.csv --network default", 2, {"usage error", "h.csv"}},
      {"errors_are_the_output", {}, "h.csv -o out.csv --errors out.csv --network default", 2,
       {"usage error", "--errors"}},
      {"output_is_the_steel", {}, "h.csv -o inputfile3 --network default", 2,
       {"usage error", "-o inputfile3", "the steel inputfile3"}},
      {"output_is_the_steels", {}, "h.csv -o steels.csv --steels ./steels.csv --network default", 2,
       {"usage error", "-o steels.csv", "--steels ./steels.csv"}},
      {"errors_are_the_steel", {}, "h.csv -o out.csv --errors ./inputfile3 --network default", 2,
       {"usage error", "--errors ./inputfile3"}},
      {"both_to_standard_output", {}, "h.csv -o - --errors - --network default", 2, {"usage error", "--errors -"}},
      // Committed together: results that cannot be written leave the old errors.
      {"output_full_keeps_the_errors", {}, "h.csv -o /dev/full --errors errors.csv --network default", 1,
       {"/dev/full", "No space left on device"}},
      {"output_is_a_directory", {{"outdir", directory}}, "h.csv -o outdir --network default", 1,
       {"outdir", "is a directory"}},
      {"errors_file_is_a_directory", {{"outdir", directory}}, "h.csv -o out.csv --errors outdir --network default", 1,
       {"outdir", "is a directory"}},
      {"output_directory_missing", {}, "h.csv -o nodir/out.csv --network default", 1, {"nodir/out.csv"}},
      // The steels and the network.
      {"steel_missing", {}, "h.csv --steel nosteel" + run, 1, {"nosteel", "no such file"}},
      {"no_steel_given", {{"inputfile3", absent}}, "h.csv" + run, 1, {"inputfile3", "no such file", "--steel"}},
      {"steel_refused", {{"refused", steel_file_text(refused, "refused")}}, "h.csv --steel refused" + run, 1,
       {"refused", "spacing"}},
      {"steels_missing_column", {{"s.csv", "id,C,Si\na,0.4,0.2\n"}}, "h.csv --steels s.csv" + run, 1,
       {"s.csv", "line 1", "'ferrite_half_thickness_m' or 'ferrite_half_thickness_um'"}},
      {"steels_repeated_id", {{"s.csv", steels_text({"node-00000", "x", "node-00000"})}}, "h.csv --steels s.csv" + run,
       1, {"s.csv", "line 4", "'node-00000'", "line 2"}},
      {"steels_not_a_number", {{"s.csv", steels_text({"a"}) + "b,x" + std::string(15, ',') + "\n"}},
       "h.csv --steels s.csv" + run, 1, {"s.csv", "line 3", "column 'C'"}},
      // The equilibrium tables: of all (--equilibrium) or of a steel (the column).
      {"equilibrium_missing", {}, "h.csv --equilibrium nothere.csv" + run, 1, {"nothere.csv", "no such file"}},
      {"equilibrium_empty", {}, "h.csv --equilibrium ''" + run, 2, {"usage error", "--equilibrium"}},
      {"equilibrium_fraction_above_1", {{"t.csv", "temperature_C,austenite_fraction\n700,0\n800,1.5\n"}},
       "h.csv --equilibrium t.csv" + run, 1, {"t.csv", "line 3", "1.5"}},
      {"steels_equilibrium_missing", {{"s.csv", steels_with_tables({{"node-00000", ""}, {"node-00001", "no.csv"}})}},
       "h.csv --steels s.csv" + run, 1, {"s.csv", "line 3", "no.csv", "no such file"}},
      {"steels_equilibrium_not_increasing",
       {{"s.csv", steels_with_tables({{"node-00000", "t.csv"}, {"node-00001", "builtin"}})},
        {"t.csv", "temperature_C,austenite_fraction\n700,0\n800,1\n790,1\n"}},
       "h.csv --steels s.csv --equilibrium builtin" + run, 1, {"s.csv", "line 2", "t.csv", "line 4", "790"}},
      {"steels_equilibrium_not_a_number",
       {{"s.csv", steels_with_tables({{"node-00000", "t.csv"}})}, {"t.csv", "temperature_C,austenite_fraction\n700,x\n"}},
       "h.csv --steels s.csv" + run, 1, {"s.csv", "line 2", "t.csv", "line 2", "'x'"}},
      {"network_folder_missing", {}, "h.csv -o out.csv --errors errors.csv --network nonet", 2,
       {"usage error", "--network", "'nonet' is not a directory"}},
      {"network_folder_without_files", {{"nonet", directory}}, "h.csv -o out.csv --errors errors.csv --network nonet",
       1, {"weightfile", "--network default"}},
      // merge.
      {"merge_missing_shard", {}, "merge out.csv shard0.csv nothere.csv", 1, {"nothere.csv", "no such file"}},
      {"merge_other_header", {{"other.csv", "id,end_time_s,peak_temperature_C,austenite,pearlite,ferrite,stage\n"}},
       "merge out.csv shard0.csv other.csv", 1, {"other.csv", "line 1", "differs from the header of shard0.csv"}},
      {"merge_unknown_header", {{"other.csv", "id,x\n"}}, "merge out.csv other.csv", 1,
       {"other.csv", "line 1", "'id,x'"}},
      {"merge_shard_twice", {}, "merge out.csv shard0.csv shard0.csv", 1, {"shard0.csv", "given twice"}},
      {"merge_without_record", {{"bare.csv", "id,time_s,temperature_C,austenite,pearlite,ferrite,stage\n"}},
       "merge out.csv shard0.csv bare.csv", 1, {"bare.csv", "no shard record", "bare.csv.shard"}},
      {"merge_short_row", {{"cut.csv", "id,time_s,temperature_C,austenite,pearlite,ferrite,stage\na,0,20\n"}},
       "merge out.csv cut.csv", 1, {"cut.csv", "line 2", "3 fields"}},
      {"merge_empty_shard", {{"e.csv", ""}}, "merge out.csv shard0.csv e.csv", 1, {"e.csv", "is empty"}},
      {"merge_into_a_directory", {{"outdir", directory}}, "merge outdir shard0.csv", 1, {"outdir", "is a directory"}},
      {"merge_without_shards", {}, "merge out.csv", 2, {"usage error", "shards"}},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadCase.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// Holds no state: the directory is a local of the test body, so cases cannot affect one another
// and may run in any order.
class BatchBadInput : public ::testing::TestWithParam<BadCase> {};

// The order matters: clean files first, then the case's own files over them, then the shard
// records, and only then the snapshot that the state after the run is compared with.
TEST_P(BatchBadInput, FailsCleanlyAndTouchesNothing) {
  const BadCase& c = GetParam();
  ScratchDir dir;
  // The clean inputs and the results of an earlier run, which must survive.
  dir.write("h.csv", study_csv(2));
  dir.write("inputfile3", read_file(steel_file));
  dir.write("steels.csv", steels_text({"node-00000", "node-00001"}));
  // A valid shard with one row of seven fields. Its header is the one that merge_other_header
  // expects the other file to be measured against.
  dir.write("shard0.csv", "id,time_s,temperature_C,austenite,pearlite,ferrite,stage\nnode-00000,0,20,0,0.5,0.5,heating\n");
  // This text and that of errors.csv need not be valid results; they are only compared before and
  // after.
  dir.write("out.csv", "results of an earlier run\n");
  dir.write("errors.csv", "errors of an earlier run\n");
  // Runs after the clean files are in place, so a case can replace or remove one of them.
  for (const auto& [name, text] : c.files) {
    if (text == directory) {
      fs::create_directory(dir.file(name));
    } else if (text == absent) {
      fs::remove(dir.file(name));
    } else {
      dir.write(name, text);
    }
  }
  // The files a merge is given are shards of one study, each with its record
  // (but those named bare*), numbered in the order given, so that the faults
  // within them show.
  if (c.args.rfind("merge ", 0) == 0) {
    // Drops the six characters of "merge " and splits at blanks, which is enough because the merge
    // cases use no quotes.
    std::istringstream words(c.args.substr(6));
    std::vector<std::string> given;
    for (std::string word; words >> word;) given.push_back(word);
    // Starts at 1, as the first word is the output. For "out.csv shard0.csv other.csv" the loop
    // records shard0.csv as shard 0 of 2 and other.csv as 1 of 2.
    for (std::size_t k = 1; k < given.size(); ++k) {
      const fs::path file = dir.file(given[k]);
      // Names that are missing or are directories get no record, so those cases fail for the
      // reason they are meant to show.
      if (fs::is_regular_file(file) && given[k].rfind("bare", 0) != 0) {
        write_shard_record(file, Shard{static_cast<long>(k - 1), static_cast<long>(given.size() - 1)},
                           "00000000000000aa");
      }
    }
  }
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    // Whole contents are kept under the file's name, so a file that is new, gone or altered makes
    // the maps differ. A directory is noted by its marker and not entered.
    before[entry.path().filename().string()] = entry.is_directory() ? directory : read_file(entry.path());
  }

  Command command;
  command.exe = MORVANE_BATCH_EXE;
  command.shell_args = c.args;
  // The file names in the arguments are relative, so the program has to run inside the scratch
  // directory.
  command.dir = dir.path();
  command.drop_output = true;
  command.time_limit_s = 60;
  // The qualification is needed: a plain `run` would mean the variable being declared here, and
  // elsewhere in this namespace the string of options above.
  const ProgramRun run = testing::run(command);
  const std::string& err = run.err;
  // Stops the test, since the checks below say nothing about a program that did not end by itself.
  // Values from 124 up are those that timeout and shells by convention give for a time-out, a
  // command that could not be run or a signal.
  ASSERT_TRUE(run.status >= 0 && run.status < 124) << "killed or hung";
  EXPECT_EQ(run.status, c.status) << err;
  // rfind with position 0 tests for a prefix. The prefix has to agree with the expected status:
  // usage errors go with 2, other errors with 1.
  EXPECT_EQ(err.rfind(c.status == 2 ? "morvane-batch: usage error: " : "morvane-batch: error: ", 0), 0u) << err;
  // Only the first 300 bytes are shown, so that an overlong message does not flood the report.
  EXPECT_LT(err.size(), longest_message) << err.substr(0, 300);
  // The fragments may stand anywhere in the message and in any order.
  for (const auto& word : c.says) EXPECT_NE(err.find(word), std::string::npos) << "'" << word << "' in: " << err;
  // Allows line ends and the codes 32 to 126, so bytes of a binary input may not leak into the
  // message. Bytes of 128 and above fail either way: they are negative where char is signed and
  // exceed the upper bound where it is not.
  for (const char ch : err) EXPECT_TRUE(ch == '\n' || (ch >= 32 && ch < 127)) << "unprintable byte in: " << err;

  std::map<std::string, std::string> after;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    after[entry.path().filename().string()] = entry.is_directory() ? directory : read_file(entry.path());
  }
  // Reached even when a check on the message has failed, because those are EXPECTs; a case can
  // thus report both a wrong message and a touched file.
  EXPECT_EQ(after, before);
}

// The case's name becomes the end of the test's name, as in .../shard_3_of_2. GoogleTest therefore
// requires the names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BatchBadInput, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

}  // namespace
}  // namespace austenite::testing
