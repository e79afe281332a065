#include "datafiles/equilibrium_choice.hpp"

#include "datafiles/atomic_file.hpp"
#include "datafiles/equilibrium_csv.hpp"

#include <stdexcept>
#include <utility>

namespace austenite {

EquilibriumChoice parse_equilibrium_option(const std::string& value) {
  if (value == "builtin") return {};
  if (value == "steel") return EquilibriumChoice::steel_diagram();
  if (value.empty()) throw std::invalid_argument("--equilibrium needs 'builtin', 'steel' or a table file");
  return {std::filesystem::path(value)};
}

void apply_equilibrium(Steel& steel, const EquilibriumChoice& choice) {
  steel.equilibrium = load_equilibrium(choice);
  steel.diagram = choice.diagram;
}

std::string equilibrium_name(const EquilibriumChoice& choice) {
  if (choice.table) return "table " + choice.table->filename().string();
  return choice.diagram == Diagram::steel ? "the steel's diagram" : "built-in fits";
}

std::string equilibrium_option_value(const EquilibriumChoice& choice) {
  if (choice.table) return choice.table->string();
  return choice.diagram == Diagram::steel ? "steel" : "builtin";
}

bool same_equilibrium(const EquilibriumChoice& a, const EquilibriumChoice& b) {
  if (a.table || b.table) return a.table && b.table && a.table->filename() == b.table->filename();
  return a.diagram == b.diagram;
}

std::shared_ptr<const EquilibriumTable> load_equilibrium(const EquilibriumChoice& choice) {
  if (!choice.table) return nullptr;
  const std::string shown = choice.table->string();
  EquilibriumCsv file = read_equilibrium_csv_file(*choice.table, shown);
  EquilibriumTable::Columns columns;
  columns.temperature_C = std::move(file.temperature_C);
  columns.austenite_fraction = std::move(file.austenite_fraction);
  columns.c_gamma_alpha = std::move(file.c_gamma_alpha);
  columns.c_gamma_theta = std::move(file.c_gamma_theta);
  columns.c_alpha_gamma = std::move(file.c_alpha_gamma);
  columns.c_gamma_ferrite_front = std::move(file.c_gamma_ferrite_front);
  try {
    return std::make_shared<const EquilibriumTable>(std::move(columns));
  } catch (const EquilibriumTableError& e) {
    const std::size_t row = e.row();
    if (row < file.lines.size()) throw IoError(ErrorKind::malformed, shown, "line " + std::to_string(file.lines[row]) + ": " + e.what());
    throw IoError(ErrorKind::malformed, shown, e.what());
  }
}

std::string equilibrium_table_text(const EquilibriumTable& table) {
  const EquilibriumTable::Columns& columns = table.columns();
  EquilibriumCsv text;
  text.temperature_C = columns.temperature_C;
  text.austenite_fraction = columns.austenite_fraction;
  text.c_gamma_alpha = columns.c_gamma_alpha;
  text.c_gamma_theta = columns.c_gamma_theta;
  text.c_alpha_gamma = columns.c_alpha_gamma;
  text.c_gamma_ferrite_front = columns.c_gamma_ferrite_front;
  return equilibrium_csv_text(text);
}

void write_equilibrium_table(const std::filesystem::path& file, const EquilibriumTable& table,
                             const std::string& shown, Dash dash) {
  replace_file_atomically(file, equilibrium_table_text(table), shown, dash);
}

IoError uncovered_equilibrium(const EquilibriumChoice& choice, const EquilibriumRangeError& error,
                              const std::string& where) {
  return IoError(ErrorKind::out_of_range, choice.table ? choice.table->string() : std::string("equilibrium"),
                 std::string(error.what()) + (where.empty() ? "" : ", " + where));
}

}  // namespace austenite
