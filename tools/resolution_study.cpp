// resolution_study: the convergence study behind default_resolution().
//
// A resolved run inserts points so that every processed interval above Ac1
// spans at most a temperature step and a time step, each divided into a number
// of sub-steps, and begins every stage with the time step halved a number of
// times. This program runs the shipped steels of examples/ along their shipped
// schedules, along heatings at 0.1 to 1000 K/s (points 10 K apart up to
// 950 degC, then a hold of 60 s given as one interval) and along intercritical
// holds (the same heatings up to 760 degC, held there with points 20, 100 and
// 600 s into the hold), on a grid of steps, sub-steps and halvings.
//
// A setting passes when halving both steps moves the temperatures at which
// 1 %, 50 % and 99 % austenite are first reached by less than 0.5 K and the
// fraction of every phase at every point of the schedule by less than 0.02, in
// every case, and when a run at a sixteenth of its steps agrees with it within
// the same limits (halving alone is blind where a too coarse step saturates).
// Among the settings that pass, the one with the least work (sub-steps plus
// intervals, summed over the cases) is the default.
//
//   resolution_study [--examples DIR] [--jobs N] [--out DIR]
//
// Prints the cheapest settings, the chosen one and its figures case by case;
// with --out also writes "resolution_grid.csv" (every setting with its halving
// figures), "resolution_cases.csv" (the chosen setting case by case, against
// its halving and against a sixteenth of its steps) and
// "resolution_spacing.csv" (the temperatures of 1, 50 and 99 % austenite on
// the 0.45 C steel at 1 K/s against the spacing of the points, unresolved and
// resolved at the defaults), which tools/plot_resolution.py draws. Exit status
// 0 when default_resolution() and front_start_halvings are the chosen setting.
// The runs are deterministic: the same figures on any number of jobs.

#include "datafiles/atomic_file.hpp"
#include "apps/frontend/cli.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"
#include "datafiles/network_choice.hpp"
#include "numtext/numtext.hpp"
#include "studies/parallel.hpp"
#include "model/resolve.hpp"
#include "model/schedule.hpp"
#include "datafiles/steel_files.hpp"
#include "carbon/carbon.hpp"
#include "carbon/equilibrium.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace austenite {
namespace {

namespace fs = std::filesystem;

using Point = SchedulePoint;

struct Case {
  std::string name;
  const Steel* steel;
  std::vector<Point> points;
};

// The austenite fractions whose temperatures are compared.
const std::vector<double> thresholds{austenite_start_level, austenite_half_level, austenite_finish_level};
constexpr double temperature_tolerance = 0.5;                 // K
constexpr double fraction_tolerance = 0.02;

struct Outcome {
  std::vector<State> reported;      // at the schedule's points, the last one the final state
  std::array<double, 3> crossing{};  // deg C, NaN where never reached
  long intervals = 0;
  long substeps = 0;  // sub-steps of the model, all intervals together
  double seconds = 0.0;
  long work() const { return substeps + intervals; }
};

// A resolved run's setting: the steps and sub-steps, and the halvings of the
// time step at a front's start.
struct Setup {
  Resolution resolution;
  int halvings = front_start_halvings;
};

Outcome run_case(const Case& c, const std::shared_ptr<const Network>& network, const std::optional<Setup>& r) {
  ScheduleOptions options;
  options.austenite_levels = thresholds;
  if (r) {
    options.resolution = r->resolution;
    options.front_start_halvings = r->halvings;
  }
  const auto start = std::chrono::steady_clock::now();
  ScheduleOutcome run = walk_schedule(*c.steel, NetworkSource(network), options, c.points);
  Outcome out;
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.reported = std::move(run.points);
  out.intervals = run.intervals;
  out.substeps = run.substeps;
  for (std::size_t k = 0; k < thresholds.size(); ++k) {
    const std::optional<Crossing>& crossing = run.austenite_crossings[k];
    out.crossing[k] = crossing ? crossing->temperature_C : std::numeric_limits<double>::quiet_NaN();
  }
  return out;
}

struct Difference {
  double temperature = 0.0;  // K, largest move of a crossing temperature (infinite: reached in one run only)
  double fraction = 0.0;     // largest move of a fraction at a reported point
};

Difference difference(const Outcome& a, const Outcome& b) {
  Difference d;
  for (std::size_t k = 0; k < thresholds.size(); ++k) {
    const bool ra = !std::isnan(a.crossing[k]);
    const bool rb = !std::isnan(b.crossing[k]);
    if (ra != rb) d.temperature = std::numeric_limits<double>::infinity();
    if (ra && rb) d.temperature = std::max(d.temperature, std::fabs(a.crossing[k] - b.crossing[k]));
  }
  for (std::size_t k = 0; k < a.reported.size(); ++k) {
    const State& x = a.reported[k];
    const State& y = b.reported[k];
    d.fraction = std::max({d.fraction, std::fabs(x.austenite - y.austenite), std::fabs(x.pearlite - y.pearlite),
                           std::fabs(x.ferrite - y.ferrite)});
  }
  return d;
}

void merge(Difference& into, const Difference& d) {
  into.temperature = std::max(into.temperature, d.temperature);
  into.fraction = std::max(into.fraction, d.fraction);
}

bool passes(const Difference& d) { return d.temperature < temperature_tolerance && d.fraction < fraction_tolerance; }

// ---- the schedules ----

// Points every `step` K from the last point to `to` at `rate` K/s.
void heat(std::vector<Point>& points, double to, double rate, double step) {
  const auto [t0, temp0] = points.back();
  const long count = std::lround(std::fabs(to - temp0) / step);
  for (long k = 1; k <= count; ++k) {
    const double temp = temp0 + (to - temp0) * static_cast<double>(k) / static_cast<double>(count);
    points.push_back({t0 + std::fabs(temp - temp0) / rate, temp});
  }
}

// Points every `step` s for `length` s at the last point's temperature.
void hold(std::vector<Point>& points, double length, double step) {
  const auto [t0, temp0] = points.back();
  const long count = std::max(1L, std::lround(length / step));
  for (long k = 1; k <= count; ++k) points.push_back({t0 + length * static_cast<double>(k) / static_cast<double>(count), temp0});
}

std::vector<Point> read_schedule(const fs::path& file) {
  std::ifstream in = open_input(file, file.string());
  FreeFormReader reader(in, file.string());
  std::vector<Point> points;
  for (;;) {
    double t = 0.0, temp = 0.0;
    reader.read(t, temp);
    if (t < 0.0) return points;
    points.push_back({t, temp});
  }
}

constexpr std::array<double, 5> heating_rates{0.1, 1.0, 10.0, 100.0, 1000.0};  // K/s

std::string rate_text(double rate) { return significant(rate, 6) + "Ks"; }

std::vector<Case> study_cases(const fs::path& examples, const std::map<std::string, Steel>& steels) {
  std::vector<Case> cases;
  for (const auto& [name, steel] : steels) {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(examples / name)) {
      if (fs::exists(entry.path() / "temperature")) folders.push_back(entry.path());
    }
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
      cases.push_back(Case{name + "/" + folder.filename().string(), &steel, read_schedule(folder / "temperature")});
    }
    for (const double rate : heating_rates) {
      std::vector<Point> heating{{0.0, 20.0}, {580.0 / rate, 600.0}};
      heat(heating, 950.0, rate, 10.0);
      hold(heating, 60.0, 60.0);
      cases.push_back(Case{name + "/heat-" + rate_text(rate), &steel, heating});
      // Points 20, 100 and 600 s into the hold: each a long interval, so that
      // the time step matters.
      std::vector<Point> intercritical{{0.0, 20.0}, {580.0 / rate, 600.0}};
      heat(intercritical, 760.0, rate, 10.0);
      const double start = intercritical.back().time_s;
      for (const double t : {20.0, 100.0, 600.0}) intercritical.push_back({start + t, 760.0});
      cases.push_back(Case{name + "/hold-760C-" + rate_text(rate), &steel, intercritical});
    }
  }
  return cases;
}

