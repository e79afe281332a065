#pragma once
// Fitting the driving-force network to a table of driving forces.
//
// The table is CSV text: a header line that names the nine columns exactly as
//   fe,c,si,mn,cr,ni,mo,t_k,dg_j_per_kg
// (blanks around a name allowed), then one row per state: the weight fractions
// (wt% / 100) of Fe, C, Si, Mn, Cr, Ni, Mo, the temperature in K and the driving
// force for austenite formation per unit mass in J/kg. Values are decimal
// numbers (optional sign, digits with an optional point, optional exponent);
// blank lines are passed over; CRLF line ends are accepted.
//
// The fit is Levenberg-Marquardt on the squared error of the normalised output,
// from a start drawn with a fixed seed, in a fixed order of operations and on one
// thread: the same table and options give the same network, bit for bit, on a
// given machine and C library. The network is evaluated by the model's own
// forward pass (micro's network_driving_force and its steps), so the error the
// fit reports is the error a run will see.

#include "micro/network.hpp"
#include "datafiles/network_files.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace austenite::tools {

// Columns of a table: the network's eight inputs, then its output.
inline constexpr std::size_t network_quantities = Network::quantities;

inline constexpr std::array<const char*, network_quantities> table_columns = {
    "fe", "c", "si", "mn", "cr", "ni", "mo", "t_k", "dg_j_per_kg"};

struct DrivingForceTable {
  std::string name;                                   // as error messages call the file
  std::vector<std::array<double, network_quantities>> rows;  // inputs 0..7, output 8
  std::vector<long> lines;                            // line of each row in the file, 1-based
};

// Reads and checks a table: the header, nine numbers on every row, at least two
// rows, and no column whose values are all equal (its range would be zero and
// the network's normalisation would divide by it). Throws IoError naming the
// file and the line.
DrivingForceTable read_driving_force_table(const std::filesystem::path& path);

struct FitOptions {
  int iterations = 300;     // Levenberg-Marquardt steps, tried or taken
  std::uint64_t seed = 1;   // seed of the starting weights
};

// Error of a network over a table, relative to the table's output range
// (maximum - minimum of dg_j_per_kg), computed with the model's evaluation.
struct FitError {
  double rms = 0.0;           // root mean square of (network - table) / range
  double largest = 0.0;       // largest |network - table| / range
  std::size_t largest_row = 0;  // index of that row
};
FitError network_error(const Network& net, const DrivingForceTable& table);

// The network's files as numbers: the normalisation ranges are the table's
// column minima and maxima, the weights are fitted. `steps_taken` receives the
// number of accepted steps.
NetworkValues fit_driving_force_network(const DrivingForceTable& table, const FitOptions& options,
                                        int* steps_taken = nullptr);

}  // namespace austenite::tools
