// Batches of thermal histories from Python: every history a run of its own on
// the batch library's threads, over the one shared network, with the
// interpreter's lock released while they run.

#include "python/bindings.hpp"
#include "python/interrupt.hpp"

#include "studies/batch.hpp"
#include "python/schedule_run.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;

namespace austenite::python {

void bind_batch(py::module_& m) {
  using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
  m.def(
      "_batch",
      [](const std::vector<Steel>& steels, const std::vector<Doubles>& times, const std::vector<Doubles>& temperatures,
         const PyNetwork& network, const std::optional<Resolution>& resolution, int threads,
         const std::optional<CoolingOptions>& cooling, const std::vector<std::optional<double>>& grains) {
        if (steels.size() != times.size() || times.size() != temperatures.size()) {
          throw std::invalid_argument("one steel, one time array and one temperature array per history");
        }
        if (!grains.empty() && grains.size() != times.size()) {
          throw std::invalid_argument("one grain size per history, or none");
        }
        if (threads < 0) throw std::invalid_argument("threads = " + std::to_string(threads) + ": 0 (every core) or more");
        std::vector<BatchJob> jobs(times.size());
        for (std::size_t k = 0; k < jobs.size(); ++k) {
          const Doubles& t = times[k];
          const Doubles& temp = temperatures[k];
          BatchJob& job = jobs[k];
          job.steel = steels[k];
          if (!grains.empty()) job.grain_astm = grains[k];
          job.history.id = std::to_string(k);
          job.history.time_s.assign(t.data(), t.data() + t.size());
          job.history.temperature_C.assign(temp.data(), temp.data() + temp.size());
          // The checks of morvane.run, so that a history fails here as it
          // would there, with the same message.
          if (const auto fault = check_schedule(job.history.time_s, job.history.temperature_C)) {
            job.history.error = fault->message;
          }
        }
        BatchSettings settings;
        settings.resolve = resolution.has_value();
        if (resolution) settings.resolution = *resolution;
        settings.cooling = cooling;
        if (cooling) {
          // Each history's own grain size is checked as the one for all is.
          for (const auto& g : grains) {
            if (!g) continue;
            CoolingOptions own = *cooling;
            own.grain_astm = *g;
            check_cooling_options(own);
          }
        }
        const std::vector<HistoryResult> results = run_interruptibly([&](const StopFlag* stop) {
          BatchSettings stoppable = settings;
          stoppable.stop = stop;
          return run_batch(jobs, network.network, stoppable, threads);
        });
        py::list out;
        py::list warned;  // per history: (kind, message) of each kind of warning it had
        for (const HistoryResult& r : results) {
          py::list found;
          for (const Finding& f : r.warnings) {
            found.append(py::make_tuple(static_cast<int>(f.code),
                                        f.tag > 0 ? "point " + std::to_string(f.tag - 1) + ": " + f.message : f.message));
          }
          warned.append(found);
          if (!r.ok()) {
            out.append(py::str(r.error));
            continue;
          }
          out.append(state_arrays(r.points));
        }
        return py::make_tuple(out, warned);
      },
      py::arg("steels"), py::arg("times"), py::arg("temperatures"), py::arg("network"), py::arg("resolution"),
      py::arg("threads"), py::arg("cooling") = std::nullopt,
      py::arg("grains") = std::vector<std::optional<double>>{}, "Many histories (see morvane.batch): per history its arrays, or its error message, and per history its\n"
      "warnings as (kind, message) pairs.\n"
      "threads 0 is every core.");
}

}  // namespace austenite::python
