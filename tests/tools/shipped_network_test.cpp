// The shipped default network and its table: the table is what the generator
// writes and what the first-order formula gives, the network reproduces it
// within 1 % of the output range RMS as the model evaluates it, and fitting the
// table again gives the shipped files.

#include "tests/tools/model_network.hpp"
#include "tests/support/process.hpp"

#include "tools/fit.hpp"
#include "micro/network.hpp"
#include "datafiles/network_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace austenite::testing {
namespace {

const std::filesystem::path shipped = std::filesystem::path(AUS_SOURCE_DIR) / "tools" / "default_network";

// Enthalpy of the eutectoid reaction (J/kg) and Andrews' Ac1 (degC), restated
// here from the sources rather than taken from the generator.
constexpr double dh = 77000.0;
double ae1_kelvin(double si, double mn, double cr, double ni) {
  return 723.0 - 10.7 * mn - 16.9 * ni + 29.1 * si + 16.9 * cr + 273.15;
}

TEST(ShippedNetwork, TableIsTheGeneratorsOutput) {
  ScratchDir dir;
  const ProgramRun run = run_tool(MAKE_TABLE_EXE, quoted(dir.file("table.csv")));
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream in(shipped / "driving_force_table.csv", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(dir.read("table.csv"), text) << "the shipped table differs from the generator's output";
}

TEST(ShippedNetwork, TableRowsFollowTheFirstOrderFormula) {
  const tools::DrivingForceTable table = tools::read_driving_force_table(shipped / "driving_force_table.csv");
  ASSERT_EQ(table.rows.size(), 3128u);
  constexpr double rounding = 0.6e-3;  // dG is written to 0.001 J/kg
  std::size_t above = 0;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const auto& row = table.rows[r];
    double sum = 0.0;
    for (std::size_t k = 0; k < 7; ++k) sum += row[k];
    ASSERT_NEAR(sum, 1.0, 1e-12) << "line " << table.lines[r] << ": the fractions do not add up to 1";
    const double ae1 = ae1_kelvin(100.0 * row[2], 100.0 * row[3], 100.0 * row[4], 100.0 * row[5]);
    const double expected = dh * (row[7] - ae1) / ae1;
    ASSERT_NEAR(row[8], expected, rounding) << "line " << table.lines[r];
    ASSERT_EQ(row[8] > 0.0, row[7] > ae1 + 1e-9) << "line " << table.lines[r];
    above += row[8] > 0.0;
  }
  // The box spans both sides of Ae1, most of it above.
  EXPECT_GT(above, table.rows.size() / 2);
  EXPECT_LT(above, table.rows.size());
}

TEST(ShippedNetwork, ReproducesTheTableWithinOnePercentRms) {
  const tools::DrivingForceTable table = tools::read_driving_force_table(shipped / "driving_force_table.csv");
  const ModelNetwork model = ModelNetwork::load(shipped);
  const NetworkValues values = read_network_files(shipped, nullptr);
  const Network net(values.weights, values.minmax);
  const double range = model.minmax[1][8];
  double sum_squares = 0.0, largest = 0.0;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    std::array<double, 8> x{};
    std::copy_n(table.rows[r].begin(), 8, x.begin());
    const double value = model.driving_force(x);
    // The forward pass the tool fits with is the model's, to the last bit.
    ASSERT_EQ(network_driving_force(net, x), value) << "line " << table.lines[r];
    const double relative = (value - table.rows[r][8]) / range;
    sum_squares += relative * relative;
    largest = std::max(largest, std::abs(relative));
  }
  const double rms = std::sqrt(sum_squares / static_cast<double>(table.rows.size()));
  EXPECT_LT(rms, 0.01);
  EXPECT_LT(largest, 0.01);
  RecordProperty("rms_percent_of_range", std::to_string(100.0 * rms));
  RecordProperty("largest_percent_of_range", std::to_string(100.0 * largest));
}

// Refitting with the default options reproduces the shipped files. The fit is
// deterministic for a given C library; a different tanh in the last bit could
// legitimately move the weights, which this test would then report.
TEST(ShippedNetwork, RefittingTheTableGivesTheShippedFiles) {
  ScratchDir dir;
  const ProgramRun run =
      run_tool(FIT_NETWORK_EXE, quoted(shipped / "driving_force_table.csv") + " " + quoted(dir.file("net")));
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"weightfile", "minmaxfile"}) {
    std::ifstream in(shipped / name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(dir.read(std::string("net/") + name), text) << name << " differs from a refit of the shipped table";
  }
}

}  // namespace
}  // namespace austenite::testing
