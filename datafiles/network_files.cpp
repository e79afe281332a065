#include "datafiles/network_files.hpp"

#include "datafiles/atomic_file.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"
#include "numtext/numtext.hpp"
#include "datafiles/run_context.hpp"

#include <cmath>
#include <fstream>
#include <system_error>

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
    throw IoError(ErrorKind::malformed, name, "ends after " + std::to_string(read) + " of the " + std::to_string(values.weights.size()) +
                            " values of the network");
  }
}

void read_minmax(std::istream& in, const std::string& name, NetworkValues& values) {
  FreeFormReader reader(in, name);
  for (std::size_t k = 0; k < values.minmax.size(); ++k) {
    reader.read(values.minmax[k][0], values.minmax[k][1]);
    if (values.minmax[k][1] - values.minmax[k][0] == 0.0) {
      throw IoError(ErrorKind::malformed, name, "line " + std::to_string(reader.line_number()) + ": the " + minmax_quantity[k] +
                              " has a range of zero (maximum equal to minimum); the network cannot be "
                              "normalised");
    }
  }
}

std::string written(double value, const std::string& name) {
  if (!std::isfinite(value)) throw IoError(ErrorKind::refused, name, "refusing to write a non-finite value (" + free_number(value) + ")");
  return free_number(value);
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

void write_network_files(const NetworkValues& values, const std::filesystem::path& dir) {
  std::string weights;
  for (const double v : values.weights) weights += written(v, weightfile_name) + "\n";
  std::string minmax;
  for (const auto& [minimum, maximum] : values.minmax) {
    minmax += written(minimum, minmaxfile_name) + " " + written(maximum, minmaxfile_name) + "\n";
  }

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw IoError(dir.string(), "cannot create the directory: " + ec.message());
  AtomicFile weight_file(dir / weightfile_name, weightfile_name);
  AtomicFile minmax_file(dir / minmaxfile_name, minmaxfile_name);
  weight_file.stream() << weights;
  minmax_file.stream() << minmax;
  // Both written out before either replaces what was there: a failure of the
  // second must not leave the new weights beside the old ranges.
  weight_file.stream().flush();
  minmax_file.stream().flush();
  // The ranges are checked ahead of the first commit because weight_file.commit() would already
  // have replaced the old weights. The weights need no such check: their commit comes first, and
  // if it throws, the old ranges are still in place too.
  if (!minmax_file.stream()) minmax_file.commit();  // throws, naming the file and the reason
  weight_file.commit();
  minmax_file.commit();
}

}  // namespace austenite