// ---- the grid ----

// Steps halve from level to level; sub-steps and the halvings at a front's
// start are lists of their own.
constexpr int step_levels = 8;
constexpr double coarsest_step_K = 8.0;
constexpr double coarsest_step_s = 64.0;
constexpr std::array<int, 6> substep_counts{1, 2, 5, 10, 20, 50};
constexpr std::array<int, 6> halvings_counts{0, 4, 8, 10, 12, 16};

Setup at_level(int level_K, int level_s, int substeps, int halvings) {
  return Setup{Resolution{std::ldexp(coarsest_step_K, -level_K), std::ldexp(coarsest_step_s, -level_s), substeps},
               halvings};
}

using RunKey = std::tuple<int, int, int, int, std::size_t>;  // level_K, level_s, substeps, halvings, case

class RunTable {
 public:
  RunTable(const std::vector<Case>& cases, std::shared_ptr<const Network> network, int jobs)
      : cases_(cases), network_(std::move(network)), jobs_(jobs) {}

  // Runs every key not yet run, on the jobs.
  void run_all(const std::vector<RunKey>& keys) {
    std::vector<RunKey> todo;
    for (const RunKey& key : keys) {
      if (!done_.count(key) && std::find(todo.begin(), todo.end(), key) == todo.end()) todo.push_back(key);
    }
    std::vector<Outcome> results(todo.size());
    parallel_for(todo.size(), static_cast<unsigned>(jobs_), [&](std::size_t k) {
      const auto& [lk, ls, n, h, c] = todo[k];
      results[k] = run_case(cases_[c], network_, at_level(lk, ls, n, h));
    });
    for (std::size_t k = 0; k < todo.size(); ++k) done_.emplace(todo[k], std::move(results[k]));
  }

  const Outcome& at(const RunKey& key) const { return done_.at(key); }

 private:
  const std::vector<Case>& cases_;
  std::shared_ptr<const Network> network_;
  int jobs_;
  std::map<RunKey, Outcome> done_;
};

struct Setting {
  int level_K, level_s, substeps, halvings;
  long work = 0;
  double seconds = 0.0;
  Difference halving;
  std::string worst_case;  // the case with the largest move relative to the tolerances
};

std::string fixed(double value, int decimals) { return std::isinf(value) ? "inf" : fixed_number(value, decimals); }

// ---- the spacing table ----

struct SpacingRow {
  double spacing;
  std::array<double, 3> unresolved, resolved;
};

std::vector<SpacingRow> spacing_table(const Steel& steel, const std::shared_ptr<const Network>& network) {
  std::vector<SpacingRow> rows;
  for (const double spacing : {0.5, 1.0, 2.0, 5.0, 10.0, 25.0, 50.0, 100.0}) {
    std::vector<Point> points{{0.0, 20.0}, {580.0, 600.0}};
    heat(points, 1000.0, 1.0, spacing);
    hold(points, 60.0, 60.0);
    const Case c{"spacing", &steel, points};
    rows.push_back(SpacingRow{spacing, run_case(c, network, std::nullopt).crossing,
                              run_case(c, network, Setup{default_resolution()}).crossing});
  }
  return rows;
}

