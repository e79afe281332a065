#pragma once
// The checked run: the one place where the checks around a run of the model
// are assembled and its findings gathered, for every front end (morvane, the
// batch, the Python module, the C interface).
//
// A run's checks are, in this order (model/plausibility.hpp has each check
// and its thresholds):
//   - the steel's plausibility (its lengths, composition, Ac1, table), once;
//   - each point of the schedule alone: a time going back, a temperature above
//     the melting point of iron or, above Ac1, outside the network's range;
//   - each interval with the state it reached: a cooling after austenite
//     formed;
//   - at the end, the final state (a fraction outside 0 to 1, or a sum off the
//     steel's) and, for a run that is not resolved, the intervals above Ac1
//     written too coarsely;
//   - with a quench, the cooling against the critical rate V1.
// Findings are gathered by kind (their FindingCode): the first finding of a
// kind with its tag (the front end's name for a point: a line, an index), how
// many there were and the tag of the last. Each front end words the groups as
// it always has (a file's lines, "point K", a history's id); nothing here
// stops a run or changes a result.
//
//   RunChecks        the checks and their findings, fed by whoever walks the run
//   run_checked()    a schedule at hand through the model with its checks
//   CheckedFeed      the same, fed point by point (the C interface, FE codes)

#include "datafiles/equilibrium_choice.hpp"
#include "model/dilatation.hpp"
#include "model/engine.hpp"
#include "model/plausibility.hpp"
#include "model/resolve.hpp"
#include "model/schedule.hpp"
#include "studies/stop.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace austenite {

// The findings of one kind: the first, how many in all, the last one's tag.
struct FindingGroup {
  Finding first;
  long count = 1;
  long last_tag = 0;
  long more() const { return count - 1; }
};

// Findings by kind, in the order each kind was first found.
class Findings {
 public:
  // Adds `finding` to the group of its code; the group when this finding
  // opened it, null when it joined one.
  const FindingGroup* add(Finding finding);
  const std::vector<FindingGroup>& groups() const { return groups_; }
  const FindingGroup* group(FindingCode code) const;
  bool empty() const { return groups_.empty(); }

 private:
  std::vector<FindingGroup> groups_;
};

// Tags of findings that belong to no point (the steel's values).
inline constexpr long no_point_tag = -1;

class RunChecks {
 public:
  // `network` (may be null: no range to compare with) is the one the run
  // evaluates; a resolved run steps finely whatever the schedule's spacing
  // and has no coarse intervals.
  RunChecks(const Steel& steel, const Network* network, bool resolved);

  // The steel's findings, in the order of "inputfile3", each with tag
  // no_point_tag: every one, and grouped by kind.
  const std::vector<Finding>& steel_list() const { return steel_list_; }
  const Findings& steel() const { return steel_; }

  // A point of the schedule, checked alone.
  void point(long tag, double time, double temperature);
  // The interval from the point tagged `from_tag` (state `from`) that reached
  // the one tagged `to_tag` (state `reached`). The group when it opened one.
  const FindingGroup* interval(const State& from, const State& reached, long from_tag, long to_tag);
  // After the last point: the final state, reached at the point tagged
  // `tag`, then the coarse intervals (their message ending in `coarse_hint`,
  // how the front end resolves a run).
  void end(const State& final_state, long tag, const std::string& coarse_hint);
  // A quench that assumes a cooling at least as fast as the critical rate V1
  // (K/s, at 700 degC): a cooling (K/s) slower is a finding; `whose` names it
  // ("--quench-rate", "the schedule's cooling through 700 degC"). None: no
  // cooling is known. The group when it opened one.
  const FindingGroup* quench(double v1_K_per_s, std::optional<double> cooling_K_per_s, const std::string& whose);
  // A run that follows the cooling (the products on cooling): a cooling after
  // austenite formed is then no finding.
  void cooling_is_followed() { run_.cooling_is_followed(); }
  // A resolved run's rows at the caller's points, where those are coarse
  // above Ac1 (as a run that is not resolved would warn): how many intervals,
  // and the tag of the end of the widest. None for a run that is not resolved
  // or a fine schedule.
  struct SparseRows {
    long intervals = 0;
    long tag = 0;
  };
  std::optional<SparseRows> sparse_rows() const;
  // A finding of the front end's own about the schedule (its file's lines).
  void add(Finding finding) { schedule_.add(std::move(finding)); }

  // Everything found about the schedule and the run, by kind.
  const Findings& schedule() const { return schedule_; }

 private:
  std::vector<Finding> steel_list_;
  Findings steel_;
  ScheduleCheck points_;
  RunCheck run_;
  bool resolved_;
  Findings schedule_;
};

