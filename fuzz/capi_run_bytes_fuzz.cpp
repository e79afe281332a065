// The C interface's saved runs over arbitrary bytes. Each input is tried as a
// buffer of its own, and as changes to the bytes of a real plain and a real
// resolved run saved halfway through the interface, the outer checksum made
// good again so that what the interface adds to the engine's bytes (which run
// it is, the engine's length, the last two states) is read; a change inside the
// engine's bytes meets their own checksum. A buffer is refused with
// MORVANE_ERROR_BUFFER and a message of one short printable line, or it loads:
// then saved again it gives the same bytes, and the run goes on (the next point,
// that point again, a point before it refused with the run left as it was, the
// latent heat, the finish). No other status, nothing read outside the buffer.

#include "fuzz/fuzz_support.hpp"

#include "capi/include/morvane.h"
#include "model/run_bytes.hpp"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

using austenite::fuzzing::finding;

struct Handles {
  morvane_steel* steel = nullptr;
  morvane_network* network = nullptr;
  std::vector<std::byte> plain, resolved;  // saved halfway
};

std::vector<std::byte> saved(const morvane_run* run) {
  std::size_t size = 0;
  if (morvane_run_save(run, nullptr, &size) != MORVANE_OK) finding("a real run's size cannot be asked for");
  std::vector<std::byte> bytes(size);
  if (morvane_run_save(run, bytes.data(), &size) != MORVANE_OK) finding("a real run cannot be saved");
  bytes.resize(size);
  return bytes;
}

std::vector<std::byte> saved_halfway(const Handles& h, int resolved) {
  morvane_run* run = nullptr;
  if (morvane_run_new(h.steel, h.network, resolved, 0.0, &run) != MORVANE_OK) finding("no run");
  morvane_state state;
  for (const auto& [t, temp] : {std::pair{0.0, 20.0}, std::pair{70.0, 726.0}, std::pair{75.0, 760.0}}) {
    if (morvane_run_feed(run, t, temp, &state) != MORVANE_OK) finding(morvane_last_error());
  }
  std::vector<std::byte> bytes = saved(run);
  morvane_run_free(run);
  return bytes;
}

const Handles& handles() {
  static const Handles h = [] {
    Handles made;
    const double composition[7] = {0.45, 0.25, 0.7, 0.2, 0.1, 0.02, 0.0};
    const double lengths[5] = {4.0e-6, 9.625e-6, 1.8e-7, 5.625e-6, 1.5e-5};
    if (morvane_steel_new(composition, lengths, 724.0, 0.013, 5.334, &made.steel) != MORVANE_OK) finding("no steel");
    if (morvane_network_default(&made.network) != MORVANE_OK) finding("no network");
    made.plain = saved_halfway(made, 0);
    made.resolved = saved_halfway(made, 1);
    return made;
  }();
  return h;
}

void check_message(int status) {
  const std::string message = morvane_last_error();
  if (message.empty()) finding("a failure without a message, status " + std::to_string(status));
  austenite::fuzzing::check_message(message);
}

// Field by field, to the bit (the struct's padding is no part of a state).
bool same(const morvane_state& a, const morvane_state& b) {
  const auto bits = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  return bits(a.time, b.time) && bits(a.temperature, b.temperature) && bits(a.austenite, b.austenite) &&
         bits(a.pearlite, b.pearlite) && bits(a.ferrite, b.ferrite) && bits(a.austenite_carbon, b.austenite_carbon) &&
         a.stage == b.stage;
}

void load_and_go_on(std::span<const std::byte> bytes) {
  const Handles& h = handles();
  morvane_run* run = nullptr;
  const int status = morvane_run_load(bytes.data(), bytes.size(), h.steel, h.network, &run);
  if (status != MORVANE_OK) {
    if (status != MORVANE_ERROR_BUFFER) finding("a buffer refused with status " + std::to_string(status));
    if (run != nullptr) finding("a refused buffer gave a run");
    check_message(status);
    return;
  }
  // What was loaded is what is saved.
  const std::vector<std::byte> again = saved(run);
  if (again.size() != bytes.size() || std::memcmp(again.data(), bytes.data(), bytes.size()) != 0) {
    finding("a loaded run saves other bytes");
  }
  morvane_state last, state, kept;
  morvane_run_state(run, &last);
  // A point before the last is refused and changes nothing; the interface's
  // own checks of a point give no other status than these.
  const int before = morvane_run_feed(run, last.time - 1.0, 800.0, &state);
  if (before == MORVANE_OK && last.time - 1.0 >= 0.0 && last.time - 1.0 < last.time) {
    finding("a point before the last was taken");
  }
  if (before != MORVANE_OK) {
    check_message(before);
    morvane_run_state(run, &kept);
    if (!same(kept, last)) finding("a refused point changed the run");
  }
  const int fed = morvane_run_feed(run, 80.0, 800.0, &state);
  if (fed == MORVANE_OK) {
    if (morvane_run_feed(run, 80.0, 800.0, &kept) != MORVANE_OK || !same(kept, state)) {
      finding("the same point again changed the run");
    }
    double rate = 0.0, energy = 0.0;
    if (morvane_run_latent_heat(run, 0.0, 0.0, 0.0, &rate, &energy) != MORVANE_OK) finding(morvane_last_error());
    const int finished = morvane_run_finish(run, &state);
    if (finished != MORVANE_OK) check_message(finished);
  } else {
    check_message(fed);
  }
  morvane_run_free(run);
}

// `good` with the input laid over it from a place the input's first bytes
// choose, the checksum made good.
std::vector<std::byte> changed(std::vector<std::byte> good, const std::uint8_t* data, std::size_t size) {
  if (size < 2) return good;
  const std::size_t at = 24 + ((static_cast<std::size_t>(data[0]) << 8 | data[1]) % (good.size() - 32));
  for (std::size_t k = 2; k < size && at + k - 2 < good.size() - 8; ++k) good[at + k - 2] = std::byte{data[k]};
  const std::uint64_t sum = austenite::fnv1a64(std::span(good).first(good.size() - 8));
  for (int k = 0; k < 8; ++k) good[good.size() - 8 + k] = static_cast<std::byte>((sum >> (8 * k)) & 0xffU);
  return good;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Handles& h = handles();
  load_and_go_on(std::span(reinterpret_cast<const std::byte*>(data), size));
  load_and_go_on(changed(h.plain, data, size));
  load_and_go_on(changed(h.resolved, data, size));
  return 0;
}
