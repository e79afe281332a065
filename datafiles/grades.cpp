#include "datafiles/grades.hpp"

#include "datafiles/csv.hpp"
#include "datafiles/io_error.hpp"

namespace austenite {

std::vector<Grade> read_grades(std::istream& in, const std::string& name) {
  CsvReader csv(in, name);
  const int grade_col = csv.column("grade");
  const int number_col = csv.column("number");
  constexpr const char* elements[] = {"C", "Si", "Mn", "Cr", "Ni", "Mo", "V"};
  std::array<int, 7> element_cols{};
  for (std::size_t k = 0; k < element_cols.size(); ++k) element_cols[k] = csv.column(elements[k]);
  const int ac1_col = csv.column_any({"ac1_C", "ac1"});
  const int ac3_col = csv.column_any({"ac3_C", "ac3"});
  const int composition_source_col = csv.column("composition_source");
  const int critical_source_col = csv.column("critical_temperatures_source");
  std::vector<Grade> grades;
  while (csv.next()) {
    Grade grade;
    grade.name = csv.text(grade_col);
    if (grade.name.empty()) csv.fail("the grade's name is empty");
    if (find_grade(grades, grade.name) != nullptr) csv.fail("the grade " + shown_token(grade.name) + " comes twice");
    grade.number = csv.text(number_col);
    for (std::size_t k = 0; k < element_cols.size(); ++k) grade.composition[k] = csv.number(element_cols[k]);
    grade.ac1 = csv.optional_number(ac1_col);
    grade.ac3 = csv.optional_number(ac3_col);
    grade.composition_source = csv.text(composition_source_col);
    grade.critical_source = csv.text(critical_source_col);
    if (grade.composition_source.empty()) csv.fail("the grade " + shown_token(grade.name) + " has no composition source");
    grades.push_back(std::move(grade));
  }
  if (grades.empty()) throw IoError(ErrorKind::malformed, name, "has a header but no grades");
  return grades;
}

// All names are tried before any number, so a name match wins over a number match in an earlier
// row. The pointer refers into the vector and is invalid once that reallocates.
const Grade* find_grade(const std::vector<Grade>& grades, std::string_view name) {
  for (const auto& grade : grades) {
    if (same_column_name(grade.name, name)) return &grade;
  }
  for (const auto& grade : grades) {
    if (!grade.number.empty() && same_column_name(grade.number, name)) return &grade;
  }
  return nullptr;
}

}  // namespace austenite
