// Writing the network files: they read back to the values written, bit for
// bit, in the layout of the files; a non-finite value or a failure of either
// file leaves what was there.

#include "datafiles/io_error.hpp"
#include "datafiles/network_files.hpp"

#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace austenite {
namespace {

using testing::ScratchDir;

// Values whose shortest text is long, tiny, huge or negative, so that any
// rounding on the way to the file and back would show.
NetworkValues awkward_values() {
  NetworkValues values;
  for (std::size_t k = 0; k < values.weights.size(); ++k) {
    values.weights[k] = (k % 2 == 0 ? 1.0 : -1.0) * (0.1 + 0.2) * std::pow(10.0, static_cast<double>(k % 7) - 3.0) /
                        static_cast<double>(k + 3);
  }
  values.weights[0] = 0.0;
  values.weights[1] = std::numeric_limits<double>::denorm_min();
  values.weights[2] = -std::numeric_limits<double>::max();
  values.weights[3] = 1e22;
  for (std::size_t k = 0; k < values.minmax.size(); ++k) {
    values.minmax[k] = {-1.0 / static_cast<double>(k + 3), 1e5 / 3.0 + static_cast<double>(k)};
  }
  return values;
}

std::size_t count_lines(const std::string& text, std::size_t words_each) {
  std::istringstream in(text);
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    std::istringstream words(line);
    std::size_t n = 0;
    for (std::string word; words >> word;) ++n;
    EXPECT_EQ(n, words_each) << "line " << lines + 1 << ": " << line;
  }
  return lines;
}

TEST(NetworkFiles, ReadBackToTheValuesWritten) {
  ScratchDir dir;
  const NetworkValues values = awkward_values();
  write_network_files(values, dir.file("net/inner"));  // directories created as needed
  EXPECT_EQ(count_lines(dir.read("net/inner/weightfile"), 1), 131u);
  EXPECT_EQ(count_lines(dir.read("net/inner/minmaxfile"), 2), 9u);
  EXPECT_EQ(testing::entries(dir.file("net/inner")), (std::set<std::string>{"minmaxfile", "weightfile"}));

  const NetworkValues back = read_network_files(dir.file("net/inner"), nullptr);
  for (std::size_t k = 0; k < values.weights.size(); ++k) EXPECT_EQ(back.weights[k], values.weights[k]) << k;
  for (std::size_t k = 0; k < values.minmax.size(); ++k) EXPECT_EQ(back.minmax[k], values.minmax[k]) << k;
}

// A refused value, or a file that cannot be put in place, changes neither file.
TEST(NetworkFiles, FailureLeavesThePairThatWasThere) {
  ScratchDir dir;
  dir.write("weightfile", "old weights\n");
  dir.write("minmaxfile", "old ranges\n");
  struct Case {
    const char* name;
    NetworkValues values;
    const char* file;
    const char* message;
  };
  NetworkValues nan_weight = awkward_values();
  nan_weight.weights[60] = std::numeric_limits<double>::quiet_NaN();
  NetworkValues infinite_range = awkward_values();
  infinite_range.minmax[8][1] = std::numeric_limits<double>::infinity();
  for (const Case& c : {Case{"nan weight", nan_weight, "weightfile", "refusing to write a non-finite value (NaN)"},
                        Case{"infinite range", infinite_range, "minmaxfile",
                             "refusing to write a non-finite value (Inf)"}}) {
    try {
      write_network_files(c.values, dir.path());
      ADD_FAILURE() << c.name << ": no error";
    } catch (const IoError& e) {
      EXPECT_EQ(e.file(), c.file) << c.name;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
  // The second file's target is a directory: the first is not replaced either.
  ScratchDir blocked;
  blocked.write("weightfile", "old weights\n");
  std::filesystem::create_directory(blocked.file("minmaxfile"));
  EXPECT_THROW(write_network_files(awkward_values(), blocked.path()), IoError);
  EXPECT_EQ(blocked.read("weightfile"), "old weights\n");
  EXPECT_EQ(testing::entries(blocked.path()), (std::set<std::string>{"minmaxfile", "weightfile"}));

  EXPECT_EQ(dir.read("weightfile"), "old weights\n");
  EXPECT_EQ(dir.read("minmaxfile"), "old ranges\n");
  EXPECT_EQ(testing::entries(dir.path()), (std::set<std::string>{"minmaxfile", "weightfile"}));
}

}  // namespace
}  // namespace austenite
