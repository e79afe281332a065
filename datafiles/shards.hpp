#pragma once
// Splitting a study over many processes (a cluster's job array) and joining
// the pieces again.
//
// Shard K of N (0 <= K < N) runs the K-th of N consecutive blocks of the
// histories, counted in file order: of H histories, those at places
// floor(K H / N) up to, not including, floor((K + 1) H / N). The blocks are
// disjoint, cover every history and differ in size by at most one, whatever
// the ids are; a failed history stays in its block (in the block's error
// file). Shards joined by merge_shards() give, byte for byte, the file one run
// of the whole study writes.

#include "datafiles/column_table.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace austenite {

struct Shard {
  long k = 0;
  long n = 1;
};

inline constexpr long most_shards = 1000000;

// "K/N": two whole numbers, 0 <= K < N <= most_shards. A std::invalid_argument
// saying what is wrong otherwise.
Shard parse_shard(const std::string& text);

struct ShardRange {
  long first = 0;  // place of the first history of the shard (0-based)
  long end = 0;    // one past the last
};
ShardRange shard_range(const Shard& shard, long histories);

// A fingerprint of a study: FNV-1a (64 bits) over the bytes of everything that
// changes its results, each part preceded by its length so that parts cannot
// run into each other. Not a defence against forgery, a guard against mix-ups.
class Fingerprint {
 public:
  void add(std::string_view bytes);
  // The whole content of a file; IoError naming `shown` when it cannot be read.
  void add_file(const std::filesystem::path& file, const std::string& shown);
  std::string hex() const;  // 16 hex digits

 private:
  void mix(std::string_view bytes);
  std::uint64_t hash_ = 14695981039346656037ULL;
};

// The record beside a shard file, "<shard file>.shard", so that the shard
// itself stays a plain CSV for any reader:
//
//   morvane-batch shard
//   shard K/N
//   study <16 hex digits: the fingerprint of the histories and the options>
//   bytes <the shard file's size>
//   content <16 hex digits: the fingerprint of the shard file's bytes>
//
// The shard file is written first and the record after it, so a record never
// vouches for a file it has not seen whole.
struct ShardRecord {
  Shard shard;
  std::string study;
  std::uintmax_t bytes = 0;
  std::string content;
};
std::filesystem::path shard_record_path(const std::filesystem::path& shard_file);
// Writes the record of `shard_file` as it now stands.
void write_shard_record(const std::filesystem::path& shard_file, const Shard& shard, const std::string& study);
// IoError naming the record when it is missing or does not read as one.
ShardRecord read_shard_record(const std::filesystem::path& shard_file);

// Joins the shard files of one study into `out` (written whole or not at all):
// the common header once, then every shard's rows, in the order of their
// numbers K whatever the order given. Refused, with an IoError naming the file:
// a file without its record, a file that is not what its record says (cut
// short, or changed since), shards of other studies or options (another
// fingerprint or N), a shard number given twice, a shard missing. The shards
// must all have the same header, one of the batch's own (points, final or
// errors); rows of one id must stand together across the join. Faults within
// a file name the shard file and line.
//
// The tables a batch writes are its users' (studies/columns.hpp): `results`
// the columns of each of its results tables, the points' first and the first
// final one second (the two a refusal names), and `errors` those of its
// errors file.
struct BatchTables {
  std::vector<std::vector<Column>> results;
  std::vector<Column> errors;
};
void merge_shards(const std::filesystem::path& out, const std::vector<std::filesystem::path>& shards,
                  const BatchTables& tables);

}  // namespace austenite
