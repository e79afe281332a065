#include "studies/checked_run.hpp"

#include "model/hardness.hpp"
#include "numtext/numtext.hpp"
#include "studies/quench.hpp"

#include <algorithm>

namespace austenite {

const FindingGroup* Findings::add(Finding finding) {
  for (FindingGroup& g : groups_) {
    if (g.first.code == finding.code) {
      ++g.count;
      g.last_tag = finding.tag;
      return nullptr;
    }
  }
  const long tag = finding.tag;
  groups_.push_back({std::move(finding), 1, tag});
  return &groups_.back();
}

const FindingGroup* Findings::group(FindingCode code) const {
  for (const FindingGroup& g : groups_) {
    if (g.first.code == code) return &g;
  }
  return nullptr;
}

RunChecks::RunChecks(const Steel& steel, const Network* network, bool resolved)
    : steel_list_(check_steel_plausibility(steel, network)),
      points_(steel.ac1, network),
      run_(steel.ac1, start_sum(steel)),
      resolved_(resolved) {
  for (Finding& f : steel_list_) {
    f.tag = no_point_tag;
    steel_.add(f);
  }
}

void RunChecks::point(long tag, double time, double temperature) {
  for (Finding& f : points_.point(time, temperature)) {
    f.tag = tag;
    schedule_.add(std::move(f));
  }
}

const FindingGroup* RunChecks::interval(const State& from, const State& reached, long from_tag, long to_tag) {
  if (auto f = run_.interval(from.stage, from, reached, from_tag, to_tag)) return schedule_.add(std::move(*f));
  return nullptr;
}

void RunChecks::end(const State& final_state, long tag, const std::string& coarse_hint) {
  run_.result(final_state, tag);
  if (auto f = run_.bad_results()) schedule_.add(std::move(*f));
  if (!resolved_) {
    if (auto f = run_.coarse_intervals()) {
      f->message += coarse_hint;
      schedule_.add(std::move(*f));
    }
  }
}

std::optional<RunChecks::SparseRows> RunChecks::sparse_rows() const {
  if (!resolved_) return std::nullopt;
  const std::optional<Finding> coarse = run_.coarse_intervals();
  if (!coarse) return std::nullopt;
  return SparseRows{run_.coarse_count(), coarse->tag};
}

const FindingGroup* RunChecks::quench(double v1_K_per_s, std::optional<double> cooling_K_per_s,
                                      const std::string& whose) {
  if (!cooling_K_per_s || !(*cooling_K_per_s < v1_K_per_s)) return nullptr;
  const double cooling = *cooling_K_per_s;
  return schedule_.add(Finding{FindingCode::quench_slower_than_v1, cooling,
                               whose + " is " + csv_number(cooling) + " K/s, slower than V1 = " +
                                   csv_number(v1_K_per_s) +
                                   " K/s: ferrite, pearlite or bainite would form on the way down, which the "
                                   "quench does not model; its martensite and hardness are then too high"});
}

ScheduleOutcome run_checked(const Steel& steel, const std::shared_ptr<const Network>& network,
                            const CheckedRunOptions& options, std::span<const double> time,
                            std::span<const double> temperature, RunChecks& checks) {
  ScheduleOptions walk;
  walk.resolution = options.resolution;
  walk.events = options.events;
  walk.keep_points = options.keep_points;
  walk.cooling = options.cooling;
  if (options.cooling) checks.cooling_is_followed();
  walk.expansion = options.expansion;
  if (options.stop != nullptr) walk.on_state = [stop = options.stop](const State&) { stop_if_requested(stop); };
  std::size_t passed = 0;  // points the run has passed
  // The checks of point k, then those of the interval that reached it.
  walk.on_point = [&](std::size_t k, const State& from, const State& reached) {
    stop_if_requested(options.stop);
    ++passed;
    const long tag = options.first_tag + static_cast<long>(k);
    checks.point(tag, time[k], temperature[k]);
    checks.interval(from, reached, tag - 1, tag);
  };
  ScheduleOutcome run;
  try {
    run = walk_schedule(steel, NetworkSource(network), walk, time, temperature);
  } catch (const EquilibriumRangeError& e) {
    if (!options.equilibrium) throw;
    const std::size_t at = std::min(passed, time.size() - 1);
    throw uncovered_equilibrium(*options.equilibrium, e, options.heading_for ? options.heading_for(at) : "");
  }
  if (options.quench_rate_K_per_s) {
    ThermalSummary thermal(steel.ac1);
    for (std::size_t k = 0; k < time.size(); ++k) thermal.see(time[k], temperature[k]);
    const double v1 = critical_rate_for(steel, thermal.peak_C(), thermal.time_above_ac1_s()) / seconds_per_hour;
    const std::optional<double> own = thermal.cooling_at_700_K_per_s();
    checks.quench(v1, own ? *own : *options.quench_rate_K_per_s, own ? options.own_cooling : "--quench-rate");
  }
  const long last_tag = options.first_tag + static_cast<long>(time.size()) - 1;
  if (options.cooling && run.final.hardness_carbon_capped) {
    checks.add(Finding{FindingCode::hardness_carbon_capped, hardness_carbon_cap,
                       "the austenite a product formed from held more than " + csv_number(hardness_carbon_cap) +
                           " wt.% carbon: its hardness takes the carbon capped at that (the linear formulas "
                           "overshoot beyond it; docs/cooling.md)",
                       SteelField::carbon, last_tag});
  }
  checks.end(run.final, last_tag, options.coarse_hint);
  return run;
}

CheckedFeed::CheckedFeed(const Steel& steel, const std::shared_ptr<const Network>& network,
                         const std::optional<Resolution>& resolution, std::string coarse_hint)
    : checks_(steel, network.get(), resolution.has_value()),
      coarse_hint_(std::move(coarse_hint)),
      last_(starting_state(steel)),
      steel_(steel) {
  if (resolution) {
    resolved_.emplace(steel, NetworkSource(network), *resolution);
  } else {
    plain_.emplace(steel, NetworkSource(network));
  }
}

CheckedFeed::CheckedFeed(const Steel& steel, const std::shared_ptr<const Network>& network, std::optional<Run> plain,
                         std::optional<ResolvedRun> resolved, const State& last, std::string coarse_hint)
    : plain_(std::move(plain)),
      resolved_(std::move(resolved)),
      checks_(steel, network.get(), resolved_.has_value()),
      coarse_hint_(std::move(coarse_hint)),
      last_(last),
      steel_(steel) {
  if (resolved_ ? resolved_->run().cooling() : plain_->cooling()) checks_.cooling_is_followed();
}

void CheckedFeed::set_cooling(const CoolingOptions& options) {
  if (resolved_) {
    resolved_->set_cooling(options);
  } else {
    plain_->set_cooling(options);
  }
  checks_.cooling_is_followed();
}

void CheckedFeed::set_expansion(const Expansion& expansion, std::optional<double> start_temperature_C) {
  dilatation_.emplace(steel_, expansion);
  if (start_temperature_C) dilatation_->set_start_temperature(*start_temperature_C);
}

State CheckedFeed::feed(double time, double temperature) {
  if (dilatation_ && !dilatation_->start_temperature()) dilatation_->set_start_temperature(temperature);
  State reached = resolved_ ? resolved_->feed(time, temperature) : plain_->feed(time, temperature);
  if (dilatation_) dilatation_->fill(reached);
  const long tag = fed_++;
  checks_.point(tag, time, temperature);
  checks_.interval(last_, reached, tag - 1, tag);
  last_ = reached;
  return reached;
}

State CheckedFeed::finish() {
  State final_state = resolved_ ? resolved_->finish() : plain_->finish();
  if (dilatation_) dilatation_->fill(final_state);
  checks_.end(final_state, fed_ - 1, coarse_hint_);
  return final_state;
}

bool CheckedFeed::finished() const { return resolved_ ? resolved_->run().finished() : plain_->finished(); }

std::vector<SaidFinding> point_findings(const RunChecks& checks) {
  std::vector<SaidFinding> out;
  const auto say = [&](const FindingGroup& g) {
    const Finding& f = g.first;
    std::string m = f.tag < 0 ? f.message : "point " + std::to_string(f.tag) + ": " + f.message;
    // Findings of the steel have no point: the others are more of its values.
    const char* others = f.tag < 0 ? " more like it" : g.more() == 1 ? " more point" : " more points";
    if (g.more() > 0) m += " (and " + std::to_string(g.more()) + others + ")";
    out.push_back({f.code, std::move(m)});
  };
  for (const FindingGroup& g : checks.steel().groups()) say(g);
  for (const FindingGroup& g : checks.schedule().groups()) say(g);
  return out;
}

std::vector<std::string> point_messages(const RunChecks& checks) {
  std::vector<std::string> out;
  for (SaidFinding& f : point_findings(checks)) out.push_back(std::move(f.message));
  return out;
}

}  // namespace austenite
