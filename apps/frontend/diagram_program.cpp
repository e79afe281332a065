#include "apps/frontend/diagram_program.hpp"

#include "apps/frontend/cli.hpp"
#include "datafiles/atomic_file.hpp"
#include "datafiles/steel_files.hpp"
#include "numtext/numtext.hpp"
#include "studies/parallel.hpp"

#include <filesystem>

namespace austenite {

void add_diagram_outputs(CLI::App& app, DiagramCommand& cmd, const std::string& csv_text,
                         const std::string& png_text) {
  add_network_option(app, cmd.network)
      ->description("The driving-force network: 'default' (the project's own, built in) or a directory holding "
                    "\"weightfile\" and \"minmaxfile\" (default: the built-in one)");
  add_equilibrium_option(app, cmd.equilibrium);
  app.add_option("-o,--output,--csv", cmd.csv, "Write the diagram to FILE: " + csv_text)->type_name("FILE");
  app.add_option("--png", cmd.png, "Draw the diagram into FILE (needs /usr/bin/python3 with matplotlib): " + png_text)
      ->type_name("FILE");
}

void add_diagram_runs(CLI::App& app, DiagramCommand& cmd, const std::string& hardness_text, const std::string& what) {
  app.add_flag("--hardness", cmd.hardness, hardness_text);
  app.add_option("--threads", cmd.threads, "Threads to run the " + what + " on (default: one per core)")
      ->type_name("N")
      ->check(CLI::Range(1u, most_threads));
  add_steel_file_options(app, cmd.steel_file, "The steel, in the layout of \"inputfile3\"");
}

void check_diagram_outputs(const CLI::App& app, const DiagramCommand& cmd,
                           const std::vector<std::pair<std::string, std::string*>>& more) {
  steel_file_given(app, cmd.steel_file);
  std::vector<std::pair<std::string, const std::string*>> outputs{{"--output", &cmd.csv}, {"--png", &cmd.png}};
  for (const auto& [name, file] : more) outputs.emplace_back(name, file);
  for (const auto& [name, file] : outputs) {
    if (app.count(name) != 0 && file->empty()) throw UsageError(name + " needs a file name");
    if (*file == "-") throw UsageError(name + " -: standard output carries the program's table; give a file name");
  }
  std::vector<NamedFile> inputs{{"INPUTFILE3 " + cmd.steel_file, cmd.steel_file}};
  for (auto&& files : {network_files(cmd.network, "."), equilibrium_files(cmd.equilibrium)}) {
    inputs.insert(inputs.end(), files.begin(), files.end());
  }
  std::vector<NamedFile> named;
  for (const auto& [name, file] : outputs) {
    // The files' own option names, as a user typed the CSV's.
    named.push_back({(name == "--output" ? std::string("--csv") : name) + " " + *file, *file});
  }
  refuse_files_named_twice(named, inputs);
}

DiagramSteel read_diagram_steel(const DiagramCommand& cmd) {
  std::shared_ptr<const EquilibriumTable> table = load_equilibrium(cmd.equilibrium);
  DiagramSteel read{read_steel_file(cmd.steel_file, cmd.steel_file), nullptr};
  read.steel.equilibrium = std::move(table);
  read.steel.diagram = cmd.equilibrium.diagram;
  const std::filesystem::path steel_dir = std::filesystem::path(cmd.steel_file).parent_path();
  read.network = load_network(cmd.network, steel_dir.empty() ? std::filesystem::path(".") : steel_dir);
  return read;
}

std::string composition_text(const Steel& steel) {
  std::string text;
  for (std::size_t k = 0; k < steel.composition.size(); ++k) {
    text += (k == 0 ? "" : ",") + free_number(steel.composition[k]);
  }
  return text;
}

std::string equilibrium_text(const EquilibriumChoice& choice) {
  if (choice.table) return "the equilibrium of " + choice.table->string();
  return choice.diagram == Diagram::steel ? "the steel's diagram" : "the built-in fits";
}

std::string network_text(const NetworkChoice& choice) {
  switch (choice.kind) {
    case NetworkChoice::Kind::built_in: return "the built-in default network";
    case NetworkChoice::Kind::folder: return "the network of " + choice.folder.string();
    case NetworkChoice::Kind::run_directory: break;
  }
  return "the network beside the steel file";
}

}  // namespace austenite
