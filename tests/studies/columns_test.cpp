// The table of output columns: the headers every file has had (a change of one
// is a change of a file format, made on purpose here), the rows read from the
// values they name, the table's own consistency, and the user guide's lists
// of columns against it.

#include "studies/batch.hpp"
#include "studies/cht.hpp"
#include "studies/columns.hpp"
#include "studies/quench.hpp"
#include "studies/tta.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace austenite {
namespace {

struct HeaderCase {
  const char* file;
  std::string header;
  const char* expected;
};

TEST(ColumnTable, HeadersOfEveryFile) {
  const HeaderCase cases[] = {
      {"morvane --csv", results_csv_header(), "time_s,temperature_C,austenite,pearlite,ferrite,stage"},
      {"morvane --csv --csv-carbon", results_csv_header(true),
       "time_s,temperature_C,austenite,pearlite,ferrite,stage,austenite_carbon_wt"},
      {"morvane --quench-csv", quench_csv_header(),
       "austenite_carbon_wt,ms_C,martensite,retained_austenite,ferrite,pearlite,hardness_HV"},
      {"morvane-batch", batch_points_header(), "id,time_s,temperature_C,austenite,pearlite,ferrite,stage"},
      {"morvane-batch --final", batch_final_header(), "id,end_time_s,peak_temperature_C,austenite,pearlite,ferrite,stage"},
      {"morvane-batch --final --detail", batch_final_header(true, false),
       "id,end_time_s,peak_temperature_C,austenite,pearlite,ferrite,stage,austenite_carbon_wt,T_1_C,T_50_C,T_99_C,"
       "time_above_ac1_s"},
      {"morvane-batch --final --quench", batch_final_header(false, true),
       "id,end_time_s,peak_temperature_C,austenite,pearlite,ferrite,stage,martensite,retained_austenite,hardness_HV"},
      {"morvane-batch --final --detail --quench", batch_final_header(true, true),
       "id,end_time_s,peak_temperature_C,austenite,pearlite,ferrite,stage,austenite_carbon_wt,T_1_C,T_50_C,T_99_C,"
       "time_above_ac1_s,martensite,retained_austenite,hardness_HV"},
      {"morvane-batch (cooling)", batch_points_header(true),
       "id,time_s,temperature_C,austenite,pearlite,ferrite,stage,cooling_ferrite,cooling_pearlite,bainite,martensite,"
       "retained_austenite,hardness_HV"},
      // With the cooling --quench adds nothing: its columns are the cooled ones.
      {"morvane-batch --final --detail --quench (cooling)", batch_final_header(true, true, true),
       "id,end_time_s,peak_temperature_C,austenite,pearlite,ferrite,stage,austenite_carbon_wt,T_1_C,T_50_C,T_99_C,"
       "time_above_ac1_s,cooling_ferrite,cooling_pearlite,bainite,martensite,retained_austenite,hardness_HV"},
      {"morvane-batch --errors", batch_errors_header(), "id,kind,message"},
      {"morvane-cht", cht_csv_header(), "rate_K_per_s,T_start_C,T_50_C,T_pearlite_gone_C,T_finish_C,final_austenite"},
      {"morvane-tta", tta_csv_header(), "hold_C,t_start_s,t_50_s,t_pearlite_gone_s,t_finish_s,final_austenite"},
      {"the plots' hardness", header_of(quench_columns(), column_set::hardness), "hardness_HV"},
  };
  for (const HeaderCase& c : cases) EXPECT_EQ(c.header, c.expected) << c.file;

  // The HDF5 tables have the same columns, the id and the stage of texts.
  const std::vector<Column> points = batch_points_columns();
  std::string names;
  for (const Column& c : points) {
    names += (names.empty() ? "" : ",") + c.name;
    EXPECT_EQ(c.kind == ColumnKind::text, c.name == "id" || c.name == "stage") << c.name;
  }
  EXPECT_EQ(names, batch_points_header());
  EXPECT_EQ(joined_names(batch_final_columns(true, true)), batch_final_header(true, true));
  const BatchTables tables = batch_tables();
  ASSERT_EQ(tables.results.size(), 8u);
  EXPECT_EQ(joined_names(tables.results[0]), batch_points_header());
  EXPECT_EQ(joined_names(tables.results[1]), batch_final_header());
  EXPECT_EQ(joined_names(tables.results[5]), batch_points_header(true));
  EXPECT_EQ(joined_names(tables.results[7]), batch_final_header(true, false, true));
  EXPECT_EQ(joined_names(tables.errors), batch_errors_header());
}

// Within a group: names, Python names unique; a unit for every number, none for a text.
template <class Source>
void expect_sound(ColumnGroup<Source> group, const char* what) {
  std::set<std::string_view> names, python;
  for (const OutputColumn<Source>& c : group) {
    EXPECT_TRUE(names.insert(c.name).second) << what << ": " << c.name << " twice";
    EXPECT_TRUE(python.insert(c.python).second) << what << ": Python name " << c.python << " twice";
    EXPECT_EQ(c.unit.empty(), c.kind == ColumnKind::text) << what << ": " << c.name;
    EXPECT_NE(c.sets, 0u) << what << ": " << c.name << " is in no file";
    EXPECT_NE(c.read, nullptr) << what << ": " << c.name;
  }
}

TEST(ColumnTable, EveryGroupIsSound) {
  expect_sound(state_columns(), "state");
  expect_sound(final_columns(), "final");
  expect_sound(error_columns(), "errors");
  expect_sound(cht_columns(), "cht");
  expect_sound(tta_columns(), "tta");
  expect_sound(quench_columns(), "quench");
  expect_sound(origin_columns(), "origin");
}

TEST(ColumnTable, RowsAsTheFilesHaveThem) {
  const State s{1.5, 760.25, 0.25, 0.5, 0.25, Stage::pearlite_lamellae, 0.9};
  EXPECT_EQ(results_csv_row(s), "1.5,760.25,0.25,0.5,0.25,pearlite-lamellae");
  EXPECT_EQ(results_csv_row(s, true), "1.5,760.25,0.25,0.5,0.25,pearlite-lamellae,0.9");
  // Dense rows: the origin last, after the columns the options add.
  EXPECT_EQ(results_csv_header(true, false, true), "time_s,temperature_C,austenite,pearlite,ferrite,stage,austenite_carbon_wt,inserted");
  for (const bool inserted : {false, true}) {
    std::string row = "x";
    append_results_csv_row(row, s, false, false, RowOrigin{inserted});
    EXPECT_EQ(row, std::string("x1.5,760.25,0.25,0.5,0.25,pearlite-lamellae,") + (inserted ? "1" : "0"));
  }

  HistoryResult r;
  r.id = "node,7";  // quoted in CSV, as it is in HDF5
  r.final = s;
  r.points = {s};
  r.peak_temperature_C = 800.0;
  r.detail = FinalDetail{740.5, std::nullopt, std::nullopt, 12.0};
  r.quenched = QuenchResult{0.9, 300.0, 0.2, 0.05, 0.25, 0.5, 412.5};
  EXPECT_EQ(final_row(r), "\"node,7\",1.5,800,0.25,0.5,0.25,pearlite-lamellae,0.9,740.5,,,12,0.2,0.05,412.5");
  std::string points;
  write_points_rows(points, r);
  EXPECT_EQ(points, "\"node,7\",1.5,760.25,0.25,0.5,0.25,pearlite-lamellae\n");

  // An empty text is an empty field, never a number.
  r.id.clear();
  r.detail.reset();
  r.quenched.reset();
  EXPECT_EQ(final_row(r), ",1.5,800,0.25,0.5,0.25,pearlite-lamellae");

  r.id = "node,7";
  r.detail = FinalDetail{740.5, std::nullopt, std::nullopt, 12.0};
  const std::vector<Column> columns = batch_final_columns(true, false);
  ColumnBlock block(columns);
  add_final_columns(block, r);
  EXPECT_EQ(block.rows(), 1u);
  EXPECT_EQ(block.texts(0).at(0), "node,7");
  EXPECT_EQ(block.texts(6).at(0), "pearlite-lamellae");
  EXPECT_EQ(block.numbers(8).at(0), 740.5);
  EXPECT_TRUE(std::isnan(block.numbers(9).at(0)));  // T_50_C never reached
  EXPECT_EQ(block.numbers(11).at(0), 12.0);

  ChtRow cht;
  cht.rate_K_per_s = 10.0;
  cht.start_C = 741.0;
  cht.finish_C = 850.5;
  cht.final_austenite = 1.0;
  EXPECT_EQ(cht_csv_row(cht), "10,741,,,850.5,1");
  TtaRow tta;
  tta.hold_C = 760.0;
  tta.half_s = 0.0;
  tta.final_austenite = 0.5;
  tta.final_austenite_carbon = 0.6;
  EXPECT_EQ(tta_csv_row(tta), "760,,0,,,0.5");  // the carbon is in the Python arrays only
  EXPECT_EQ(quench_csv_row(*r.quenched = QuenchResult{0.9, 300.0, 0.2, 0.05, 0.25, 0.5, 412.5}),
            "0.9,300,0.2,0.05,0.25,0.5,412.5");
}

// The user guide's lists of columns, in backquotes, against the table: every
// file's header stands in the guide, and a list that begins as one of ours
// is one of ours (a whole header, or the columns an option adds).
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ColumnTable, TheGuideListsTheColumnsOfTheTable) {
  const std::filesystem::path docs = std::filesystem::path(AUS_SOURCE_DIR) / "docs";
  std::string guide;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(docs)) {
    if (entry.path().extension() == ".md") guide += read_text(entry.path());
  }
  ASSERT_FALSE(guide.empty());
  const std::vector<std::string> headers{results_csv_header(),        quench_csv_header(),
                                         batch_points_header(),       batch_final_header(),
                                         batch_errors_header(),       cht_csv_header(),
                                         tta_csv_header(),            batch_points_header(true),
                                         batch_final_header(false, false, true)};
  for (const std::string& h : headers) EXPECT_NE(guide.find('`' + h + '`'), std::string::npos) << h;
  // What options add to a file, listed on their own.
  const std::vector<std::string> added{header_of(state_columns(), column_set::carbon),
                                       header_of(final_columns(), column_set::detail),
                                       header_of(final_columns(), column_set::quenched),
                                       header_of(state_columns(), column_set::cooled)};
  for (const std::string& h : added) EXPECT_NE(guide.find('`' + h + '`'), std::string::npos) << h;

  std::set<std::string> ours(headers.begin(), headers.end());
  ours.insert(added.begin(), added.end());
  // The guide's lists of the inputs that share names with results.
  const std::set<std::string> inputs{"id,time_s,temperature_C", "time_s,temperature_C,austenite",
                                     "rate_K_per_s,T_start_C,T_finish_C", "time_s,temperature_C,dL_um"};
  const auto first_two = [](const std::string& list) { return list.substr(0, list.find(',', list.find(',') + 1)); };
  std::set<std::string> beginnings;
  for (const std::string& h : ours) {
    if (std::count(h.begin(), h.end(), ',') >= 1) beginnings.insert(first_two(h));
  }
  const std::regex list("`([A-Za-z0-9_]+(,[A-Za-z0-9_]+)+)`");
  for (auto m = std::sregex_iterator(guide.begin(), guide.end(), list); m != std::sregex_iterator(); ++m) {
    const std::string found = (*m)[1];
    if (inputs.count(found) != 0 || beginnings.count(first_two(found)) == 0) continue;
    EXPECT_EQ(ours.count(found), 1u) << "the guide lists `" << found << "`, which is no file's columns";
  }
}

}  // namespace
}  // namespace austenite
