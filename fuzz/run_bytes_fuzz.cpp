// Saved runs over arbitrary bytes. Each input is tried as a buffer of its own
// (plain and resolved), and as changes to the bytes of a real plain run saved
// halfway, the checksum made good again so that the state behind it is read.
// (A resolved run's state changed so is not run on: a state no run reaches can
// make its error control try interval after interval, slowly but correctly.)
// A buffer is refused with a RunBytesError in one short printable line, or it
// loads and the run goes on; nothing reads outside the run's arrays, and
// nothing else is thrown. (Bounding the work of a run is not the bytes'
// business: a loaded run chosen to be slow is not run on.)

#include "fuzz/fuzz_support.hpp"

#include "datafiles/network_choice.hpp"
#include "model/resolve.hpp"
#include "model/run_bytes.hpp"

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace {

using austenite::fuzzing::finding;

austenite::Steel steel() {
  austenite::Steel s;
  s.composition = {0.45, 0.25, 0.7, 0.2, 0.1, 0.02, 0.0};
  s.lalpha = 4.0e-6, s.lhypo = 9.625e-6, s.leut = 1.8e-7, s.lpearl = 5.625e-6, s.lcol = 1.5e-5;
  s.ac1 = 724.0;
  return s;
}

template <class AnyRun>
std::vector<std::byte> saved_halfway(AnyRun run) {
  run.feed(0.0, 20.0);
  run.feed(70.0, 726.0);
  run.feed(75.0, 760.0);
  return run.save();
}

// A run loaded with a resolution or a sub-step count chosen to be slow (1e-300 K
// steps, a million sub-steps) is as slow as one made so: such loads are not
// run on.
bool ordinary_work(const austenite::Run& run) { return run.model_state().tfactor <= 1000; }
bool ordinary_work(const austenite::ResolvedRun& run) {
  const austenite::Resolution& r = run.resolution();
  const austenite::Resolution d = austenite::default_resolution();
  return ordinary_work(run.run()) && r.max_step_K >= d.max_step_K && r.max_step_s >= d.max_step_s &&
         r.tolerance >= d.tolerance;
}

template <class AnyRun>
void load_and_go_on(std::span<const std::byte> bytes) {
  try {
    AnyRun run = AnyRun::load(bytes, steel(), austenite::NetworkSource(austenite::default_network()));
    if (!ordinary_work(run)) return;
    run.feed(80.0, 800.0);
    run.finish();
  } catch (const austenite::RunBytesError& e) {
    austenite::fuzzing::check_message(e.what());
  } catch (const std::logic_error& e) {
    // A loaded run whose walk cannot go on (fed after its finish, say).
    austenite::fuzzing::check_message(e.what());
  }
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
  static const std::vector<std::byte> plain =
      saved_halfway(austenite::Run(steel(), austenite::NetworkSource(austenite::default_network())));
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  load_and_go_on<austenite::Run>(bytes);
  load_and_go_on<austenite::ResolvedRun>(bytes);
  load_and_go_on<austenite::Run>(changed(plain, data, size));
  return 0;
}
