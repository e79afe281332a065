// evgvol: the chemical driving force for austenite formation per unit volume,
// estimated by an 8-13-1 feed-forward network (tanh hidden layer, linear output).
//
// The network works on weight fractions and the temperature in kelvin, each
// normalised from its trained interval [minimum, maximum] onto -0.5 .. +0.5, and
// yields a driving force per unit mass (J/kg) on the same kind of scale; the
// density of steel turns it into J/m^3. Inputs outside the trained intervals are
// not limited: the network extrapolates.

#include "micro.hpp"

#include "freeform.hpp"
#include "io_error.hpp"

#include <cmath>
#include <string>

namespace austenite {
namespace {

constexpr double rho = 7800.0;  // density of steel, kg/m^3

constexpr int hidden_units = 13;      // hu once loaded
constexpr int network_inputs = 8;     // vars once loaded
constexpr int minmax_quantities = 9;  // the eight inputs and the output
constexpr int weightfile_values = hidden_units * (1 + network_inputs) + 1 + hidden_units;  // 131
constexpr int loaded_marker = 13;

// The names as the weight file's console message writes them: a 12-character field.
constexpr const char* weiname = "weightfile  ";

// Quantity k = 1..9 of "minmaxfile", for error messages.
constexpr const char* minmax_quantity[minmax_quantities] = {
    "iron", "carbon", "silicon", "manganese", "chromium", "nickel", "molybdenum", "temperature",
    "output (driving force)"};

// Reads the 131 values of "weightfile", one read of one value each: for every
// hidden unit its bias and its eight input weights, then the output bias and the
// thirteen output weights. A file that ends early is reported on the console in
// the form the user knows, and then stops the run: a half-loaded network would
// give a plausible-looking but meaningless result table.
void read_weightfile(EvgvolMemory& net, const RunContext& ctx) {
  std::ifstream in = open_input(ctx.file(weightfile_name), weightfile_name);
  FreeFormReader reader(in, weightfile_name);
  int values_read = 0;
  const auto read_one = [&](double& target) {
    reader.read(target);
    ++values_read;
  };
  try {
    for (int i = 0; i < hidden_units; ++i) {
      read_one(net.bias[i]);
      for (int j = 0; j < network_inputs; ++j) read_one(net.weights[i][j]);
    }
    read_one(net.hubias);
    for (int i = 0; i < hidden_units; ++i) read_one(net.huweights[i]);
  } catch (const EndOfData&) {
    console_line(ctx.console, std::string("READ has arrived to the end of file ") + weiname +
                                  " please add some carriage feeds to the end of that file");
    throw IoError(weightfile_name, "ends after " + std::to_string(values_read) + " of the " +
                                       std::to_string(weightfile_values) + " values of the network");
  }
}

// Reads the nine (minimum, maximum) pairs of "minmaxfile", one read per pair, and
// keeps each maximum as the range maximum - minimum. A range of zero would make
// every normalised input (or the output) non-finite, so it stops the run.
void read_minmaxfile(EvgvolMemory& net, const RunContext& ctx) {
  std::ifstream in = open_input(ctx.file(minmaxfile_name), minmaxfile_name);
  FreeFormReader reader(in, minmaxfile_name);
  for (int k = 0; k < minmax_quantities; ++k) {
    reader.read(net.minmax[0][k], net.minmax[1][k]);
    net.minmax[1][k] = net.minmax[1][k] - net.minmax[0][k];
    if (net.minmax[1][k] == 0.0) {
      throw IoError(minmaxfile_name, "line " + std::to_string(reader.line_number()) + ": the " +
                                         minmax_quantity[k] +
                                         " has a range of zero (maximum equal to minimum); the "
                                         "network cannot be normalised");
    }
  }
}

// Loads both files and normalises the seven composition inputs of `comp` once.
// Everything is read into a fresh copy first, so a failed load leaves the
// caller's memory as it was (unloaded) and the next call starts the load anew.
void load_network(const std::array<double, 8>& comp, EvgvolMemory& memory, const RunContext& ctx) {
  EvgvolMemory net = memory;
  net.hu = hidden_units;
  net.vars = network_inputs;
  read_weightfile(net, ctx);
  read_minmaxfile(net, ctx);

  // Iron content in wt.%: 100 minus C, Si, Mn, Cr, Ni, Mo (vanadium is not counted).
  double temp = 100.0;
  for (int e = 0; e < 6; ++e) temp = temp - comp[e];

  net.xnn[0] = (temp / 100.0 - net.minmax[0][0]) / net.minmax[1][0] - 0.5;
  for (int j = 1; j < 7; ++j) net.xnn[j] = (comp[j - 1] / 100.0 - net.minmax[0][j]) / net.minmax[1][j] - 0.5;

  net.ctrl = loaded_marker;
  memory = net;
}

}  // namespace

// tempk in K; comp in wt.%, entries 0..5 used, and only at the call that loads
// the network: later calls reuse the composition normalised then. Returns J/m^3.
// The first call reads "weightfile" and "minmaxfile" from ctx.dir (IoError if
// either is missing, malformed, short or has a zero range).
double evgvol(const double& tempk, const std::array<double, 8>& comp, EvgvolMemory& memory,
              const RunContext& ctx) {
  if (memory.ctrl != loaded_marker) load_network(comp, memory, ctx);

  memory.xnn[7] = (tempk - memory.minmax[0][7]) / memory.minmax[1][7] - 0.5;

  double sumhu = 0.0;
  for (int i = 0; i < hidden_units; ++i) {
    double sumvars = 0.0;
    for (int j = 0; j < network_inputs; ++j) sumvars = sumvars + memory.weights[i][j] * memory.xnn[j];
    sumhu = sumhu + memory.huweights[i] * std::tanh(sumvars + memory.bias[i]);
  }
  sumhu = sumhu + memory.hubias;

  const double y = (sumhu + 0.5) * memory.minmax[1][8] + memory.minmax[0][8];  // J/kg
  return y * rho;
}

}  // namespace austenite
