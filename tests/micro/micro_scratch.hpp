#pragma once
// Helpers of the micro tests: a fresh scratch directory per test, and small
// network file pairs written into it.

#include "micro/micro.hpp"
#include "datafiles/network_files.hpp"
#include "numtext/numtext.hpp"
#include "datafiles/run_context.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace micro_test {

// Named tolerance levels (relative).
inline constexpr double tol_exact = 4 * DBL_EPSILON;      // a few roundings
inline constexpr double tol_sum = 64 * DBL_EPSILON;       // sums over lamellae, trig round trips
inline constexpr double tol_short_pi = 1e-13;             // closed forms against volfrac's pi (14 digits)
inline constexpr double tol_single = 1e-5;                // single-precision intermediate
inline constexpr double tol_3_digits = 1e-3;              // a figure quoted to three digits

using austenite::testing::ScratchDir;

// A loader of the two network files of `dir`, as the programs read them;
// `console` gets the line of a short weight file.
inline austenite::NetworkLoader files_network(const std::filesystem::path& dir, std::ostream* console) {
  return [dir, console] {
    const auto values = austenite::read_network_files(dir, console);
    return std::make_shared<const austenite::Network>(values.weights, values.minmax);
  };
}

// Writes volfrac's fraction-sum report as the model's console line.
struct ConsoleListener final : austenite::FractionSumListener {
  explicit ConsoleListener(std::ostream& out) : out(out) {}
  void fraction_sum_off(double total) override {
    austenite::console_line(out, "Error in total volume fractions " + austenite::free_number(total));
  }
  std::ostream& out;
};

// The 131 values of "weightfile" in file order, one per line.
inline std::string weightfile_text(const std::vector<double>& values) {
  std::string text;
  for (const double v : values) text += austenite::free_number(v) + "\n";
  return text;
}

// Nine (minimum, maximum) pairs, one pair per line.
using MinMax = std::array<std::pair<double, double>, 9>;
inline std::string minmaxfile_text(const MinMax& pairs) {
  std::string text;
  for (const auto& [lo, hi] : pairs) text += austenite::free_number(lo) + " " + austenite::free_number(hi) + "\n";
  return text;
}

// Trained intervals: iron, C, Si, Mn, Cr, Ni, Mo as weight fractions, the
// temperature in K, and the output (J/kg) as given.
inline MinMax typical_ranges(double out_min, double out_max) {
  return {{{0.9, 1.0}, {0.0, 0.01}, {0.0, 0.02}, {0.0, 0.02}, {0.0, 0.03}, {0.0, 0.04}, {0.0, 0.01},
           {900.0, 1200.0}, {out_min, out_max}}};
}

// A network of zero weights: every evaluation gives the middle of the output
// interval, so evgvol returns exactly (out_min + out_max) / 2 * 7800.
inline void write_zero_network(const ScratchDir& dir, double out_min, double out_max) {
  dir.write("weightfile", weightfile_text(std::vector<double>(131, 0.0)));
  dir.write("minmaxfile", minmaxfile_text(typical_ranges(out_min, out_max)));
}

// A zero network whose output is the driving force gvol (J/m^3), up to the
// rounding of gvol / 7800 * 7800: the output interval is 0 .. 2 gvol / 7800 (or
// -1000 .. 1000 J/kg for a zero driving force), whose middle is exact.
inline void write_network_for_driving_force(const ScratchDir& dir, double gvol) {
  const double per_kg = gvol / 7800.0;
  if (per_kg > 0.0) write_zero_network(dir, 0.0, 2.0 * per_kg);
  else if (per_kg < 0.0) write_zero_network(dir, 2.0 * per_kg, 0.0);
  else write_zero_network(dir, -1000.0, 1000.0);
}

inline std::array<double, 8> steel() { return {0.4, 0.25, 0.8, 0.5, 0.2, 0.1, 0.05, 0.0}; }

}  // namespace micro_test
