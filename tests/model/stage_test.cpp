// The stage table is the one list of the stages: their names, and the
// constants of the C header and the Fortran module (which cannot include it)
// are its rows.

#include "model/stage.hpp"
#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

namespace austenite {
namespace {

namespace fs = std::filesystem;

TEST(StageTable, NamesAreTheResultsNames) {
  const std::string expected[] = {"heating", "pearlite-lamellae", "pearlite-colonies", "ferrite", "complete"};
  ASSERT_EQ(stage_count, std::size(expected));
  for (std::size_t k = 0; k < stage_count; ++k) {
    EXPECT_EQ(static_cast<std::size_t>(stage_table[k].stage), k);
    EXPECT_EQ(stage_name(stage_table[k].stage), expected[k]);
    EXPECT_EQ(stage_name(stage_table[k].stage).data()[expected[k].size()], '\0') << "a literal, for the C interface";
  }
  EXPECT_TRUE(is_stage_index(0));
  EXPECT_TRUE(is_stage_index(static_cast<long long>(stage_count) - 1));
  EXPECT_FALSE(is_stage_index(-1));
  EXPECT_FALSE(is_stage_index(static_cast<long long>(stage_count)));
}

// MORVANE_STAGE_<NAME> = <index> in a source file, by name.
std::map<std::string, int> stage_constants(const fs::path& file) {
  const std::string text = testing::read_file(file);
  std::map<std::string, int> found;
  const std::regex constant(R"(MORVANE_STAGE_([A-Z_]+)\s*=\s*([0-9]+))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), constant); it != std::sregex_iterator(); ++it) {
    found[(*it)[1].str()] = std::stoi((*it)[2].str());
  }
  return found;
}

std::map<std::string, int> table_constants() {
  std::map<std::string, int> rows;
  for (std::size_t k = 0; k < stage_count; ++k) {
    std::string name(stage_table[k].name);
    for (char& ch : name) ch = ch == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    rows[name] = static_cast<int>(k);
  }
  return rows;
}

TEST(StageTable, TheCAndFortranConstantsAreItsRows) {
  const fs::path capi = fs::path(AUS_SOURCE_DIR) / "capi";
  for (const fs::path& file : {capi / "include" / "morvane.h", capi / "morvane.f90"}) {
    SCOPED_TRACE(file.string());
    EXPECT_EQ(stage_constants(file), table_constants());
  }
}

}  // namespace
}  // namespace austenite
