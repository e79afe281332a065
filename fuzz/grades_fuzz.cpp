// The grades table (the built-in grades of morvane-steel and kestrovan, or a
// user's) over arbitrary bytes: every grade read has a name and a composition
// source, finite numbers, and is the grade its own name finds (names do not
// come twice, in any case); or the file is refused with an IoError naming it
// in one short printable line. The work is bounded by the input's length.

#include "fuzz/fuzz_support.hpp"

#include "datafiles/grades.hpp"
#include "datafiles/io_error.hpp"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using austenite::fuzzing::finding;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const std::vector<austenite::Grade> grades = austenite::read_grades(in, "grades.csv");
    if (grades.empty()) finding("a grades table without grades");
    for (const austenite::Grade& grade : grades) {
      if (grade.name.empty() || grade.composition_source.empty()) finding("a grade without its name or source");
      for (const double value : grade.composition) {
        if (!std::isfinite(value)) finding("a composition value not finite");
      }
      if ((grade.ac1 && !std::isfinite(*grade.ac1)) || (grade.ac3 && !std::isfinite(*grade.ac3))) {
        finding("a critical temperature not finite");
      }
      if (austenite::find_grade(grades, grade.name) != &grade) finding("'" + grade.name + "' finds another grade");
    }
  } catch (const austenite::IoError& error) {
    if (error.file() != "grades.csv") finding("the error names '" + error.file() + "'");
    austenite::fuzzing::check_message(error.what());
  }
  return 0;
}
