#include "datafiles/equilibrium_csv.hpp"

#include "datafiles/csv.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"
#include "numtext/numtext.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>

namespace austenite {
namespace {

// The six columns in the order of equilibrium_columns.
template <class Table>
auto columns_of(Table& table) {
  return std::array{&table.temperature_C, &table.austenite_fraction, &table.c_gamma_alpha, &table.c_gamma_theta,
          &table.c_alpha_gamma, &table.c_gamma_ferrite_front};
}

// Appends a field to a comma-separated line.
void append_field(std::string& line, std::string_view field) {
  if (!line.empty()) line += ',';
  line += field;
}

}  // namespace

EquilibriumCsv read_equilibrium_csv(std::istream& in, const std::string& name) {
  CsvReader csv(in, name);
  std::string known;
  for (const char* column : equilibrium_columns) append_field(known, column);
  for (const auto& column : csv.header()) {
    if (std::none_of(std::begin(equilibrium_columns), std::end(equilibrium_columns),
                     [&](const char* known_column) { return same_column_name(column, known_column); })) {
      throw IoError(ErrorKind::malformed, name, "line 1: unknown column " + shown_token(column) + " (the columns of an equilibrium "
                          "table are " + known + ")");
    }
  }
  EquilibriumCsv table;
  const auto targets = columns_of(table);
  std::array<int, std::size(equilibrium_columns)> index{};
  for (std::size_t k = 0; k < index.size(); ++k) {
    index[k] = k < 2 ? csv.column(equilibrium_columns[k]) : csv.optional_column(equilibrium_columns[k]);
  }
  while (csv.next()) {
    for (std::size_t k = 0; k < index.size(); ++k) {
      if (index[k] >= 0) targets[k]->push_back(csv.number(index[k]));
    }
    table.lines.push_back(csv.line_number());
  }
  if (table.lines.empty()) throw IoError(ErrorKind::malformed, name, "has a header but no rows");
  return table;
}

EquilibriumCsv read_equilibrium_csv_file(const std::filesystem::path& path, const std::string& shown) {
  std::ifstream in = open_input(path, shown);
  return read_equilibrium_csv(in, shown);
}

std::string equilibrium_csv_text(const EquilibriumCsv& table) {
  const auto columns = columns_of(table);
  std::string text;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (k < 2 || !columns[k]->empty()) append_field(text, equilibrium_columns[k]);
  }
  text += '\n';
  for (std::size_t row = 0; row < table.temperature_C.size(); ++row) {
    std::string line;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (k >= 2 && columns[k]->empty()) continue;
      // at() throws std::out_of_range when a column in use is shorter than temperature_C, rather
      // than reading past its end.
      append_field(line, csv_number(columns[k]->at(row)));
    }
    text += line + '\n';
  }
  return text;
}

}  // namespace austenite
