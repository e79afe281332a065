#pragma once
// The driving-force network as a value: an 8-13-1 feed-forward network (tanh
// hidden layer, linear output) with the trained interval of each of its eight
// inputs and of its output. Built once, from the 131 weights in the order of
// "weightfile" and the nine (minimum, maximum) pairs of "minmaxfile"; never
// changed afterwards, so one instance serves any number of runs on any number
// of threads.

#include <array>
#include <cmath>
#include <memory>
#include <span>
#include <stdexcept>

namespace austenite {

class Network {
 public:
  static constexpr int hidden_units = 13;
  static constexpr int inputs = 8;       // iron, C, Si, Mn, Cr, Ni, Mo, temperature
  static constexpr int quantities = 9;   // the eight inputs and the output
  static constexpr int weight_count = hidden_units * (1 + inputs) + 1 + hidden_units;  // 131

  // `weights` in file order: for every hidden unit its bias and its eight input
  // weights, then the output bias and the thirteen output weights. `minmax[k]`
  // is (minimum, maximum) of quantity k. A range of zero (maximum equal to
  // minimum) cannot normalise anything: std::invalid_argument naming it.
  Network(std::span<const double, weight_count> weights, std::span<const std::array<double, 2>, quantities> minmax);

  double weights[hidden_units][inputs] = {};  // weights[i][j]: input j to hidden unit i
  double bias[hidden_units] = {};
  double huweights[hidden_units] = {};
  double hubias = 0.0;
  double minimum[quantities] = {};
  double range[quantities] = {};  // maximum - minimum
};

// What error messages call quantity k = 0..8.
const char* network_quantity_name(int k);

// The forward pass, one step a function, in the order of operations evgvol
// evaluates and the network fit was made with (the fitting tool calls the same
// functions, so the error it reports is the error a run will see):
//   x'_j = (x_j - minimum_j) / range_j - 0.5                      network_normalise
//   s_i  = (((0 + w_i0 x'_0) + w_i1 x'_1) + ...) + w_i7 x'_7         network_input_sum
//   y'   = ((0 + hu_0 tanh(s_0 + b_0)) + ... + hu_12 tanh(s_12 + b_12)) + hb
//                                                                 network_output
//   y    = (y' + 0.5) range_8 + minimum_8                           network_denormalise
// Inputs x: the weight fractions of iron, C, Si, Mn, Cr, Ni, Mo and the
// temperature in K; output y: the driving force per unit mass, J/kg. Outside
// the trained intervals the network extrapolates.
using NetworkInputs = std::array<double, Network::inputs>;
using NetworkUnits = std::array<double, Network::hidden_units>;

// Quantity k (0..7 the inputs, 8 the output) mapped onto -0.5..0.5 over its
// trained interval.
inline double network_normalise(const Network& net, int k, double value) {
  return (value - net.minimum[k]) / net.range[k] - 0.5;
}

// `sum` plus the weighted normalised inputs xnn[first..last) of hidden unit i,
// added one by one in input order: a sum may be formed in parts (evgvol keeps
// the composition's part for a run and adds the temperature's term at a call).
inline double network_input_sum(const Network& net, int i, const NetworkInputs& xnn, int first, int last,
                                double sum = 0.0) {
  for (int j = first; j < last; ++j) sum = sum + net.weights[i][j] * xnn[j];
  return sum;
}

// y' from the input sums of the hidden units; `activations`, when given,
// receives tanh(s_i + b_i) of every unit.
inline double network_output(const Network& net, const NetworkUnits& sums, NetworkUnits* activations = nullptr) {
  double sumhu = 0.0;
  for (int i = 0; i < Network::hidden_units; ++i) {
    const double activation = std::tanh(sums[i] + net.bias[i]);
    if (activations != nullptr) (*activations)[i] = activation;
    sumhu = sumhu + net.huweights[i] * activation;
  }
  return sumhu + net.hubias;
}

inline double network_denormalise(const Network& net, double output) {
  return (output + 0.5) * net.range[Network::inputs] + net.minimum[Network::inputs];
}

// y' for inputs already normalised.
double network_normalised_output(const Network& net, const NetworkInputs& xnn, NetworkUnits* activations = nullptr);

// The whole pass: y in J/kg for inputs x in physical units.
double network_driving_force(const Network& net, const NetworkInputs& x);

}  // namespace austenite
