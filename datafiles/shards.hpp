#pragma once
// Splitting a study over many processes (a cluster's job array) and joining
// the pieces again.
//
// Shard K of N (0 <= K < N) runs the K-th of N consecutive blocks of the
// histories, counted in file order: of H histories, those at places
// floor(K H / N) up to, not including, floor((K + 1) H / N). The blocks are
// disjoint, cover every history and differ in size by at most one, whatever
// the ids are; a failed history stays in its block (in the block's error
// file). Shards written in the order K = 0, 1, ..., N - 1 and joined by
// merge_shards() give, byte for byte, the file one run of the whole study
// writes.

#include <filesystem>
#include <string>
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

// Joins shard files of one study, in the order given, into `out` (written
// whole or not at all): the common header once, then every shard's rows. The
// shards must all have the same header, one of the batch's own (points, final
// or errors); rows of one id must stand together across the join, so a shard
// given twice is an error. Faults are IoErrors naming the shard file and line.
void merge_shards(const std::filesystem::path& out, const std::vector<std::filesystem::path>& shards);

}  // namespace austenite
