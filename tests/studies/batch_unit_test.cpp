// The batch library in memory: the histories and steels readers, shards, the
// ordered parallel runs, and the progress bar.

#include "studies/batch.hpp"
#include "datafiles/histories.hpp"
#include "datafiles/io_error.hpp"
#include "datafiles/network_choice.hpp"
#include "apps/frontend/progress.hpp"
#include "datafiles/shards.hpp"
#include "datafiles/steels.hpp"
#include "studies/steel_words.hpp"
#include "datafiles/history_chunks.hpp"
#include "datafiles/id_digests.hpp"

#include "tests/support/study.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace austenite::testing {
namespace {

// Feeds CSV text held in string streams to the readers, then runs the jobs built from such text
// and compares the results exactly. The reader tests are tables of a text and the beginning of the
// message it must give: a bad value ends up in the error of its own history or steel, while a
// fault of the file's structure is thrown as IoError. The run tests pair generated histories with
// this one valid steel, and take a single run or a one-thread batch as the reference for the
// parallel ones. Tests of refusals start from the same steel and spoil one length.
Steel example_steel() {
  Steel s;
  s.composition = {0.45, 0.25, 0.8, 0.1, 0.05, 0.02, 0.0};
  s.lalpha = 4e-6;
  s.lhypo = 1e-5;
  s.leut = 1.8e-7;
  s.lpearl = 6e-6;
  s.lcol = 1.5e-5;
  s.ac1 = 718.0;
  return s;
}

// The reader refills the same h on each pass, so a copy goes into the vector. An IoError from
// next() leaves this function uncaught, which read_error relies on.
std::vector<History> read_all(const std::string& text) {
  std::istringstream in(text);
  HistoryReader reader(in, "h.csv");
  std::vector<History> all;
  for (History h; reader.next(h);) all.push_back(h);
  return all;
}

// The count is compared after the last next(), when the reader has given out its histories; a text
// that throws never gets that far.
std::vector<History> read_wide(const std::string& text) {
  std::istringstream in(text);
  HistoryReader reader(in, "h.csv", HistoryLayout::wide);
  std::vector<History> all;
  for (History h; reader.next(h);) all.push_back(h);
  EXPECT_EQ(reader.histories(), static_cast<long>(all.size()));
  return all;
}

// Turns a thrown IoError into its text so that the tables below can compare messages. Another type
// of exception is not caught and fails the test. A text that is accepted gives "(no error)", which
// matches none of the expected messages.
std::string read_error(const std::string& text, HistoryLayout layout = HistoryLayout::long_rows) {
  try {
    if (layout == HistoryLayout::wide) read_wide(text);
    else read_all(text);
  } catch (const IoError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(HistoryReader, GroupsRowsIntoHistoriesInFileOrder) {
  // Columns in another order, a column more, CRLF, blanks and a blank line.
  const auto all = read_all("x_m,temperature_C,time_s,id\r\n0,20,0,b\r\n1, 700 ,5,b\r\n\r\n2,20,0,a\r\n3,20,0,a\r\n");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, "b");
  EXPECT_EQ(all[0].time_s, (std::vector<double>{0, 5}));
  EXPECT_EQ(all[0].temperature_C, (std::vector<double>{20, 700}));
  EXPECT_EQ(all[0].first_line, 2);
  EXPECT_EQ(all[1].id, "a");
  EXPECT_EQ(all[1].time_s, (std::vector<double>{0, 0}));  // equal times: a jump at one instant
  EXPECT_EQ(all[1].first_line, 5);
  EXPECT_TRUE(all[0].error.empty() && all[1].error.empty());
}

TEST(HistoryReader, WideLayoutHasAHistoryPerColumn) {
  const auto all = read_wide("time_s,101,n 2\r\n0,20,21\r\n\r\n0.5, 180.25 ,175\n0.5,190,-300\n1,300,200\n");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, "101");
  // The two rows at 0.5 s are both kept, in file order, since equal times are a jump and not a
  // fault.
  EXPECT_EQ(all[0].time_s, (std::vector<double>{0, 0.5, 0.5, 1}));
  EXPECT_EQ(all[0].temperature_C, (std::vector<double>{20, 180.25, 190, 300}));
  EXPECT_EQ(all[0].error, "");
  EXPECT_EQ(all[1].id, "n 2");
  EXPECT_EQ(all[1].temperature_C, (std::vector<double>{21, 175, -300, 200}));
  EXPECT_EQ(all[1].error, "h.csv line 5 column 3: temperature_C -300 is below absolute zero (-273 degC)");
  // A time's fault is every node's, a temperature's only its own.
  const struct {
    std::string text, first, second;
  } faults[] = {
      {"time_s,a,b\n-1,20,20\n0,30,30\n", "h.csv line 2 column 2: time_s -1 is negative",
       "h.csv line 2 column 3: time_s -1 is negative"},
      {"time_s,a,b\n0,20,20\n2,30,30\n1,40,40\n", "h.csv line 4: time_s 1 comes before the time on the line before it (2)",
       "h.csv line 4: time_s 1 comes before"},
      {"time_s,a,b\n0,20,20\nx,30,30\n", "h.csv line 3: column 'time_s': 'x' is not a number",
       "h.csv line 3: column 'time_s'"},
      {"time_s,a,b\n0,20,x\n1,20,\n", "", "h.csv line 2: column 'b': 'x' is not a number"},
  };
  for (const auto& f : faults) {
    const auto two = read_wide(f.text);
    ASSERT_EQ(two.size(), 2u) << f.text;
    // The message is cut to the length of the expected text, so a table entry may give just the
    // beginning of a long message.
    EXPECT_EQ(two[0].error.substr(0, f.first.size()), f.first) << f.text;
    EXPECT_EQ(two[1].error.substr(0, f.second.size()), f.second) << f.text;
    EXPECT_EQ(two[0].time_s.size(), two[1].time_s.size());  // read whole all the same
  }
}

TEST(HistoryReader, FaultsOfAWideFileNameTheLineAndTheColumn) {
  const struct {
    std::string text, message;
  } cases[] = {
      {"", "h.csv: is empty"},
      {"time_s,a\n", "h.csv: has a header but no rows"},
      {"a,time_s\n0,20\n", "h.csv: line 1: the first column of the wide layout is 'time_s', not 'a'"},
      {"time,a\n0,20\n", "h.csv: line 1: no column 'time_s' in the header"},
      {"time_s\n0\n", "h.csv: line 1: no node columns after time_s"},
      {"time_s,a,,b\n0,1,2,3\n", "h.csv: line 1: the header has an empty column name (column 3)"},
      {"time_s,a,b,a\n0,1,2,3\n", "h.csv: line 1: the header names the column 'a' twice"},
      {"time_s,a,b\n0,20\n", "h.csv: line 2: has 2 fields where the header has 3"},
  };
  // These faults concern the header, the number of fields or missing rows, not one node's value,
  // so the reader throws instead of filling the error of a history.
  for (const auto& c : cases) {
    EXPECT_EQ(read_error(c.text, HistoryLayout::wide).substr(0, c.message.size()), c.message) << c.text;
  }
}

TEST(HistoryReader, ValuesTheModelCannotUseFailOnlyTheirHistory) {
  const auto all = read_all("id,time_s,temperature_C\na,-1,20\na,0,30\nb,0,-300\nc,0,20\n");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].error, "h.csv line 2: time_s -1 is negative: a history starts at 0 s or later");
  EXPECT_EQ(all[0].time_s.size(), 2u);  // read whole all the same
  EXPECT_EQ(all[1].error, "h.csv line 4: temperature_C -300 is below absolute zero (-273 degC)");
  EXPECT_EQ(all[2].error, "");

  // Faults of a value: the history fails, the reading goes on.
  const std::string header = "id,time_s,temperature_C\n";
  const struct {
    std::string rows, message;
  } cases[] = {
      {"a,0,20\na,1,abc\n", "h.csv line 3: column 'temperature_C': 'abc' is not a number"},
      {"a,nan,20\n", "h.csv line 2: column 'time_s': 'nan' is not a number"},
      {"a,0,-inf\n", "h.csv line 2: column 'temperature_C': '-inf' is not a number"},
      {"a,0,\n", "h.csv line 2: column 'temperature_C' is empty"},
      {"a,0,20\na,5,700\na,4,710\n", "h.csv line 4: time_s 4 comes before the time on the line before it (5)"},
  };
  for (const auto& c : cases) {
    // The history z follows each faulty one. Getting it back without an error shows that the
    // reader found the start of the next history after the fault.
    const auto read = read_all(header + c.rows + "z,0,20\n");
    ASSERT_EQ(read.size(), 2u) << c.rows;
    EXPECT_EQ(read[0].error.substr(0, c.message.size()), c.message) << c.rows;
    EXPECT_EQ(read[1].id, "z");
    EXPECT_EQ(read[1].error, "");
  }
}

