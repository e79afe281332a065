#include "micro/network.hpp"

#include <string>

namespace austenite {

const char* network_quantity_name(int k) {
  static constexpr const char* names[Network::quantities] = {
      "iron", "carbon", "silicon", "manganese", "chromium", "nickel", "molybdenum", "temperature",
      "output (driving force)"};
  // No bounds check: k must lie in 0..8.
  return names[k];
}

Network::Network(std::span<const double, weight_count> w, std::span<const std::array<double, 2>, quantities> minmax) {
  // One running index walks the whole list: unit i has its bias at 9 i and its weights at 9 i + 1
  // to 9 i + 8, so hubias comes from 117 and huweights from 118..130.
  int at = 0;
  for (int i = 0; i < hidden_units; ++i) {
    bias[i] = w[at++];
    for (int j = 0; j < inputs; ++j) weights[i][j] = w[at++];
  }
  hubias = w[at++];
  for (int i = 0; i < hidden_units; ++i) huweights[i] = w[at++];
  for (int k = 0; k < quantities; ++k) {
    minimum[k] = minmax[k][0];
    range[k] = minmax[k][1] - minmax[k][0];
    if (range[k] == 0.0) {
      throw std::invalid_argument(std::string("the ") + network_quantity_name(k) +
                                  " has a range of zero (maximum equal to minimum); the network cannot be "
                                  "normalised");
    }
  }
}

double network_normalised_output(const Network& net, const NetworkInputs& xnn, NetworkUnits* activations) {
  NetworkUnits sums{};
  // Terms add in the same order as evgvol's two parts, split before input 7.
  for (int i = 0; i < Network::hidden_units; ++i) sums[i] = network_input_sum(net, i, xnn, 0, Network::inputs);
  return network_output(net, sums, activations);
}

double network_driving_force(const Network& net, const NetworkInputs& x) {
  NetworkInputs xnn{};
  for (int j = 0; j < Network::inputs; ++j) xnn[j] = network_normalise(net, j, x[j]);
  return network_denormalise(net, network_normalised_output(net, xnn));
}

}  // namespace austenite
