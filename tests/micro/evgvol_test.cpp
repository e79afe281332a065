// evgvol: loading of the two network files, the cached composition, the
// evaluation, and the loading failures.

#include "datafiles/io_error.hpp"
#include "micro/micro.hpp"
#include "tests/micro/micro_scratch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace austenite {
namespace {

using namespace micro_test;

// Index in "weightfile" (0-based) of the bias of hidden unit i, of its weight
// from input j, of the output bias and of the output weight of unit i.
constexpr int bias_at(int i) { return 9 * i; }
// Each hidden unit takes nine consecutive values, its bias and then eight input weights. The last
// weight of the last unit is weight_at(12, 7) = 108 + 1 + 7 = 116, just before the output bias at
// 117; the 13 output weights then fill 118 to 130, which makes 131 values.
constexpr int weight_at(int i, int j) { return 9 * i + 1 + j; }
constexpr int hubias_at = 117;
constexpr int huweight_at(int i) { return 118 + i; }

// One evgvol run with its own directory. The loader reads the files only when evgvol first needs
// them, so a test constructs this, writes the files and then calls evgvol. The loader keeps the
// address of console, so the object has to stay in place while its memory is used.
struct Loaded {
  Loaded() { memory.load = files_network(dir.path(), &console); }
  ScratchDir dir;
  std::ostringstream console;
  EvgvolMemory memory;
  // Valid only after a call of evgvol that loaded successfully; until then the pointer is null.
  const Network& net() const { return *memory.network; }
};

// ---- evaluation -----------------------------------------------------------

struct MidpointCase {
  const char* name;
  double tempk;
  std::array<double, 8> comp;
};

TEST(Evgvol, ZeroWeightsGiveTheMiddleOfTheOutputIntervalTimesTheDensity) {
  const MidpointCase cases[] = {
      {"trained minimum", 900.0, steel()},
      {"inside", 1013.5, steel()},
      {"far above the interval", 1800.0, steel()},
      {"pure iron", 1000.0, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Loaded run;
    write_zero_network(run.dir, -1000.0, 5000.0);
    EXPECT_EQ(evgvol(c.tempk, c.comp, run.memory), 2000.0 * 7800.0) << c.name;
    EXPECT_EQ(run.memory.ctrl, network_loaded) << c.name;
    EXPECT_NE(run.memory.network, nullptr) << c.name;
    EXPECT_EQ(run.console.str(), "") << c.name;
  }
}

struct NormalisedCase {
  const char* name;
  std::array<double, 8> comp;
  double tempk;
  int input;  // 0-based network input
  double expected;
};

// Input 0 is iron, input j from 1 to 6 is comp[j - 1] and input 7 is the temperature. Chromium at
// 1.5 wt.% gives 0.015 / 0.03 - 0.5 = 0, and 1500 K gives 600 / 300 - 0.5 = 1.5, so values outside
// the interval are not clamped. Iron is the remainder: 100 - 4 - 1 - 2 - 1 - 1 - 1 = 90 wt.%.
TEST(Evgvol, NormalisationMapsTheTrainedIntervalOntoMinusHalfToHalf) {
  // Ranges of typical_ranges(): iron 0.9..1.0, carbon 0..0.01, chromium 0..0.03,
  // molybdenum 0..0.01, temperature 900..1200 K.
  const NormalisedCase cases[] = {
      {"temperature at minimum", steel(), 900.0, 7, -0.5},
      {"temperature at maximum", steel(), 1200.0, 7, 0.5},
      {"temperature in the middle", steel(), 1050.0, 7, 0.0},
      {"temperature extrapolated", steel(), 1500.0, 7, 1.5},
      {"carbon at maximum (1 wt.%)", {1.0, 0, 0, 0, 0, 0, 0, 0}, 1000.0, 1, 0.5},
      {"carbon at minimum", {0, 0, 0, 0, 0, 0, 0, 0}, 1000.0, 1, -0.5},
      {"chromium is input 5", {0, 0, 0, 1.5, 0, 0, 0, 0}, 1000.0, 4, 0.0},
      {"molybdenum is input 7", {0, 0, 0, 0, 0, 1.0, 0, 0}, 1000.0, 6, 0.5},
      {"no alloying: iron fraction 1.0", {0, 0, 0, 0, 0, 0, 0, 0}, 1000.0, 0, 0.5},
      {"vanadium is not taken from iron", {0, 0, 0, 0, 0, 0, 3.0, 0}, 1000.0, 0, 0.5},
      {"iron 90 wt.% at its minimum", {4.0, 1.0, 2.0, 1.0, 1.0, 1.0, 0, 0}, 1000.0, 0, -0.5},
  };
  for (const auto& c : cases) {
    Loaded run;
    write_zero_network(run.dir, -1000.0, 5000.0);
    // The returned value is ignored, since zero weights make it the same for every input; the
    // normalised inputs left in xnn are what counts.
    evgvol(c.tempk, c.comp, run.memory);
    EXPECT_NEAR(run.memory.xnn[c.input], c.expected, 1e-14) << c.name;
  }
}

// A network with two active hidden units, small enough to evaluate by hand:
// unit 1 sees the temperature, unit 13 the carbon content.
std::vector<double> two_unit_weights() {
  std::vector<double> w(131, 0.0);
  w[bias_at(0)] = 0.25;
  w[weight_at(0, 7)] = 1.0;
  w[huweight_at(0)] = 2.0;
  // Index 12 is the last unit, so a wrong stride between the units' blocks would move these values
  // and change the result.
  w[bias_at(12)] = -0.125;
  w[weight_at(12, 1)] = 3.0;
  w[huweight_at(12)] = -1.0;
  w[hubias_at] = 0.1;
  return w;
}

// The same network in closed form: tanh hidden units, a linear output, then the output interval
// and the density. At 900 K and 0.3 wt.% carbon, x_temp is -0.5 and x_carbon is -0.2, so sumhu is
// about 0.230 and the output about 3381 J/kg before the factor 7800.
double two_unit_expected(double tempk, double carbon_wt) {
  const double x_temp = (tempk - 900.0) / 300.0 - 0.5;
  const double x_carbon = (carbon_wt / 100.0) / 0.01 - 0.5;
  const double sumhu = 2.0 * std::tanh(x_temp + 0.25) - std::tanh(3.0 * x_carbon - 0.125) + 0.1;
  return ((sumhu + 0.5) * 6000.0 - 1000.0) * 7800.0;
}

TEST(Evgvol, EvaluatesTheNetworkFromTheFileOrder) {
  Loaded run;
  run.dir.write("weightfile", weightfile_text(two_unit_weights()));
  run.dir.write("minmaxfile", minmaxfile_text(typical_ranges(-1000.0, 5000.0)));
  const std::array<double, 8> comp{0.3, 0, 0, 0, 0, 0, 0, 0};
  // Only the first temperature loads the files; the other two run on the kept network and
  // composition.
  for (const double tempk : {900.0, 1000.0, 1111.0}) {
    const double expected = two_unit_expected(tempk, 0.3);
    EXPECT_NEAR(evgvol(tempk, comp, run.memory), expected, tol_sum * std::abs(expected)) << tempk;
  }
}

// evgvol is the network's forward pass (the one the fitting tool fits with)
// times the density, to the last bit, though it forms the composition's part
// of every sum once per run: on the shipped network, for steels and
// temperatures on both sides of its trained intervals.
TEST(Evgvol, IsTheForwardPassTimesTheDensity) {
  const std::filesystem::path shipped = std::filesystem::path(AUS_SOURCE_DIR) / "tools" / "default_network";
  const NetworkValues values = read_network_files(shipped, nullptr);
  const Network net(values.weights, values.minmax);
  const std::array<double, 8> steels[] = {steel(), {0.77, 1.5, 2.0, 2.0, 3.0, 1.0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
                                          {1.2, 0.01, 4.0, 0.3, 0, 0.5, 0.2, 0}};
  for (const auto& comp : steels) {
    // Each steel needs its own memory, because the composition is taken over only at the loading
    // call.
    EvgvolMemory memory;
    memory.load = files_network(shipped, nullptr);
    double iron = 100.0;  // wt.%, as evgvol forms it
    // Subtracting one element at a time matters: 100 minus a ready-made sum could round
    // differently and break the exact comparison below. Only the first six entries are taken off,
    // so vanadium in comp[6] stays out of the balance.
    for (int e = 0; e < 6; ++e) iron = iron - comp[e];
    NetworkInputs x{iron / 100.0};
    for (int j = 1; j < 7; ++j) x[j] = comp[j - 1] / 100.0;
    for (const double tempk : {700.0, 950.0, 1000.25, 1123.4567, 1300.0, 1600.0}) {
      x[7] = tempk;
      // Equality without a tolerance is intended, so a change in the order of the sums in either
      // function can fail here.
      EXPECT_EQ(evgvol(tempk, comp, memory), network_driving_force(net, x) * 7800.0) << comp[0] << " C, " << tempk;
    }
  }
}

TEST(Evgvol, ReadsOneValuePerWeightfileLineAndIgnoresTheRestOfTheLine) {
  // Value v on line v; a second number on every line must not be seen.
  std::string text;
  for (int v = 1; v <= 131; ++v) text += std::to_string(v) + " -99.5\n";
  Loaded run;
  run.dir.write("weightfile", text);
  run.dir.write("minmaxfile", minmaxfile_text(typical_ranges(-1000.0, 5000.0)));
  evgvol(1000.0, steel(), run.memory);
  for (int i = 0; i < 13; ++i) {
    // The value on line v is v, so each stored number is its 0-based file index plus one. A
    // misplaced value therefore shows which line it came from, and a -99.5 would mean that the
    // second number was read.
    EXPECT_EQ(run.net().bias[i], bias_at(i) + 1) << "unit " << i + 1;
    for (int j = 0; j < 8; ++j) EXPECT_EQ(run.net().weights[i][j], weight_at(i, j) + 1) << i + 1 << "," << j + 1;
    EXPECT_EQ(run.net().huweights[i], huweight_at(i) + 1) << "unit " << i + 1;
  }
  EXPECT_EQ(run.net().hubias, 118.0);
}

TEST(Evgvol, CompositionIsNormalisedOnceAtTheLoadingCall) {
  const std::array<double, 8> first{0.3, 0, 0, 0, 0, 0, 0, 0};
  const std::array<double, 8> second{0.7, 0, 0, 0, 0, 0, 0, 0};
  Loaded run;
  run.dir.write("weightfile", weightfile_text(two_unit_weights()));
  run.dir.write("minmaxfile", minmaxfile_text(typical_ranges(-1000.0, 5000.0)));
  evgvol(950.0, first, run.memory);
  // The second composition is passed but has no effect, because this memory already holds the
  // first one.
  const double later = evgvol(1000.0, second, run.memory);
  EXPECT_EQ(later, evgvol(1000.0, first, run.memory));
  // Ties the kept composition to 0.3 wt.% carbon, which the equality above alone would not do, as
  // both of its calls use the same memory.
  EXPECT_NEAR(later, two_unit_expected(1000.0, 0.3), tol_sum * std::abs(later));
  EXPECT_GT(std::abs(later - two_unit_expected(1000.0, 0.7)), 1e3);  // the composition does matter
}

TEST(Evgvol, MinmaxPairsSplitOverLinesReadTheSame) {
  const MinMax ranges = typical_ranges(-1000.0, 5000.0);
  std::string split;
  // Puts each minimum and maximum on separate lines with a blank line between them, so a pair has
  // to be read across line ends.
  for (const auto& [lo, hi] : ranges) split += free_number(lo) + "\n\n" + free_number(hi) + "\n";

  Loaded paired;
  paired.dir.write("weightfile", weightfile_text(two_unit_weights()));
  paired.dir.write("minmaxfile", minmaxfile_text(ranges));
  Loaded separate;
  separate.dir.write("weightfile", weightfile_text(two_unit_weights()));
  separate.dir.write("minmaxfile", split);

  const std::array<double, 8> comp{0.3, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(evgvol(1000.0, comp, separate.memory), evgvol(1000.0, comp, paired.memory));
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(separate.net().minimum[k], ranges[k].first) << k;
    EXPECT_EQ(separate.net().range[k], paired.net().range[k]) << k;
  }
  // 1200 - 900 K, which fixes range as maximum minus minimum; the loop above only shows that both
  // layouts agree.
  EXPECT_EQ(separate.net().range[7], 300.0);
}

// ---- loading failures -----------------------------------------------------

TEST(Evgvol, ShortWeightfileWritesItsMessageAndStopsTheRun) {
  const std::string message =
      " READ has arrived to the end of file weightfile   please add some carriage feeds to the end of that file\n";
  // One output weight short, the end just before the output bias, and an empty file.
  for (const int values : {130, 117, 0}) {
    Loaded run;
    run.dir.write("weightfile", weightfile_text(std::vector<double>(values, 0.5)));
    run.dir.write("minmaxfile", minmaxfile_text(typical_ranges(-1000.0, 5000.0)));
    // The second call shows that a failure leaves the memory unloaded: evgvol tries the files
    // again and fails the same way, so the console holds the message twice.
    for (int call = 1; call <= 2; ++call) {
      try {
        evgvol(1000.0, steel(), run.memory);
        // Records the failure without leaving the test, so the remaining calls and cases still
        // run.
        ADD_FAILURE() << values << " values: no error";
      } catch (const IoError& e) {
        EXPECT_EQ(e.file(), "weightfile");
        EXPECT_NE(std::string(e.what()).find("ends after " + std::to_string(values) + " of the 131 values"),
                  std::string::npos)
            << e.what();
        // Not an end of data: no caller may take it for the end of some other input.
        EXPECT_EQ(dynamic_cast<const EndOfData*>(&e), nullptr);
      }
      EXPECT_EQ(run.memory.ctrl, 0) << values;
      EXPECT_EQ(run.memory.network, nullptr) << values << ": the half-read network is not kept";
    }
    EXPECT_EQ(run.console.str(), message + message) << values;
  }
}

struct ZeroRangeCase {
  int quantity;  // 0-based pair of "minmaxfile", on line quantity + 1
  const char* name;
};

TEST(Evgvol, ZeroRangeInMinmaxfileIsAnErrorNamingTheQuantityAndLine) {
  const ZeroRangeCase cases[] = {{0, "iron"}, {1, "carbon"}, {7, "temperature"}, {8, "output (driving force)"}};
  for (const auto& c : cases) {
    MinMax ranges = typical_ranges(-1000.0, 5000.0);
    ranges[c.quantity].second = ranges[c.quantity].first;
    Loaded run;
    // The weights are complete, so the error can only come from "minmaxfile".
    run.dir.write("weightfile", weightfile_text(two_unit_weights()));
    run.dir.write("minmaxfile", minmaxfile_text(ranges));
    try {
      evgvol(1000.0, steel(), run.memory);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const IoError& e) {
      const std::string what = e.what();
      EXPECT_EQ(e.file(), "minmaxfile") << c.name;
      EXPECT_NE(what.find(std::string("the ") + c.name + " has a range of zero"), std::string::npos) << what;
      EXPECT_NE(what.find("line " + std::to_string(c.quantity + 1) + ":"), std::string::npos) << what;
    }
    EXPECT_EQ(run.memory.ctrl, 0) << c.name;
  }
}

struct FileErrorCase {
  const char* name;
  const char* weightfile;  // nullptr: absent
  const char* minmaxfile;  // nullptr: absent
  const char* file;        // the file the error names
  const char* detail;      // part of the message
};

TEST(Evgvol, FileLayerErrorsPropagateNamingTheFile) {
  const std::string weights = weightfile_text(std::vector<double>(131, 0.0));
  const std::string ranges = minmaxfile_text(typical_ranges(-1000.0, 5000.0));
  const std::string eight_pairs = ranges.substr(0, ranges.rfind('\n', ranges.size() - 2) + 1);
  std::string bad_weight = weights;
  bad_weight.replace(bad_weight.find("0.0"), 3, "O.1");  // a letter O on line 1
  // The cases hold pointers into the strings above, which therefore have to outlive them and stay
  // unchanged. With both files absent, the error names "weightfile".
  const FileErrorCase cases[] = {
      {"no weightfile", nullptr, ranges.c_str(), "weightfile", "no such file"},
      {"no minmaxfile", weights.c_str(), nullptr, "minmaxfile", "no such file"},
      {"no file at all", nullptr, nullptr, "weightfile", "no such file"},
      {"not a number", bad_weight.c_str(), ranges.c_str(), "weightfile", "'O.1' is not a number"},
      {"minmaxfile with 8 pairs", weights.c_str(), eight_pairs.c_str(), "minmaxfile", "ends after line 8"},
      {"minmaxfile with half a pair", weights.c_str(), "0.9\n", "minmaxfile", "with 1 of the 2 values"},
  };
  for (const auto& c : cases) {
    Loaded run;
    if (c.weightfile) run.dir.write("weightfile", c.weightfile);
    if (c.minmaxfile) run.dir.write("minmaxfile", c.minmaxfile);
    try {
      evgvol(1000.0, steel(), run.memory);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const IoError& e) {
      EXPECT_EQ(e.file(), c.file) << c.name;
      EXPECT_NE(std::string(e.what()).find(c.detail), std::string::npos) << c.name << ": " << e.what();
    }
    EXPECT_EQ(run.memory.ctrl, 0) << c.name;
    // Only a weight file that ends early writes to the console; these errors are reported by the
    // exception alone.
    EXPECT_EQ(run.console.str(), "") << c.name;
  }
}

}  // namespace
}  // namespace austenite
