#include "datafiles/default_network.hpp"

#include "datafiles/io_error.hpp"

#include <sstream>
#include <stdexcept>

namespace austenite {

// The text of tools/default_network/, compiled in (default_network_text.cpp).
extern const char* const default_weightfile_text;
extern const char* const default_minmaxfile_text;

std::shared_ptr<const Network> network_from_values(const NetworkValues& values, const std::string& shown) {
  try {
    return std::make_shared<const Network>(values.weights, values.minmax);
  } catch (const std::invalid_argument& e) {
    throw IoError(ErrorKind::malformed, shown, e.what());
  }
}

std::shared_ptr<const Network> default_network() {
  // The initialiser runs once, even when threads race to the first call; if it throws, the next
  // call parses again.
  static const std::shared_ptr<const Network> network = [] {
    std::istringstream weights(default_weightfile_text);
    std::istringstream minmax(default_minmaxfile_text);
    return network_from_values(
        read_network_streams(weights, "built-in weightfile", minmax, "built-in minmaxfile", nullptr),
        "built-in network");
  }();
  return network;
}

}  // namespace austenite