int study(const fs::path& examples, int jobs, const std::optional<fs::path>& out_dir) {
  // The folder of the tables is there before minutes of runs, not found missing after them.
  if (out_dir) {
    std::error_code ec;
    fs::create_directories(*out_dir, ec);
    if (ec) throw IoError(out_dir->string(), "cannot create the directory: " + ec.message());
  }
  std::map<std::string, Steel> steels;
  for (const char* name : {"c020-lowalloy", "c045-medium"}) {
    steels[name] = read_steel_file(examples / name / "heat-1Ks" / "inputfile3", std::string(name) + "/inputfile3");
  }
  const std::vector<Case> cases = study_cases(examples, steels);
  const std::shared_ptr<const Network> network = default_network();
  RunTable table(cases, network, jobs);

  std::vector<RunKey> keys;
  for (int lk = 0; lk <= step_levels; ++lk) {
    for (int ls = 0; ls <= step_levels; ++ls) {
      for (const int n : substep_counts) {
        for (const int h : halvings_counts) {
          for (std::size_t c = 0; c < cases.size(); ++c) keys.emplace_back(lk, ls, n, h, c);
        }
      }
    }
  }
  table.run_all(keys);

  std::vector<Setting> settings;
  for (int lk = 0; lk < step_levels; ++lk) {
    for (int ls = 0; ls < step_levels; ++ls) {
      for (const int n : substep_counts) {
       for (const int h : halvings_counts) {
        Setting s;
        s.level_K = lk;
        s.level_s = ls;
        s.substeps = n;
        s.halvings = h;
        double worst = -1.0;
        for (std::size_t c = 0; c < cases.size(); ++c) {
          const Outcome& coarse = table.at({lk, ls, n, h, c});
          const Difference d = difference(coarse, table.at({lk + 1, ls + 1, n, h, c}));
          merge(s.halving, d);
          s.work += coarse.work();
          s.seconds += coarse.seconds;
          const double badness = std::max(d.temperature / temperature_tolerance, d.fraction / fraction_tolerance);
          if (badness > worst) {
            worst = badness;
            s.worst_case = cases[c].name;
          }
        }
        settings.push_back(s);
       }
      }
    }
  }
  std::sort(settings.begin(), settings.end(), [](const Setting& a, const Setting& b) { return a.work < b.work; });
  // The halving alone can be blind: where the caller's points are closer than
  // the steps, or where a too coarse step saturates (a whole stage in one
  // sub-step), a setting and its halving agree and both are wrong. So the
  // cheapest setting that passes is also checked against runs at a sixteenth
  // of its steps, with the same tolerances, and passed over if it misses.
  const auto fine_key = [&](const Setting& s, std::size_t c) {
    return RunKey{s.level_K + 4, s.level_s + 4, s.substeps, s.halvings, c};
  };
  auto chosen = settings.end();
  int passed_over = 0;
  for (auto it = settings.begin(); it != settings.end(); ++it) {
    if (!passes(it->halving)) continue;
    std::vector<RunKey> fine;
    for (std::size_t c = 0; c < cases.size(); ++c) fine.push_back(fine_key(*it, c));
    table.run_all(fine);
    Difference against_fine;
    for (std::size_t c = 0; c < cases.size(); ++c) {
      merge(against_fine, difference(table.at({it->level_K, it->level_s, it->substeps, it->halvings, c}),
                                     table.at(fine_key(*it, c))));
    }
    if (passes(against_fine)) {
      chosen = it;
      break;
    }
    ++passed_over;
    const Resolution r = at_level(it->level_K, it->level_s, it->substeps, it->halvings).resolution;
    std::cout << "passed over (halving passes, a sixteenth of the steps moves dT_x by "
              << fixed(against_fine.temperature, 3) << " K, a fraction by " << fixed(against_fine.fraction, 4)
              << "): " << free_number(r.max_step_K) << " K, " << free_number(r.max_step_s) << " s, " << r.substeps
              << " sub-steps, " << it->halvings << " halvings\n";
  }

  long unresolved_work = 0;
  for (const Case& c : cases) unresolved_work += run_case(c, network, std::nullopt).work();

  std::cout << cases.size() << " cases; " << settings.size() << " settings; work of the unresolved runs "
            << unresolved_work << " (sub-steps plus intervals)\n\n";
  std::cout << "Settings that pass, by work (the first ten), and the cheapest of each sub-step count:\n";
  std::cout << "  dT K      dt s    sub-steps halvings       work   time s  halving: dT_x K  fraction  worst case\n";
  const auto print = [&](const Setting& s) {
    const Resolution r = at_level(s.level_K, s.level_s, s.substeps, s.halvings).resolution;
    std::printf("  %-8s  %-7s %9d %8d %10ld %8s  %15s %9s  %s\n", free_number(r.max_step_K).c_str(),
                free_number(r.max_step_s).c_str(), s.substeps, s.halvings, s.work, fixed_number(s.seconds, 2).c_str(),
                fixed(s.halving.temperature, 3).c_str(), fixed(s.halving.fraction, 4).c_str(), s.worst_case.c_str());
  };
  int shown = 0;
  for (const Setting& s : settings) {
    if (passes(s.halving) && shown++ < 10) print(s);
  }
  std::cout << "cheapest per sub-step count, pass or not:\n";
  for (const int n : substep_counts) {
    const auto first = std::find_if(settings.begin(), settings.end(),
                                    [&](const Setting& s) { return s.substeps == n && passes(s.halving); });
    if (first != settings.end()) print(*first);
    else std::cout << "  " << n << " sub-steps: no setting of the grid passes\n";
  }
  if (chosen == settings.end()) {
    std::cout << "\nno setting passes\n";
    return exit_failure;
  }
  const Resolution best = at_level(chosen->level_K, chosen->level_s, chosen->substeps, chosen->halvings).resolution;
  std::cout << "\nchosen: max_step_K = " << free_number(best.max_step_K) << ", max_step_s = "
            << free_number(best.max_step_s) << ", substeps = " << best.substeps
            << ", front_start_halvings = " << chosen->halvings << " (" << passed_over
            << " cheaper settings passed over)\n";

  // The chosen setting case by case, against its halving and against a run at
  // a sixteenth of its steps.
  std::vector<RunKey> fine;
  for (std::size_t c = 0; c < cases.size(); ++c) fine.push_back(fine_key(*chosen, c));
  std::string cases_csv = "case,points,intervals,work,halving_dT_K,halving_fraction,fine_dT_K,fine_fraction,T01_C,T50_C,T99_C\n";
  std::cout << "\n  case                              work   halving dT_x  fraction   vs 1/16 dT_x  fraction   T1 / T50 / T99 degC\n";
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const Outcome& o = table.at({chosen->level_K, chosen->level_s, chosen->substeps, chosen->halvings, c});
    const Difference h =
        difference(o, table.at({chosen->level_K + 1, chosen->level_s + 1, chosen->substeps, chosen->halvings, c}));
    const Difference f = difference(o, table.at(fine[c]));
    std::printf("  %-30s %8ld   %12s %9s   %12s %9s   %s / %s / %s\n", cases[c].name.c_str(), o.work(),
                fixed(h.temperature, 3).c_str(), fixed(h.fraction, 4).c_str(), fixed(f.temperature, 3).c_str(),
                fixed(f.fraction, 4).c_str(), fixed(o.crossing[0], 1).c_str(), fixed(o.crossing[1], 1).c_str(),
                fixed(o.crossing[2], 1).c_str());
    cases_csv += cases[c].name + ',' + std::to_string(cases[c].points.size()) + ',' + std::to_string(o.intervals) + ',' +
                 std::to_string(o.work()) + ',' + csv_number(h.temperature) + ',' + csv_number(h.fraction) + ',' +
                 csv_number(f.temperature) + ',' + csv_number(f.fraction) + ',' + csv_number(o.crossing[0]) + ',' +
                 csv_number(o.crossing[1]) + ',' + csv_number(o.crossing[2]) + '\n';
  }

  const Resolution defaults = default_resolution();
  const bool is_default = defaults.max_step_K == best.max_step_K && defaults.max_step_s == best.max_step_s &&
                          defaults.substeps == best.substeps && front_start_halvings == chosen->halvings;
  std::cout << "\ndefault_resolution() is " << (is_default ? "" : "NOT ") << "the chosen setting (it holds "
            << free_number(defaults.max_step_K) << " K, " << free_number(defaults.max_step_s) << " s, "
            << defaults.substeps << " sub-steps, " << front_start_halvings << " halvings)\n";

  const std::vector<SpacingRow> spacing = spacing_table(steels.at("c045-medium"), network);
  std::cout << "\n0.45 C steel at 1 K/s to 1000 degC: temperatures of 1, 50 and 99 % austenite (degC)\n"
               "  spacing K   unresolved              resolved (defaults)\n";
  std::string spacing_csv = "spacing_K,unresolved_T01_C,unresolved_T50_C,unresolved_T99_C,resolved_T01_C,resolved_T50_C,"
                            "resolved_T99_C\n";
  for (const SpacingRow& row : spacing) {
    std::printf("  %9s   %6s %6s %6s    %6s %6s %6s\n", free_number(row.spacing).c_str(),
                fixed(row.unresolved[0], 1).c_str(), fixed(row.unresolved[1], 1).c_str(),
                fixed(row.unresolved[2], 1).c_str(), fixed(row.resolved[0], 1).c_str(),
                fixed(row.resolved[1], 1).c_str(), fixed(row.resolved[2], 1).c_str());
    spacing_csv += csv_number(row.spacing);
    for (const double t : row.unresolved) spacing_csv += ',' + csv_number(t);
    for (const double t : row.resolved) spacing_csv += ',' + csv_number(t);
    spacing_csv += '\n';
  }

  if (out_dir) {
    std::string grid_csv =
        "max_step_K,max_step_s,substeps,front_start_halvings,work,seconds,halving_dT_K,halving_fraction,passes,"
        "worst_case\n";
    for (const Setting& s : settings) {
      const Resolution r = at_level(s.level_K, s.level_s, s.substeps, s.halvings).resolution;
      grid_csv += csv_number(r.max_step_K) + ',' + csv_number(r.max_step_s) + ',' + std::to_string(s.substeps) + ',' +
                  std::to_string(s.halvings) + ',' +
                  std::to_string(s.work) + ',' + csv_number(s.seconds) + ',' + csv_number(s.halving.temperature) + ',' +
                  csv_number(s.halving.fraction) + ',' + (passes(s.halving) ? "yes" : "no") + ',' + s.worst_case + '\n';
    }
    AtomicFile grid(*out_dir / "resolution_grid.csv", (*out_dir / "resolution_grid.csv").string());
    AtomicFile cases(*out_dir / "resolution_cases.csv", (*out_dir / "resolution_cases.csv").string());
    AtomicFile spacing(*out_dir / "resolution_spacing.csv", (*out_dir / "resolution_spacing.csv").string());
    grid.stream() << grid_csv;
    cases.stream() << cases_csv;
    spacing.stream() << spacing_csv;
    commit_together({&grid, &cases, &spacing});
  }
  return is_default ? exit_ok : exit_failure;
}