// How run_checked() walks: the schedule walk's options and the checks'.
struct CheckedRunOptions {
  std::optional<Resolution> resolution;  // resolved when set
  EventSink* events = nullptr;           // the model's console lines; may be null
  bool keep_points = true;               // the state of every point (ScheduleOutcome::points)
  // Looked at in every processed state (a resolved interval is up to
  // millions of them), not only at the caller's points.
  const StopFlag* stop = nullptr;
  long first_tag = 0;                    // the tag of point 0 (point k is first_tag + k)
  std::string coarse_hint;               // see RunChecks::end
  // Where the steel's equilibrium table came from: a temperature the table
  // does not cover is then an IoError naming its file and the point the run
  // was heading for (`heading_for(k)`, "on the way to point 3 ..."). None: the
  // EquilibriumRangeError passes as it is.
  std::optional<EquilibriumChoice> equilibrium;
  std::function<std::string(std::size_t k)> heading_for;
  // A quench of the final state, which assumes a cooling fast enough for
  // martensite alone: the schedule's own cooling through 700 degC (named
  // `own_cooling`) where it has one, else this rate (K/s, named
  // "--quench-rate"), against the critical rate V1 of the steel austenitised
  // along the schedule (RunChecks::quench). None: no quench.
  std::optional<double> quench_rate_K_per_s;
  std::string own_cooling = "the schedule's cooling through 700 degC";
  // The cooling half (Run::set_cooling) when set: a cooling after austenite
  // formed is then no finding, and a hardness whose carbon was capped is.
  std::optional<CoolingOptions> cooling;
  // The dilatation of every state with these coefficients (ScheduleOptions::expansion).
  std::optional<Expansion> expansion;
};

// The schedule time[k], temperature[k] (check_schedule's business, done by
// the caller) through the model over `network`, with every check of
// `checks` (made for this steel and network): its points, intervals and end.
// The findings made before a failure stay in `checks`.
ScheduleOutcome run_checked(const Steel& steel, const std::shared_ptr<const Network>& network,
                            const CheckedRunOptions& options, std::span<const double> time,
                            std::span<const double> temperature, RunChecks& checks);

// A run fed point by point with the same checks: each point is checked and
// its interval too, and finish() makes the end's checks. Tags are the points'
// indices from 0, in the order fed. Copies continue independently, checks
// included.
class CheckedFeed {
 public:
  // Resolved when `resolution` is set. SteelError, invalid resolution: as Run
  // and ResolvedRun.
  CheckedFeed(const Steel& steel, const std::shared_ptr<const Network>& network,
              const std::optional<Resolution>& resolution, std::string coarse_hint);
  // A run at its point (loaded from its bytes), `last` the state of its last
  // point: the checks start there afresh.
  CheckedFeed(const Steel& steel, const std::shared_ptr<const Network>& network, std::optional<Run> plain,
              std::optional<ResolvedRun> resolved, const State& last, std::string coarse_hint);

  // The cooling half (Run::set_cooling), before the first point: a cooling
  // after austenite formed is then followed, no finding.
  void set_cooling(const CoolingOptions& options);

  State feed(double time, double temperature);
  State finish();
  bool finished() const;

  // The dilatation of every state from here on (model/dilatation.hpp), with
  // these coefficients (check_expansion): against the starting structure at
  // `start_temperature_C` where given (a run continued from its bytes), else at
  // the next point's temperature.
  void set_expansion(const Expansion& expansion, std::optional<double> start_temperature_C = std::nullopt);
  const std::optional<DilatationReference>& dilatation() const { return dilatation_; }

  const std::optional<Run>& plain() const { return plain_; }
  const std::optional<ResolvedRun>& resolved() const { return resolved_; }
  const RunChecks& checks() const { return checks_; }

 private:
  std::optional<Run> plain_;
  std::optional<ResolvedRun> resolved_;
  RunChecks checks_;
  std::string coarse_hint_;
  long fed_ = 0;      // points fed
  State last_;        // the state of the last point fed
  std::optional<DilatationReference> dilatation_;
  Steel steel_;       // for the dilatation's starting structure
};

// The findings of a run said point by point, as the Python module and the C
// interface say them: the steel's first, each kind once ("more like it" for
// the steel's others), then the schedule's, "point K: " in front of a
// finding at a point and " (and N more point(s))" after it.
struct SaidFinding {
  FindingCode code;
  std::string message;
};
std::vector<SaidFinding> point_findings(const RunChecks& checks);
std::vector<std::string> point_messages(const RunChecks& checks);  // their messages

}  // namespace austenite
