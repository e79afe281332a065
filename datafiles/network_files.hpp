#pragma once
// The two files of the driving-force network, as numbers: "weightfile", 131
// values read one per free-form read (one per line, anything after the first
// number of a line ignored), and "minmaxfile", nine (minimum, maximum) pairs,
// one read per pair.
//
// A "weightfile" that ends early writes the console line the model's users
// know ("READ has arrived to the end of file weightfile   please add ...") and
// is an IoError naming the file and how many values it held; a pair of
// "minmaxfile" with a range of zero is an IoError naming the quantity and the
// line. Every other failure is the free-form reader's.
//
// The fitting tool writes the same two files from its fitted values.

#include <array>
#include <filesystem>
#include <istream>
#include <ostream>
#include <string>

namespace austenite {

inline constexpr const char* weightfile_name = "weightfile";
inline constexpr const char* minmaxfile_name = "minmaxfile";

struct NetworkValues {
  std::array<double, 131> weights{};
  std::array<std::array<double, 2>, 9> minmax{};  // (minimum, maximum) of each quantity
};

// Reads both files from `dir`, "weightfile" first; messages call them by their
// plain names. `console` gets the early-end line; nullptr writes it nowhere.
NetworkValues read_network_files(const std::filesystem::path& dir, std::ostream* console);

// The same from two streams already open (the default network built into the
// programs is read this way from its text).
NetworkValues read_network_streams(std::istream& weights, const std::string& weights_name, std::istream& minmax,
                                   const std::string& minmax_name, std::ostream* console);

// Writes both files into `dir` (created if missing) in the layout they are read
// in: one value a line in "weightfile", "minimum maximum" a line in
// "minmaxfile", every number as the shortest text that reads back to the same
// double, so that the files read back to these values exactly. Each file is
// written whole or not at all, and both are written out before either replaces
// the file there. Throws IoError; a non-finite value is refused before anything
// is touched.
void write_network_files(const NetworkValues& values, const std::filesystem::path& dir);

}  // namespace austenite
