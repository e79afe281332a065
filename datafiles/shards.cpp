#include "shards.hpp"

#include "atomic_file.hpp"
#include "results_csv.hpp"
#include "csv.hpp"
#include "freeform.hpp"
#include "io_error.hpp"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <unordered_map>

namespace austenite {
namespace {

// A whole number of digits only, or -1.
long whole_number(std::string_view text) {
  if (text.empty() || text.size() > 12) return -1;
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return -1;
  return value;
}

void drop_line_end(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

bool blank(const std::string& line) {
  return std::all_of(line.begin(), line.end(), [](char ch) { return ch == ' ' || ch == '\t'; });
}

long commas(const std::string& line) { return static_cast<long>(std::count(line.begin(), line.end(), ',')); }

}  // namespace

Shard parse_shard(const std::string& text) {
  const auto slash = text.find('/');
  const std::string shown = shown_token(text);
  if (slash == std::string::npos) {
    throw std::invalid_argument(shown + " is not K/N (shard K of N, counted from 0: 0/4 to 3/4)");
  }
  const long k = whole_number(std::string_view(text).substr(0, slash));
  const long n = whole_number(std::string_view(text).substr(slash + 1));
  if (k < 0 || n < 0) {
    throw std::invalid_argument(shown + " is not K/N with two whole numbers (shard K of N, counted from 0: 0/4 to 3/4)");
  }
  if (n < 1 || n > most_shards) {
    throw std::invalid_argument(shown + ": the number of shards N must be 1 to " + std::to_string(most_shards));
  }
  if (k >= n) {
    throw std::invalid_argument(shown + ": K must be below N (shards are counted from 0: 0/" + std::to_string(n) +
                                " to " + std::to_string(n - 1) + "/" + std::to_string(n) + ")");
  }
  return Shard{k, n};
}

ShardRange shard_range(const Shard& shard, long histories) {
  // Exact in 64 bits for up to 10^6 shards of up to 9 * 10^12 histories.
  const auto place = [&](long k) { return static_cast<long>(static_cast<long long>(k) * histories / shard.n); };
  return ShardRange{place(shard.k), place(shard.k + 1)};
}

void merge_shards(const std::filesystem::path& out, const std::vector<std::filesystem::path>& shards) {
  const std::vector<std::string> known{batch_points_header(), batch_final_header(), batch_errors_header()};
  std::error_code ec;
  if (std::filesystem::is_directory(out, ec)) throw IoError(out.string(), "is a directory, not a file");
  AtomicFile merged(out, out.string());
  std::string header;
  std::string header_from;
  // Each id met, with the shard and the line of its first row.
  struct Seen {
    std::size_t shard;
    long line;
  };
  std::unordered_map<std::string, Seen> seen;
  std::string current_id;
  bool errors_file = false;
  for (std::size_t s = 0; s < shards.size(); ++s) {
    const std::string name = shards[s].string();
    std::ifstream in = open_input(shards[s], name);
    std::string line;
    long line_no = 0;
    bool have_header = false;
    current_id.clear();  // a history never goes on from one shard into the next
    while (read_bounded_line(in, line, name, line_no + 1)) {
      ++line_no;
      drop_line_end(line);
      if (blank(line)) continue;
      if (!have_header) {
        have_header = true;
        if (std::find(known.begin(), known.end(), line) == known.end()) {
          throw IoError(name, "line " + std::to_string(line_no) + ": the header " + shown_token(line) +
                                  " is none of a batch's results (" + known[0] + " or " + known[1] + ") or errors (" +
                                  known[2] + ")");
        }
        if (header.empty()) {
          header = line;
          header_from = name;
          errors_file = header == batch_errors_header();
          merged.stream() << header << '\n';
        } else if (line != header) {
          throw IoError(name, "line " + std::to_string(line_no) + ": the header " + shown_token(line) +
                                  " differs from the header of " + header_from + " (" + shown_token(header) +
                                  "): shards of one study have the same columns");
        }
        continue;
      }
      // A message of the error file may hold commas; the results rows have
      // exactly the header's fields.
      if (!errors_file && commas(line) != commas(header)) {
        throw IoError(name, "line " + std::to_string(line_no) + ": has " + std::to_string(commas(line) + 1) +
                                " fields where the header has " + std::to_string(commas(header) + 1));
      }
      const std::string id = line.substr(0, line.find(','));
      if (id != current_id) {
        if (const auto before = seen.find(id); before != seen.end()) {
          const std::string there = shards[before->second.shard].string();
          throw IoError(name, "line " + std::to_string(line_no) + ": id " + shown_token(id) + " was met before, in " +
                                  (before->second.shard == s ? std::string("this file") : there) + " from line " +
                                  std::to_string(before->second.line) +
                                  " (each history is in one shard: is a shard given twice?)");
        }
        seen.emplace(id, Seen{s, line_no});
        current_id = id;
      }
      merged.stream() << line << '\n';
    }
    if (in.bad()) throw IoError(name, "cannot be read");
    if (!have_header) throw IoError(name, "is empty: a shard starts with the header of a batch's results");
  }
  merged.commit();
}

}  // namespace austenite
