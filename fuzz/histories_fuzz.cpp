// The readers of morvane-batch over arbitrary bytes (the histories in both
// layouts, long and wide, and the steels): as a histories file, every
// history read has an id and its points, ids do not come back, and a history
// has a message of its own exactly when a value does not read (it is NaN
// then), its times go back or a value is one the model cannot use; as a
// steels file, every steel has finite
// values. Anything else ends in an IoError naming the file in one short
// printable line. The chunked reader of the long layout, in chunks and
// windows of a few bytes, reads the same histories, bit for bit, and ends as
// HistoryReader does.

#include "fuzz/fuzz_support.hpp"

#include "datafiles/histories.hpp"
#include "datafiles/history_chunks.hpp"
#include "datafiles/io_error.hpp"
#include "datafiles/steels.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>

namespace {

using austenite::fuzzing::finding;

// A history as the comparison of the two readers records it: its id, line,
// message and the bits of its points.
void record(std::string& all, const austenite::History& h) {
  all += h.id + '\n' + std::to_string(h.first_line) + '\n' + h.error + '\n';
  for (std::size_t k = 0; k < h.time_s.size(); ++k) {
    char bits[2 * sizeof(double)];
    std::memcpy(bits, &h.time_s[k], sizeof(double));
    std::memcpy(bits + sizeof(double), &h.temperature_C[k], sizeof(double));
    all.append(bits, sizeof bits);
  }
}

// Reads the histories with HistoryReader, checking each, and returns what it
// gave in full (each history, then how it ended) for the chunked reader's.
std::string read_histories(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string all;
  try {
    austenite::HistoryReader reader(in, "histories.csv");
    std::set<std::string> ids;
    long last_line = 0;
    for (austenite::History h; reader.next(h);) {
      record(all, h);
      if (h.id.empty()) finding("a history without an id");
      if (!ids.insert(h.id).second) finding("id '" + h.id + "' came back");
      if (h.time_s.empty() || h.time_s.size() != h.temperature_C.size()) finding("a history without its points");
      if (h.first_line <= last_line) finding("histories out of line order");
      last_line = h.first_line;
      // A value that does not read (NaN), times that go back, a negative time
      // or a temperature below absolute zero fail the history alone, with its
      // own message; nothing else does.
      bool usable = true;
      for (std::size_t k = 0; k < h.time_s.size(); ++k) {
        const bool finite = std::isfinite(h.time_s[k]) && std::isfinite(h.temperature_C[k]);
        usable = usable && finite && h.time_s[k] >= 0.0 && h.temperature_C[k] >= -273.0 &&
                 (k == 0 || h.time_s[k] >= h.time_s[k - 1]) &&
                 h.temperature_C[k] <= austenite::hottest_schedule_C;
      }
      if (usable != h.error.empty()) finding("the history's own message disagrees with its values: '" + h.error + "'");
      if (!h.error.empty()) austenite::fuzzing::check_message(h.error);
      if (austenite::history_value_error(h).empty() != h.error.empty()) finding("the two value checks disagree");
    }
    if (reader.histories() != static_cast<long>(ids.size())) finding("the count of histories is off");
    all += "end " + std::to_string(reader.histories());
  } catch (const austenite::IoError& error) {
    if (error.file() != "histories.csv") finding("the error names '" + error.file() + "'");
    austenite::fuzzing::check_message(error.what());
    all += std::string("IoError ") + error.what();
  }
  return all;
}

// What the chunked reader gives, in full, as read_histories records it.
std::string everything(austenite::ChunkedHistoryReader& reader) {
  std::string all;
  try {
    for (austenite::History h; reader.next(h);) record(all, h);
    all += "end " + std::to_string(reader.histories());
  } catch (const austenite::IoError& error) {
    all += std::string("IoError ") + error.what();
  }
  return all;
}

void read_histories_in_chunks(const std::string& bytes, const std::string& serial) {
  // Sizes that vary with the input, so that the cuts fall everywhere.
  const austenite::ChunkedHistoryReader::Sizes sizes{1 + bytes.size() % 7, 1 + bytes.size() % 3};
  const auto backwards = [](std::size_t count, const std::function<void(std::size_t)>& body) {
    for (std::size_t k = count; k-- > 0;) body(k);
  };
  std::string chunked;
  try {
    std::istringstream in(bytes);
    austenite::ChunkedHistoryReader reader(in, "histories.csv", backwards, sizes);
    chunked = everything(reader);
  } catch (const austenite::IoError& error) {
    chunked = std::string("IoError ") + error.what();
  }
  if (chunked != serial) finding("the chunked reader differs from HistoryReader");
}

// The wide layout: a history per column, all at the times of the first column;
// a value that does not read or is out of range fails its history with a
// message, and the rest are usable.
void read_wide_histories(const std::string& bytes) {
  std::istringstream in(bytes);
  try {
    austenite::HistoryReader reader(in, "histories.csv", austenite::HistoryLayout::wide);
    std::set<std::string> ids;
    std::size_t points = 0;
    for (austenite::History h; reader.next(h);) {
      if (h.id.empty()) finding("a wide history without an id");
      if (!ids.insert(h.id).second) finding("wide id '" + h.id + "' came back");
      if (h.time_s.empty() || h.time_s.size() != h.temperature_C.size()) finding("a wide history without its points");
      if (points != 0 && h.time_s.size() != points) finding("wide histories of different lengths");
      points = h.time_s.size();
      if (!h.error.empty()) {
        austenite::fuzzing::check_message(h.error);
        continue;
      }
      for (std::size_t k = 0; k < h.time_s.size(); ++k) {
        if (!std::isfinite(h.time_s[k]) || !std::isfinite(h.temperature_C[k])) finding("a usable value not finite");
        if (k > 0 && h.time_s[k] < h.time_s[k - 1]) finding("usable times that decrease");
        if (h.time_s[k] < 0.0 || h.temperature_C[k] < -273.0) finding("a usable value out of range");
      }
      if (!austenite::history_value_error(h).empty()) finding("the two value checks disagree on a wide history");
    }
    if (reader.histories() != static_cast<long>(ids.size())) finding("the count of wide histories is off");
  } catch (const austenite::IoError& error) {
    if (error.file() != "histories.csv") finding("the error names '" + error.file() + "'");
    austenite::fuzzing::check_message(error.what());
  }
}

void read_steels(const std::string& bytes) {
  std::istringstream in(bytes);
  try {
    const austenite::SteelTable table(in, "steels.csv");
    if (table.size() == 0) finding("a steel table without steels");
  } catch (const austenite::IoError& error) {
    if (error.file() != "steels.csv") finding("the error names '" + error.file() + "'");
    austenite::fuzzing::check_message(error.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  read_histories_in_chunks(bytes, read_histories(bytes));
  read_wide_histories(bytes);
  read_steels(bytes);
  return 0;
}