TEST(HistoryReader, FaultsOfTheFileNameTheLineAndTheValue) {
  const std::string header = "id,time_s,temperature_C\n";
  const struct {
    std::string text, message;
  } cases[] = {
      {"", "h.csv: is empty"},
      {header, "h.csv: has a header but no histories"},
      {"id,time,temperature_C\na,0,20\n", "h.csv: line 1: no column 'time_s' in the header"},
      {header + "a,0\n", "h.csv: line 2: has 2 fields where the header has 3"},
      {header + ",0,20\n", "h.csv: line 2: the id is empty"},
      {header + "a,0,20\nb,0,20\na,1,20\n",
       "h.csv: line 4: id 'a' comes back: its history is on lines 2 to 2 (the rows of one id stand together)"},
      {header + "a,0,20\na,1,20\nb,0,20\nb,1,20\na,2,20\n", "h.csv: line 6: id 'a' comes back: its history is on lines 2 to 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error(c.text).substr(0, c.message.size()), c.message) << c.text;
  }
}

// A text that cannot be read again, as a pipe: seeking it fails.
class PipeBuffer : public std::stringbuf {
 public:
  using std::stringbuf::stringbuf;

 protected:
  pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return pos_type(-1); }
  pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(-1); }
};

// An id that comes back is found by both readers of the long layout, with the
// lines of its first history, from a text they can read again (which keeps
// only digests of the ids and confirms one met again by reading again: the
// stream begun past other text too, and left where it was) and from one they
// cannot (which keeps the ids); ids alike in all but their last byte, long
// ones too, are told apart.
TEST(HistoryReader, AnIdThatComesBackIsFoundWhereverTheTextIs) {
  const std::string longer(5000, 'n');
  std::string text = "id,time_s,temperature_C\n";
  for (int k = 0; k < 3000; ++k) text += longer + std::to_string(k) + ",0,20\n" + longer + std::to_string(k) + ",1,20\n";
  text += "a,0,20\nb,0,20\n" + longer + "17,5,20\n";
  // The id is shortened in the message: its start and the lines are what tell.
  const std::string message = "h.csv: line 6004: id 'nnnn";
  const std::string lines = "' comes back: its history is on lines 36 to 37 (";
  const auto error_of = [&](std::istream& in, bool chunked) {
    try {
      History h;
      if (chunked) {
        ChunkedHistoryReader reader(in, "h.csv", {}, ChunkedHistoryReader::Sizes{4096, 3});
        while (reader.next(h)) {
        }
      } else {
        HistoryReader reader(in, "h.csv");
        while (reader.next(h)) {
        }
      }
    } catch (const IoError& e) {
      const std::string what = e.what();
      return what.find(lines) != std::string::npos ? what.substr(0, message.size()) : what.substr(0, 200);
    }
    return std::string("no error");
  };
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked);
    std::istringstream again("other text\n" + text);
    std::string skipped;
    std::getline(again, skipped);
    EXPECT_EQ(error_of(again, chunked), message);
    PipeBuffer pipe(text);
    std::istream once(&pipe);
    EXPECT_EQ(error_of(once, chunked), message);
    std::istringstream clean(text.substr(0, text.rfind("a,0,20")));
    EXPECT_EQ(error_of(clean, chunked), "no error");
  }
}

