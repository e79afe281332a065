#pragma once
// The equilibrium table file: CSV with the columns
//   temperature_C,austenite_fraction[,c_gamma_alpha][,c_gamma_theta][,c_alpha_gamma]
//     [,c_gamma_ferrite_front]
// in any order (the last four optional, each on its own), one row per
// temperature. This is the file format only: what the numbers must satisfy is
// the table's own business (carbon/equilibrium.hpp); the reader checks that
// the header names known columns and that every field is a number, and keeps
// the line of every row so that a refusal of the table can name it.
//
// Errors are IoErrors naming the file, the line and the column.

#include <filesystem>
#include <istream>
#include <string>
#include <vector>

namespace austenite {

struct EquilibriumCsv {
  std::vector<double> temperature_C;
  std::vector<double> austenite_fraction;
  std::vector<double> c_gamma_alpha;  // empty when the file has no such column
  std::vector<double> c_gamma_theta;
  std::vector<double> c_alpha_gamma;
  std::vector<double> c_gamma_ferrite_front;
  std::vector<long> lines;  // line of the file of each row (1 is the header)
};

// The known columns in the order the writer puts them.
inline constexpr const char* equilibrium_columns[] = {"temperature_C", "austenite_fraction", "c_gamma_alpha",
                                                      "c_gamma_theta", "c_alpha_gamma", "c_gamma_ferrite_front"};

EquilibriumCsv read_equilibrium_csv(std::istream& in, const std::string& name);
// Opens `path` (a missing file is a MissingFile); messages call it `shown`.
EquilibriumCsv read_equilibrium_csv_file(const std::filesystem::path& path, const std::string& shown);

// The text of a table: the header of the columns it has, then one line per
// row, numbers as csv_number writes them.
std::string equilibrium_csv_text(const EquilibriumCsv& table);

}  // namespace austenite
