#pragma once
// The project's own driving-force network (tools/default_network/), compiled
// in, and the network made of the values of a pair of network files.

#include "micro/network.hpp"
#include "datafiles/network_files.hpp"

#include <memory>
#include <string>

namespace austenite {

// The network of `values`; values the network refuses are an IoError naming
// `shown`.
std::shared_ptr<const Network> network_from_values(const NetworkValues& values, const std::string& shown);

// The project's own network: parsed once, shared by every caller.
std::shared_ptr<const Network> default_network();

}  // namespace austenite