// The ids' digests take a bounded room: 10^6 ids in at most 32 bytes each.
TEST(IdDigests, TellMetFromNewInBoundedRoom) {
  IdDigests ids;
  for (int k = 0; k < 1000000; ++k) ASSERT_FALSE(ids.met_before("node-" + std::to_string(k)));
  EXPECT_TRUE(ids.met_before("node-999999"));
  EXPECT_TRUE(ids.met_before("node-0"));
  EXPECT_FALSE(ids.met_before("node-1000000"));
  EXPECT_EQ(ids.size(), 1000001u);
  EXPECT_LE(ids.bytes(), 32u * ids.size());
}

TEST(HistoryValues, InMemoryHistoriesAreCheckedAsFileOnes) {
  const struct {
    History h;
    std::string message;
  } cases[] = {
      {{"a", {0, 1}, {20, 30}, 0, ""}, ""},
      {{"a", {}, {}, 0, ""}, "the schedule is empty: a run needs at least one point"},
      {{"a", {0, 1}, {20}, 0, ""}, "time has 2 points and temperature 1: a schedule needs one temperature per time"},
      {{"a", {0, 2, 1}, {20, 30, 40}, 0, ""},
       "time_s[2] = 1.0 s comes before time_s[1] = 2.0 s: the times of a schedule must not decrease"},
      {{"a", {0, 1}, {20, std::nan("")}, 0, ""}, "temperature_C[1] = NaN degC is not a finite number"},
      {{"a", {-2}, {20}, 0, ""}, "time_s[0] = -2.0 s is negative: a schedule starts at 0 s"},
      {{"a", {0}, {-300}, 0, ""}, "temperature_C[0] = -300.0 degC is below absolute zero (-273.0 degC)"},
  };
  // With no file behind these histories the messages name an index instead of a line: times 0, 2,
  // 1 fail at time_s[2], because 1 is below time_s[1] = 2.
  for (const auto& c : cases) EXPECT_EQ(history_value_error(c.h).substr(0, c.message.size()), c.message);
  // An empty prefix matches whatever message comes back, so the valid history needs this
  // comparison with the whole string.
  EXPECT_EQ(history_value_error(cases[0].h), "");
}

TEST(SteelTable, ReadsSteelsByIdAndKeepsRefusals) {
  Steel refused = example_steel();
  // A zero length is enough for the steel to be refused, while its row remains well-formed CSV.
  refused.lcol = 0.0;
  std::string text;
  // The header is built from steel_columns() so that it stays in step with the fields
  // steel_csv_row writes; the conditional leaves out the comma before the first name.
  for (const auto& column : steel_columns()) text += (text.empty() ? "" : ",") + column;
  text += "\n" + steel_csv_row("good", example_steel()) + "\n" + steel_csv_row("bad", refused) + "\n";
  std::istringstream in(text);
  const SteelTable table(in, "s.csv");
  // The refused steel counts as well: it stays in the table, so that a lookup can tell "refused,
  // and why" from "not there", which is a null pointer.
  ASSERT_EQ(table.size(), 2u);
  const auto* good = table.find("good");
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->refusal, "");
  const Steel want = example_steel();
  // Exact equality on doubles: the text of the row must read back to the very same numbers. izero
  // and q were not set in example_steel, so their defaults make the trip too.
  EXPECT_EQ(good->steel.composition, want.composition);
  EXPECT_EQ(good->steel.lcol, want.lcol);
  EXPECT_EQ(good->steel.izero, want.izero);
  EXPECT_EQ(good->steel.q, want.q);
  ASSERT_NE(table.find("bad"), nullptr);
  EXPECT_EQ(table.find("bad")->refusal.rfind("s.csv line 3: ", 0), 0u) << table.find("bad")->refusal;
  EXPECT_EQ(table.find("other"), nullptr);
}

