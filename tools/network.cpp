/*
 * Evaluates the 8-13-1 network and moves it between memory and its two text files. An evaluation
 * normalises each input, passes the results through the tanh units in network_sum and scales the
 * sum back to J/kg, reading the ranges held in the network itself. Saving and loading share one
 * flat order of the weights, set by network_parameters and undone by set_network_parameters, so
 * the two loops must change together.
 */
#include "network.hpp"

#include "freeform.hpp"
#include "io_error.hpp"
#include "numtext.hpp"

#include <cmath>
#include <fstream>
#include <string>
#include <system_error>

namespace austenite::tools {

// Each hidden unit takes nine consecutive places: unit i has its bias at 9i and input weight j at
// 9i + 1 + j. The output bias follows at 13 * 9 = 117 and the output weights fill 118 to 130.
std::array<double, network_values> network_parameters(const DrivingForceNetwork& net) {
  std::array<double, network_values> p{};
  std::size_t k = 0;
  for (std::size_t i = 0; i < network_hidden; ++i) {
    p[k++] = net.bias[i];
    for (std::size_t j = 0; j < network_inputs; ++j) p[k++] = net.weights[i][j];
  }
  p[k++] = net.hubias;
  for (std::size_t i = 0; i < network_hidden; ++i) p[k++] = net.huweights[i];
  return p;
}

// Leaves minimum and maximum as they were; a caller starting from an empty network has to fill
// them separately.
void set_network_parameters(DrivingForceNetwork& net, const std::array<double, network_values>& p) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < network_hidden; ++i) {
    net.bias[i] = p[k++];
    for (std::size_t j = 0; j < network_inputs; ++j) net.weights[i][j] = p[k++];
  }
  net.hubias = p[k++];
  for (std::size_t i = 0; i < network_hidden; ++i) net.huweights[i] = p[k++];
}

// Needs maximum[k] > minimum[k], since the range is the divisor. With limits 600 and 1000, 900
// gives 300 / 400 - 0.5 = 0.25; values outside the limits are not clamped.
double network_normalise(const DrivingForceNetwork& net, std::size_t k, double value) {
  const double range = net.maximum[k] - net.minimum[k];
  return (value - net.minimum[k]) / range - 0.5;
}

double network_sum(const DrivingForceNetwork& net, const NetworkInputs& xnn,
                   std::array<double, network_hidden>* hidden) {
  double sumhu = 0.0;
  for (std::size_t i = 0; i < network_hidden; ++i) {
    double sumvars = 0.0;
    for (std::size_t j = 0; j < network_inputs; ++j) sumvars = sumvars + net.weights[i][j] * xnn[j];
    // The bias joins after the inputs are summed; another order of additions can change the last
    // bits of the result.
    const double activation = std::tanh(sumvars + net.bias[i]);
    if (hidden != nullptr) (*hidden)[i] = activation;
    sumhu = sumhu + net.huweights[i] * activation;
  }
  return sumhu + net.hubias;
}

// Inverse of network_normalise for the output quantity: -0.5 gives the minimum, 0 the middle of
// the range.
double network_denormalise(const DrivingForceNetwork& net, double sum) {
  constexpr std::size_t out = network_inputs;
  const double range = net.maximum[out] - net.minimum[out];
  return (sum + 0.5) * range + net.minimum[out];
}

double network_driving_force(const DrivingForceNetwork& net, const NetworkInputs& x) {
  NetworkInputs xnn{};
  for (std::size_t j = 0; j < network_inputs; ++j) xnn[j] = network_normalise(net, j, x[j]);
  return network_denormalise(net, network_sum(net, xnn));
}

namespace {

std::string number_text(double value, const std::string& file) {
  if (!std::isfinite(value)) throw IoError(file, "refusing to write a non-finite value (" + free_number(value) + ")");
  return free_number(value);
}

void write_whole(const std::filesystem::path& path, const std::string& name, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw IoError(name, "cannot be created in " + path.parent_path().string());
  out << text;
  // Closing flushes the buffer, so the test below also catches a write that fails only at that
  // point.
  out.close();
  if (!out) throw IoError(name, "cannot be written in " + path.parent_path().string());
}

}  // namespace

void write_network_files(const DrivingForceNetwork& net, const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw IoError(dir.string(), "cannot create the directory: " + ec.message());

  // Both texts are complete before a file is opened, so a non-finite value throws with existing
  // network files untouched.
  std::string weights;
  for (const double v : network_parameters(net)) weights += number_text(v, "weightfile") + "\n";
  std::string minmax;
  for (std::size_t k = 0; k < network_quantities; ++k)
    minmax += number_text(net.minimum[k], "minmaxfile") + " " + number_text(net.maximum[k], "minmaxfile") + "\n";

  const auto weight_tmp = dir / "weightfile.partial";
  const auto minmax_tmp = dir / "minmaxfile.partial";
  try {
    write_whole(weight_tmp, "weightfile", weights);
    write_whole(minmax_tmp, "minmaxfile", minmax);
    // Renaming starts only after both partial files were written and closed without error.
    std::filesystem::rename(weight_tmp, dir / "weightfile");
    std::filesystem::rename(minmax_tmp, dir / "minmaxfile");
  } catch (const std::filesystem::filesystem_error& e) {
    // The error_code overload keeps a failed clean-up from throwing in place of the original
    // error.
    std::filesystem::remove(weight_tmp, ec);
    std::filesystem::remove(minmax_tmp, ec);
    throw IoError(dir.string(), std::string("cannot put the network files in place: ") + e.code().message());
  } catch (...) {
    std::filesystem::remove(weight_tmp, ec);
    std::filesystem::remove(minmax_tmp, ec);
    throw;
  }
}

DrivingForceNetwork read_network_files(const std::filesystem::path& dir) {
  DrivingForceNetwork net;
  {
    std::ifstream in = open_input(dir / "weightfile", "weightfile");
    FreeFormReader reader(in, "weightfile");
    std::array<double, network_values> p{};
    for (double& v : p) reader.read(v);
    set_network_parameters(net, p);
  }
  {
    std::ifstream in = open_input(dir / "minmaxfile", "minmaxfile");
    FreeFormReader reader(in, "minmaxfile");
    for (std::size_t k = 0; k < network_quantities; ++k) reader.read(net.minimum[k], net.maximum[k]);
  }
  return net;
}

}  // namespace austenite::tools
