#pragma once
// What the diagram programs share (morvane-cht, morvane-tta): the steel's
// file, the network and the equilibrium, the CSV and the picture, the threads
// and the hardness panel; their checks of the command line; the steel and the
// network read as the runs take them; the line saying what the diagram is of.
//   DiagramCommand cmd;
//   add_diagram_outputs(app, cmd, csv_text, png_text)  network, equilibrium, -o, --png
//   add_diagram_runs(app, cmd, "rates")                --hardness, --threads, the steel file
//   check_diagram_outputs(app, cmd, {more outputs})    after parsing: names given, none twice
//   DiagramSteel ds = read_diagram_steel(cmd)          the steel, its table, the network

#include "apps/frontend/equilibrium_option.hpp"
#include "datafiles/network_choice.hpp"
#include "model/engine.hpp"

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace austenite {

struct DiagramCommand {
  std::string steel_file;
  NetworkChoice network{NetworkChoice::Kind::built_in, {}};
  EquilibriumChoice equilibrium = EquilibriumChoice::steel_diagram();
  std::string csv;
  std::string png;
  unsigned threads = 0;  // 0: one per core
  bool hardness = false;
};

// --network, --equilibrium, -o/--output/--csv (`csv_text` after "Write the
// diagram to FILE: ") and --png (`png_text` after "Draw the diagram into FILE
// (needs /usr/bin/python3 with matplotlib): ").
void add_diagram_outputs(CLI::App& app, DiagramCommand& cmd, const std::string& csv_text,
                         const std::string& png_text);
// --hardness (`hardness_text`), --threads ("Threads to run the `what` on")
// and the steel's file.
void add_diagram_runs(CLI::App& app, DiagramCommand& cmd, const std::string& hardness_text, const std::string& what);

// After parsing: the steel's file given, each output given a name and not
// "-" (standard output carries the table), and no two outputs or an output
// and an input the same file. `more` are further outputs as {option, file}.
void check_diagram_outputs(const CLI::App& app, const DiagramCommand& cmd,
                           const std::vector<std::pair<std::string, std::string*>>& more = {});

struct DiagramSteel {
  Steel steel;  // with its table or diagram
  std::shared_ptr<const Network> network;
};
// The steel of the command with its equilibrium, and the network (a run
// directory's is the steel file's folder).
DiagramSteel read_diagram_steel(const DiagramCommand& cmd);

// "0.45,0.25,0.7,0,0,0,0": the composition as the plot scripts take it.
std::string composition_text(const Steel& steel);
// "the steel's diagram", "the built-in fits", "the equilibrium of PATH".
std::string equilibrium_text(const EquilibriumChoice& choice);
// "the built-in default network", "the network of DIR", ...
std::string network_text(const NetworkChoice& choice);

}  // namespace austenite
