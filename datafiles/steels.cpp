#include "datafiles/steels.hpp"

#include "datafiles/csv.hpp"
#include "datafiles/io_error.hpp"
#include "numtext/numtext.hpp"

#include <algorithm>
#include <map>

namespace austenite {
namespace {

constexpr std::array<SteelNumber, 15> numbers{{
    {"C", "C", "wt.%", nullptr, 0, true},
    {"Si", "Si", "wt.%", nullptr, 1, true},
    {"Mn", "Mn", "wt.%", nullptr, 2, true},
    {"Cr", "Cr", "wt.%", nullptr, 3, true},
    {"Ni", "Ni", "wt.%", nullptr, 4, true},
    {"Mo", "Mo", "wt.%", nullptr, 5, true},
    {"V", "V", "wt.%", nullptr, 6, true},
    {"ferrite_half_thickness_m", "ferrite_half_thickness", "m", &Steel::lalpha, -1, true},
    {"repeat_half_thickness_m", "repeat_half_thickness", "m", &Steel::lhypo, -1, true},
    {"pearlite_spacing_m", "spacing", "m", &Steel::leut, -1, true},
    {"pearlite_half_thickness_m", "pearlite_half_thickness", "m", &Steel::lpearl, -1, true},
    {"colony_diameter_m", "colony_diameter", "m", &Steel::lcol, -1, true},
    {"ac1_C", "ac1", "degC", &Steel::ac1, -1, true},
    {"izero", "izero", "", &Steel::izero, -1, false},
    {"q", "q", "", &Steel::q, -1, false},
}};

}  // namespace

const std::array<SteelNumber, 15>& steel_numbers() { return numbers; }

double& steel_number(Steel& steel, const SteelNumber& number) {
  return number.element >= 0 ? steel.composition[static_cast<std::size_t>(number.element)] : steel.*(number.member);
}

double steel_number(const Steel& steel, const SteelNumber& number) {
  return number.element >= 0 ? steel.composition[static_cast<std::size_t>(number.element)] : steel.*(number.member);
}

const std::vector<std::string>& steel_columns() {
  static const std::vector<std::string> columns = [] {
    std::vector<std::string> names{"id"};
    for (const auto& f : numbers) names.emplace_back(f.column);
    names.emplace_back(ac3_column);
    return names;
  }();
  return columns;
}

SteelTable::SteelTable(std::istream& in, const std::string& name, const std::filesystem::path& folder) : name_(name) {
  CsvReader csv(in, name);
  const int id_col = csv.column("id");
  std::vector<int> cols;
  for (const auto& f : numbers) {
    cols.push_back(f.required ? csv.column_any({f.column, f.keyword}) : csv.optional_column_any({f.column, f.keyword}));
  }
  const int equilibrium_col = csv.optional_column(equilibrium_column);
  const int ac3_col = csv.optional_column_any({ac3_column, ac3_keyword});
  std::unordered_map<std::string, long> lines;
  while (csv.next()) {
    std::string id(csv.text(id_col));
    if (id.empty()) csv.fail("the id is empty");
    if (const auto before = lines.find(id); before != lines.end()) {
      csv.fail("id " + shown_token(id) + " has a steel already, on line " + std::to_string(before->second));
    }
    Entry entry;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      if (cols[k] < 0) continue;  // the model's default
      if (numbers[k].required) {
        steel_number(entry.steel, numbers[k]) = csv.number(cols[k]);
      } else if (const auto given = csv.optional_number(cols[k])) {
        steel_number(entry.steel, numbers[k]) = *given;
      }
    }
    if (ac3_col >= 0) entry.steel.ac3 = csv.optional_number(ac3_col);
    try {
      check_steel(entry.steel);
    } catch (const SteelError& e) {
      entry.refusal = name + " line " + std::to_string(csv.line_number()) + ": " + e.what();
    }
    if (equilibrium_col >= 0) {
      if (const std::string_view field = csv.text(equilibrium_col); !field.empty()) {
        EquilibriumChoice choice = parse_equilibrium_option(std::string(field));
        if (choice.table && choice.table->is_relative()) choice.table = folder / *choice.table;
        entry.equilibrium = std::move(choice);
      }
    }
    entry.line = csv.line_number();
    lines.emplace(id, csv.line_number());
    entries_.emplace(std::move(id), std::move(entry));
  }
  if (entries_.empty()) throw IoError(ErrorKind::malformed, name, "has a header but no steels");
}

void SteelTable::load_equilibrium_tables() {
  // In file order, so that of several bad tables the first row's is reported.
  std::vector<Entry*> rows;
  for (auto& [id, entry] : entries_) {
    if (entry.equilibrium && entry.equilibrium->table) rows.push_back(&entry);
  }
  std::sort(rows.begin(), rows.end(), [](const Entry* a, const Entry* b) { return a->line < b->line; });
  // One table per file, however it is spelt.
  std::map<std::filesystem::path, std::shared_ptr<const EquilibriumTable>> tables;
  for (Entry* entry : rows) {
    const std::filesystem::path& file = *entry->equilibrium->table;
    std::error_code ec;
    std::filesystem::path key = std::filesystem::weakly_canonical(file, ec);
    if (ec) key = file.lexically_normal();
    auto& table = tables[key];
    if (!table) {
      try {
        table = load_equilibrium(*entry->equilibrium);
      } catch (const IoError& e) {
        throw IoError(ErrorKind::malformed, name_, "line " + std::to_string(entry->line) + ": the equilibrium table " + e.what());
      }
    }
    entry->steel.equilibrium = table;
  }
}

std::vector<std::filesystem::path> SteelTable::table_files() const {
  std::vector<const Entry*> rows;
  for (const auto& [id, entry] : entries_) {
    if (entry.equilibrium && entry.equilibrium->table) rows.push_back(&entry);
  }
  std::sort(rows.begin(), rows.end(), [](const Entry* a, const Entry* b) { return a->line < b->line; });
  std::vector<std::filesystem::path> files;
  for (const Entry* entry : rows) {
    const std::filesystem::path& file = *entry->equilibrium->table;
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  }
  return files;
}

const SteelTable::Entry* SteelTable::find(const std::string& id) const {
  const auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

std::string steel_csv_row(const std::string& id, const Steel& steel) {
  std::string row = id;
  for (const auto& f : numbers) row += ',' + csv_number(steel_number(steel, f));
  row += ',' + (steel.ac3 ? csv_number(*steel.ac3) : std::string());
  return row;
}

}  // namespace austenite
