// The parsers of command-line values and the shard files that morvane-batch
// merge joins, over arbitrary bytes:
//   --rates: a list of numbers, one more than the commas, or a
//     std::invalid_argument in one short printable line;
//   --shard: 0 <= K < N <= most_shards, or such a std::invalid_argument;
//   merge: the bytes up to the first '|' as one shard file and the rest as a
//     second; either the merged file starts with the first shard's header (its
//     first line that is not blank) and is no longer than the two, or an
//     IoError names one of the three files in one short printable line; and
//     nothing is left beside the two shards.

#include "fuzz/fuzz_support.hpp"

#include "apps/frontend/number_lists.hpp"
#include "datafiles/io_error.hpp"
#include "datafiles/shards.hpp"
#include "studies/columns.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

using austenite::fuzzing::check_message;
using austenite::fuzzing::finding;

void parse_rates(const std::string& text) {
  try {
    const std::vector<double> rates = austenite::parse_rates(text);
    if (rates.size() != static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1) {
      finding("a rate list of " + std::to_string(rates.size()) + " rates");
    }
  } catch (const std::invalid_argument& e) {
    check_message(e.what());
  }
}

void parse_shard(const std::string& text) {
  try {
    const austenite::Shard shard = austenite::parse_shard(text);
    if (!(0 <= shard.k && shard.k < shard.n && shard.n <= austenite::most_shards)) {
      finding("shard " + std::to_string(shard.k) + "/" + std::to_string(shard.n));
    }
  } catch (const std::invalid_argument& e) {
    check_message(e.what());
  }
}

void merge(const std::string& bytes) {
  namespace fs = std::filesystem;
  const std::size_t bar = std::min(bytes.find('|'), bytes.size());
  const std::string first = bytes.substr(0, bar), second = bar < bytes.size() ? bytes.substr(bar + 1) : "";
  austenite::fuzzing::write_scratch_file("shard0.csv", first);
  austenite::fuzzing::write_scratch_file("shard1.csv", second);
  const fs::path dir = austenite::fuzzing::scratch_dir();
  const fs::path out = dir / "merged.csv";
  try {
    austenite::merge_shards(out, {dir / "shard0.csv", dir / "shard1.csv"}, austenite::batch_tables());
    std::error_code ec;
    const auto size = fs::file_size(out, ec);
    if (ec || size > first.size() + second.size() + 2) finding("a merged file larger than its shards");
    // The header is the first shard's first line that is not blank.
    std::ifstream in(out, std::ios::binary);
    std::string line;
    std::getline(in, line);
    if (line.empty() || ("\n" + first).find("\n" + line) == std::string::npos) {
      finding("the merged file does not start with a line of the first shard");
    }
  } catch (const austenite::IoError& e) {
    const fs::path named = e.file();
    if (named != dir / "shard0.csv" && named != dir / "shard1.csv" && named != out) {
      finding("the error names '" + e.file() + "'");
    }
    check_message(e.what());
  }
  austenite::fuzzing::remove_scratch_file("merged.csv");
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "shard0.csv" && name != "shard1.csv") finding("left behind: " + name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  parse_rates(bytes);
  parse_shard(bytes);
  merge(bytes);
  return 0;
}