// ---- the tolerance ----
//
// Under error control the steps above are the largest a resolved run takes;
// what sets its accuracy is the tolerance. The cases: those above, heatings at
// 0.01 K/s, two more steels (0.30 C with 6 um ferrite, 0.60 C with 3 um), and
// the 0.45 C steel with Ac1 at 735 degC under lever tables whose fraction at
// Ac1 is below, at and above its pearlite fraction and one with an interface
// carbon column, heated at 0.01 to 1000 K/s, held at 745 degC where the cap
// stops growth, and dipped below Ac1. A tolerance passes when halving it moves
// the 1, 50 and 99 % temperatures by less than 0.3 K and every reported
// fraction by less than 0.003 in every case, and the run is within 0.005 of
// the finest tolerance; the largest that passes is the default.

constexpr double tolerance_temperature = 0.3;  // K
constexpr double tolerance_fraction = 0.003;
constexpr double converged_fraction = 0.005;
constexpr int tolerance_levels = 7;         // 0.08, 0.04, ... 0.00125
constexpr double coarsest_tolerance = 0.08;

Steel lever_cell_steel(double carbon, double lalpha, double leut, double lcol, double ac1) {
  Steel s;
  s.composition = {carbon, 0.25, 0.7, 0.2, 0.1, 0.02, 0.0};
  s.lalpha = lalpha;
  s.lpearl = lalpha / ((eutectoid_carbon / carbon) + (-1.0));
  s.lhypo = lalpha + s.lpearl;
  s.leut = leut;
  s.lcol = lcol;
  s.ac1 = ac1;
  return s;
}

std::shared_ptr<const EquilibriumTable> lever_table(const Steel& s, double pearlite, double ac3, bool carbon_column) {
  EquilibriumTable base = lever_rule_table(s.composition[0], pearlite, {s.ac1, ac3}, 1.0, 1500.0);
  if (!carbon_column) return std::make_shared<const EquilibriumTable>(std::move(base));
  EquilibriumTable::Columns c = base.columns();
  // The austenite's carbon on the A3 line of the lever rule (and the steel's
  // carbon above Ac3), in place of the fit's.
  for (std::size_t k = 0; k < c.temperature_C.size(); ++k) {
    c.c_gamma_alpha.push_back(s.composition[0] / std::max(c.austenite_fraction[k], 1e-9));
  }
  return std::make_shared<const EquilibriumTable>(std::move(c));
}

