#include "studies/steel_words.hpp"

#include "datafiles/csv.hpp"
#include "numtext/numtext.hpp"
#include "datafiles/freeform.hpp"
#include "prep/lever_rule.hpp"
#include "model/plausibility.hpp"

#include <charconv>
#include <sstream>
#include <stdexcept>

namespace austenite {

// The text of data/grades.csv, compiled in (builtin_grades_text.cpp).
extern const char* const builtin_grades_text;

namespace {

// A symbol's position is its slot in the composition arrays. Carbon must stay first:
// parse_composition and steel_from_words read slot 0 by number.
constexpr std::array<const char*, 7> element_symbols{"C", "Si", "Mn", "Cr", "Ni", "Mo", "V"};

// The result is a view into the caller's text and must not outlive it; a blank text gives an empty
// view.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string grade_names() {
  std::string names;
  for (const auto& grade : builtin_grades()) names += (names.empty() ? "" : ", ") + grade.name;
  return names;
}

}  // namespace

const std::vector<Grade>& builtin_grades() {
  // A function-local static is initialised once, even with several threads calling. If reading
  // throws, the next call tries again. The table then lives to the program's end, so references
  // and pointers to its grades stay valid.
  static const std::vector<Grade> grades = [] {
    std::istringstream in(builtin_grades_text);
    return read_grades(in, "built-in grades.csv");
  }();
  return grades;
}

const Grade& builtin_grade(std::string_view name) {
  if (const Grade* grade = find_grade(builtin_grades(), trimmed(name))) return *grade;
  throw std::invalid_argument("no grade " + shown_token(name) + " in the table (it has " + grade_names() +
                              "); give the composition instead");
}

