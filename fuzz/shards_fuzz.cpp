// The merge of morvane-batch's shards over arbitrary bytes: two or three shard
// files, each with the record beside it, joined in the scratch directory.
//
//   byte 0   bit 0: 2 or 3 shards; bits 1-2: the records (0, 1: as the batch
//            writes them; 2: as the batch writes them, then one mix-up; 3: the
//            records' text from the input); bits 3-5: which mix-up; bit 6: the
//            merged file named .h5 (a table, which CSV shards never make)
//   byte 1   the order the shards are given in
//   rest     the shard files and, for records from the input, the records,
//            separated by '|'
//
// Whatever the bytes, the merge either writes the merged file or refuses with
// an IoError naming one of the files in one short printable line, leaving no
// merged file and no temporary behind. With the batch's own records, an
// accepted merge is exactly the concatenation the batch promises: the first
// shard's header once, then every shard's lines that are not blank, in the order
// of the shard numbers, each ended by a newline and without a carriage return;
// a mix-up (another study, another number of shards, a number given twice, a
// shard missing, a shard changed after its record) is always refused. A record
// read alone (read_shard_record) has a shard number below its count and the
// two fingerprints of 16 characters, or is refused with an IoError.
//
// The work is bounded by the input's length (4096 bytes).

#include "fuzz/fuzz_support.hpp"

#include "datafiles/io_error.hpp"
#include "datafiles/shards.hpp"
#include "studies/columns.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using austenite::fuzzing::finding;

constexpr const char* study = "0123456789abcdef";

std::vector<std::string> split(std::string_view bytes) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t bar = bytes.find('|', from);
    parts.emplace_back(bytes.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
    if (bar == std::string_view::npos) return parts;
    from = bar + 1;
  }
}

// The merge the batch promises of CSV shards `files` (in the order of their
// numbers): the header of the first, then every line that is not blank but the
// headers, without a carriage return at its end.
std::string concatenation(const std::vector<std::string>& files) {
  std::string merged;
  bool have_header = false;
  for (const std::string& file : files) {
    bool header_of_this = false;
    std::size_t from = 0;
    while (from < file.size()) {
      std::size_t end = file.find('\n', from);
      if (end == std::string::npos) end = file.size();
      std::string line = file.substr(from, end - from);
      from = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      if (!header_of_this) {
        header_of_this = true;
        if (have_header) continue;
        have_header = true;
      }
      merged += line + '\n';
    }
  }
  return merged;
}

fs::path scratch(const std::string& name) { return austenite::fuzzing::scratch_dir() / name; }

void clear_scratch() {
  for (const auto& entry : fs::directory_iterator(austenite::fuzzing::scratch_dir())) {
    std::error_code ignored;
    fs::remove(entry.path(), ignored);
  }
}

void check_record(const fs::path& file) {
  try {
    const austenite::ShardRecord record = austenite::read_shard_record(file);
    if (!(0 <= record.shard.k && record.shard.k < record.shard.n && record.shard.n <= austenite::most_shards)) {
      finding("a record of shard " + std::to_string(record.shard.k) + "/" + std::to_string(record.shard.n));
    }
    if (record.study.size() != 16 || record.content.size() != 16) finding("a record's fingerprint not of 16");
  } catch (const austenite::IoError& e) {
    austenite::fuzzing::check_message(e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned control = data[0];
  const std::size_t count = 2 + (control & 1u);
  const unsigned records = (control >> 1) & 3u;
  const unsigned mix_up = ((control >> 3) & 7u) % 5;
  const bool table_out = (control & 0x40u) != 0;
  std::vector<std::string> parts = split(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
  parts.resize(std::max(parts.size(), records == 3 ? 2 * count : count));

  clear_scratch();
  std::vector<fs::path> files;
  for (std::size_t k = 0; k < count; ++k) {
    files.push_back(scratch("shard" + std::to_string(k) + ".csv"));
    austenite::fuzzing::write_scratch_file(files.back().filename().c_str(), parts[k]);
  }
  const long n = static_cast<long>(count);
  std::vector<fs::path> given = files;
  if (records == 3) {
    for (std::size_t k = 0; k < count; ++k) {
      const fs::path record = austenite::shard_record_path(files[k]);
      austenite::fuzzing::write_scratch_file(record.filename().c_str(), parts[count + k]);
      check_record(files[k]);
    }
  } else {
    for (std::size_t k = 0; k < count; ++k) {
      austenite::write_shard_record(files[k], austenite::Shard{static_cast<long>(k), n}, study);
    }
    if (records == 2) {
      const fs::path& last = files.back();
      switch (mix_up) {
        case 0: austenite::write_shard_record(last, austenite::Shard{n - 1, n}, "fedcba9876543210"); break;
        case 1: austenite::write_shard_record(last, austenite::Shard{n - 1, n + 1}, study); break;
        case 2: austenite::write_shard_record(last, austenite::Shard{0, n}, study); break;
        case 3: given.pop_back(); break;
        default: austenite::fuzzing::write_scratch_file(last.filename().c_str(), parts[count - 1] + "x"); break;
      }
    }
  }
  // The order given: a rotation and, for three, maybe a swap.
  std::rotate(given.begin(), given.begin() + static_cast<long>(data[1] % given.size()), given.end());
  if (given.size() == 3 && (data[1] & 0x80u)) std::swap(given[1], given[2]);

  const fs::path out = scratch(table_out ? "merged.h5" : "merged.csv");
  bool accepted = false;
  try {
    austenite::merge_shards(out, given, austenite::batch_tables());
    accepted = true;
  } catch (const austenite::IoError& e) {
    const fs::path named = e.file();
    const bool ours = named == out || std::any_of(files.begin(), files.end(), [&](const fs::path& f) {
                        return named == f || named == austenite::shard_record_path(f);
                      });
    if (!ours) finding("the error names '" + e.file() + "'");
    austenite::fuzzing::check_message(e.what());
  }
  if (accepted && table_out) finding("CSV shards merged into a table");
  if (accepted && records == 2) finding("a mix-up of shards merged (" + std::to_string(mix_up) + ")");
  if (accepted && records < 2) {
    const std::vector<std::string> in_order(parts.begin(), parts.begin() + static_cast<long>(count));
    if (austenite::fuzzing::read_scratch_file(out.filename().c_str()) != concatenation(in_order)) {
      finding("the merged file is not the shards' rows one after another");
    }
  }
  std::error_code ec;
  if (!accepted && fs::exists(out, ec)) finding("a refused merge left " + out.filename().string());
  // Nothing beside the shards, their records and the merged file.
  for (const auto& entry : fs::directory_iterator(austenite::fuzzing::scratch_dir())) {
    const fs::path& path = entry.path();
    const bool known = path == out || std::any_of(files.begin(), files.end(), [&](const fs::path& f) {
                         return path == f || path == austenite::shard_record_path(f);
                       });
    if (!known) finding("left behind: " + path.filename().string());
  }
  return 0;
}