std::vector<Case> table_cases(std::vector<std::unique_ptr<Steel>>& keep) {
  std::vector<Case> cases;
  const auto add_steel = [&](Steel s) -> const Steel* {
    keep.push_back(std::make_unique<Steel>(std::move(s)));
    return keep.back().get();
  };
  const Steel c45 = lever_cell_steel(0.45, 4e-6, 1.8e-7, 1.5e-5, 735.0);
  const double p = c45.lpearl / c45.lhypo;
  struct Variant {
    std::string name;
    const Steel* steel;
  };
  std::vector<Variant> variants;
  for (const auto& [name, pearlite, column] :
       {std::tuple{"lever-below", p - 0.011, false}, std::tuple{"lever-at", p, false},
        std::tuple{"lever-above", p + 0.011, false}, std::tuple{"lever-carbon", p, true}}) {
    Steel s = c45;
    s.equilibrium = lever_table(s, pearlite, 780.0, column);
    variants.push_back({std::string("c045-ac1-735/") + name, add_steel(s)});
  }
  Steel c30 = lever_cell_steel(0.30, 6e-6, 2.0e-7, 1.2e-5, 728.0);
  variants.push_back({"c030/builtin", add_steel(c30)});
  c30.equilibrium = lever_table(c30, c30.lpearl / c30.lhypo, 810.0, false);
  variants.push_back({"c030/lever", add_steel(c30)});
  Steel c60 = lever_cell_steel(0.60, 3e-6, 2.5e-7, 2.5e-5, 722.0);
  variants.push_back({"c060/builtin", add_steel(c60)});
  c60.equilibrium = lever_table(c60, c60.lpearl / c60.lhypo, 755.0, false);
  variants.push_back({"c060/lever", add_steel(c60)});
  for (const Variant& v : variants) {
    for (const double rate : {0.01, 0.3, 10.0, 1000.0}) {
      std::vector<Point> heating{{0.0, 20.0}, {680.0 / rate, 700.0}};
      heat(heating, 900.0, rate, 1.0);
      cases.push_back(Case{v.name + "/heat-" + rate_text(rate), v.steel, heating});
    }
    // Held where the cap stops growth, then dipped below Ac1 and heated on.
    std::vector<Point> hold_dip{{0.0, 20.0}, {680.0, 700.0}};
    heat(hold_dip, v.steel->ac1 + 10.0, 1.0, 1.0);
    hold(hold_dip, 600.0, 60.0);
    heat(hold_dip, v.steel->ac1 - 15.0, 1.0, 5.0);
    heat(hold_dip, 900.0, 1.0, 1.0);
    cases.push_back(Case{v.name + "/hold-dip", v.steel, hold_dip});
  }
  return cases;
}

struct TolerancePick {
  std::optional<double> tolerance;  // the largest that passes
  long shipped_resolved = 0;        // work on the shipped examples at it
  long shipped_plain = 0;           // and unresolved
  long work = 0;                    // summed over every case at it
};

// How smoothly an answer follows the end temperature of its last interval,
// as a finite-element code differentiates it (0.01 K apart): the 0.45 C
// steel heated to 730 degC at 100 K/s and then 0.1 s to 735 to 736 degC (the
// pearlite's start), and to 750 degC at 1 K/s and then 1 s to 750 to 750.5
// degC (the ferrite held by the cap). The largest scatter, in 1/K, of the
// difference quotients of the austenite about their median: a step that
// falls elsewhere as the end moves may move the answer by no more than
// smoothness_scatter / K times 0.01 K.
constexpr double smoothness_step_K = 0.01;
constexpr double smoothness_scatter = 0.001;  // 1/K

double scatter_of_quotients(const Steel& steel, const std::shared_ptr<const Network>& network, const Resolution& r) {
  double worst = 0.0;
  for (const auto& [rate, t0_C, dt, from, count] :
       {std::tuple{100.0, 730.0, 0.1, 735.0, 100}, std::tuple{1.0, 750.0, 1.0, 750.0, 50}}) {
    std::vector<double> quotients;
    double before = 0.0;
    for (int k = 0; k <= count; ++k) {
      const double t1_C = from + smoothness_step_K * k;
      ResolvedRun run(steel, NetworkSource(network), r);
      run.feed(0.0, 20.0);
      const double t0 = (t0_C - 20.0) / rate;
      run.feed(t0, t0_C);
      const double austenite = run.feed(t0 + dt, t1_C).austenite;
      if (k > 0) quotients.push_back((austenite - before) / smoothness_step_K);
      before = austenite;
    }
    std::vector<double> sorted = quotients;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (const double q : quotients) worst = std::max(worst, std::fabs(q - median));
  }
  return worst;
}

