#include "datafiles/network_choice.hpp"

#include "datafiles/io_error.hpp"
#include "datafiles/network_files.hpp"

#include <stdexcept>

namespace austenite {

namespace {

constexpr const char* how_to_get_a_network =
    "; the model needs the driving-force network when the schedule rises above Ac1: run with --network default "
    "(the project's network, built in), or copy \"weightfile\" and \"minmaxfile\" of the project's "
    "tools/default_network/ into that directory";

}  // namespace

std::string network_folder_problem(const std::string& value) {
  // A folder named on the command line is looked at at once: its files are
  // read lazily, and a misspelt folder would be found only when the schedule
  // first rises above Ac1, after part of the results is written.
  std::error_code ec;
  if (value == "default" || std::filesystem::is_directory(value, ec)) return {};
  return "'" + value + "' is not a directory (give 'default' or a directory holding \"weightfile\" and \"minmaxfile\")";
}

NetworkChoice parse_network_option(const std::string& value) {
  if (value == "default") return {NetworkChoice::Kind::built_in, {}};
  if (value.empty()) throw std::invalid_argument("--network needs 'default' or a directory");
  const std::string problem = network_folder_problem(value);
  if (!problem.empty()) throw std::invalid_argument("--network: " + problem);
  return {NetworkChoice::Kind::folder, value};
}

std::shared_ptr<const Network> read_network(const std::filesystem::path& dir, std::ostream* console) {
  try {
    return network_from_values(read_network_files(dir, console), minmaxfile_name);
  } catch (const MissingFile& e) {
    throw IoError(e.file(), e.detail() + how_to_get_a_network);
  }
}

NetworkSource network_source(const NetworkChoice& choice, const std::filesystem::path& run_dir,
                             std::ostream* console) {
  switch (choice.kind) {
    case NetworkChoice::Kind::built_in: return NetworkSource(default_network());
    case NetworkChoice::Kind::folder:
      return NetworkSource::lazy([dir = choice.folder, console] { return read_network(dir, console); });
    case NetworkChoice::Kind::run_directory: break;
  }
  return NetworkSource::lazy([dir = run_dir, console] { return read_network(dir, console); });
}

std::shared_ptr<const Network> load_network(const NetworkChoice& choice, const std::filesystem::path& run_dir) {
  switch (choice.kind) {
    case NetworkChoice::Kind::built_in: return default_network();
    case NetworkChoice::Kind::folder: return read_network(choice.folder, nullptr);
    case NetworkChoice::Kind::run_directory: break;
  }
  return read_network(run_dir, nullptr);
}

}  // namespace austenite
