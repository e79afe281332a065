#pragma once
// The 8-13-1 driving-force network as the fitting tool sees it: the weights, the
// normalisation ranges, the evaluation and the two network files.
//
// Inputs, in network order: the weight fractions of Fe, C, Si, Mn, Cr, Ni, Mo and
// the temperature in K. Output: the driving force for austenite formation per
// unit mass, J/kg (the model multiplies it by 7800 kg/m^3).
//
// The evaluation below is the model's arithmetic, operation for operation:
//   x'_j   = (x_j - min_j) / (max_j - min_j) - 0.5
//   s_i    = ((w_i1 x'_1 + w_i2 x'_2) + ...) + w_i8 x'_8, summed from 0 in j order
//   y'     = (sum over i = 1..13 in order of hw_i tanh(s_i + b_i)) + hb
//   y      = (y' + 0.5) (max_9 - min_9) + min_9
// so that the error the fitter reports is the error the model will see.
//
// "weightfile": 131 values, one per line: for each hidden unit its bias then its
// eight input weights, then the output bias, then the 13 output weights.
// "minmaxfile": 9 lines "min max": the eight inputs, then the output.

#include <array>
#include <cstddef>
#include <filesystem>

namespace austenite::tools {

inline constexpr std::size_t network_inputs = 8;
inline constexpr std::size_t network_hidden = 13;
inline constexpr std::size_t network_quantities = network_inputs + 1;  // inputs and the output
// Values in "weightfile": bias and weights of each hidden unit, output bias,
// output weights.
inline constexpr std::size_t network_values = network_hidden * (1 + network_inputs) + 1 + network_hidden;

using NetworkInputs = std::array<double, network_inputs>;

struct DrivingForceNetwork {
  std::array<double, network_hidden> bias{};
  std::array<std::array<double, network_inputs>, network_hidden> weights{};  // [i][j]: input j to unit i
  double hubias = 0.0;
  std::array<double, network_hidden> huweights{};
  // Per quantity (inputs 0..7, output 8): the minimum and maximum of the table
  // the network was fitted to; the range is formed as maximum - minimum.
  std::array<double, network_quantities> minimum{};
  std::array<double, network_quantities> maximum{};
};

// The 131 values in "weightfile" order, and back.
std::array<double, network_values> network_parameters(const DrivingForceNetwork& net);
void set_network_parameters(DrivingForceNetwork& net, const std::array<double, network_values>& p);

// Value of quantity k mapped onto -0.5..0.5 over its fitted interval.
double network_normalise(const DrivingForceNetwork& net, std::size_t k, double value);

// The network's output before de-normalisation (y' above) for normalised inputs
// xnn; hidden[i] receives tanh(s_i + b_i) when it is not null (the fit needs it
// for the derivatives).
double network_sum(const DrivingForceNetwork& net, const NetworkInputs& xnn,
                   std::array<double, network_hidden>* hidden = nullptr);

// y' turned back into J/kg.
double network_denormalise(const DrivingForceNetwork& net, double sum);

// Driving force per unit mass (J/kg) for inputs x in physical units (weight
// fractions and K). Outside the fitted intervals the network extrapolates.
double network_driving_force(const DrivingForceNetwork& net, const NetworkInputs& x);

// Writes "weightfile" and "minmaxfile" into dir (created if missing), each
// number as the shortest decimal text that reads back to the same double. Both
// files are written under temporary names first and then renamed, so a failure
// leaves no half-written network. Throws IoError; a non-finite value is refused.
void write_network_files(const DrivingForceNetwork& net, const std::filesystem::path& dir);

// Reads "weightfile" and "minmaxfile" from dir with the free-form reading of the
// model (one value per read, one pair per read). Throws IoError.
DrivingForceNetwork read_network_files(const std::filesystem::path& dir);

}  // namespace austenite::tools
