// Steel files ("inputfile3", and the --steel files of the programs) over
// arbitrary bytes as read_steel_file reads them: a steel is read, with the
// model's checks and the refusal of a steel that cannot start, or refused with
// an IoError naming the file in one short printable line. A steel read is
// written back at full precision and read again to the same bits; written in
// the layout of four significant digits it is either refused with an IoError
// (a value the layout cannot hold) or reads again as a file of that layout,
// the model's checks refusing it with an IoError where the rounding moves a
// value past a limit. The work is bounded by the input's length.

#include "fuzz/fuzz_support.hpp"

#include "datafiles/io_error.hpp"
#include "datafiles/steel_files.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using austenite::fuzzing::finding;

constexpr const char* name = "steel.txt";

// The fifteen numbers of the file, bit for bit.
bool same_bits(const austenite::Steel& a, const austenite::Steel& b) {
  const double x[] = {a.lalpha, a.lhypo, a.leut, a.lpearl, a.lcol, a.ac1, a.izero, a.q};
  const double y[] = {b.lalpha, b.lhypo, b.leut, b.lpearl, b.lcol, b.ac1, b.izero, b.q};
  return std::memcmp(a.composition.data(), b.composition.data(), sizeof(double) * a.composition.size()) == 0 &&
         std::memcmp(x, y, sizeof x) == 0;
}

austenite::Steel read(const std::string& bytes) {
  austenite::fuzzing::write_scratch_file(name, bytes);
  return austenite::read_steel_file(austenite::fuzzing::scratch_dir() / name, name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  austenite::Steel steel;
  try {
    steel = read(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const austenite::IoError& error) {
    if (error.file() != name) finding("the error names '" + error.file() + "'");
    austenite::fuzzing::check_message(error.what());
    return 0;
  }
  try {
    if (!same_bits(read(austenite::steel_file_full_text(steel, name)), steel)) {
      finding("the steel at full precision reads back to other values");
    }
  } catch (const austenite::IoError& error) {
    finding(std::string("the steel at full precision does not read back: ") + error.what());
  }
  std::string text;
  try {
    text = austenite::steel_file_text(steel, name);
  } catch (const austenite::IoError& error) {
    austenite::fuzzing::check_message(error.what());
    return 0;
  }
  try {
    read(text);
  } catch (const austenite::IoError& error) {
    if (error.file() != name) finding("the error names '" + error.file() + "'");
    austenite::fuzzing::check_message(error.what());
  }
  return 0;
}
