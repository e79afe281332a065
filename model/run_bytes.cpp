#include "model/run_bytes.hpp"

#include <cstring>

namespace austenite {
namespace {

constexpr char magic[8] = {'M', 'V', 'R', 'N', 'S', 'A', 'V', 'E'};
constexpr std::size_t header_size = 24;
constexpr std::size_t checksum_size = 8;

const char* kind_name(std::uint32_t kind) {
  switch (kind) {
    case static_cast<std::uint32_t>(RunKind::plain): return "a plain run";
    case static_cast<std::uint32_t>(RunKind::resolved): return "a resolved run";
    case static_cast<std::uint32_t>(RunKind::interface): return "a run of the C interface";
  }
  return "an unknown kind of run";
}

}  // namespace

// The xor comes before the multiplication, which wraps modulo 2^64. `hash` is the whole state, so
// passing one part's result in as the start of the next gives the hash of both parts joined.
std::uint64_t fnv1a64(std::span<const std::byte> bytes, std::uint64_t hash) {
  for (const std::byte b : bytes) {
    hash ^= static_cast<std::uint64_t>(b);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::span<const std::byte> ByteReader::take(std::size_t n) {
  // position_ never exceeds the size, so this subtraction cannot wrap, whereas position_ + n could
  // for a huge n.
  if (n > bytes_.size() - position_) throw RunBytesError("saved run: the state ends early (the buffer is damaged)");
  const auto out = bytes_.subspan(position_, n);
  position_ += n;
  return out;
}

bool ByteReader::u8() {
  const auto b = static_cast<unsigned>(take(1)[0]);
  if (b > 1) throw RunBytesError("saved run: a flag of value " + std::to_string(b) + " (the buffer is damaged)");
  return b == 1;
}

std::uint32_t ByteReader::u32() {
  const auto b = take(4);
  std::uint32_t value = 0;
  for (int k = 0; k < 4; ++k) value |= static_cast<std::uint32_t>(b[k]) << (8 * k);
  return value;
}

std::uint64_t ByteReader::u64() {
  const auto b = take(8);
  std::uint64_t value = 0;
  for (int k = 0; k < 8; ++k) value |= static_cast<std::uint64_t>(b[k]) << (8 * k);
  return value;
}

std::size_t ByteReader::length(std::size_t element_size) {
  const std::uint64_t n = u64();
  // Dividing what is left avoids the overflow of n * element_size; element_size must not be zero.
  // With 20 bytes left and elements of 8 the limit is 2, so a length of 3 is refused.
  if (n > (bytes_.size() - position_) / element_size) {
    throw RunBytesError("saved run: a sequence of " + std::to_string(n) +
                        " elements is longer than the buffer (the buffer is damaged)");
  }
  return static_cast<std::size_t>(n);
}

std::vector<std::byte> frame_run_bytes(RunKind kind, std::span<const std::byte> payload) {
  ByteWriter out;
  out.raw(std::as_bytes(std::span(magic)));
  out.u32(run_bytes_version);
  out.u32(static_cast<std::uint32_t>(kind));
  out.u64(payload.size());
  out.raw(payload);
  // The hash is taken before u64() appends anything, so it covers the header and payload but not
  // itself.
  out.u64(fnv1a64(out.bytes()));
  return std::move(out.bytes());
}

std::span<const std::byte> unframe_run_bytes(std::span<const std::byte> buffer, RunKind kind) {
  if (buffer.size() < header_size + checksum_size) {
    throw RunBytesError("saved run: " + std::to_string(buffer.size()) + " bytes are too few for a saved run (at least " +
                        std::to_string(header_size + checksum_size) + ")");
  }
  if (std::memcmp(buffer.data(), magic, sizeof magic) != 0) {
    throw RunBytesError("saved run: the buffer does not start with \"MVRNSAVE\": it is not a saved run");
  }
  ByteReader header(buffer.subspan(8, header_size - 8));
  const std::uint32_t version = header.u32();
  const std::uint32_t saved_kind = header.u32();
  const std::uint64_t size = header.u64();
  if (version >= 1 && version < run_bytes_version) {
    throw RunBytesError("saved run: format version " + std::to_string(version) +
                        " is an older format, which this library no longer reads (it reads version " +
                        std::to_string(run_bytes_version) +
                        " only): run the schedule again from its start to save the run anew");
  }
  if (version != run_bytes_version) {
    throw RunBytesError("saved run: format version " + std::to_string(version) + "; this library reads version " +
                        std::to_string(run_bytes_version) + " only");
  }
  if (size != buffer.size() - header_size - checksum_size) {
    throw RunBytesError("saved run: the header announces " + std::to_string(size) + " bytes of state, the buffer holds " +
                        std::to_string(buffer.size() - header_size - checksum_size) +
                        " (the buffer is damaged or cut short)");
  }
  ByteReader tail(buffer.subspan(buffer.size() - checksum_size));
  if (tail.u64() != fnv1a64(buffer.first(buffer.size() - checksum_size))) {
    throw RunBytesError("saved run: the checksum does not match (the buffer is damaged)");
  }
  if (saved_kind != static_cast<std::uint32_t>(kind)) {
    throw RunBytesError(std::string("saved run: the buffer holds ") + kind_name(saved_kind) + ", not " +
                        kind_name(static_cast<std::uint32_t>(kind)));
  }
  return buffer.subspan(header_size, static_cast<std::size_t>(size));
}

}  // namespace austenite
