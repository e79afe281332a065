#include "datafiles/id_digests.hpp"

#include <array>
#include <random>

namespace austenite {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-2-4 of `bytes` under the key (k0, k1).
std::uint64_t siphash24(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
  std::uint64_t v0 = 0x736f6d6570736575ULL ^ k0, v1 = 0x646f72616e646f6dULL ^ k1;
  std::uint64_t v2 = 0x6c7967656e657261ULL ^ k0, v3 = 0x7465646279746573ULL ^ k1;
  const auto round = [&] {
    v0 += v1;
    v1 = rotl(v1, 13) ^ v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16) ^ v2;
    v0 += v3;
    v3 = rotl(v3, 21) ^ v0;
    v2 += v1;
    v1 = rotl(v1, 17) ^ v2;
    v2 = rotl(v2, 32);
  };
  const std::size_t n = bytes.size();
  const char* p = bytes.data();
  std::size_t at = 0;
  for (; at + 8 <= n; at += 8) {
    std::uint64_t m = 0;
    for (int k = 7; k >= 0; --k) m = (m << 8) | static_cast<unsigned char>(p[at + static_cast<std::size_t>(k)]);
    v3 ^= m;
    round();
    round();
    v0 ^= m;
  }
  std::uint64_t last = static_cast<std::uint64_t>(n & 0xff) << 56;
  for (std::size_t k = 0; at + k < n; ++k) last |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[at + k])) << (8 * k);
  v3 ^= last;
  round();
  round();
  v0 ^= last;
  v2 ^= 0xff;
  for (int k = 0; k < 4; ++k) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace

IdDigests::IdDigests() {
  // One key for the process, drawn at its first set: as unknown to the author
  // of a file as a key per set, without the system's randomness at every file.
  static const std::array<std::uint64_t, 2> key = [] {
    std::random_device seed;
    return std::array<std::uint64_t, 2>{(static_cast<std::uint64_t>(seed()) << 32) ^ seed(),
                                        (static_cast<std::uint64_t>(seed()) << 32) ^ seed()};
  }();
  key0_ = key[0];
  key1_ = key[1];
}

std::uint64_t IdDigests::digest(std::string_view id) const {
  const std::uint64_t d = siphash24(id, key0_, key1_);
  return d == 0 ? 1 : d;
}

bool IdDigests::insert(std::uint64_t d) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = static_cast<std::size_t>(d) & mask;; at = (at + 1) & mask) {
    if (slots_[at] == d) return false;
    if (slots_[at] == 0) {
      slots_[at] = d;
      return true;
    }
  }
}

bool IdDigests::met_before(std::string_view id) {
  if (4 * (size_ + 1) > 3 * slots_.size()) {
    std::vector<std::uint64_t> old(slots_.empty() ? std::size_t{16} : 2 * slots_.size(), 0);
    old.swap(slots_);
    for (const std::uint64_t d : old) {
      if (d != 0) insert(d);
    }
  }
  if (!insert(digest(id))) return true;
  ++size_;
  return false;
}

}  // namespace austenite
