#include "datafiles/steel_files.hpp"

#include "datafiles/atomic_file.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/getdat.hpp"
#include "datafiles/io_error.hpp"
#include "numtext/numtext.hpp"
#include "model/plausibility.hpp"
#include "datafiles/steels.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <fstream>

namespace austenite {

void accept_steel(const Steel& steel) {
  for (const SteelNumber& number : steel_numbers()) {
    const double v = steel_number(steel, number);
    if (!std::isfinite(v)) {
      const std::string unit = number.unit;
      throw SteelError(std::string(number.keyword) + " = " + free_number(v) + (unit.empty() ? "" : " ") + unit +
                       " is not a finite number");
    }
  }
  if (steel.ac3 && !std::isfinite(*steel.ac3)) {
    throw SteelError("ac3 = " + free_number(*steel.ac3) + " degC is not a finite number");
  }
  check_steel(steel);
  // Every way of making a steel but morvane's refuses what morvane only warns of.
  refuse_impossible_start(steel);
}

void check_steel_from(const Steel& steel, const std::string& shown) {
  try {
    check_steel(steel);
  } catch (const SteelError& e) {
    throw IoError(ErrorKind::refused, shown, e.what());
  }
}

Steel read_steel_file(const std::filesystem::path& file, const std::string& shown) {
  std::ifstream in = open_input(file, shown);
  std::array<double, 8> comp{};
  Steel steel;
  read_inputfile3(in, shown, comp, steel.lalpha, steel.lhypo, steel.leut, steel.lpearl, steel.lcol, steel.ac1,
                  steel.izero, steel.q, nullptr, &steel.ac3);
  for (int k = 0; k < 7; ++k) steel.composition[k] = comp[k];
  try {
    accept_steel(steel);
  } catch (const SteelError& e) {
    throw IoError(ErrorKind::refused, shown, e.what());
  }
  return steel;
}

std::string steel_file_text(const Steel& steel, const std::string& shown) {
  return inputfile3_text(steel.composition, {steel.lalpha, steel.lhypo, steel.leut, steel.lpearl, steel.lcol},
                         steel.ac1, steel.izero, steel.q, shown) +
         (steel.ac3 ? inputfile3_ac3_line(*steel.ac3, shown) : std::string());
}

std::string steel_file_full_text(const Steel& steel, const std::string& shown) {
  return inputfile3_full_text(steel.composition, {steel.lalpha, steel.lhypo, steel.leut, steel.lpearl, steel.lcol},
                              steel.ac1, steel.izero, steel.q, shown) +
         (steel.ac3 ? inputfile3_ac3_line(*steel.ac3, shown) : std::string());
}

namespace {

constexpr std::string_view fitted_under_words = "fitted under --equilibrium ";

}  // namespace

std::string with_fitted_under(std::string text, const std::string& equilibrium_value) {
  // The end of the fourth line: the files written here have no blank lines.
  std::size_t end = 0;
  for (int line = 0; line < 4; ++line) {
    end = text.find('\n', line == 0 ? 0 : end + 1);
    if (end == std::string::npos) throw std::logic_error("a steel file's text has four lines");
  }
  text.insert(end, "  " + std::string(fitted_under_words) + equilibrium_value);
  return text;
}

std::optional<std::string> fitted_under(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  try {
    // The note stands on the fourth line, but a file edited by hand may have
    // gained blank lines: the first lines that hold one are looked at.
    for (int k = 0; k < 16 && read_bounded_line(in, line, file.string(), k + 1); ++k) {
      const std::size_t at = line.find(fitted_under_words);
      if (at == std::string::npos) continue;
      std::string value = line.substr(at + fitted_under_words.size());
      while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
      // A note is words a program wrote: anything else (control bytes, a
      // damaged file) is no note, and is never echoed into a message.
      const bool printable = std::all_of(value.begin(), value.end(), [](char c) { return c >= ' ' && c <= '~'; });
      if (value.empty() || !printable || value.size() > 4096) return std::nullopt;
      return value;
    }
  } catch (const IoError&) {
    // A line too long for any steel file: no note to find.
  }
  return std::nullopt;
}

bool is_fitted_under_line(std::string_view line, std::size_t values) {
  const std::size_t at = line.find(fitted_under_words);
  if (at == std::string_view::npos) return false;
  std::size_t items = 0;
  const std::string_view before = line.substr(0, at);
  for (std::size_t k = 0; k < before.size();) {
    const std::size_t start = before.find_first_not_of(" \t,", k);
    if (start == std::string_view::npos) break;
    ++items;
    k = before.find_first_of(" \t,", start);
    if (k == std::string_view::npos) break;
  }
  return items == values;
}

void write_steel_file(const std::filesystem::path& file, const Steel& steel, const std::string& shown) {
  // The text is made before the call starts, so a value the layout cannot hold throws while the
  // old file is still untouched.
  replace_file_atomically(file, steel_file_text(steel, shown), shown);
}

}  // namespace austenite
