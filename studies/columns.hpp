#pragma once
// The one table of output columns: every column of every table of results,
// with its name, its unit and how its value is read from what a run or a study
// returns. From it are made the results CSV of `morvane --csv`, the rows of
// morvane-batch (per point and --final, CSV and HDF5), the quench's row, the
// diagrams' CSVs (morvane-cht, morvane-tta), the arrays and names of the
// Python module, the columns the C interface answers for, and the lists of
// columns the documentation is checked against.
//
// The table is grouped by what a column is read from: a State (per point), a
// HistoryResult (a batch's final row), a ChtRow, a TtaRow, a QuenchResult.
// Within a group the rows stand in the order the files have them, and each
// row says in which of the group's files it stands (column_set): the columns
// of a file are the rows of its set, in order.
//
// Adding a column is one row in its group in columns.cpp, placed where the
// column goes in the files, plus the physics that fills the field it reads:
//   {"martensite", "volume fraction", "martensite", ColumnKind::number, sets,
//    [](const State& s) { return number_field(s.martensite); }},
// A column that must not change an existing file takes a set of its own (as
// austenite_carbon_wt of the state, written only with --csv-carbon) and the
// option that writes it; every row of a group is in the Python arrays and
// answered by the C getters.
//
// The names here are those of the files. The Python attributes have the
// `python` names (the same unless a unit suffix is dropped: time_s is `time`);
// the C struct fields are those of capi/include/morvane.h.

#include "datafiles/column_table.hpp"
#include "datafiles/shards.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace austenite {

struct State;
struct HistoryResult;
struct ChtRow;
struct TtaRow;
struct CctRow;
struct TttRow;
struct QuenchResult;

// Where a row of a resolved run's dense results (every state it computed, not
// only those at the caller's points) comes from.
struct RowOrigin {
  bool inserted = false;  // a point the resolution inserted; false: one of the schedule's
};

// One field of a row: a number, an empty number field (a level never reached;
// NaN in HDF5 and Python), or a text. A text of a fixed list (a stage) has its
// index in that list as its code, which Python's arrays hold in its place.
struct ColumnValue {
  enum class Is { number, empty, text };
  Is is = Is::number;
  double number = 0.0;
  std::string_view text;
  int code = -1;
};
inline ColumnValue number_field(double value) { return {ColumnValue::Is::number, value, {}}; }
inline ColumnValue number_field(const std::optional<double>& value) {
  return value ? number_field(*value) : ColumnValue{ColumnValue::Is::empty, 0.0, {}};
}
inline ColumnValue text_field(std::string_view value) { return {ColumnValue::Is::text, 0.0, value}; }
inline ColumnValue text_field(std::string_view value, int code) { return {ColumnValue::Is::text, 0.0, value, code}; }

// The files a column stands in (bits; a row may be in several).
namespace column_set {
enum : unsigned {
  results = 1u << 0,   // State: `morvane --csv`, the batch's rows per point
  carbon = 1u << 1,    // State: added by `morvane --csv --csv-carbon`
  final = 1u << 2,     // HistoryResult: morvane-batch --final; error: its errors file
  detail = 1u << 3,    // HistoryResult: added by --detail
  quenched = 1u << 4,  // HistoryResult: added by --quench (without the cooling)
  diagram = 1u << 5,   // ChtRow, TtaRow, CctRow, TttRow: the diagram's CSV
  quench_csv = 1u << 6,  // QuenchResult: `morvane --quench-csv`
  hardness = 1u << 7,  // QuenchResult: drawn beside a diagram (--hardness of the plots)
  arrays = 1u << 8,    // in the Python arrays only (no file has it yet)
  cooled = 1u << 9,    // State: what formed on cooling, added by `morvane --cooling --csv` and
                       // the batch's rows; HistoryResult: the batch's --final rows with the cooling
  dense = 1u << 10,    // RowOrigin: added to the rows of every state of a resolved run (--dense)
  dilated = 1u << 11,  // State, HistoryResult: the predicted dilatation, added by --dilatation
};
}  // namespace column_set

template <class Source>
struct OutputColumn {
  std::string_view name;    // in the header of every file and in HDF5
  std::string_view unit;    // "s", "degC", "K/s", "volume fraction", "wt.%", "HV", "flag" (1 or 0); "" for a text
  std::string_view python;  // the Python attribute or array of the column
  ColumnKind kind;          // numbers or texts
  unsigned sets;            // column_set bits
  ColumnValue (*read)(const Source&);
};

template <class Source>
using ColumnGroup = std::span<const OutputColumn<Source>>;

