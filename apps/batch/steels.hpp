#pragma once
// A steel per history: a CSV of steels keyed by the histories' ids, for a study
// over many steels (or over one steel with lengths that vary from node to node).
//
//   id,C,Si,Mn,Cr,Ni,Mo,V,ferrite_half_thickness_m,repeat_half_thickness_m,
//     pearlite_spacing_m,pearlite_half_thickness_m,colony_diameter_m,ac1_C,izero,q
//
// One row per id: composition in wt.%, the five lengths of the microstructure in
// metres (as the four lines of "inputfile3" hold them, in the same order), Ac1
// in deg C and the two fitting parameters of the nucleation rate. Every column
// is required; further columns are passed over; the columns may stand in any
// order. An id given twice, a missing column, a field that is not a number are
// faults of the file (IoError naming the file, the line and the value). A steel
// that reads well but that the model refuses (check_steel) fails only the
// histories that use it: its message is kept with its id.

#include "engine.hpp"

#include <istream>
#include <optional>
#include <string>
#include <unordered_map>

namespace austenite {

// The columns, in the order a steel file of ours writes them.
const std::vector<std::string>& steel_columns();

class SteelTable {
 public:
  SteelTable() = default;
  SteelTable(std::istream& in, const std::string& name);

  struct Entry {
    Steel steel;
    std::string refusal;  // not empty: check_steel's message, with the file and the line
  };
  // The entry of `id`, or null when the table has none.
  const Entry* find(const std::string& id) const;
  std::size_t size() const { return entries_.size(); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::unordered_map<std::string, Entry> entries_;
};

// One row of a steel file (the columns of steel_columns()), for tests and for
// whoever writes such files.
std::string steel_csv_row(const std::string& id, const Steel& steel);

}  // namespace austenite