// The steel's Ac3 by its column or its keyword; an empty field leaves it to
// Andrews' formula; one not above Ac1 refuses that steel alone.
TEST(SteelTable, Ac3ColumnGivesTheSteelsAc3) {
  for (const char* column : {"ac3_C", "ac3"}) {
    SCOPED_TRACE(column);
    std::string text;
    for (const auto& name : steel_columns()) {
      if (name != "ac3_C") text += (text.empty() ? "" : ",") + name;
    }
    text += std::string(",") + column + "\n";
    const std::string row = steel_csv_row("x", example_steel());
    const std::string without = row.substr(0, row.rfind(','));
    text += without + ",791.5\n" + "empty" + without.substr(1) + ",\n" + "low" + without.substr(1) + ",700\n";
    std::istringstream in(text);
    const SteelTable table(in, "s.csv");
    EXPECT_EQ(table.find("x")->steel.ac3, 791.5);
    EXPECT_EQ(table.find("empty")->steel.ac3, std::nullopt);
    EXPECT_EQ(table.find("empty")->refusal, "");
    EXPECT_NE(table.find("low")->refusal.find("Ac3 = 700.0 degC as given is not above Ac1"), std::string::npos)
        << table.find("low")->refusal;
  }
  Steel with = example_steel();
  with.ac3 = 801.25;
  EXPECT_EQ(steel_csv_row("a", with).substr(steel_csv_row("a", with).rfind(',')), ",801.25");
}

// The column of a steel's own equilibrium: empty is no choice of its own,
// 'builtin' the fits, a path relative to the steels file's folder or absolute;
// however a table file is spelt, it is read once and shared.
TEST(SteelTable, EquilibriumColumnGivesEachSteelItsTableReadOnce) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("tables"));
  std::filesystem::create_directory(dir.file("steels"));
  // Two points are enough to check the reading by value: halfway between 700 and 800 degC the
  // fraction is 0.5.
  dir.write("tables/t.csv", "temperature_C,austenite_fraction\n700,0\n800,1\n");
  const std::string absolute = dir.file("tables/t.csv").string();
  std::string text;
  // Each name is followed by a comma here, so the extra column can be appended directly; the rows
  // below add their field in the same last place.
  for (const auto& column : steel_columns()) text += column + ",";
  text += "equilibrium\n";
  for (const auto& [id, field] : std::vector<std::pair<std::string, std::string>>{
           {"empty", ""}, {"builtin", " builtin "}, {"relative", "../tables/t.csv"}, {"absolute", absolute},
           {"spelt-otherwise", "../tables/./t.csv"}}) {
    text += steel_csv_row(id, example_steel()) + "," + field + "\n";
  }
  std::istringstream in(text);
  // The third argument is the folder that relative paths start from. It is the real scratch
  // folder, while the name "steels/s.csv" belongs to a text that exists in memory alone.
  SteelTable table(in, "steels/s.csv", dir.file("steels"));
  // Two levels of emptiness: no equilibrium at all means the steel made no choice, and an
  // equilibrium without a table means it chose the built-in fits.
  EXPECT_FALSE(table.find("empty")->equilibrium);
  ASSERT_TRUE(table.find("builtin")->equilibrium);
  EXPECT_FALSE(table.find("builtin")->equilibrium->table);
  ASSERT_TRUE(table.find("relative")->equilibrium);
  // The path is kept as folder and field joined, with the ".." still in it; the different
  // spellings are brought together later, when the tables are loaded.
  EXPECT_EQ(table.find("relative")->equilibrium->table, dir.file("steels") / "../tables/t.csv");
  EXPECT_EQ(table.find("absolute")->equilibrium->table, absolute);
  EXPECT_EQ(table.find("relative")->steel.equilibrium, nullptr);  // nothing read yet

  // Reading the steels merely records the paths. This second step opens the files and sets the
  // steels' equilibrium pointers, so it has to come before the pointers are used.
  table.load_equilibrium_tables();
  const auto& shared = table.find("relative")->steel.equilibrium;
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->austenite_fraction(750.0), 0.5);
  // These compare pointers, not contents: two equal tables read separately would fail here.
  EXPECT_EQ(table.find("absolute")->steel.equilibrium, shared);
  EXPECT_EQ(table.find("spelt-otherwise")->steel.equilibrium, shared);
  // After loading, a steel without a choice and one with 'builtin' both hold a null pointer; what
  // still separates them is the optional checked above.
  EXPECT_EQ(table.find("empty")->steel.equilibrium, nullptr);
  EXPECT_EQ(table.find("builtin")->steel.equilibrium, nullptr);
}

