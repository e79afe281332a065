// The model's values at the measured points, and the misfit between them.
#include "studies/fit.hpp"

#include "studies/cht.hpp"
#include "studies/fit_parts.hpp"
#include "studies/parallel.hpp"
#include "model/schedule.hpp"

#include <algorithm>
#include <cmath>

namespace austenite {
using namespace fit_parts;
namespace {

// One piece of work of a misfit evaluation: a curve, or one heating rate of a
// temperature set.
struct Task {
  int set = 0;   // index into curves or temperature sets
  int row = -1;  // -1: a curve; else the row of the temperature set
};

// Lists the curves first, then the rows set by set. predict relies on this order to find the
// results again: with 2 curves and sets of 3 and 2 rows, tasks 0 and 1 are the curves, 2 to 4 the
// first set, 5 and 6 the second.
std::vector<Task> tasks_of(const Measurements& m) {
  std::vector<Task> tasks;
  for (std::size_t c = 0; c < m.curves.size(); ++c) tasks.push_back({static_cast<int>(c), -1});
  for (std::size_t s = 0; s < m.temperatures.size(); ++s) {
    for (std::size_t r = 0; r < m.temperatures[s].rows.size(); ++r) {
      tasks.push_back({static_cast<int>(s), static_cast<int>(r)});
    }
  }
  return tasks;
}

std::vector<double> curve_fractions(const Steel& steel, const std::shared_ptr<const Network>& network,
                                    const Curve& curve, const FitOptions& options) {
  std::vector<SchedulePoint> schedule;
  schedule.reserve(curve.points.size());
  for (const CurvePoint& p : curve.points) schedule.push_back({p.time, p.temperature});
  ScheduleOptions walk;
  walk.resolution = options.resolution;
  if (options.stop != nullptr) walk.on_state = [stop = options.stop](const State&) { stop_if_requested(stop); };
  const ScheduleOutcome run = walk_schedule(steel, NetworkSource(network), walk, schedule);
  std::vector<double> fractions;
  fractions.reserve(run.points.size());
  for (const State& s : run.points) fractions.push_back(s.austenite);
  return fractions;
}

double squared(double v) { return v * v; }

}  // namespace

HeatingTemperatures heating_temperatures(const Steel& steel, const std::shared_ptr<const Network>& network,
                                         double rate, const FitOptions& options) {
  // The heating of a continuous-heating diagram with no hold, at the fit's own
  // fractions.
  const std::vector<std::optional<double>> found = cht_level_temperatures(
      steel, network, rate, options.peak_C, 0.0, {options.start_fraction, options.finish_fraction},
      options.resolution, options.stop);
  HeatingTemperatures out;
  out.start_reached = found[0].has_value();
  out.finish_reached = found[1].has_value();
  out.start = found[0].value_or(options.peak_C);
  out.finish = found[1].value_or(options.peak_C);
  return out;
}

Predictions predict(const Steel& steel, const std::shared_ptr<const Network>& network,
                    const Measurements& measurements, const FitOptions& options) {
  const std::vector<Task> tasks = tasks_of(measurements);
  std::vector<std::vector<double>> curve_results(measurements.curves.size());
  std::vector<HeatingTemperatures> heating_results(tasks.size());
  // The 50 % and pearlite-gone temperatures, of the diagram's own heating.
  std::vector<std::optional<double>> half_results(tasks.size());
  std::vector<std::optional<double>> gone_results(tasks.size());
  // Each task writes only its own slot; fewer than one thread is one.
  parallel_for(tasks.size(), static_cast<unsigned>(std::max(1, options.threads)), [&](std::size_t k) {
    const Task& task = tasks[k];
    stop_if_requested(options.stop);
    try {
      if (task.row < 0) {
        curve_results[task.set] = curve_fractions(steel, network, measurements.curves[task.set], options);
      } else {
        const TemperatureSet& set = measurements.temperatures[task.set];
        const CharacteristicTemperature& row = set.rows[task.row];
        heating_results[k] = heating_temperatures(steel, network, row.rate, options);
        if (row.half || row.pearlite_gone) {
          const ChtRow diagram =
              cht_row(steel, network, row.rate, options.peak_C, 0.0, options.resolution, options.stop);
          if (row.half) half_results[k] = diagram.half_C.value_or(options.peak_C);
          if (row.pearlite_gone) gone_results[k] = diagram.pearlite_gone_C.value_or(options.peak_C);
        }
      }
    } catch (const EquilibriumRangeError&) {
      throw;  // a fault of the steel's equilibrium table, which the caller names
    } catch (const std::exception& e) {
      const std::string name = task.row < 0 ? measurements.curves[task.set].name
                                            : where(measurements.temperatures[task.set].name,
                                                    measurements.temperatures[task.set].rows[task.row].line);
      throw FitError(name + ": the model run failed: " + e.what());
    }
  });
  Predictions out;
  for (std::vector<double>& fractions : curve_results) {
    Prediction p;
    p.austenite = std::move(fractions);
    out.curves.push_back(std::move(p));
  }
  std::size_t k = measurements.curves.size();
  for (const TemperatureSet& set : measurements.temperatures) {
    Prediction p;
    for (const CharacteristicTemperature& row : set.rows) {
      p.half.push_back(half_results[k]);
      p.pearlite_gone.push_back(gone_results[k]);
      const HeatingTemperatures& h = heating_results[k++];
      p.start.push_back(row.start ? std::optional<double>(h.start) : std::nullopt);
      p.finish.push_back(row.finish ? std::optional<double>(h.finish) : std::nullopt);
      p.start_reached.push_back(h.start_reached);
      p.finish_reached.push_back(h.finish_reached);
    }
    out.temperatures.push_back(std::move(p));
  }
  return out;
}

// Sums squared errors for each curve and set, and pools them for the overall figures. Pooling is
// by value, not by curve: a curve of 100 points weighs ten times as much as one of 10. Predictions
// must come from predict with the same measurements, since nothing here checks the sizes.
Misfit misfit(const Measurements& measurements, const Predictions& predictions, const FitOptions& options) {
  Misfit m;
  double sum_fraction = 0.0;
  long n_fraction = 0;
  for (std::size_t c = 0; c < measurements.curves.size(); ++c) {
    const Curve& curve = measurements.curves[c];
    double sum = 0.0;
    for (std::size_t k = 0; k < curve.points.size(); ++k) {
      sum += squared(predictions.curves[c].austenite[k] - curve.points[k].austenite);
    }
    // Needs at least one point to avoid dividing zero by zero; check_curve asks for three.
    m.curve_rms.push_back(std::sqrt(sum / static_cast<double>(curve.points.size())));
    sum_fraction += sum;
    n_fraction += static_cast<long>(curve.points.size());
  }
  double sum_kelvin = 0.0;
  long n_kelvin = 0;
  for (std::size_t s = 0; s < measurements.temperatures.size(); ++s) {
    const TemperatureSet& set = measurements.temperatures[s];
    const Prediction& p = predictions.temperatures[s];
    double sum = 0.0;
    long n = 0;
    for (std::size_t r = 0; r < set.rows.size(); ++r) {
      if (set.rows[r].start) {
        // predict fills this optional wherever the row has a measured start, so it can be
        // dereferenced. The same holds for the three below.
        sum += squared(*p.start[r] - *set.rows[r].start);
        ++n;
      }
      if (set.rows[r].finish) {
        sum += squared(*p.finish[r] - *set.rows[r].finish);
        ++n;
      }
      if (set.rows[r].half) {
        sum += squared(*p.half[r] - *set.rows[r].half);
        ++n;
      }
      if (set.rows[r].pearlite_gone) {
        sum += squared(*p.pearlite_gone[r] - *set.rows[r].pearlite_gone);
        ++n;
      }
    }
    // A set without any value gets 0, not a division by zero.
    m.temperature_rms.push_back(n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0);
    sum_kelvin += sum;
    n_kelvin += n;
  }
  m.values = n_fraction + n_kelvin;
  if (n_fraction > 0) m.rms_fraction = std::sqrt(sum_fraction / static_cast<double>(n_fraction));
  if (n_kelvin > 0) m.rms_kelvin = std::sqrt(sum_kelvin / static_cast<double>(n_kelvin));
  // With one kind of measurement the misfit keeps that kind's own unit, fraction or K, and
  // kelvin_per_fraction plays no part.
  if (n_kelvin == 0) {
    m.rms = m.rms_fraction;
  } else if (n_fraction == 0) {
    m.rms = m.rms_kelvin;
  } else {
    // Turns squared kelvin into squared fraction. At 100 K per unit fraction, a miss of 5 K adds
    // 25 / 10000 = 0.0025, the same as a miss of 0.05 in fraction.
    const double scale = options.kelvin_per_fraction * options.kelvin_per_fraction;
    m.rms = std::sqrt((sum_fraction + sum_kelvin / scale) / static_cast<double>(m.values));
  }
  return m;
}

}  // namespace austenite