TolerancePick tolerance_levels_at(const fs::path& examples, int jobs, int substeps, std::string& grid_csv,
                                  std::string& cases_csv) {
  std::map<std::string, Steel> steels;
  for (const char* name : {"c020-lowalloy", "c045-medium"}) {
    steels[name] = read_steel_file(examples / name / "heat-1Ks" / "inputfile3", std::string(name) + "/inputfile3");
  }
  std::vector<Case> cases = study_cases(examples, steels);
  for (auto& [name, steel] : steels) {
    std::vector<Point> slow{{0.0, 20.0}, {58000.0, 600.0}};
    heat(slow, 950.0, 0.01, 10.0);
    cases.push_back(Case{name + "/heat-0.01Ks", &steel, slow});
  }
  std::vector<std::unique_ptr<Steel>> kept;
  for (Case& c : table_cases(kept)) cases.push_back(std::move(c));
  const std::shared_ptr<const Network> network = default_network();

  // Levels 0 .. tolerance_levels, the last the reference.
  const int levels = tolerance_levels + 1;
  std::vector<Outcome> results(cases.size() * static_cast<std::size_t>(levels));
  std::vector<Outcome> plain(cases.size());
  const std::size_t total = results.size() + plain.size();
  parallel_for(total, static_cast<unsigned>(jobs), [&](std::size_t k) {
    if (k >= results.size()) {
      plain[k - results.size()] = run_case(cases[k - results.size()], network, std::nullopt);
      return;
    }
    Resolution r = default_resolution();
    r.substeps = substeps;
    r.tolerance = std::ldexp(coarsest_tolerance, -static_cast<int>(k % levels));
    results[k] = run_case(cases[k / levels], network, Setup{r});
  });

  std::vector<double> scatter(static_cast<std::size_t>(tolerance_levels));
  const Steel& smooth_steel = steels.at("c045-medium");
  parallel_for(scatter.size(), static_cast<unsigned>(jobs), [&](std::size_t level) {
    Resolution r = default_resolution();
    r.substeps = substeps;
    r.tolerance = std::ldexp(coarsest_tolerance, -static_cast<int>(level));
    scatter[level] = scatter_of_quotients(smooth_steel, network, r);
  });
  std::optional<int> chosen;
  long chosen_work = 0;
  std::cout << "\n" << substeps << " sub-steps per interval\n";
  std::cout << "tolerance   work      halving dT K  halving fraction  from finest  scatter 1/K  passes  worst case\n";
  for (int level = 0; level < tolerance_levels; ++level) {
    long work = 0;
    Difference halving, converged;
    std::string worst_case;
    double worst = -1.0;
    for (std::size_t c = 0; c < cases.size(); ++c) {
      const Outcome& a = results[c * levels + level];
      const Difference h = difference(a, results[c * levels + level + 1]);
      const Difference f = difference(a, results[c * levels + levels - 1]);
      work += a.work();
      merge(halving, h);
      merge(converged, f);
      const double badness = std::max({h.temperature / tolerance_temperature, h.fraction / tolerance_fraction,
                                       f.fraction / converged_fraction});
      if (badness > worst) {
        worst = badness;
        worst_case = cases[c].name;
      }
    }
    const bool pass = halving.temperature < tolerance_temperature && halving.fraction < tolerance_fraction &&
                      converged.fraction < converged_fraction && scatter[level] <= smoothness_scatter;
    if (pass && !chosen) {
      chosen = level;
      chosen_work = work;
    }
    const double tol = std::ldexp(coarsest_tolerance, -level);
    std::printf("%9s  %8ld  %12s  %16s  %11s  %11s  %6s  %s\n", free_number(tol).c_str(), work,
                fixed(halving.temperature, 3).c_str(), fixed(halving.fraction, 4).c_str(),
                fixed(converged.fraction, 4).c_str(), fixed(scatter[level], 5).c_str(), pass ? "yes" : "no",
                worst_case.c_str());
    grid_csv += std::to_string(substeps) + ',' + csv_number(tol) + ',' + std::to_string(work) + ',' + csv_number(halving.temperature) + ',' +
                csv_number(halving.fraction) + ',' + csv_number(converged.fraction) + ',' + csv_number(scatter[level]) + ',' + (pass ? "yes" : "no") +
                ',' + worst_case + '\n';
  }
  // The work on the shipped examples: resolved at the chosen tolerance
  // against unresolved.
  long shipped_resolved = 0, shipped_plain = 0;
  const int at = chosen.value_or(tolerance_levels - 1);
  for (std::size_t c = 0; c < cases.size(); ++c) {
    cases_csv += std::to_string(substeps) + ',' + cases[c].name + ',' + std::to_string(plain[c].work()) + ',' +
                 std::to_string(results[c * levels + at].work()) + '\n';
    const bool shipped = cases[c].name.find("/heat-") == std::string::npos &&
                         cases[c].name.find("/hold-") == std::string::npos &&
                         cases[c].name.rfind("c0", 0) == 0 && cases[c].name.find("c045-ac1") == std::string::npos &&
                         cases[c].name.rfind("c030", 0) != 0 && cases[c].name.rfind("c060", 0) != 0;
    if (shipped) {
      shipped_resolved += results[c * levels + at].work();
      shipped_plain += plain[c].work();
    }
  }
  TolerancePick pick;
  if (chosen) pick.tolerance = std::ldexp(coarsest_tolerance, -*chosen);
  pick.shipped_resolved = shipped_resolved;
  pick.shipped_plain = shipped_plain;
  pick.work = chosen_work;
  std::cout << "largest tolerance that passes: " << (chosen ? free_number(*pick.tolerance) : "none")
            << "; there the shipped examples take " << shipped_resolved << " against " << shipped_plain
            << " unresolved (" << fixed(100.0 * static_cast<double>(shipped_resolved) / static_cast<double>(shipped_plain), 1)
            << " %)\n";
  return pick;
}

// The sub-steps and tolerance of the defaults: for each number of sub-steps
// the largest tolerance that passes; of those whose resolved runs take at
// most a tenth of the unresolved work on the shipped examples, the one with
// the least work over all cases.
int tolerance_study(const fs::path& examples, int jobs, const std::optional<fs::path>& out_dir) {
  if (out_dir) {
    std::error_code ec;
    fs::create_directories(*out_dir, ec);
    if (ec) throw IoError(out_dir->string(), "cannot create the directory: " + ec.message());
  }
  std::string grid_csv = "substeps,tolerance,work,halving_dT_K,halving_fraction,converged_fraction,scatter_per_K,passes,worst_case\n";
  std::string cases_csv = "substeps,case,unresolved_work,resolved_work\n";
  std::optional<std::pair<int, TolerancePick>> best;
  for (const int substeps : {1, 2, 3, 5}) {
    const TolerancePick pick = tolerance_levels_at(examples, jobs, substeps, grid_csv, cases_csv);
    if (!pick.tolerance || pick.shipped_resolved * 10 > pick.shipped_plain) continue;
    if (!best || pick.work < best->second.work) best = std::pair{substeps, pick};
  }
  const Resolution defaults = default_resolution();
  const bool is_default =
      best && best->first == defaults.substeps && *best->second.tolerance == defaults.tolerance;
  std::cout << "\nchosen: ";
  if (best) {
    std::cout << best->first << " sub-steps, tolerance " << free_number(*best->second.tolerance);
  } else {
    std::cout << "none";
  }
  std::cout << "; default_resolution() has " << defaults.substeps << " sub-steps, tolerance "
            << free_number(defaults.tolerance) << (is_default ? " (the choice)" : " (NOT the choice)") << "\n";
  if (out_dir) {
    for (const auto& [name, text] : {std::pair{"resolution_tolerance.csv", &grid_csv},
                                     std::pair{"resolution_tolerance_cases.csv", &cases_csv}}) {
      AtomicFile file(*out_dir / name, (*out_dir / name).string());
      file.stream() << *text;
      file.commit();
    }
  }
  return is_default ? exit_ok : exit_failure;
}


// ---- against fine plain runs ----
//
// What a resolved run costs and how far it is from the model's own walk on
// points fine enough to be converged: the schedule with every interval that
// reaches above Ac1 cut into pieces of at most fine_step_K and fine_step_s,
// run unresolved (1000 sub-steps a piece). The cases: the eight shipped
// examples, and the surface-hardening study of bench/make_surface_study.py
// (20,000 nodes heated at 200 to 1000 K/s to 630 to 1050 degC, held and
// quenched), all under the built-in equilibrium and without the cooling half.
// The work of the study is counted over all its nodes; the error over every
// 500th node (those that reach above Ac1). Error: the largest difference of a
// fraction at the caller's points, and of the 1, 50 and 99 % temperatures.

constexpr double fine_step_K = 0.025;
constexpr double fine_step_s = 0.025;
constexpr int surface_nodes = 20000;
constexpr int surface_error_every = 500;

