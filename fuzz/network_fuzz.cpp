// The loading of the network and evgvol's first call over arbitrary bytes: the input up to its
// first '@' is "weightfile", the rest "minmaxfile" (with no '@' the range file
// is missing). The first call either loads the network or stops with an IoError
// naming one of the two files; a failed load leaves the memory unloaded, so a
// second call tries again and fails the same way. A loaded network is evaluated
// across the temperatures of a heating run.

#include "fuzz/fuzz_support.hpp"

#include "datafiles/io_error.hpp"
#include "micro/micro.hpp"
#include "datafiles/network_files.hpp"

#include <array>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using austenite::fuzzing::finding;

// The composition (wt.%) of the worked 0.385 C steel.
constexpr std::array<double, 8> steel{0.385, 0.25, 0.80, 0.10, 0.05, 0.02, 0.0, 0.0};

std::string load_error(double tempk, austenite::EvgvolMemory& memory) {
  try {
    austenite::evgvol(tempk, steel, memory);
  } catch (const austenite::IoError& error) {
    if (error.file() != austenite::weightfile_name && error.file() != austenite::minmaxfile_name) {
      finding("the error names '" + error.file() + "'");
    }
    austenite::fuzzing::check_message(error.what());
    if (memory.loaded()) finding("a failed load left the network marked as loaded");
    return error.what();
  }
  if (!memory.loaded()) finding("a load that succeeded left the network unmarked");
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto split = bytes.find('@');
  austenite::fuzzing::write_scratch_file(austenite::weightfile_name, bytes.substr(0, split));
  if (split == std::string_view::npos) {
    austenite::fuzzing::remove_scratch_file(austenite::minmaxfile_name);
  } else {
    austenite::fuzzing::write_scratch_file(austenite::minmaxfile_name, bytes.substr(split + 1));
  }
  austenite::EvgvolMemory memory;
  memory.load = [] {
    const auto values = austenite::read_network_files(austenite::fuzzing::scratch_dir(),
                                                      &austenite::fuzzing::null_console());
    return std::make_shared<const austenite::Network>(values.weights, values.minmax);
  };
  const std::string first = load_error(1000.0, memory);
  if (!first.empty()) {
    if (load_error(1000.0, memory) != first) finding("a second load of the same files failed otherwise");
    return 0;
  }
  for (double tempk = 273.0; tempk <= 1573.0; tempk += 50.0) austenite::evgvol(tempk, steel, memory);
  return 0;
}
