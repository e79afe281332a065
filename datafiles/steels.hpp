#pragma once
// A steel per history: a CSV of steels keyed by the histories' ids, for a study
// over many steels (or over one steel with lengths that vary from node to node).
//
//   id,C,Si,Mn,Cr,Ni,Mo,V,ferrite_half_thickness_m,repeat_half_thickness_m,
//     pearlite_spacing_m,pearlite_half_thickness_m,colony_diameter_m,ac1_C,izero,q
//
// One row per id: composition in wt.%, the five lengths of the microstructure in
// metres (as the four lines of "inputfile3" hold them, in the same order), Ac1
// in deg C and the two fitting parameters of the nucleation rate. Each number
// may also go by its keyword of the Python module's Steel (ferrite_half_thickness
// for ferrite_half_thickness_m, spacing for pearlite_spacing_m, ac1 for ac1_C:
// steel_numbers()); names match in any case. izero and q may be left out (or
// left empty), for the model's default_izero and default_q (model/engine.hpp); every other column is required;
// further columns are passed over; the columns may stand in any order. An id given twice, a missing column, a field that is not a number are
// faults of the file (IoError naming the file, the line and the value). A steel
// that reads well but that the model refuses (check_steel) fails only the
// histories that use it: its message is kept with its id.
//
// A row may also name its steel in the words of morvane-steel: a `grade`
// column (a grade of the built-in table: its composition and its datasheet's
// Ac1 and Ac3), the lengths in micrometres (ferrite_half_thickness_um,
// pearlite_spacing_um, colony_diameter_um, and likewise for the other two),
// elements left out (or empty) as 0, and the pearlite and repeat-unit
// half-thicknesses left out for the lever rule, Ac1 and Ac3 left out for the
// grade's or Andrews' values. Such a row is completed by the SteelCompleter
// the caller gives (the reader knows no grades and no lever rule); without
// one it is a fault of the file that says what is missing. A length given in
// both units, or an element beside a grade, is a fault of the file too.
//
// An optional column `equilibrium` gives a steel its own equilibrium: `builtin`
// (the built-in fits) or the path of an equilibrium table, relative to the
// folder of the steels file (absolute paths as they are). An empty field (or
// no such column) leaves the steel to the equilibrium the program is given for
// all. Reading the rows opens no table; load_equilibrium_tables() reads each
// table file once, shared by every steel that names it, and a table that
// cannot be read or that the model refuses is a fault of the steels file too.

#include "model/engine.hpp"
#include "datafiles/equilibrium_choice.hpp"

#include <array>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <unordered_map>

namespace austenite {

// The fifteen numbers of a steel in the order of "inputfile3", each with its
// two names: the column of a steels CSV (its unit in the name) and the keyword
// of the Python module; both are accepted wherever a steel is given by names.
// `member` is null for the composition, whose index is `element`.
struct SteelNumber {
  const char* column;
  const char* keyword;
  const char* unit;  // as a message shows it; empty for the fitting parameters
  double Steel::*member;
  int element;
  bool required;  // false: the model's default (izero, q) when not given
};
const std::array<SteelNumber, 15>& steel_numbers();
double& steel_number(Steel& steel, const SteelNumber& number);
double steel_number(const Steel& steel, const SteelNumber& number);

// The optional column of the steel's Ac3 (deg C; also by the keyword `ac3`):
// an empty field, or no such column, leaves it to the table or to Andrews'
// formula (steel_ac3()).
inline constexpr const char* ac3_column = "ac3_C";
inline constexpr const char* ac3_keyword = "ac3";

// A row's steel in words, for a SteelCompleter: what the row gives (lengths
// in metres, whichever unit they were written in), nothing derived.
struct SteelRowWords {
  std::string grade;  // empty: none
  std::array<std::optional<double>, 7> composition;
  std::optional<double> lalpha, lhypo, leut, lpearl, lcol, ac1, ac3, izero, q;
};
// Completes a row that is not a whole steel: the Steel, or std::invalid_argument
// (a fault of the row's words: an unknown grade, an element beside a grade,
// no carbon) or SteelError (a steel the model refuses: that row's histories fail).
using SteelCompleter = std::function<Steel(const SteelRowWords&)>;

// The optional column of the ASTM number of the austenite grain, for the
// cooling's kinetics: an empty field, or no such column, leaves it to the
// program's (--grain-size-astm). A number outside -5 to 20 refuses
// the row's steel (its histories fail with the message).
inline constexpr const char* grain_column = "grain_size_astm";
inline constexpr double grain_astm_lowest = -5.0;
inline constexpr double grain_astm_highest = 20.0;

// The optional column of a grade.
inline constexpr const char* grade_column = "grade";

// The optional column of a steel's own equilibrium.
inline constexpr const char* equilibrium_column = "equilibrium";

// The columns, in the order a steel file of ours writes them: the fifteen
// numbers, then ac3_C (empty where the steel has no Ac3 of its own).
const std::vector<std::string>& steel_columns();

class SteelTable {
 public:
  SteelTable() = default;
  // `folder`: where relative table paths of the column `equilibrium` start
  // (the folder of the steels file; empty: the working directory).
  // `complete`: how rows that are no whole steel (a grade, lengths to derive)
  // are completed; null: such rows are faults of the file.
  SteelTable(std::istream& in, const std::string& name, const std::filesystem::path& folder = {},
             const SteelCompleter& complete = {});

  struct Entry {
    Steel steel;
    std::string refusal;  // not empty: check_steel's message, with the file and the line
    long line = 0;        // of its row
    // The row's own equilibrium (`steel.equilibrium` is its table once the
    // tables are loaded); none: the field is empty or there is no such column.
    std::optional<EquilibriumChoice> equilibrium;
    std::optional<double> grain_astm;  // the row's grain_size_astm
  };
  // The entry of `id`, or null when the table has none.
  const Entry* find(const std::string& id) const;
  std::size_t size() const { return entries_.size(); }
  const std::string& name() const { return name_; }

  // Reads every table the rows name, each distinct file once, and gives each
  // such steel its table. An IoError naming this file and the row's line, then
  // the table's own message (its file, line and value), for the first row
  // whose table is missing, unreadable or refused.
  void load_equilibrium_tables();
  // The table files the rows name, each once, in the order of their first row.
  std::vector<std::filesystem::path> table_files() const;

 private:
  std::string name_;
  std::unordered_map<std::string, Entry> entries_;
};

// One row of a steel file (the columns of steel_columns()), for tests and for
// whoever writes such files.
std::string steel_csv_row(const std::string& id, const Steel& steel);

}  // namespace austenite
