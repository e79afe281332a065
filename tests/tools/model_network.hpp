#pragma once
// An evaluation of the driving-force network written here, apart from the tool's
// own, in the shape the model uses: 20 x 20 weight arrays, the files read with
// the model's free-form reader, the range stored as maximum - minimum right
// after each read, and the sums in the model's order. The tests hold the
// fitter's figures against it.

#include "datafiles/freeform.hpp"

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace austenite::testing {

struct ModelNetwork {
  double weights[20][20] = {};
  double bias[20] = {};
  double huweights[20] = {};
  double hubias = 0.0;
  double minmax[2][21] = {};  // [0][k] minimum, [1][k] range

  static ModelNetwork load(const std::filesystem::path& dir) {
    ModelNetwork net;
    std::ifstream weights = open_input(dir / "weightfile", "weightfile");
    FreeFormReader w(weights, "weightfile");
    for (int i = 0; i < 13; ++i) {
      w.read(net.bias[i]);
      for (int j = 0; j < 8; ++j) w.read(net.weights[i][j]);
    }
    w.read(net.hubias);
    for (int i = 0; i < 13; ++i) w.read(net.huweights[i]);
    std::ifstream ranges = open_input(dir / "minmaxfile", "minmaxfile");
    FreeFormReader m(ranges, "minmaxfile");
    for (int k = 0; k < 9; ++k) {
      m.read(net.minmax[0][k], net.minmax[1][k]);
      net.minmax[1][k] = net.minmax[1][k] - net.minmax[0][k];
    }
    return net;
  }

  // J/kg for inputs in network order: weight fractions of Fe, C, Si, Mn, Cr, Ni,
  // Mo and the temperature in K.
  double driving_force(const std::array<double, 8>& x) const {
    double xnn[8];
    for (int j = 0; j < 8; ++j) xnn[j] = (x[j] - minmax[0][j]) / minmax[1][j] - 0.5;
    double sumhu = 0.0;
    for (int i = 0; i < 13; ++i) {
      double sumvars = 0.0;
      for (int j = 0; j < 8; ++j) sumvars = sumvars + weights[i][j] * xnn[j];
      sumhu = sumhu + huweights[i] * std::tanh(sumvars + bias[i]);
    }
    sumhu = sumhu + hubias;
    return (sumhu + 0.5) * minmax[1][8] + minmax[0][8];
  }
};

}  // namespace austenite::testing