// Node k of the study of bench/make_surface_study.py, its numbers rounded to
// six decimals as the file writes them.
std::vector<Point> surface_node(int k, int nodes) {
  const double depth = static_cast<double>(k) / static_cast<double>(std::max(nodes - 1, 1));
  const double peak = 1050.0 - 420.0 * depth;
  const double rate = 1000.0 - 800.0 * depth;
  std::vector<double> times;
  for (int i = 0; i < 100; ++i) times.push_back(i * 0.01);
  for (int i = 0; i < 36; ++i) times.push_back(1.0 + i * 0.1);
  for (int i = 0; i < 20; ++i) times.push_back(4.6 + i * 0.25);
  const auto six = [](double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", v);
    return std::strtod(text, nullptr);
  };
  std::vector<Point> points;
  for (const double t : times) {
    double temp = 0.0;
    if (t < 1.0) temp = std::min(20.0 + rate * t, peak);
    else if (t < 4.6) temp = peak - 5.0 * (t - 1.0);
    else temp = std::max(20.0, peak - 18.0 - 400.0 * (t - 4.6));
    points.push_back({six(t), six(temp)});
  }
  return points;
}

struct FineOutcome {
  std::vector<State> reported;
  std::array<double, 3> crossing{};
  long substeps = 0;   // the model's sub-steps of every interval tried, undone ones included
  long intervals = 0;  // tried
  long rejected = 0;
};

FineOutcome fine_outcome(const Steel& steel, const std::shared_ptr<const Network>& network,
                         const std::vector<Point>& points, const std::optional<Resolution>& resolution) {
  FineOutcome out;
  LevelCrossings crossings(starting_state(steel), thresholds);
  const auto finish = [&](State last) {
    crossings.see(last);
    if (!out.reported.empty()) out.reported.back() = last;
    for (std::size_t k = 0; k < thresholds.size(); ++k) {
      const auto& c = crossings.austenite()[k];
      out.crossing[k] = c ? c->temperature_C : std::numeric_limits<double>::quiet_NaN();
    }
  };
  if (resolution) {
    ResolvedRun run(steel, NetworkSource(network), *resolution);
    run.observe([&](const State& s) { crossings.see(s); });
    for (const Point& p : points) out.reported.push_back(run.feed(p.time_s, p.temperature_C));
    finish(run.finish());
    out.intervals = run.substepped_intervals();
    out.rejected = run.rejected_intervals();
    out.substeps = run.substepped_intervals() * resolution->substeps;
    return out;
  }
  Run run(steel, NetworkSource(network));
  double time = 0.0, temp = start_temperature_C;
  for (const Point& p : points) {
    State reached;
    if (std::max(temp, p.temperature_C) > steel.ac1) {
      const double pieces = std::max({1.0, std::ceil(std::fabs(p.temperature_C - temp) / fine_step_K),
                                      std::ceil(std::fabs(p.time_s - time) / fine_step_s)});
      const long count = static_cast<long>(pieces);
      for (long k = 1; k < count; ++k) {
        const double share = static_cast<double>(k) / pieces;
        crossings.see(run.feed(time + (p.time_s - time) * share, temp + (p.temperature_C - temp) * share));
      }
    }
    reached = run.feed(p.time_s, p.temperature_C);
    crossings.see(reached);
    out.reported.push_back(reached);
    time = p.time_s;
    temp = p.temperature_C;
  }
  finish(run.finish());
  out.substeps = run.substeps();
  return out;
}

Difference fine_difference(const FineOutcome& a, const FineOutcome& b) {
  Outcome x, y;
  x.reported = a.reported;
  x.crossing = a.crossing;
  y.reported = b.reported;
  y.crossing = b.crossing;
  return difference(x, y);
}

struct FineCase {
  std::string name;
  const Steel* steel;
  std::vector<Point> points;
  bool error = true;  // compared with its fine run
};

