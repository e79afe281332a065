// The CSV reader of the tools over arbitrary bytes, asked for the columns of a
// thermal-history file: it either reads every record, each field of the two
// number columns a finite double, or stops with an IoError naming the source
// in one short printable line.

#include "fuzz_support.hpp"

#include "csv.hpp"
#include "io_error.hpp"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using austenite::fuzzing::finding;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    austenite::CsvReader csv(in, "histories.csv");
    const int id = csv.column("id");
    const int time = csv.column("time_s");
    const int temp = csv.optional_column("temperature_C");
    long records = 0;
    while (csv.next()) {
      ++records;
      if (csv.text(id).find('\n') != std::string::npos) finding("a field holds a line end");
      if (!std::isfinite(csv.number(time))) finding("a non-finite time was accepted");
      if (temp >= 0) {
        const auto value = csv.optional_number(temp);
        if (value && !std::isfinite(*value)) finding("a non-finite temperature was accepted");
      }
      if (csv.line_number() < records + 1) finding("line numbers fall behind the records");
    }
  } catch (const austenite::IoError& error) {
    if (error.file() != "histories.csv") finding("the error names '" + error.file() + "'");
    austenite::fuzzing::check_message(error.what());
  }
  return 0;
}
