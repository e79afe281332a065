#pragma once
// A table of steel grades: nominal compositions and, where a datasheet gives
// them, the critical temperatures of slow heating, each with its source.
//
//   grade,number,C,Si,Mn,Cr,Ni,Mo,V,ac1_C,ac3_C,composition_source,
//     critical_temperatures_source
//
// One row per grade (names match without regard to case; a name given twice is
// a fault of the file); composition in wt.%, Ac1 and Ac3 in deg C, both empty
// where no source gives them. The sources are texts, quoted where they hold
// commas.

#include <array>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace austenite {

struct Grade {
  std::string name;    // e.g. C45E
  std::string number;  // the material number or the standard, e.g. 1.1191
  std::array<double, 7> composition{};  // wt.%: C, Si, Mn, Cr, Ni, Mo, V
  std::optional<double> ac1;  // deg C, slow heating, from critical_source
  std::optional<double> ac3;  // deg C
  std::string composition_source;
  std::string critical_source;
};

// The rows of a grades CSV; IoError naming `name`, the line and the value for
// a missing column, a field that is not a number, an empty or repeated grade.
std::vector<Grade> read_grades(std::istream& in, const std::string& name);

// The grade of that name or number (either in any case), or null.
const Grade* find_grade(const std::vector<Grade>& grades, std::string_view name);

}  // namespace austenite
