// fit_network: fits the 8-13-1 driving-force network to a table and writes the
// "weightfile" and "minmaxfile" that morvane reads.
//
//   fit_network TABLE.csv OUTDIR [--iterations N] [--seed S]
//
// TABLE.csv: header fe,c,si,mn,cr,ni,mo,t_k,dg_j_per_kg, then rows of weight
// fractions, temperature in K and driving force in J/kg (see fit.hpp). OUTDIR is
// created if missing; existing network files in it are replaced only once both
// new ones are complete. Prints the RMS and the largest error of the fitted
// network over the table, relative to the table's output range, as the model
// will evaluate it. Exit status 0 on success, 1 on a failure, 2 on a bad
// command line.

#include "tools/fit.hpp"
#include "datafiles/io_error.hpp"
#include "micro/network.hpp"
#include "datafiles/network_files.hpp"
#include "numtext/numtext.hpp"

#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

namespace {


template <class T>
bool parse_count(std::string_view text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

std::string percent(double fraction) { return austenite::fixed_number(100.0 * fraction, 4) + " %"; }

std::string joules(double value) { return austenite::fixed_number(value, 1) + " J/kg"; }

}  // namespace

int main(int argc, char** argv) {
  using namespace austenite::tools;
  // Named as it was called: installed, the tool is morvane-fit-network.
  const std::string program =
      argc > 0 && argv[0][0] != '\0' ? std::filesystem::path(argv[0]).filename().string() : "fit_network";
  const std::string usage = "usage: " + program + " TABLE.csv OUTDIR [--iterations N] [--seed S]";
  std::string table_path, out_dir;
  FitOptions options;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if ((arg == "--iterations" || arg == "--seed") && k + 1 < argc) {
      const std::string_view value = argv[++k];
      const bool ok = arg == "--iterations" ? parse_count(value, options.iterations) && options.iterations >= 0
                                            : parse_count(value, options.seed);
      if (!ok) {
        std::cerr << program << ": " << arg << " needs a non-negative integer, not '" << value << "'\n" << usage << "\n";
        return 2;
      }
    } else if (arg == "--help" || arg == "-h") {
      std::cout << usage << "\n\n"
                << "Fits the 8-13-1 driving-force network (inputs Fe, C, Si, Mn, Cr, Ni, Mo and T; 13 hidden units;\n"
                   "the driving force for nucleation as its output) to a table, by Levenberg-Marquardt on the\n"
                   "squared error of the normalised output, and writes OUTDIR/weightfile and OUTDIR/minmaxfile,\n"
                   "the files morvane reads. Both are renamed into place only once both are complete. Prints\n"
                   "the rows, the steps taken, and the RMS and largest error over the table relative to its\n"
                   "output range, computed with the model's own arithmetic.\n\n"
                   "Options:\n"
                   "  TABLE.csv          the driving-force table: header fe,c,si,mn,cr,ni,mo,t_k,dg_j_per_kg, rows\n"
                   "                     of weight fractions, the temperature in K and the driving force in J/kg\n"
                   "  OUTDIR             the folder for weightfile and minmaxfile, created if missing\n"
                   "  --iterations N     at most N trial steps (default 300)\n"
                   "  --seed S           the seed of the starting weights (default 1): the same table and seed\n"
                   "                     give the same files byte for byte\n"
                   "  -h, --help         print this help and exit\n\n"
                   "Exit status: 0 done; 1 a table that cannot be read or fitted, or files that cannot be\n"
                   "written (the message names the file and the line); 2 a bad command line.\n";
      return 0;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      std::cerr << program << ": unknown option '" << arg << "'\n" << usage << "\n";
      return 2;
    } else if (table_path.empty()) {
      table_path = arg;
    } else if (out_dir.empty()) {
      out_dir = arg;
    } else {
      std::cerr << program << ": too many arguments\n" << usage << "\n";
      return 2;
    }
  }
  if (out_dir.empty()) {
    std::cerr << usage << "\n";
    return 2;
  }

  try {
    const DrivingForceTable table = read_driving_force_table(table_path);
    constexpr int weights = austenite::Network::weight_count;
    if (table.rows.size() < weights)
      std::cout << "warning: " << table.rows.size() << " rows for " << weights
                << " weights; the fit is underdetermined between the rows\n";
    int steps = 0;
    const austenite::NetworkValues values = fit_driving_force_network(table, options, &steps);
    const austenite::Network net(values.weights, values.minmax);
    const FitError error = network_error(net, table);
    austenite::write_network_files(values, out_dir);

    const auto& [output_min, output_max] = values.minmax[austenite::Network::inputs];
    const double range = net.range[austenite::Network::inputs];
    std::cout << "rows: " << table.rows.size() << "\n"
              << "steps: " << steps << " of " << options.iterations << " iterations, seed " << options.seed << "\n"
              << "output range: " << joules(output_min) << " to " << joules(output_max) << "\n"
              << "RMS error: " << percent(error.rms) << " of the output range (" << joules(error.rms * range) << ")\n"
              << "largest error: " << percent(error.largest) << " of the output range ("
              << joules(error.largest * range) << ") at line " << table.lines[error.largest_row] << "\n"
              << "wrote " << (std::filesystem::path(out_dir) / "weightfile").string() << " and "
              << (std::filesystem::path(out_dir) / "minmaxfile").string() << "\n";
    return 0;
  } catch (const austenite::IoError& e) {
    std::cerr << program << ": error: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << program << ": error: " << e.what() << "\n";
    return 1;
  }
}
