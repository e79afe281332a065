#pragma once
// One whole schedule through the engine, as the Python module hands it over:
// arrays of times and temperatures in, one state per point out, with the row
// convention of the full-precision results of the morvane program (point k
// carries the state the run reached at it, the last point the final state, the
// fractions recomputed at its temperature).

#include "model/engine.hpp"
#include "micro/network.hpp"
#include "model/resolve.hpp"
#include "model/schedule.hpp"
#include "studies/stop.hpp"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace austenite {

struct ScheduleResult {
  std::vector<State> states;          // one per point
  std::vector<std::string> messages;  // the model's console lines, the final fraction last
  // Input that runs but is probably a mistake (model/plausibility.hpp): the
  // steel's values, the schedule's points ("point K: ..."), a cooling after
  // austenite formed, coarse intervals of an unresolved run.
  std::vector<std::string> warnings;
};

// Runs the schedule unresolved when `resolution` is empty. A schedule that
// check_schedule (model/schedule.hpp) refuses is a std::invalid_argument with
// its message. Stopped at the next point once `stop` is raised.
// With `cooling`, the cooling after the peak is followed (Run::set_cooling).
ScheduleResult run_schedule(const Steel& steel, const std::shared_ptr<const Network>& network,
                            const std::optional<Resolution>& resolution, std::span<const double> time,
                            std::span<const double> temperature, const StopFlag* stop = nullptr,
                            const std::optional<CoolingOptions>& cooling = std::nullopt);

}  // namespace austenite
