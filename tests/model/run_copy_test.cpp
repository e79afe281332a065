// Runs copied, saved and loaded halfway along the shipped schedules continue to
// the bits of the uninterrupted run; buffers that are damaged, of another
// version or kind, or loaded with another steel or network are refused.

#include "datafiles/network_choice.hpp"
#include "model/resolve.hpp"
#include "model/run_bytes.hpp"
#include "datafiles/steel_files.hpp"
#include "tests/support/schedule.hpp"
#include "tests/support/scratch.hpp"
#include "tests/support/states.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace austenite {
namespace {

namespace fs = std::filesystem;
using testing::Point;
using testing::same_bits;
using PlainRun = austenite::Run;

const fs::path examples = fs::path(AUS_SOURCE_DIR) / "examples";

std::vector<fs::path> shipped_cases() {
  std::vector<fs::path> cases;
  for (const char* steel : {"c020-lowalloy", "c045-medium"})
    for (const char* schedule : {"heat-1Ks", "heat-10Ks", "intercritical-760C", "dip-below-ac1"})
      cases.push_back(examples / steel / schedule);
  return cases;
}

Steel steel_of(const fs::path& dir) { return read_steel_file(dir / "inputfile3", "inputfile3"); }

// Feeds points [from, to) and, at `to` == size, finishes.
template <class AnyRun>
void feed(AnyRun& run, const std::vector<Point>& points, std::size_t from, std::size_t to, std::vector<State>& out) {
  for (std::size_t k = from; k < to; ++k) out.push_back(run.feed(points[k].time, points[k].temp));
  if (to == points.size()) out.push_back(run.finish());
}

template <class AnyRun>
AnyRun make(const Steel& steel);
template <>
PlainRun make<PlainRun>(const Steel& steel) {
  return PlainRun(steel, NetworkSource(default_network()));
}
template <>
ResolvedRun make<ResolvedRun>(const Steel& steel) {
  return ResolvedRun(steel, NetworkSource(default_network()), default_resolution());
}

template <class AnyRun>
void continues_to_the_same_bits() {
  for (const fs::path& dir : shipped_cases()) {
    SCOPED_TRACE(dir.string());
    const Steel steel = steel_of(dir);
    const std::vector<Point> points = testing::read_schedule(dir / "temperature");
    std::vector<State> whole;
    {
      AnyRun run = make<AnyRun>(steel);
      feed(run, points, 0, points.size(), whole);
    }
    // Stopped at a few points, the first and the middle among them.
    for (const std::size_t half : {std::size_t{0}, points.size() / 3, points.size() / 2, points.size() - 1}) {
      SCOPED_TRACE("stopped after point " + std::to_string(half));
      std::vector<State> head;
      AnyRun run = make<AnyRun>(steel);
      feed(run, points, 0, half, head);
      const AnyRun copy = run;
      const std::vector<std::byte> bytes = run.save();

      std::vector<State> original = head, copied = head, loaded = head;
      feed(run, points, half, points.size(), original);
      AnyRun continued = copy;
      feed(continued, points, half, points.size(), copied);
      AnyRun restored = AnyRun::load(bytes, steel, NetworkSource(default_network()));
      EXPECT_EQ(restored.save(), bytes);  // nothing the run holds is left out of its bytes
      feed(restored, points, half, points.size(), loaded);

      EXPECT_TRUE(same_bits(original, whole));
      EXPECT_TRUE(same_bits(copied, whole));
      EXPECT_TRUE(same_bits(loaded, whole));
    }
  }
}

TEST(RunCopy, PlainRunsContinueToTheBitsOfTheUninterruptedRun) { continues_to_the_same_bits<PlainRun>(); }
TEST(RunCopy, ResolvedRunsContinueToTheBitsOfTheUninterruptedRun) { continues_to_the_same_bits<ResolvedRun>(); }

TEST(RunCopy, CopiesAreIndependent) {
  const Steel steel = steel_of(examples / "c045-medium" / "heat-1Ks");
  PlainRun run(steel, NetworkSource(default_network()));
  run.feed(0.0, 20.0);
  run.feed(704.0, 730.0);
  PlainRun copy = run;
  copy.feed(705.0, 740.0);
  // The copy's points did not move the original: it takes another way.
  run.feed(705.0, 731.0);
  const State hotter = copy.feed(706.0, 740.0);
  const State cooler = run.feed(706.0, 731.0);
  EXPECT_GT(hotter.austenite, cooler.austenite);
  EXPECT_GT(cooler.austenite, 0.0);
}

// A buffer rewritten at one place, with its checksum made good again where
// the test means to reach the check behind it.
std::vector<std::byte> with_checksum(std::vector<std::byte> b) {
  ByteWriter w;
  w.u64(fnv1a64(std::span(b).first(b.size() - 8)));
  std::copy(w.bytes().begin(), w.bytes().end(), b.end() - 8);
  return b;
}

TEST(RunBytes, DamagedForeignAndMismatchedBuffersAreRefused) {
  const fs::path dir = examples / "c045-medium" / "heat-10Ks";
  const Steel steel = steel_of(dir);
  const std::vector<Point> points = testing::read_schedule(dir / "temperature");
  PlainRun run(steel, NetworkSource(default_network()));
  for (std::size_t k = 0; k < points.size() / 2; ++k) run.feed(points[k].time, points[k].temp);
  const std::vector<std::byte> good = run.save();
  ASSERT_NO_THROW(PlainRun::load(good, steel, NetworkSource(default_network())));

  auto flipped = [&](std::size_t at) {
    std::vector<std::byte> b = good;
    b[at] ^= std::byte{0x10};
    return b;
  };
  std::vector<std::byte> version4 = good;
  version4[8] = std::byte{4};
  std::vector<std::byte> longer = good;
  longer.insert(longer.end() - 8, std::byte{0});
  Steel other_steel = steel;
  other_steel.lcol *= 1.5;
  Network changed = *default_network();
  changed.hubias += 1.0e-3;
  const auto other_network = std::make_shared<const Network>(changed);

  struct Case {
    const char* name;
    std::vector<std::byte> bytes;
    Steel steel;
    std::shared_ptr<const Network> network;
    const char* message;
  };
  const Case cases[] = {
      {"empty", {}, steel, default_network(), "too few"},
      {"cut short", std::vector<std::byte>(good.begin(), good.begin() + 100), steel, default_network(), "announces"},
      {"not a saved run", flipped(0), steel, default_network(), "MVRNSAVE"},
      {"a later version", with_checksum(version4), steel, default_network(), "format version 4; this library reads version 3 only"},
      {"a byte of the state changed", flipped(good.size() / 2), steel, default_network(), "checksum"},
      {"the checksum changed", flipped(good.size() - 1), steel, default_network(), "checksum"},
      {"a byte more, length unchanged", longer, steel, default_network(), "announces"},
      {"another steel", good, other_steel, default_network(), "steel passed in"},
      {"another network", good, steel, other_network, "network passed in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      PlainRun::load(c.bytes, c.steel, NetworkSource(c.network));
      ADD_FAILURE() << "accepted";
    } catch (const RunBytesError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // Bytes changed behind a checksum made good again (a buffer made by hand):
  // every one refused or loaded, none read outside the run's arrays (the
  // sanitizer builds watch that), and a loaded one still runs.
  for (std::size_t at = 24; at + 8 < good.size(); at += 11) {
    std::vector<std::byte> b = good;
    b[at] ^= std::byte{0xff};
    try {
      PlainRun run2 = PlainRun::load(with_checksum(b), steel, NetworkSource(default_network()));
      for (std::size_t k = points.size() / 2; k < points.size(); ++k) run2.feed(points[k].time, points[k].temp);
    } catch (const RunBytesError&) {
    } catch (const std::logic_error&) {
    }
  }
  // A plain run's bytes are not a resolved run's.
  EXPECT_THROW(ResolvedRun::load(good, steel, NetworkSource(default_network())), RunBytesError);
}

// Runs saved by the library of format version 1 (tests/fixtures/saved-runs:
// the model's constants and three unread fields in every state) are refused as
// the older format, whatever kind of run they hold and whichever kind is asked.
TEST(RunBytes, RunsOfTheOlderFormatAreRefusedAsSuch) {
  Steel steel;
  steel.composition = {0.45, 0.25, 0.7, 0.2, 0.1, 0.02, 0.0};
  steel.lalpha = 4.0e-6, steel.lhypo = 9.625e-6, steel.leut = 1.8e-7, steel.lpearl = 5.625e-6, steel.lcol = 1.5e-5;
  steel.ac1 = 724.0;
  const fs::path saved = fs::path(AUS_FIXTURES) / "saved-runs";
  for (const char* name : {"plain-v1.bin", "resolved-v1.bin", "interface-v1.bin"}) {
    SCOPED_TRACE(name);
    const std::string text = testing::read_file(saved / name);
    std::vector<std::byte> bytes(text.size());
    std::memcpy(bytes.data(), text.data(), text.size());
    ASSERT_GT(bytes.size(), 24U);
    ASSERT_EQ(bytes[8], std::byte{1});  // the fixture is of version 1
    const std::string expected =
        "saved run: format version 1 is an older format, which this library no longer reads (it reads version 3 "
        "only): run the schedule again from its start to save the run anew";
    for (int kind = 0; kind < 2; ++kind) {
      try {
        if (kind == 0) PlainRun::load(bytes, steel, NetworkSource(default_network()));
        if (kind == 1) ResolvedRun::load(bytes, steel, NetworkSource(default_network()));
        ADD_FAILURE() << "accepted as kind " << kind;
      } catch (const RunBytesError& e) {
        EXPECT_EQ(std::string(e.what()), expected);
      }
    }
  }
  // The same run saved now is of the current version and loads.
  PlainRun run(steel, NetworkSource(default_network()));
  run.feed(0.0, 20.0), run.feed(70.0, 726.0), run.feed(75.0, 760.0);
  const std::vector<std::byte> now = run.save();
  EXPECT_EQ(now[8], std::byte{run_bytes_version});
  EXPECT_EQ(run_bytes_version, 3U);
  EXPECT_NO_THROW(PlainRun::load(now, steel, NetworkSource(default_network())));
}

}  // namespace
}  // namespace austenite
