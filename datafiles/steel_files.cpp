#include "datafiles/steel_files.hpp"

#include "datafiles/atomic_file.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/getdat.hpp"
#include "datafiles/io_error.hpp"
#include "numtext/numtext.hpp"
#include "model/plausibility.hpp"
#include "datafiles/steels.hpp"

#include <cmath>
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

void write_steel_file(const std::filesystem::path& file, const Steel& steel, const std::string& shown) {
  replace_file_atomically(file, steel_file_text(steel, shown), shown);
}

}  // namespace austenite
