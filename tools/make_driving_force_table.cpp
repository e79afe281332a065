// make_driving_force_table: writes the default table of driving forces for
// austenite formation (first-order approximation, see driving_force_table.hpp
// and docs/network.md) that fit_network turns into the shipped network.
//
//   make_driving_force_table OUT.csv [--points N] [--dh J_PER_KG]
//
// --points: Halton points after the 128 corners of the box (default 3000).
// --dh: enthalpy of the eutectoid reaction in J/kg (default 77000).
// The file is written under a temporary name and renamed when complete.
// Exit status 0 on success, 1 on a failure, 2 on a bad command line.

#include "tools/driving_force_table.hpp"
#include "datafiles/freeform.hpp"
#include "numtext/numtext.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

int main(int argc, char** argv) {
  using namespace austenite::tools;
  // Named as it was called: installed, the tool is morvane-driving-force-table.
  const std::string program =
      argc > 0 && argv[0][0] != '\0' ? std::filesystem::path(argv[0]).filename().string() : "make_driving_force_table";
  const std::string usage = "usage: " + program + " OUT.csv [--points N] [--dh J_PER_KG]";
    std::string out_path;
  std::size_t points = 3000;
  double dh = eutectoid_enthalpy;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (arg == "--points" && k + 1 < argc) {
      const std::string_view value = argv[++k];
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), points);
      if (ec != std::errc() || end != value.data() + value.size()) {
        std::cerr << program << ": --points needs a non-negative integer, not '" << value << "'\n";
        return 2;
      }
    } else if (arg == "--dh" && k + 1 < argc) {
      const std::string_view value = argv[++k];
      const auto parsed = austenite::parse_decimal(value);
      if (!parsed || !(*parsed > 0.0)) {
        std::cerr << program << ": --dh needs a positive number of J/kg, not '" << value << "'\n";
        return 2;
      }
      dh = *parsed;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << usage << "\n\n"
                << "Writes the table of driving forces for the nucleation of austenite (a first-order\n"
                   "approximation about the eutectoid) that fit_network turns into the shipped network: the\n"
                   "128 corners of the box of compositions and temperatures, then Halton points inside it.\n"
                   "The file is written under a temporary name and renamed once complete.\n\n"
                   "Options:\n"
                   "  OUT.csv            the table to write (header fe,c,si,mn,cr,ni,mo,t_k,dg_j_per_kg)\n"
                   "  --points N         Halton points after the corners (default 3000)\n"
                   "  --dh J_PER_KG      the enthalpy of the eutectoid reaction, J/kg, above zero (default 77000)\n"
                   "  -h, --help         print this help and exit\n\n"
                   "Exit status: 0 done; 1 a file that cannot be written; 2 a bad command line.\n";
      return 0;
    } else if (out_path.empty() && !(arg.size() > 1 && arg[0] == '-')) {
      out_path = arg;
    } else {
      std::cerr << program << ": unexpected argument '" << arg << "'\n" << usage << "\n";
      return 2;
    }
  }
  if (out_path.empty()) {
    std::cerr << usage << "\n";
    return 2;
  }

  const std::string text = make_driving_force_table(points, dh);
  const std::filesystem::path target(out_path);
  const std::filesystem::path partial = target.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(partial, ec);
      std::cerr << program << ": error: " << out_path << ": cannot be written\n";
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, target, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    std::cerr << program << ": error: " << out_path << ": cannot be put in place: " << ec.message() << "\n";
    return 1;
  }
  std::cout << "wrote " << out_path << ": " << (128 + points) << " rows, dH = " << austenite::significant(dh, 6) << " J/kg\n";
  return 0;
}
