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

// A colony of 2 micrometres: 11 lamella discs, where 15 micrometres have 83,
// for the same code paths of the colony sums at an eighth of their work (the
// load sets the discs up, and going on sums over them).
austenite::Steel steel() {
  austenite::Steel s;
  s.composition = {0.45, 0.25, 0.7, 0.2, 0.1, 0.02, 0.0};
  s.lalpha = 4.0e-6, s.lhypo = 9.625e-6, s.leut = 1.8e-7, s.lpearl = 5.625e-6, s.lcol = 2.0e-6;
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

// The real run takes 5 sub-steps an interval in place of the model's 1000 (the
// count is part of its state, so the loaded run keeps it): the same code paths
// and the same bytes but for that count, at a two-hundredth of the work of
// going on (whole_run.hpp's count; going on was nine tenths of an input's time).
austenite::Run few_substeps() {
  austenite::Run run(steel(), austenite::NetworkSource(austenite::default_network()));
  run.set_substeps(5);
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::byte> plain = saved_halfway(few_substeps());
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  load_and_go_on<austenite::Run>(bytes);
  load_and_go_on<austenite::ResolvedRun>(bytes);
  load_and_go_on<austenite::Run>(changed(plain, data, size));
  return 0;
}