TEST(SteelTable, FaultsOfTheFile) {
  const std::string header = "id,C,Si,Mn,Cr,Ni,Mo,V,ferrite_half_thickness_m,repeat_half_thickness_m,"
                             "pearlite_spacing_m,pearlite_half_thickness_m,colony_diameter_m,ac1_C,izero,q,ac3_C\n";
  const std::string row = steel_csv_row("a", example_steel()) + "\n";
  const struct {
    std::string text, message;
  } cases[] = {
      {header, "s.csv: has a header but no steels"},
      {"id,C\na,0.4\n",
       "s.csv: line 1: no column 'ferrite_half_thickness_m' or 'ferrite_half_thickness_um' or 'ferrite_half_thickness'"},
      {header + row + row, "s.csv: line 3: id 'a' has a steel already, on line 2"},
      {header + "a,x" + row.substr(row.find(',', 2)), "s.csv: line 2: column 'C': 'x' is not a number"},
  };
  for (const auto& c : cases) {
    std::string message = "(no error)";
    try {
      std::istringstream in(c.text);
      SteelTable table(in, "s.csv");
    } catch (const IoError& e) {
      message = e.what();
    }
    EXPECT_EQ(message.substr(0, c.message.size()), c.message);
  }
}

// Steels by their words: a grade and lengths in micrometres, elements left
// out as 0, the lever-rule lengths and Ac1 derived as morvane-steel derives
// them; and the faults of such rows.
TEST(SteelTable, RowsInWordsAreCompletedAsMorvaneSteelDoes) {
  SteelInWords c45;
  c45.grade = &builtin_grade("C45E");
  c45.composition = c45.grade->composition;
  c45.lalpha = *micrometres_to_metres("5");
  c45.leut = *micrometres_to_metres("0.2");
  c45.lcol = *micrometres_to_metres("20");
  const Steel expected = steel_from_words(c45).steel;
  std::istringstream in("id,grade,ferrite_half_thickness_um,spacing_um,colony_um\nn1,C45E,5,0.2,20\n");
  const SteelTable table(in, "s.csv", {}, steel_from_row_words);
  const Steel& got = table.find("n1")->steel;
  EXPECT_EQ(got.composition, expected.composition);
  for (double Steel::*length : {&Steel::lalpha, &Steel::lhypo, &Steel::leut, &Steel::lpearl, &Steel::lcol}) {
    EXPECT_EQ(got.*length, expected.*length);
  }
  EXPECT_EQ(got.ac1, expected.ac1);
  EXPECT_EQ(got.ac3, expected.ac3);
  EXPECT_EQ(table.find("n1")->refusal, "");
  // The same words in metres, by the keywords with _m, give the same steel.
  std::istringstream metres("id,grade,ferrite_half_thickness_m,spacing_m,colony_m\nn1,C45E,5e-6,2e-7,2e-5\n");
  const SteelTable in_metres(metres, "s.csv", {}, steel_from_row_words);
  for (double Steel::*length : {&Steel::lalpha, &Steel::lhypo, &Steel::leut, &Steel::lpearl, &Steel::lcol}) {
    EXPECT_EQ(in_metres.find("n1")->steel.*length, expected.*length);
  }

  // Elements left out are 0; no grade: Ac1 by Andrews, the lever rule's lengths.
  std::istringstream bare(
      "id,C,Mn,ferrite_half_thickness_m,pearlite_spacing_m,colony_diameter_m\na,0.4,0.7,5e-6,2e-7,2e-5\n");
  const SteelTable bare_table(bare, "s.csv", {}, steel_from_row_words);
  const Steel& a = bare_table.find("a")->steel;
  SteelInWords plain;
  plain.composition = {0.4, 0.0, 0.7, 0.0, 0.0, 0.0, 0.0};
  plain.lalpha = 5e-6;
  plain.leut = 2e-7;
  plain.lcol = 2e-5;
  const Steel lever = steel_from_words(plain).steel;
  EXPECT_EQ(a.composition, lever.composition);
  EXPECT_EQ(a.lhypo, lever.lhypo);
  EXPECT_EQ(a.lpearl, lever.lpearl);
  EXPECT_EQ(a.ac1, lever.ac1);
}