std::array<double, 7> parse_composition(std::string_view text) {
  std::array<double, 7> composition{};
  std::array<bool, 7> given{};
  std::string_view rest = text;
  for (;;) {
    const auto comma = rest.find(',');
    // Without a further comma, substr takes all that is left, so the last item follows the same
    // path. A trailing comma, as in "C=0.45,", leaves an empty item, which has no '=' and is
    // refused.
    const std::string_view item = trimmed(rest.substr(0, comma));
    const auto equals = item.find('=');
    if (equals == std::string_view::npos) {
      throw std::invalid_argument(shown_token(item) + " is not ELEMENT=wt.% (as in C=0.45,Mn=0.7)");
    }
    const std::string_view symbol = trimmed(item.substr(0, equals));
    const std::string_view value = trimmed(item.substr(equals + 1));
    std::size_t k = 0;
    while (k < element_symbols.size() && !same_column_name(symbol, element_symbols[k])) ++k;
    if (k == element_symbols.size()) {
      throw std::invalid_argument("unknown element " + shown_token(symbol) +
                                  " (the model knows C, Si, Mn, Cr, Ni, Mo and V)");
    }
    // The flags are kept apart from the values because 0 is a value one may write: "Mn=0,Mn=0.7"
    // is still caught.
    if (given[k]) throw std::invalid_argument(std::string(element_symbols[k]) + " is given twice");
    const auto number = parse_decimal(value);
    if (!number) {
      throw std::invalid_argument(std::string(element_symbols[k]) + "=" + shown_token(value) +
                                  ": not a number (wt.%, with a decimal point)");
    }
    composition[k] = *number;
    given[k] = true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // Only the absence of C is refused here; an explicit C=0 passes and is turned down by
  // steel_from_words.
  if (!given[0]) throw std::invalid_argument("no carbon: give C=wt.% (the other elements default to 0)");
  return composition;
}

SteelFromWords steel_from_words(const SteelInWords& words) {
  const double carbon = words.composition[0];
  if (const std::string problem = hypoeutectoid_problem(carbon); !problem.empty()) {
    throw std::invalid_argument(problem);
  }
  if (!(carbon > 0.0)) {
    throw std::invalid_argument("carbon content = " + free_number(carbon) +
                                " wt.%: a ferrite-pearlite steel needs some carbon");
  }
  SteelFromWords made;
  Steel& steel = made.steel;
  steel.composition = words.composition;
  steel.lalpha = words.lalpha;
  steel.leut = words.leut;
  steel.lcol = words.lcol;
  const CellHalfThicknesses cell = lever_rule_half_thicknesses(carbon, words.lalpha);
  steel.lpearl = cell.lpearl;
  steel.lhypo = cell.lhypo;
  steel.izero = words.izero;
  steel.q = words.q;
  if (words.ac1) {
    steel.ac1 = *words.ac1;
    made.ac1_source = "as given";
  } else if (words.grade != nullptr && words.grade->ac1) {
    steel.ac1 = *words.grade->ac1;
    made.ac1_source = "from the datasheet of " + words.grade->name + " (" + words.grade->critical_source + ")";
  } else {
    steel.ac1 = andrews_ac1(words.composition);
    made.ac1_estimated = true;
    made.ac1_source = std::string("by Andrews' formula (723 - 10.7 Mn - 16.9 Ni + 29.1 Si + 16.9 Cr, wt.%), ") +
                      (words.grade != nullptr ? "as no source at hand gives the Ac1 of " + words.grade->name
                                              : std::string("as no Ac1 was given"));
  }
  if (words.ac3) {
    steel.ac3 = *words.ac3;
    made.ac3_source = "as given";
  } else if (words.grade != nullptr && words.grade->ac3) {
    steel.ac3 = *words.grade->ac3;
    made.ac3_source = "from the datasheet of " + words.grade->name + " (" + words.grade->critical_source + ")";
  } else {
    made.ac3_estimated = true;
    made.ac3_source = ac3_source_text(Ac3Source::andrews) + ", " +
                      (words.grade != nullptr ? "as no source at hand gives the Ac3 of " + words.grade->name
                                              : std::string("as no Ac3 was given"));
  }
  check_steel(steel);
  refuse_impossible_start(steel);
  return made;
}

std::string ac1_note(const SteelFromWords& made, const std::string& option) {
  return "Ac1 = " + free_number(made.steel.ac1) + " degC " + made.ac1_source +
         (made.ac1_estimated ? "; the formula is good to a few tens of K: give " + option +
                                   " with a measured value where there is one"
                             : std::string());
}

std::string ac3_note(const SteelFromWords& made, const std::string& option) {
  return "Ac3 = " + free_number(steel_ac3(made.steel).value) + " degC " + made.ac3_source +
         (made.ac3_estimated ? "; the formula is good to about 15 K: give " + option +
                                   " with a measured value where there is one"
                             : std::string());
}

Steel steel_from_row_words(const SteelRowWords& row) {
  SteelInWords words;
  if (!row.grade.empty()) {
    words.grade = &builtin_grade(row.grade);
    for (std::size_t k = 0; k < element_symbols.size(); ++k) {
      if (row.composition[k]) {
        throw std::invalid_argument(std::string(element_symbols[k]) + " is given beside the grade " +
                                    shown_token(row.grade) + ", which has its own composition: give one of them");
      }
    }
    words.composition = words.grade->composition;
  } else {
    if (!row.composition[0]) throw std::invalid_argument("no carbon and no grade: give C (wt.%) or a grade");
    for (std::size_t k = 0; k < element_symbols.size(); ++k) words.composition[k] = row.composition[k].value_or(0.0);
  }
  if (row.lhypo.has_value() != row.lpearl.has_value()) {
    throw std::invalid_argument(std::string("the ") + (row.lhypo ? "repeat" : "pearlite") +
                                " half-thickness is given without the " + (row.lhypo ? "pearlite" : "repeat") +
                                " half-thickness: give both, or neither for the lever rule");
  }
  words.lalpha = row.lalpha.value_or(0.0);
  words.leut = row.leut.value_or(0.0);
  words.lcol = row.lcol.value_or(0.0);
  words.ac1 = row.ac1;
  words.ac3 = row.ac3;
  if (row.izero) words.izero = *row.izero;
  if (row.q) words.q = *row.q;
  Steel steel = steel_from_words(words).steel;
  if (row.lhypo) {
    steel.lhypo = *row.lhypo;
    steel.lpearl = *row.lpearl;
    check_steel(steel);
  }
  return steel;
}

}  // namespace austenite
