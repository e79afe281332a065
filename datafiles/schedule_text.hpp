#pragma once
// Schedules in segments, the way furnaces and dilatometers are programmed:
//
//   "heat 10 K/s to 850; hold 10 min; cool 20 K/s to 300; quench"
//
// Segments are separated by semicolons or line ends; words are read without
// regard to case. The forms:
//   start at T        the starting temperature (only as the first segment;
//                     without it a schedule starts at 0 s and 20 degC)
//   heat R to T       a ramp at the rate R up to T
//   heat to T in D    a ramp to T taking the time D
//   cool R to T       a ramp at the rate R down to T
//   cool to T in D    a ramp down to T taking the time D
//   hold D            the time D at the temperature reached
//   quench            a ramp at the quench rate down to the quench temperature
// with temperatures in degC ("850", "850 C", "850 degC" and "850 °C" alike),
// rates in K/s or K/min (or degC/s, degC/min), times in s, min or h. A rate or
// a time always carries its unit. A segment that cannot be read is refused
// with its number and its words: an unknown word, a rate or time of zero or
// less, a heating that does not rise or a cooling that does not fall, a hold
// without its time.
//
// schedule_points() writes the corners and points between them: on a ramp
// one point per `ramp_step_K` at most (the ramp cut into equal parts), on a
// hold one per `hold_step_s` at most, each corner exactly where the segments
// put it. A run from these points is the run of the same points written to a
// schedule file (write_schedule_file writes them at full precision), so that
// `morvane --schedule TEXT` equals `morvane` on the file `morvane-schedule`
// writes.

#include "datafiles/io_error.hpp"
#include "model/schedule.hpp"

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace austenite {

// A schedule text that cannot be read. source() names where the text came
// from (an option, a column of a history), detail() says which segment and why.
class ScheduleTextError : public IoError {
 public:
  using IoError::IoError;
};

enum class SegmentKind { heat, cool, hold, quench };

struct ScheduleSegment {
  SegmentKind kind = SegmentKind::hold;
  // A ramp: the temperature it ends at (degC) and either its rate (K/s, above
  // zero) or its duration (s, above zero); the other is zero.
  double to_C = 0.0;
  double rate_K_per_s = 0.0;
  double duration_s = 0.0;  // a ramp by its duration, or a hold
  std::string text;         // the segment as written, for messages
  int number = 0;           // its place in the text, from 1
};

struct SegmentedSchedule {
  double start_C = 20.0;  // degC, at 0 s
  std::vector<ScheduleSegment> segments;
};

// Where the points go and what a quench is.
struct SchedulePointOptions {
  double ramp_step_K = 1.0;           // K between points on a ramp, above zero
  double hold_step_s = 1.0;           // s between points on a hold, above zero
  double quench_rate_K_per_s = 300.0; // the quench's rate, as --quench-rate
  double quench_to_C = 20.0;          // the quench's end, as --quench-temperature
};

// The most points a schedule text may make: a hold of 100 days at 1 s. More is
// refused with the advice to give a coarser step.
inline constexpr std::size_t most_schedule_points = std::size_t{10} * 1000 * 1000;

// The spacing of points as written on a command line: "2 K", "10 s" or both,
// separated by a comma ("2 K, 10 s"; units K on ramps and s, min or h on
// holds). Sets what it names in `options`; throws ScheduleTextError naming
// `source`.
void parse_schedule_step(std::string_view text, SchedulePointOptions& options, const std::string& source);

// Reads the segments of `text`. `source` names the text in messages (for
// example "--schedule"). Throws ScheduleTextError.
SegmentedSchedule parse_schedule_text(std::string_view text, const std::string& source);

// The points of a schedule in segments, as described above. Throws
// ScheduleTextError where a segment does not follow from the temperature
// before it (a heating that does not rise, a quench from below its end) or
// where the points would be more than most_schedule_points.
std::vector<SchedulePoint> schedule_points(const SegmentedSchedule& schedule, const SchedulePointOptions& options,
                                           const std::string& source);

// Both at once.
std::vector<SchedulePoint> schedule_from_text(std::string_view text, const SchedulePointOptions& options,
                                              const std::string& source);

// The points as a "temperature" file: one "time temperature" line per point
// at full precision (the shortest text that reads back as the same double),
// then the terminator "-1 0".
void write_schedule_file(std::ostream& out, const std::vector<SchedulePoint>& points);

}  // namespace austenite