TEST(SteelTable, FaultsOfRowsInWords) {
  const std::string lengths = "ferrite_half_thickness_um,spacing_um,colony_um";
  const struct {
    std::string text;
    bool with_completer;
    std::string message;
  } cases[] = {
      {"id,grade,Mn," + lengths + "\na,C45E,0.7,5,0.2,20\n", true,
       "s.csv: line 2: Mn is given beside the grade 'C45E', which has its own composition: give one of them"},
      {"id,grade," + lengths + "\na,C99X,5,0.2,20\n", true, "s.csv: line 2: no grade 'C99X' in the table"},
      {"id,grade,ferrite_half_thickness_m," + lengths + "\na,C45E,5e-6,5,0.2,20\n", true,
       "s.csv: line 2: the ferrite_half_thickness is given twice, in ferrite_half_thickness_m and in "
       "ferrite_half_thickness_um; give one"},
      {"id,grade,repeat_half_thickness_m," + lengths + "\na,C45E,1e-5,5,0.2,20\n", true,
       "s.csv: line 2: the repeat half-thickness is given without the pearlite half-thickness"},
      {"id,Mn," + lengths + "\na,0.7,5,0.2,20\n", true, "s.csv: line 2: no carbon and no grade"},
      {"id,grade," + lengths + "\na,C45E,,0.2,20\n", true,
       "s.csv: line 2: the ferrite_half_thickness is empty (ferrite_half_thickness_m or ferrite_half_thickness_um)"},
      {"id,grade," + lengths + "\na,C45E,5,0.2,2x\n", true, "s.csv: line 2: column 'colony_um': '2x' is not a number"},
      {"id,grade," + lengths + "\na,C45E,5,0.2,20\n", false, "s.csv: line 2: the grade 'C45E' needs a steel to be derived"},
  };
  for (const auto& c : cases) {
    std::string message = "(no error)";
    try {
      std::istringstream in(c.text);
      SteelTable table(in, "s.csv", {}, c.with_completer ? SteelCompleter(steel_from_row_words) : SteelCompleter());
    } catch (const IoError& e) {
      message = e.what();
    }
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.text;
  }
}

TEST(Shards, ParseKOfN) {
  EXPECT_EQ(parse_shard("0/1").n, 1);
  EXPECT_EQ(parse_shard("99/100").k, 99);
  // Most of these are malformed or have K outside 0 to N-1. In "0/1000001" K is in range, so it is
  // the size of N that is refused.
  for (const char* bad : {"", "3/2", "2/2", "1/0", "-1/2", "a/2", "1/b", "1", "1/2/3", " 1/2", "1.0/2", "0/1000001"}) {
    EXPECT_THROW(parse_shard(bad), std::invalid_argument) << bad;
  }
  // The loop above has shown that "3/2" throws, so the catch below is reached and the full wording
  // is compared.
  try {
    parse_shard("3/2");
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "'3/2': K must be below N (shards are counted from 0: 0/2 to 1/2)");
  }
}

TEST(Shards, BlocksAreDisjointCoverEverythingAndDifferByOneAtMost) {
  // The counts include 0 and others smaller than some n, where shards come out empty; 11 histories
  // on 4 shards must give blocks of 2 and 3.
  for (const long histories : {0L, 1L, 5L, 11L, 100L, 100001L}) {
    for (const long n : {1L, 2L, 3L, 4L, 7L, 100L}) {
      long expected_first = 0;
      // The starting values are the opposite extremes, so the first block replaces them or equals
      // them.
      long smallest = histories, largest = 0;
      for (long k = 0; k < n; ++k) {
        const ShardRange r = shard_range(Shard{k, n}, histories);
        // A block has to begin where the one before it ended, which rules out both overlaps and
        // gaps; the check after the loop adds that the last one ends at the total.
        EXPECT_EQ(r.first, expected_first) << k << "/" << n << " of " << histories;
        smallest = std::min(smallest, r.end - r.first);
        largest = std::max(largest, r.end - r.first);
        expected_first = r.end;
      }
      EXPECT_EQ(expected_first, histories);
      EXPECT_LE(largest - smallest, 1);
    }
  }
}

// The vector from read_all is a temporary that lives as long as the loop, so its histories can be
// moved into the jobs. The empty last field is steel_error: the job has a usable steel.
std::vector<BatchJob> study_jobs(int count) {
  std::vector<BatchJob> jobs;
  for (History& h : read_all(study_csv(count))) jobs.push_back({std::move(h), example_steel(), ""});
  return jobs;
}

// Compares with == and no tolerance, because a result must not depend on threads or on the path
// that computed it, not even in the last bit. A NaN would make two states differ.
bool same(const State& a, const State& b) {
  return a.time == b.time && a.temperature == b.temperature && a.austenite == b.austenite &&
         a.pearlite == b.pearlite && a.ferrite == b.ferrite && a.stage == b.stage;
}

// The sizes are compared first, which keeps the index in range for both in the loop below. The
// text field is left out, so a result with its rows already formed equals one without.
bool same(const HistoryResult& a, const HistoryResult& b) {
  if (a.id != b.id || a.error != b.error || a.points.size() != b.points.size() || !same(a.final, b.final) ||
      a.peak_temperature_C != b.peak_temperature_C) {
    return false;
  }
  for (std::size_t k = 0; k < a.points.size(); ++k) {
    if (!same(a.points[k], b.points[k])) return false;
  }
  return true;
}

TEST(RunHistory, MatchesARunFedPointByPoint) {
  const auto jobs = study_jobs(3);
  BatchSettings settings;
  // Without resolving, the batch has to walk the same points that the plain Run is fed below.
  settings.resolve = false;
  for (const BatchJob& job : jobs) {
    const HistoryResult result = run_history(job, default_network(), settings);
    ASSERT_TRUE(result.ok()) << result.error;
    austenite::Run run(job.steel, NetworkSource(default_network()));
    // Stops one short of the end, because the last point is compared with the state from finish().
    // Writing k + 1 < size avoids size - 1, which would wrap round for an empty schedule.
    for (std::size_t k = 0; k + 1 < job.history.time_s.size(); ++k) {
      EXPECT_TRUE(same(result.points[k], run.feed(job.history.time_s[k], job.history.temperature_C[k])));
    }
    run.feed(job.history.time_s.back(), job.history.temperature_C.back());
    const State last = run.finish();
    EXPECT_TRUE(same(result.points.back(), last));
    EXPECT_TRUE(same(result.final, last));
  }
}