int fine_study(const fs::path& examples, int jobs, const Resolution& resolution, const std::optional<fs::path>& out_dir,
               const std::optional<fs::path>& before) {
  std::map<std::string, Steel> steels;
  for (const char* name : {"c020-lowalloy", "c045-medium"}) {
    steels[name] = read_steel_file(examples / name / "heat-1Ks" / "inputfile3", std::string(name) + "/inputfile3");
  }
  const fs::path surface_steel_file = fs::path(AUS_SOURCE_DIR) / "tests/reference/cases/heating-1Ks/inputfile3";
  const Steel surface_steel = read_steel_file(surface_steel_file, surface_steel_file.string());
  std::vector<FineCase> cases;
  for (const auto& [name, steel] : steels) {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(examples / name)) {
      if (fs::exists(entry.path() / "temperature")) folders.push_back(entry.path());
    }
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
      cases.push_back(FineCase{name + "/" + folder.filename().string(), &steel, read_schedule(folder / "temperature")});
    }
  }
  const std::size_t shipped = cases.size();
  for (int k = 0; k < surface_nodes; ++k) {
    cases.push_back(FineCase{"surface/node-" + std::to_string(k), &surface_steel, surface_node(k, surface_nodes),
                             k % surface_error_every == 0});
  }
  const std::shared_ptr<const Network> network = default_network();
  std::vector<FineOutcome> resolved(cases.size());
  std::vector<std::optional<FineOutcome>> fine(cases.size());
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    if (cases[k].error) order.push_back(k);  // the fine runs first: they take longest
  }
  const std::size_t fine_count = order.size();
  for (std::size_t k = 0; k < cases.size(); ++k) order.push_back(k);
  parallel_for(order.size(), static_cast<unsigned>(jobs), [&](std::size_t j) {
    const FineCase& c = cases[order[j]];
    if (j < fine_count) fine[order[j]] = fine_outcome(*c.steel, network, c.points, std::nullopt);
    else resolved[order[j]] = fine_outcome(*c.steel, network, c.points, resolution);
  });

  // The figures of another control (an earlier build's), by case.
  std::map<std::string, std::vector<std::string>> earlier;
  if (before) {
    std::ifstream in = open_input(*before, before->string());
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::vector<std::string> fields;
      std::size_t from = 0;
      for (;;) {
        const std::size_t comma = line.find(',', from);
        fields.push_back(line.substr(from, comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
      if (fields.size() >= 6) earlier[fields[0]] = fields;
    }
  }
  std::string csv = "case,substeps,intervals,rejected,error_fraction,error_dT_K\n";
  std::printf("  case                               sub-steps  rejected   fraction  dT_x K");
  if (before) std::printf("   | before: sub-steps  fraction  dT_x K");
  std::printf("\n");
  struct Total {
    long substeps = 0, before_substeps = 0;
    Difference error, before_error;
  };
  Total shipped_total, surface_total;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const FineOutcome& r = resolved[k];
    Total& total = k < shipped ? shipped_total : surface_total;
    total.substeps += r.substeps;
    const auto was = earlier.find(cases[k].name);
    if (was != earlier.end()) total.before_substeps += std::stol(was->second[1]);
    if (!fine[k]) continue;
    const Difference d = fine_difference(r, *fine[k]);
    merge(total.error, d);
    csv += cases[k].name + ',' + std::to_string(r.substeps) + ',' + std::to_string(r.intervals) + ',' +
           std::to_string(r.rejected) + ',' + csv_number(d.fraction) + ',' + csv_number(d.temperature) + '\n';
    std::printf("  %-32s %10ld %9ld %10s %7s", cases[k].name.c_str(), r.substeps, r.rejected,
                fixed(d.fraction, 5).c_str(), fixed(d.temperature, 3).c_str());
    if (was != earlier.end()) {
      merge(total.before_error, Difference{std::stod(was->second[5]), std::stod(was->second[4])});
      std::printf("   | %17s %9s %7s", was->second[1].c_str(), fixed(std::stod(was->second[4]), 5).c_str(),
                  fixed(std::stod(was->second[5]), 3).c_str());
    }
    std::printf("\n");
  }
  // The study's work over all its nodes, as one row.
  csv += "surface/all-" + std::to_string(surface_nodes) + ',' + std::to_string(surface_total.substeps) + ",,,,\n";
  const auto line = [&](const char* what, const Total& t) {
    std::printf("%s: %ld sub-steps, largest error %s in a fraction, %s K in a temperature", what, t.substeps,
                fixed(t.error.fraction, 5).c_str(), fixed(t.error.temperature, 3).c_str());
    if (before && t.before_substeps > 0) {
      std::printf("; before %ld sub-steps (%s times as many), %s and %s K", t.before_substeps,
                  fixed(static_cast<double>(t.before_substeps) / static_cast<double>(t.substeps), 2).c_str(),
                  fixed(t.before_error.fraction, 5).c_str(), fixed(t.before_error.temperature, 3).c_str());
    }
    std::printf("\n");
  };
  {
    const auto was = earlier.find("surface/all-" + std::to_string(surface_nodes));
    if (was != earlier.end()) surface_total.before_substeps = std::stol(was->second[1]);
  }
  std::printf("\n");
  line("shipped examples", shipped_total);
  line("surface study", surface_total);
  if (out_dir) {
    AtomicFile file(*out_dir / "resolution_fine.csv", (*out_dir / "resolution_fine.csv").string());
    file.stream() << csv;
    file.commit();
  }
  // No larger an error than the earlier control's, in a fraction or in a
  // temperature, on either set.
  const auto no_worse = [](const Total& t) {
    return t.error.fraction <= t.before_error.fraction && t.error.temperature <= t.before_error.temperature;
  };
  const bool within = !before || (no_worse(shipped_total) && no_worse(surface_total));
  if (before) std::printf("%s\n", within ? "no larger an error than before" : "a LARGER error than before");
  return within ? exit_ok : exit_failure;
}

}  // namespace
}  // namespace austenite

int main(int argc, char** argv) {
  using namespace austenite;
  CLI::App app{"The convergence study of resolved runs: the steps and sub-steps of default_resolution().",
               "resolution_study"};
  std::string examples = AUS_SOURCE_DIR "/examples";
  int jobs = 8;
  std::string out;
  app.add_option("--examples", examples, "The shipped examples (default: those of the source tree)")->type_name("DIR");
  app.add_option("--jobs", jobs, "Runs at once")->check(CLI::PositiveNumber);
  app.add_option("--out", out, "Write the CSV tables into DIR")->type_name("DIR");
  bool steps = false;
  bool fine_only = false;
  std::string before = AUS_SOURCE_DIR "/docs/resolution/resolution_fine_before.csv";
  Resolution fine_resolution = default_resolution();
  app.add_flag("--fine", fine_only,
               "Only the comparison with fine unresolved runs (0.025 K, 0.025 s points) on the shipped examples and "
               "a 20,000-node surface study, which the study makes after the tolerance");
  app.add_option("--before", before,
                 "The resolution_fine.csv of an earlier control, shown beside and not to be exceeded in error "
                 "(default: docs/resolution/resolution_fine_before.csv of the source tree; an empty name for none)")
      ->type_name("FILE");
  app.add_option("--resolve-dT", fine_resolution.max_step_K, "With --fine: the widest step of the resolved runs (K)")
      ->type_name("K");
  app.add_option("--resolve-dt", fine_resolution.max_step_s, "With --fine: the longest step of the resolved runs (s)")
      ->type_name("S");
  app.add_option("--resolve-tol", fine_resolution.tolerance, "With --fine: the tolerance of the resolved runs")
      ->type_name("FRACTION");
  app.add_option("--substeps", fine_resolution.substeps, "With --fine: the sub-steps of every resolved interval")
      ->type_name("N");
  app.add_flag("--steps", steps,
               "Study the largest steps and the sub-steps (the grid of the schedule of fixed steps) in place of the "
               "tolerance");
  describe_program(app, "Exit status 1 also when default_resolution() is not the setting the study chooses, or when "
                        "its error against the fine runs is larger than the earlier control's (--before).");
  return run_program(app, argc, argv, [&] {
    std::optional<fs::path> out_dir;
    if (!out.empty()) {
      // The folder claimed before the work, not found missing after it.
      std::error_code ec;
      fs::create_directories(out, ec);
      if (ec || !fs::is_directory(out)) {
        throw IoError(out, "cannot be made a folder for the tables" + (ec ? " (" + ec.message() + ")" : std::string()));
      }
      out_dir = out;
    }
    if (steps) return study(examples, jobs, out_dir);
    check_resolution(fine_resolution);
    const std::optional<fs::path> earlier = before.empty() ? std::nullopt : std::optional<fs::path>(before);
    if (fine_only) return fine_study(examples, jobs, fine_resolution, out_dir, earlier);
    const int chosen = tolerance_study(examples, jobs, out_dir);
    std::cout << "\nThe defaults against fine unresolved runs" << (earlier ? ", beside " + earlier->string() : "")
              << ":\n";
    const int within = fine_study(examples, jobs, default_resolution(), out_dir, earlier);
    return chosen != exit_ok ? chosen : within;
  });
}
