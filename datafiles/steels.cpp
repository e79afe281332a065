#include "datafiles/steels.hpp"

#include "datafiles/csv.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"
#include "numtext/numtext.hpp"

#include <algorithm>
#include <map>

namespace austenite {
namespace {

// An entry has either an element of 0 or more or a member pointer with element -1. steel_number
// follows the pointer unchecked, so a new entry must keep to one form. The order here is also the
// order of the written columns.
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

// For Mn the element is 2, giving composition[2]; for ac1_C it is -1, giving steel.ac1.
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

namespace {

// A number's column in each of its names: in metres (or as named), by the
// keyword, and for a length also in micrometres.
struct NumberColumns {
  int as_named = -1;
  int micrometres = -1;
};

std::string micrometre_column(const SteelNumber& number) {
  const std::string metres = number.column;
  return metres.substr(0, metres.size() - 2) + "_um";
}

// A length goes by its column's name, its keyword, or its keyword with its
// unit (_m, or _um for micrometres, as Python's Steel takes it); the colony
// also as morvane-steel names it (colony_m, colony_um).
struct LengthNames {
  std::string column_um, keyword, keyword_m, keyword_um, short_m, short_um;
};

LengthNames length_names(const SteelNumber& number) {
  const bool colony = number.member == &Steel::lcol;
  return {micrometre_column(number), number.keyword, std::string(number.keyword) + "_m",
          std::string(number.keyword) + "_um", colony ? "colony_m" : number.column,
          colony ? "colony_um" : micrometre_column(number)};
}

bool is_length(const SteelNumber& number) { return number.member != nullptr && std::string_view(number.unit) == "m"; }

// The lengths a row must give (in either unit); the other two follow by the
// lever rule where a completer is at hand.
bool length_required(const SteelNumber& number) {
  return number.member == &Steel::lalpha || number.member == &Steel::leut || number.member == &Steel::lcol;
}

}  // namespace

SteelTable::SteelTable(std::istream& in, const std::string& name, const std::filesystem::path& folder,
                       const SteelCompleter& complete)
    : name_(name) {
  CsvReader csv(in, name);
  const int id_col = csv.column("id");
  std::vector<NumberColumns> cols;
  for (const auto& f : numbers) {
    NumberColumns c;
    if (is_length(f)) {
      const LengthNames n = length_names(f);
      c.as_named = csv.optional_column_any({f.column, n.keyword, n.keyword_m, n.short_m});
      c.micrometres = csv.optional_column_any({n.column_um, n.keyword_um, n.short_um});
      if (length_required(f) && c.as_named < 0 && c.micrometres < 0) {
        // Says which names are missing.
        csv.column_any({f.column, n.column_um, n.keyword, n.keyword_m, n.keyword_um, n.short_m, n.short_um});
      }
    } else {
      c.as_named = csv.optional_column_any({f.column, f.keyword});
    }
    cols.push_back(c);
  }
  const int grade_col = csv.optional_column(grade_column);
  const int equilibrium_col = csv.optional_column(equilibrium_column);
  const int ac3_col = csv.optional_column_any({ac3_column, ac3_keyword});
  const int grain_col = csv.optional_column(grain_column);
  std::unordered_map<std::string, long> lines;
  while (csv.next()) {
    std::string id(csv.text(id_col));
    if (id.empty()) csv.fail("the id is empty");
    if (const auto before = lines.find(id); before != lines.end()) {
      csv.fail("id " + shown_token(id) + " has a steel already, on line " + std::to_string(before->second));
    }
    // The row's words: each number as given, a length in whichever unit.
    SteelRowWords words;
    if (grade_col >= 0) words.grade = std::string(csv.text(grade_col));
    std::array<std::optional<double>, numbers.size()> given;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      const NumberColumns& c = cols[k];
      const std::optional<double> as_named = c.as_named >= 0 ? csv.optional_number(c.as_named) : std::nullopt;
      std::optional<double> in_um;
      if (c.micrometres >= 0) {
        const std::string_view field = csv.text(c.micrometres);
        if (!field.empty()) {
          in_um = micrometres_to_metres(field);
          if (!in_um) csv.fail(csv_number_fault(csv.header()[static_cast<std::size_t>(c.micrometres)], field));
        }
      }
      if (as_named && in_um) {
        csv.fail("the " + std::string(numbers[k].keyword) + " is given twice, in " +
                 csv.header()[static_cast<std::size_t>(c.as_named)] + " and in " +
                 csv.header()[static_cast<std::size_t>(c.micrometres)] + "; give one");
      }
      given[k] = as_named ? as_named : in_um;
      if (is_length(numbers[k]) && length_required(numbers[k]) && !given[k]) {
        csv.fail("the " + std::string(numbers[k].keyword) + " is empty (" + numbers[k].column + " or " +
                 micrometre_column(numbers[k]) + ")");
      }
    }
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      const SteelNumber& f = numbers[k];
      if (f.element >= 0) words.composition[static_cast<std::size_t>(f.element)] = given[k];
    }
    words.lalpha = given[7];
    words.lhypo = given[8];
    words.leut = given[9];
    words.lpearl = given[10];
    words.lcol = given[11];
    words.ac1 = given[12];
    words.izero = given[13];
    words.q = given[14];
    if (ac3_col >= 0) words.ac3 = csv.optional_number(ac3_col);

    Entry entry;
    // A whole steel as the row writes it (every file of the earlier layout):
    // no grade, both lever-rule lengths, Ac1; elements not given are 0.
    const bool whole = words.grade.empty() && words.lhypo && words.lpearl && words.ac1;
    try {
      if (whole) {
        for (std::size_t k = 0; k < numbers.size(); ++k) {
          if (given[k]) steel_number(entry.steel, numbers[k]) = *given[k];
        }
        entry.steel.ac3 = words.ac3;
        check_steel(entry.steel);
      } else {
        if (!complete) {
          csv.fail(std::string(words.grade.empty() ? "" : "the grade " + shown_token(words.grade) + " needs ") +
                   "a steel to be derived (a grade, the lever-rule lengths or Ac1 left out), which this reader does "
                   "not do: give every number of the steel");
        }
        try {
          entry.steel = complete(words);
        } catch (const std::invalid_argument& e) {
          csv.fail(e.what());
        }
      }
    } catch (const SteelError& e) {
      entry.refusal = name + " line " + std::to_string(csv.line_number()) + ": " + e.what();
    }
    if (grain_col >= 0) {
      entry.grain_astm = csv.optional_number(grain_col);
      if (entry.grain_astm && !(*entry.grain_astm >= grain_astm_lowest && *entry.grain_astm <= grain_astm_highest) &&
          entry.refusal.empty()) {
        entry.refusal = name + " line " + std::to_string(csv.line_number()) + ": " + grain_column + " " +
                        csv_number(*entry.grain_astm) + ": the ASTM grain size number must lie from " +
                        csv_number(grain_astm_lowest) + " to " + csv_number(grain_astm_highest);
      }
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
  // The hash map has no file order, so rows are sorted by line before duplicates are dropped.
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
  // The pointer leads into the table itself and must not outlive it.
  return it == entries_.end() ? nullptr : &it->second;
}

std::string steel_csv_row(const std::string& id, const Steel& steel) {
  std::string row = id;
  for (const auto& f : numbers) row += ',' + csv_number(steel_number(steel, f));
  row += ',' + (steel.ac3 ? csv_number(*steel.ac3) : std::string());
  return row;
}

}  // namespace austenite
