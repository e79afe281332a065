#pragma once
// The ids met in a file, for the check that none comes back, in a memory that
// does not grow with the length of the ids: a keyed 64-bit digest of each
// (SipHash-2-4 under a key drawn once per process) in an open-addressed
// table kept at most 3/4 full, so 8 bytes per id in a table of 10.7 to 21.3
// bytes per id, and 32 for the moment the table doubles: 16.8 MB for 10^6
// ids, whatever their length (the ids themselves took about 170 bytes each).
//
// Two ids share a digest about once in 2^64 / n pairs; a hit is therefore a
// suspicion, which the caller confirms from the file itself (reading it again
// up to the id) before it says that the id came back. The key keeps a file
// from being made of ids that share digests, and so from making every id cost
// a reading of the file.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace austenite {

class IdDigests {
 public:
  IdDigests();
  // False when no id of the same digest was met (the digest is then kept);
  // true when one was: most likely `id` itself.
  bool met_before(std::string_view id);
  std::size_t size() const { return size_; }
  // Bytes of the table.
  std::size_t bytes() const { return slots_.size() * sizeof(std::uint64_t); }

 private:
  std::uint64_t digest(std::string_view id) const;
  bool insert(std::uint64_t digest);  // false when it was there
  std::vector<std::uint64_t> slots_;  // 0: empty (a digest of 0 is taken as 1)
  std::size_t size_ = 0;
  std::uint64_t key0_ = 0, key1_ = 0;
};

}  // namespace austenite