ColumnGroup<State> state_columns();
ColumnGroup<HistoryResult> final_columns();  // the id first: the key of every batch file
ColumnGroup<HistoryResult> error_columns();  // the batch's errors file
ColumnGroup<ChtRow> cht_columns();
ColumnGroup<TtaRow> tta_columns();
ColumnGroup<CctRow> cct_columns();  // morvane-cct
ColumnGroup<TttRow> ttt_columns();  // morvane-ttt
ColumnGroup<QuenchResult> quench_columns();
ColumnGroup<RowOrigin> origin_columns();  // after a state's columns in dense rows

// The columns of a group in any of `sets`, in order.
template <class Source>
std::vector<OutputColumn<Source>> columns_in(ColumnGroup<Source> group, unsigned sets) {
  std::vector<OutputColumn<Source>> in;
  for (const OutputColumn<Source>& c : group) {
    if ((c.sets & sets) != 0) in.push_back(c);
  }
  return in;
}

// The header of the columns in any of `sets`: their names joined by commas.
template <class Source>
std::string header_of(ColumnGroup<Source> group, unsigned sets) {
  std::string header;
  for (const OutputColumn<Source>& c : group) {
    if ((c.sets & sets) == 0) continue;
    if (!header.empty()) header += ',';
    header += c.name;
  }
  return header;
}

// Their names, in order (for prose that names them one by one: a help text).
template <class Source>
std::vector<std::string> names_in(ColumnGroup<Source> group, unsigned sets) {
  std::vector<std::string> names;
  for (const OutputColumn<Source>& c : group) {
    if ((c.sets & sets) != 0) names.emplace_back(c.name);
  }
  return names;
}

// The same as the columns of an HDF5 table (column_table.hpp).
template <class Source>
std::vector<Column> table_columns_of(ColumnGroup<Source> group, unsigned sets) {
  std::vector<Column> columns;
  for (const OutputColumn<Source>& c : group) {
    if ((c.sets & sets) != 0) columns.push_back({std::string(c.name), c.kind});
  }
  return columns;
}

// A field as every CSV of ours writes it: a number as csv_number, an empty
// field as nothing, a text as csv_field (quoted where it must be).
void append_csv_value(std::string& out, const ColumnValue& value);

// One CSV row of `source`: the fields of the columns in any of `sets`,
// separated by commas, appended to `out` (no line end).
template <class Source>
void append_csv_row(std::string& out, ColumnGroup<Source> group, unsigned sets, const Source& source) {
  bool first = true;
  for (const OutputColumn<Source>& c : group) {
    if ((c.sets & sets) == 0) continue;
    if (!first) out += ',';
    first = false;
    append_csv_value(out, c.read(source));
  }
}
template <class Source>
std::string csv_row(ColumnGroup<Source> group, unsigned sets, const Source& source) {
  std::string row;
  append_csv_row(row, group, sets, source);
  return row;
}

// A value into an HDF5 block's column (an empty field as NaN).
void add_block_value(ColumnBlock& block, std::size_t column, const ColumnValue& value);

// One row of `source` into `block`, its columns from `column` on; returns the
// column after the last.
template <class Source>
std::size_t add_block_row(ColumnBlock& block, std::size_t column, ColumnGroup<Source> group, unsigned sets,
                          const Source& source) {
  for (const OutputColumn<Source>& c : group) {
    if ((c.sets & sets) != 0) add_block_value(block, column++, c.read(source));
  }
  return column;
}

// The headers of the results files. morvane --csv (with --csv-carbon: carbon;
// with --dense the origin of each row last;
// with --dilatation the dilatation's columns after the cooling's):
std::string results_csv_header(bool carbon = false, bool cooling = false, bool dense = false, bool dilatation = false);
std::string results_csv_row(const State& state, bool carbon = false, bool cooling = false, bool dilatation = false);
// The same row appended to `out` (a buffer kept from row to row), and in dense
// results its origin after it.
void append_results_csv_row(std::string& out, const State& state, bool carbon, bool cooling, bool dilatation = false);
void append_results_csv_row(std::string& out, const State& state, bool carbon, bool cooling, RowOrigin origin,
                            bool dilatation = false);
// The batch: per point (the id, then the columns of morvane --csv, with the
// cooling those of morvane --cooling --csv), final with the detail, the quench
// and the cooling, and the errors file.
std::string batch_points_header(bool cooling = false);
std::string batch_final_header(bool detail = false, bool quench = false, bool cooling = false);
std::string batch_errors_header();
unsigned points_sets(bool cooling);
unsigned final_sets(bool detail, bool quench, bool cooling = false);
// The same as HDF5 columns.
std::vector<Column> batch_points_columns(bool cooling = false);
std::vector<Column> batch_final_columns(bool detail, bool quench, bool cooling = false);
// Every table a batch may write (the points first, then the finals, and its
// errors file), for the merge of its shards.
BatchTables batch_tables();

}  // namespace austenite
