#pragma once
// The driving-force network as a value: an 8-13-1 feed-forward network (tanh
// hidden layer, linear output) with the trained interval of each of its eight
// inputs and of its output. Built once, from the 131 weights in the order of
// "weightfile" and the nine (minimum, maximum) pairs of "minmaxfile"; never
// changed afterwards, so one instance serves any number of runs on any number
// of threads.

#include <array>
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

}  // namespace austenite
