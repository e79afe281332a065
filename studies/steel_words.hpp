#pragma once
// A steel from the words a metallurgist uses: a grade by name (the project's
// table data/grades.csv, built in) or a composition in wt.%, the ferrite
// half-thickness, pearlite spacing and colony diameter, and Ac1 and Ac3 each
// from a measurement, the grade's datasheet or Andrews' formula. The pearlite and
// repeat-unit half-thicknesses follow by the lever rule, as the dialogue
// derives them.

#include "model/engine.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/grades.hpp"
#include "datafiles/steels.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace austenite {

// The built-in table of grades, read once.
const std::vector<Grade>& builtin_grades();
// The grade of that name or number in the built-in table, or std::invalid_argument
// naming the grades there are.
const Grade& builtin_grade(std::string_view name);

// "C=0.45,Mn=0.7,..." (wt.%, elements C Si Mn Cr Ni Mo V in any case and
// order, those not given 0): std::invalid_argument naming an unknown element,
// an element given twice, a value that is not a number, or a missing carbon.
std::array<double, 7> parse_composition(std::string_view text);

// micrometres_to_metres (datafiles/freeform.hpp) reads a length written in
// micrometres as metres.

struct SteelInWords {
  std::array<double, 7> composition{};  // wt.%
  double lalpha = 0.0;                  // m, ferrite half-thickness
  double leut = 0.0;                    // m, pearlite spacing
  double lcol = 0.0;                    // m, colony diameter
  std::optional<double> ac1;            // deg C, measured; none: the grade's or Andrews'
  std::optional<double> ac3;            // deg C, measured; none: the grade's or Andrews'
  const Grade* grade = nullptr;         // where the composition came from, if a grade
  double izero = default_izero;
  double q = default_q;
};

struct SteelFromWords {
  Steel steel;
  std::string ac1_source;  // where Ac1 came from, as a sentence's end: "as given", "from the datasheet of ..."
  bool ac1_estimated = false;  // by Andrews' formula, good to a few tens of K: a caller says so
  // Where Ac3 came from, as ac1_source. A measured or datasheet Ac3 is the
  // steel's `ac3`; Andrews' leaves it unset, for steel_ac3() to form from the
  // composition wherever the steel goes.
  std::string ac3_source;
  bool ac3_estimated = false;
};

// "Ac1 = 735 degC from the datasheet of C45E (...)" and the same of Ac3, each
// with the advice to measure where the value is Andrews', as the programs put
// them on standard error (without a program's name or a line end).
std::string ac1_note(const SteelFromWords& made, const std::string& option);
std::string ac3_note(const SteelFromWords& made, const std::string& option);

// The lever rule's steel: std::invalid_argument for a carbon content at or above
// the eutectoid (or not above 0) and a SteelError for what the model cannot run.
SteelFromWords steel_from_words(const SteelInWords& words);

// A row of a steels CSV that names its steel in words, completed as
// morvane-steel completes a steel: the grade's composition (no element may
// stand beside it) or the elements given (those left out 0), the lever rule's
// pearlite and repeat-unit half-thicknesses unless both are given, Ac1 and Ac3
// given, the grade's, or Andrews'. std::invalid_argument for an unknown grade,
// an element beside a grade, no carbon, one lever-rule length without the
// other; SteelError for a steel the model refuses.
Steel steel_from_row_words(const SteelRowWords& row);

}  // namespace austenite
