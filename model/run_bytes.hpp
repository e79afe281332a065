#pragma once
// The bytes of a saved run, for restart files: a small framed format that
// knows nothing of the model.
//
//   offset  size  what
//   0       8     the magic "MVRNSAVE"
//   8       4     the format version, unsigned little-endian (run_bytes_version)
//   12      4     the kind of run: 1 plain (Run), 2 resolved (ResolvedRun), 3 a
//                 run of the C interface (either, with its last two states)
//   16      8     n, the length of the payload in bytes
//   24      n     the payload: the run's state, field by field
//   24 + n  8     FNV-1a (64-bit) of every byte before it
//
// Numbers are little-endian whatever the machine: a double as the 64 bits of
// its IEEE 754 form (so a loaded run has the very bits it was saved with), a
// float as its 32 bits, integers as 64-bit two's complement, a flag as one byte.
// A sequence is its length followed by its elements.
//
// A buffer that is too short, has another magic, another version (an older
// one said as such) or another kind, a checksum that does not match, or a
// payload that does not end where its length says, is refused with a
// RunBytesError saying which.

#include "numtext/error.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace austenite {

// Version 2 leaves out what version 1 (the first saved runs) carried in every
// state and no run needs: the physical constants and three fields that were
// written and never read. A buffer of version 1 is refused with a message
// saying that it is of the older format. Version 3 adds the cooling (its
// options and memory, model/cooling.hpp) after the network; a buffer of
// version 2 is refused the same way.
inline constexpr std::uint32_t run_bytes_version = 3;

enum class RunKind : std::uint32_t { plain = 1, resolved = 2, interface = 3 };

// Bytes that are not a saved run this library can load (kind damaged).
class RunBytesError : public std::invalid_argument, public Error {
 public:
  explicit RunBytesError(const std::string& what) : std::invalid_argument(what), Error(ErrorKind::damaged) {}
};

// FNV-1a, 64 bits, of `bytes`, continuing from `hash`.
std::uint64_t fnv1a64(std::span<const std::byte> bytes, std::uint64_t hash = 0xcbf29ce484222325ULL);

class ByteWriter {
 public:
  void u8(bool value) { bytes_.push_back(static_cast<std::byte>(value ? 1 : 0)); }
  void u64(std::uint64_t value) {
    for (int k = 0; k < 8; ++k) bytes_.push_back(static_cast<std::byte>((value >> (8 * k)) & 0xffU));
  }
  void u32(std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes_.push_back(static_cast<std::byte>((value >> (8 * k)) & 0xffU));
  }
  void i64(std::int64_t value) { u64(static_cast<std::uint64_t>(value)); }
  void f64(double value) { u64(std::bit_cast<std::uint64_t>(value)); }
  void f32(float value) { u32(std::bit_cast<std::uint32_t>(value)); }
  void raw(std::span<const std::byte> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

  std::vector<std::byte>& bytes() { return bytes_; }

 private:
  std::vector<std::byte> bytes_;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::byte> bytes) : bytes_(bytes) {}
  bool u8();
  std::uint32_t u32();
  std::uint64_t u64();
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  double f64() { return std::bit_cast<double>(u64()); }
  float f32() { return std::bit_cast<float>(u32()); }
  std::span<const std::byte> raw(std::size_t n) { return take(n); }
  // A sequence length, refused when it could not fit in what is left.
  std::size_t length(std::size_t element_size);
  bool at_end() const { return position_ == bytes_.size(); }

 private:
  std::span<const std::byte> take(std::size_t n);
  std::span<const std::byte> bytes_;
  std::size_t position_ = 0;
};

// The framed buffer of a payload.
std::vector<std::byte> frame_run_bytes(RunKind kind, std::span<const std::byte> payload);
// The payload of a framed buffer, after every check above.
std::span<const std::byte> unframe_run_bytes(std::span<const std::byte> buffer, RunKind kind);

}  // namespace austenite
