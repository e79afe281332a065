// Equilibrium table files as the programs' --equilibrium and the steels files'
// column `equilibrium` load them (load_equilibrium), over arbitrary bytes: a
// table, or an IoError naming the file in one short printable line (a refusal
// of the table names the line of its row). A table loaded is written as the
// programs write one (write_equilibrium_table) and loads again to the same
// columns, bit for bit. The work is bounded by the input's length.

#include "fuzz/fuzz_support.hpp"

#include "datafiles/equilibrium_choice.hpp"
#include "datafiles/io_error.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using austenite::fuzzing::finding;

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = austenite::fuzzing::scratch_dir() / "eq.csv";
  austenite::fuzzing::write_scratch_file("eq.csv", std::string_view(reinterpret_cast<const char*>(data), size));
  std::shared_ptr<const austenite::EquilibriumTable> table;
  try {
    table = austenite::load_equilibrium(austenite::EquilibriumChoice{file});
  } catch (const austenite::IoError& error) {
    if (error.file() != file.string()) finding("the error names '" + error.file() + "'");
    austenite::fuzzing::check_message(error.what());
    return 0;
  }
  if (!table) finding("a table file loaded as the built-in fits");
  const auto again = austenite::fuzzing::scratch_dir() / "eq-written.csv";
  try {
    austenite::write_equilibrium_table(again, *table, again.string());
    const auto read_back = austenite::load_equilibrium(austenite::EquilibriumChoice{again});
    const auto& a = table->columns();
    const auto& b = read_back->columns();
    if (!same_bits(a.temperature_C, b.temperature_C) || !same_bits(a.austenite_fraction, b.austenite_fraction) ||
        !same_bits(a.c_gamma_alpha, b.c_gamma_alpha) || !same_bits(a.c_gamma_theta, b.c_gamma_theta) ||
        !same_bits(a.c_alpha_gamma, b.c_alpha_gamma) || !same_bits(a.c_gamma_ferrite_front, b.c_gamma_ferrite_front)) {
      finding("the table written loads again to other values");
    }
  } catch (const austenite::IoError& error) {
    finding(std::string("the table written does not load again: ") + error.what());
  }
  return 0;
}
