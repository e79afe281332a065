#pragma once
// Warnings of the programs: input that is legal and runs, but is almost
// certainly a mistake. One line each on standard error,
//
//   PROGRAM: warning: FILE: line N: what is wrong; what was probably meant
//
// never on standard output, never in a results file and never in the exit
// status: a run with warnings writes exactly what it writes without them. The
// checks themselves are physics and live in model/plausibility.hpp; here they
// meet files and lines.

#include "model/engine.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/getdat.hpp"
#include "model/plausibility.hpp"
#include "studies/checked_run.hpp"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace austenite {

class Warnings {
 public:
  // `out` null: silenced. `console`, if given, is flushed before each warning
  // so that on a terminal a warning stands after the console lines before it.
  Warnings(std::string program, std::ostream* out, std::ostream* console = nullptr);

  bool on() const { return out_ != nullptr; }
  // `where` is "FILE" or "FILE: line N"; empty for none.
  void warn(const std::string& where, const std::string& message);
  // A hint that is not about a value, e.g. the unit a question wants:
  // "PROGRAM: note: ...".
  void note(const std::string& message);

 private:
  std::string program_;
  std::ostream* out_;
  std::ostream* console_;
};

// "FILE: line N" or "FILE: lines N-M".
std::string file_lines(const std::string& file, long first, long last);

// A read that left values on its line: "3 values ('0,200 21'); 2 are read, as
// a point (...); a decimal comma? ..." or nullopt. `what` names the values of the
// read ("a point (time in s, temperature in degC)").
std::optional<std::string> unread_values(const FreeFormReader::Extent& extent, std::size_t wanted,
                                         const std::string& what);

// The steel read from a file in the layout of "inputfile3" (`shown`, as the
// messages name it): the values its lines left unread, and its findings (a
// checked run's, studies/checked_run.hpp), each at the line of its read.
void warn_steel(Warnings& warnings, const std::vector<Finding>& findings, const InputfileExtents& extents,
                const std::string& shown);

// The findings of a steel read from the file `shown` as a whole (the programs
// that take a steel file beside other input: the diagram, the fit, the
// tables' writer). `network` may be null.
void warn_steel_file(Warnings& warnings, const Steel& steel, const std::string& shown, const Network* network);

// A temperature a program heats to (`what`, e.g. "--peak 1273"): the checks of
// a schedule point, and a peak at or below Ac1, where no austenite forms.
void warn_peak(Warnings& warnings, const std::string& what, double peak_C, double ac1, const Network* network);

// A schedule as the run has read it, before the model starts (a file is read
// once: the warnings look at these points and the run walks them). `tags[k]`
// is the place of point k: the line its last value stood on in a file, its
// number from 1 in a schedule made from text. `unread` holds the findings of
// the lines that left values unread (tagged with their line).
struct ReadSchedule {
  std::vector<SchedulePoint> points;
  std::vector<long> tags;
  std::vector<Finding> unread;
};

// The finding of a schedule line read for a point that left values unread,
// tagged with its line; none when it left none.
std::optional<Finding> unread_point_values(const FreeFormReader::Extent& extent);

// How the warnings name the places of a schedule: `shown` ("temperature",
// "--schedule") and the word of a place ("line", "point").
struct SchedulePlaces {
  std::string shown;
  std::string place = "line";
  std::string at(long tag) const;  // "temperature: line 5", "--schedule: point 5"; `shown` alone for tag <= 0
};

// The plausibility of a schedule before the run: each point goes to the checks
// of the run (tagged with its place), and so do the values a line leaves
// unread. A kind of finding that recurs is said once, at its first place, with
// the number of its other places.
struct SchedulePreview {
  std::optional<long> first_tag_above_ac1;  // where the run will first need the network
};
SchedulePreview preview_schedule(Warnings& warnings, const ReadSchedule& schedule, const SchedulePlaces& places,
                                 double ac1, RunChecks& checks);

}  // namespace austenite
