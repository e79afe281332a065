#pragma once
// The part of a schedule interval that lies above the lower critical temperature.
//
// An interval runs from (time, temp) to (nexttime, nexttemp), temperatures in
// deg C, times in s. Exactly one case applies:
//   none     temp <= ae1 and nexttemp <= ae1: nothing above ae1;
//   rising   temp <= ae1 < nexttemp: from ae1 up to nexttemp;
//   falling  nexttemp < ae1 < temp: from temp down to ae1;
//   above    temp > ae1 and nexttemp >= ae1: the whole interval.
// The duration of a partial part is the time span scaled by the share of the
// temperature span, the quotient formed first. `absolute_duration` takes
// |nexttime - time| for a whole interval whose time falls (the third stage's rule).

#include <cmath>

namespace austenite {

enum class ClipCase { none, rising, falling, above };

struct ProcessedPart {
  ClipCase kind = ClipCase::none;
  double inctemp = 0.0;  // K, temperature change over the part (not set for none)
  double inctime = 0.0;  // s, duration of the part (not set for none)
  double start = 0.0;    // deg C, temperature at which the part starts
};

inline ProcessedPart clip_interval(double time, double temp, double nexttime, double nexttemp, double ae1,
                                   bool absolute_duration) {
  ProcessedPart part;
  if (temp <= ae1 && nexttemp <= ae1) return part;
  if (temp <= ae1) {
    part.kind = ClipCase::rising;
    part.inctemp = nexttemp - ae1;
    part.inctime = ((nexttemp - ae1) / (nexttemp - temp)) * (nexttime - time);
    part.start = ae1;
  } else if (nexttemp < ae1) {
    part.kind = ClipCase::falling;
    part.inctemp = ae1 - temp;
    part.inctime = ((ae1 - temp) / (nexttemp - temp)) * (nexttime - time);
    part.start = temp;
  } else {
    part.kind = ClipCase::above;
    part.inctemp = nexttemp - temp;
    part.inctime = absolute_duration ? std::fabs(nexttime - time) : nexttime - time;
    part.start = temp;
  }
  return part;
}

}  // namespace austenite