TEST(RunHistory, FailuresAreResultsNotExceptions) {
  auto jobs = study_jobs(1);
  // A job whose steel was not found carries the reason along, and run_history must hand it on
  // unchanged as the error of the result.
  jobs[0].steel_error = "s.csv: no steel for id 'node-00000'";
  EXPECT_EQ(run_history(jobs[0], default_network(), {}).error, jobs[0].steel_error);
  // The earlier message has to go first, or it would be reported again instead of the model's own
  // refusal of the zero spacing.
  jobs[0].steel_error.clear();
  jobs[0].steel.leut = 0.0;  // refused by the model
  const HistoryResult refused = run_history(jobs[0], default_network(), {});
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.error.find("spacing"), std::string::npos) << refused.error;
  EXPECT_TRUE(refused.points.empty());
}

// A history that needs more work than the run's bound (a small bound here:
// the default takes hours to reach) fails alone with the run's message; the
// others run.
TEST(RunHistory, WorkBeyondTheBoundFailsOnlyItsHistory) {
  auto jobs = study_jobs(2);
  History coarse;
  coarse.id = "coarse";
  coarse.time_s = {0.0, 700.0, 780.0};
  coarse.temperature_C = {20.0, 720.0, 800.0};
  jobs.insert(jobs.begin() + 1, BatchJob{coarse, example_steel(), ""});
  BatchSettings settings;
  // The whole transformation in one interval takes some 160 pieces; the
  // study's intervals of 10 K take far fewer each.
  settings.resolution.most_pieces = 120;
  const auto results = run_batch(jobs, default_network(), settings, 2);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[0].ok()) << results[0].error;
  EXPECT_TRUE(results[2].ok()) << results[2].error;
  EXPECT_EQ(results[1].error.rfind("the interval from ", 0), 0u) << results[1].error;
  EXPECT_NE(results[1].error.find("800.0 degC needs more than 120 resolved pieces"), std::string::npos)
      << results[1].error;
}

// The model's own walk keeps these fast; the program's tests run resolved.
BatchSettings unresolved() {
  BatchSettings settings;
  settings.resolve = false;
  return settings;
}

TEST(StreamBatch, ResultsInJobOrderForAnyThreadsAndWindow) {
  const auto jobs = study_jobs(48);
  const BatchSettings settings = unresolved();
  const auto reference = run_batch(jobs, default_network(), settings, 1);
  for (const auto& [threads, window] : {std::pair{1, 1}, std::pair{8, 1}, std::pair{8, 3}, std::pair{5, 0}}) {
    // given and got are plain variables used by the callbacks without a lock, so this relies on
    // stream_batch not overlapping calls of the same callback. The first callback assigns the next
    // job and returns true, or returns false to end the input.
    std::size_t given = 0;
    std::vector<HistoryResult> got;
    // The rows formed on the threads that ran the histories, as the program does.
    stream_batch([&](BatchJob& job) { return given < jobs.size() ? (job = jobs[given++], true) : false; },
                 [&](HistoryResult& r) { got.push_back(std::move(r)); }, default_network(), settings, threads,
                 static_cast<std::size_t>(window), [](HistoryResult& r) { write_points_rows(r.text, r); });
    ASSERT_EQ(got.size(), jobs.size());
    for (std::size_t k = 0; k < jobs.size(); ++k) {
      EXPECT_TRUE(same(got[k], reference[k])) << threads << " " << k;
      std::ostringstream rows;
      // The reference rows are formed here, on one thread, from the reference results; the text
      // formed on the workers has to be identical.
      write_points_rows(rows, reference[k]);
      EXPECT_EQ(got[k].text, rows.str()) << threads << " " << k;
    }
  }
  const auto many = run_batch(jobs, default_network(), settings, 8);
  for (std::size_t k = 0; k < jobs.size(); ++k) EXPECT_TRUE(same(many[k], reference[k]));
}

TEST(StreamBatch, AnExceptionOfTheCallerStopsTheWork) {
  const auto jobs = study_jobs(12);
  std::size_t given = 0;
  std::vector<std::string> done;
  const auto next = [&](BatchJob& job) {
    // Seven jobs have been handed out by then, and the request for the eighth throws.
    if (given == 7) throw IoError("h.csv", "line 99: broken");
    job = jobs[given++];
    return true;
  };
  EXPECT_THROW(stream_batch(next, [&](HistoryResult& r) { done.push_back(r.id); }, default_network(), unresolved(), 4, 2),
               IoError);
  // How many of the seven results arrive before the stop may vary between runs, so the loop checks
  // those that did and does not fix their number.
  for (std::size_t k = 0; k < done.size(); ++k) EXPECT_EQ(done[k], jobs[k].history.id);  // in order, no gaps
  // The second half hands out the same jobs again, so the counter has to go back to the start.
  given = 0;
  int handed = 0;
  const auto failing_done = [&](HistoryResult&) {
    if (++handed == 3) throw std::runtime_error("disc full");
  };
  EXPECT_THROW(stream_batch([&](BatchJob& job) { return given < jobs.size() ? (job = jobs[given++], true) : false; },
                            failing_done, default_network(), unresolved(), 4),
               std::runtime_error);
  // The third call threw, and the callback must not be called again after that, although further
  // jobs were available.
  EXPECT_EQ(handed, 3);
}

