// evgvol: the chemical driving force for austenite formation per unit volume,
// estimated by an 8-13-1 feed-forward network (tanh hidden layer, linear output).
//
// The network works on weight fractions and the temperature in kelvin, each
// normalised from its trained interval [minimum, maximum] onto -0.5 .. +0.5, and
// yields a driving force per unit mass (J/kg) on the same kind of scale; the
// density of steel turns it into J/m^3. Inputs outside the trained intervals are
// not limited: the network extrapolates.

#include "micro/micro.hpp"

#include <stdexcept>

namespace austenite {
namespace {

constexpr double rho = 7800.0;  // density of steel, kg/m^3
constexpr int temperature_input = 7;  // the last input; 0..6 are the composition

// Obtains the network and normalises the seven composition inputs of `comp`
// once. A failing loader leaves the memory as it was (unloaded).
void load_network(const std::array<double, 8>& comp, EvgvolMemory& memory) {
  if (!memory.load) throw std::logic_error("evgvol: the run has no driving-force network");
  std::shared_ptr<const Network> net = memory.load();
  if (!net) throw std::logic_error("evgvol: the network loader gave no network");

  // Iron content in wt.%: 100 minus C, Si, Mn, Cr, Ni, Mo (vanadium is not counted).
  double temp = 100.0;
  for (int e = 0; e < 6; ++e) temp = temp - comp[e];

  memory.xnn[0] = network_normalise(*net, 0, temp / 100.0);
  for (int j = 1; j < 7; ++j) memory.xnn[j] = network_normalise(*net, j, comp[j - 1] / 100.0);
  for (int i = 0; i < Network::hidden_units; ++i) {
    memory.composition_sum[i] = network_input_sum(*net, i, memory.xnn, 0, temperature_input);
  }
  memory.network = std::move(net);
  memory.ctrl = network_loaded;
}

}  // namespace

// tempk in K; comp in wt.%, entries 0..5 used, and only at the call that loads
// the network: later calls reuse the composition normalised then. Returns J/m^3.
double evgvol(const double& tempk, const std::array<double, 8>& comp, EvgvolMemory& memory) {
  if (!memory.loaded()) load_network(comp, memory);
  const Network& net = *memory.network;

  const int t = temperature_input;
  memory.xnn[t] = network_normalise(net, t, tempk);

  // The temperature's term ends each unit's sum the composition began.
  NetworkUnits sums;
  for (int i = 0; i < Network::hidden_units; ++i) {
    sums[i] = network_input_sum(net, i, memory.xnn, t, t + 1, memory.composition_sum[i]);
  }
  const double y = network_denormalise(net, network_output(net, sums));  // J/kg
  return y * rho;
}

}  // namespace austenite
