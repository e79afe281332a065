#pragma once
// Where a run's driving-force network comes from (beside the equilibrium
// choice, equilibrium_choice.hpp, for every front end): the programs' option
// `--network default|DIR`, or, without it, "weightfile" and "minmaxfile" of the
// run directory, read when the run first needs them.

#include "datafiles/default_network.hpp"
#include "model/engine.hpp"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace austenite {

struct NetworkChoice {
  enum class Kind { run_directory, built_in, folder };
  Kind kind = Kind::run_directory;
  std::filesystem::path folder;  // for Kind::folder
};

// "default" is the network built into the programs; anything else a folder
// holding "weightfile" and "minmaxfile" (a folder named default: ./default).
// std::invalid_argument for an empty value or a folder that is not there.
NetworkChoice parse_network_option(const std::string& value);

// Why `value` cannot be the folder of --network (it is not a directory), or
// nothing.
std::string network_folder_problem(const std::string& value);

// The two files of `dir`, read now. `console` gets the legacy line of a short
// "weightfile" (nullptr: nowhere). A missing file's error says how to get a
// network.
std::shared_ptr<const Network> read_network(const std::filesystem::path& dir, std::ostream* console);

// A source for a run: the built-in network at once; files (of the run
// directory or a folder) when the run first needs them, as the model always
// read them.
NetworkSource network_source(const NetworkChoice& choice, const std::filesystem::path& run_dir,
                             std::ostream* console);

// The network of a choice, loaded now (the tools load it before any work).
// Kind::run_directory reads the files of `run_dir`.
std::shared_ptr<const Network> load_network(const NetworkChoice& choice, const std::filesystem::path& run_dir);

}  // namespace austenite