// The rows of one history that memory cannot hold (a 10^7-point history under
// a limit of 1 GB: its run fits, its text does not) fail that history alone,
// with the memory of its rows given back; the batch goes on.
TEST(StreamBatch, RowsTooLargeForMemoryFailTheirHistoryAlone) {
  const auto jobs = study_jobs(6);
  std::size_t given = 0;
  std::vector<HistoryResult> got;
  stream_batch([&](BatchJob& job) { return given < jobs.size() ? (job = jobs[given++], true) : false; },
               [&](HistoryResult& r) { got.push_back(std::move(r)); }, default_network(), unresolved(), 3, 0,
               [&](HistoryResult& r) {
                 write_points_rows(r.text, r);
                 if (r.id == jobs[2].history.id) throw std::bad_alloc();
               });
  ASSERT_EQ(got.size(), jobs.size());
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(got[k].ok(), k != 2) << got[k].error;
  }
  EXPECT_EQ(got[2].error, "out of memory: the rows of its " + std::to_string(jobs[2].history.time_s.size()) +
                              " points need more memory than the system gives");
  EXPECT_TRUE(got[2].text.empty());
  EXPECT_TRUE(got[2].points.empty());
}

TEST(ResultRows, FinalAndErrorRows) {
  HistoryResult r;
  r.id = "n7";
  r.final = State{120.5, 850.0, 0.75, 0.0, 0.25, Stage::ferrite};
  r.peak_temperature_C = 900.25;
  EXPECT_EQ(final_row(r), "n7,120.5,900.25,0.75,0,0.25,ferrite");
  r.error = "s.csv line 3: spacing 0 \"m\", not positive";
  EXPECT_EQ(error_row(r), "n7,error,\"s.csv line 3: spacing 0 \"\"m\"\", not positive\"");
}

TEST(Progress, LineShowsDoneTotalRateAndTimeLeft) {
  // With no time elapsed there is no rate to compute, so the line ends after the percentage.
  EXPECT_EQ(progress_line(0, 10, "histories", 0.0), "0/10 histories [........................]   0%");
  // 5 in 2 s is 2.5/s, and the other 5 need 2 s more. Half of the bar's 24 cells are filled.
  EXPECT_EQ(progress_line(5, 10, "histories", 2.0),
            "5/10 histories [############............]  50%  2.5/s  0:00:02 left");
  // 3000 in 10 s is 300/s, so the remaining 9000 take 30 s; a quarter of 24 cells is 6.
  EXPECT_EQ(progress_line(3000, 12000, "rates", 10.0),
            "3000/12000 rates [######..................]  25%  300/s  0:00:30 left");
  // Once complete, the time is the total and no longer an estimate: 3725 s is 1 h 2 min 5 s, and 4
  // / 3725 rounds to 0.00107/s.
  EXPECT_EQ(progress_line(4, 4, "histories", 3725.0),
            "4/4 histories [########################] 100%  0.00107/s  1:02:05 in all");
}

TEST(Progress, DrawsOnlyWhenEnabledAndEndsItsLine) {
  std::ostringstream silent, shown;
  {
    Progress quiet(3, "histories", silent, false);
    quiet.advance(3);
    EXPECT_EQ(quiet.done(), 3);
  }
  EXPECT_EQ(silent.str(), "");
  {
    Progress bar(3, "histories", shown, true);
    bar.advance();
    bar.clear();  // blanks the line for a message
    // The line was overwritten with blanks and the cursor returned to its start, so a message
    // printed next begins in the first column.
    EXPECT_EQ(shown.str().substr(shown.str().size() - 3), "  \r");
    bar.advance(2);
  }
  // Read after the bar's scope has closed, so that the newline ending its line is already in the
  // text.
  const std::string text = shown.str();
  EXPECT_EQ(text.front(), '\r');
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.find("\r3/3 histories [########################] 100%"), std::string::npos) << text;
  // The redraws return with \r, so several states of the bar still make one line of output.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

// The tools advance the bar from their worker threads, while it draws.
TEST(Progress, AdvancedFromManyThreadsCountsEveryStep) {
  std::ostringstream shown;
  {
    Progress bar(8000, "histories", shown, true);
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
      // The threads hold a reference to bar, so they are joined before the scope ends and destroys
      // it.
      workers.emplace_back([&bar] {
        for (int k = 0; k < 1000; ++k) bar.advance();
      });
    }
    for (auto& worker : workers) worker.join();
    // 8 threads times 1000 steps; an increment lost between two threads would leave the count
    // below 8000.
    EXPECT_EQ(bar.done(), 8000);
  }
  EXPECT_NE(shown.str().find("\r8000/8000 histories [########################] 100%"), std::string::npos);
}

}  // namespace
}  // namespace austenite::testing
