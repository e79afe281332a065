#include "network_files.hpp"

#include "freeform.hpp"
#include "io_error.hpp"
#include "run_context.hpp"

#include <fstream>

namespace austenite {
namespace {

// The name as the weight file's console message writes it: a 12-character field.
constexpr const char* weiname = "weightfile  ";

// What messages call quantity k of "minmaxfile".
constexpr const char* minmax_quantity[9] = {"iron",     "carbon",     "silicon",     "manganese",
                                             "chromium", "nickel",     "molybdenum",  "temperature",
                                             "output (driving force)"};

void read_weights(std::istream& in, const std::string& name, NetworkValues& values, std::ostream* console) {
  FreeFormReader reader(in, name);
  std::size_t read = 0;
  try {
    for (; read < values.weights.size(); ++read) reader.read(values.weights[read]);
  } catch (const EndOfData&) {
    if (console != nullptr) {
      console_line(*console, std::string("READ has arrived to the end of file ") + weiname +
                                 " please add some carriage feeds to the end of that file");
    }
    throw IoError(name, "ends after " + std::to_string(read) + " of the " + std::to_string(values.weights.size()) +
                            " values of the network");
  }
}

void read_minmax(std::istream& in, const std::string& name, NetworkValues& values) {
  FreeFormReader reader(in, name);
  for (std::size_t k = 0; k < values.minmax.size(); ++k) {
    reader.read(values.minmax[k][0], values.minmax[k][1]);
    if (values.minmax[k][1] - values.minmax[k][0] == 0.0) {
      throw IoError(name, "line " + std::to_string(reader.line_number()) + ": the " + minmax_quantity[k] +
                              " has a range of zero (maximum equal to minimum); the network cannot be "
                              "normalised");
    }
  }
}

}  // namespace

NetworkValues read_network_streams(std::istream& weights, const std::string& weights_name, std::istream& minmax,
                                   const std::string& minmax_name, std::ostream* console) {
  NetworkValues values;
  read_weights(weights, weights_name, values, console);
  read_minmax(minmax, minmax_name, values);
  return values;
}

NetworkValues read_network_files(const std::filesystem::path& dir, std::ostream* console) {
  NetworkValues values;
  {
    std::ifstream in = open_input(dir / weightfile_name, weightfile_name);
    read_weights(in, weightfile_name, values, console);
  }
  std::ifstream in = open_input(dir / minmaxfile_name, minmaxfile_name);
  read_minmax(in, minmaxfile_name, values);
  return values;
}

}  // namespace austenite
