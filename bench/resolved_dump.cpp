// Prints what a resolved run hands back on the run directories given: for
// every directory its name, then per schedule point (and the final state) the
// time, the temperature, the three fractions at full precision and the stage,
// and every event, in order. bench/compare_resolved.sh builds this against two
// source trees and compares the texts: the resolved path, which morvane does not
// take, must give the same bits too. It uses only what both trees have.
//
//   resolved_dump DIR ...   (DIR holds "inputfile3", "temperature", "weightfile", "minmaxfile")

#include "model/engine.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/network_choice.hpp"
#include "numtext/numtext.hpp"
#include "model/resolve.hpp"
#include "datafiles/steel_files.hpp"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

using namespace austenite;

class Printer final : public EventSink {
 public:
  void on_event(const Event& event) override { std::cout << "  event " << event.text << '\n'; }
};

void print(const State& s) {
  std::cout << "  " << csv_number(s.time) << ',' << csv_number(s.temperature) << ',' << csv_number(s.austenite)
            << ',' << csv_number(s.pearlite) << ',' << csv_number(s.ferrite) << ',' << stage_name(s.stage) << '\n';
}

void dump(const std::filesystem::path& dir) {
  std::cout << dir.filename().string() << '\n';
  try {
    const Steel steel = read_steel_file(dir / "inputfile3", "inputfile3");
    Printer printer;
    ResolvedRun run(steel, NetworkSource(read_network(dir, nullptr)), default_resolution(), &printer);
    std::ifstream in = open_input(dir / "temperature", "temperature");
    FreeFormReader reader(in, "temperature");
    for (;;) {
      double time = 0.0, temp = 0.0;
      reader.read(time, temp);
      if (time < 0.0) break;
      print(run.feed(time, temp));
    }
    print(run.finish());
    std::cout << "  intervals " << run.intervals() << '\n';
  } catch (const std::exception& e) {
    std::cout << "  error " << e.what() << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) dump(argv[k]);
  return 0;
}
