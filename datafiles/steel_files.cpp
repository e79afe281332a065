#include "datafiles/steel_files.hpp"

#include "datafiles/atomic_file.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/getdat.hpp"
#include "datafiles/io_error.hpp"
#include "model/plausibility.hpp"

#include <fstream>

namespace austenite {

void check_steel_from(const Steel& steel, const std::string& shown) {
  try {
    check_steel(steel);
  } catch (const SteelError& e) {
    throw IoError(shown, e.what());
  }
}

Steel read_steel_file(const std::filesystem::path& file, const std::string& shown) {
  std::ifstream in = open_input(file, shown);
  std::array<double, 8> comp{};
  Steel steel;
  read_inputfile3(in, shown, comp, steel.lalpha, steel.lhypo, steel.leut, steel.lpearl, steel.lcol, steel.ac1,
                  steel.izero, steel.q);
  for (int k = 0; k < 7; ++k) steel.composition[k] = comp[k];
  check_steel_from(steel, shown);
  // Every program that reads a steel here refuses what morvane only warns of.
  try {
    refuse_impossible_start(steel);
  } catch (const SteelError& e) {
    throw IoError(shown, e.what());
  }
  return steel;
}

std::string steel_file_text(const Steel& steel, const std::string& shown) {
  return inputfile3_text(steel.composition, {steel.lalpha, steel.lhypo, steel.leut, steel.lpearl, steel.lcol},
                         steel.ac1, steel.izero, steel.q, shown);
}

std::string steel_file_full_text(const Steel& steel, const std::string& shown) {
  return inputfile3_full_text(steel.composition, {steel.lalpha, steel.lhypo, steel.leut, steel.lpearl, steel.lcol},
                              steel.ac1, steel.izero, steel.q, shown);
}

void write_steel_file(const std::filesystem::path& file, const Steel& steel, const std::string& shown) {
  replace_file_atomically(file, steel_file_text(steel, shown), shown);
}

}  // namespace austenite
