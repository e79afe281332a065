// The CSV reader of the tools over arbitrary bytes, asked for the columns of a
// thermal-history file: it either reads every record, each field of the two
// number columns a finite double, or stops with an IoError naming the source
// in one short printable line. Each line, split into views as the reader
// splits its records, has the fields split_csv_line gives it, or the fault.

#include "fuzz/fuzz_support.hpp"

#include "datafiles/csv.hpp"
#include "datafiles/io_error.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

void split_as_ever(std::string_view bytes) {
  using austenite::fuzzing::finding;
  austenite::CsvRecordSplitter splitter;
  // The fault of a record with a field too few is asked of the first lines
  // only: its making is the same on every line, and on each line of a long
  // input it was most of the harness's time.
  constexpr int lines_asked_for_more = 8;
  int line_number = 0;
  for (std::size_t at = 0; at <= bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
    const std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    std::vector<std::string> fields;
    bool quoting_fault = false;
    try {
      fields = austenite::split_csv_line(line);
    } catch (const std::invalid_argument&) {
      quoting_fault = true;
    }
    // Asked for as many fields as the line has, and for one more.
    const std::size_t most = ++line_number <= lines_asked_for_more ? fields.size() + 1 : fields.size();
    for (std::size_t wanted = fields.size(); wanted <= most; ++wanted) {
      const bool split = splitter.split(line, wanted);
      if (split != (!quoting_fault && wanted == fields.size())) finding("the splitter disagrees on a line's fault");
      if (split && std::vector<std::string>(splitter.fields().begin(), splitter.fields().end()) != fields) {
        finding("the splitter's fields differ from split_csv_line's");
      }
      if (!split && splitter.fault() != austenite::csv_record_fault(line, wanted)) finding("the splitter's fault differs");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using austenite::fuzzing::finding;
  split_as_ever(std::string_view(reinterpret_cast<const char*>(data), size));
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
