// Whole runs from Python: the resolution of a schedule as a value, and the run
// of one schedule over numpy arrays, with the interpreter's lock released while
// the model works.

#include "python/bindings.hpp"
#include "python/interrupt.hpp"
#include "python/column_arrays.hpp"

#include "numtext/numtext.hpp"
#include "model/resolve.hpp"
#include "python/schedule_run.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <optional>
#include <span>
#include <string>

namespace py = pybind11;

namespace austenite::python {
namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The span is a view of the array's own memory, so the array must outlive it. Doubles has already
// made the data contiguous doubles, which is why a pointer and one length are enough. The
// dimension test comes first because shape(0) of a two-dimensional array would count rows, not
// values.
std::span<const double> span_of(const Doubles& a, const char* name) {
  if (a.ndim() != 1) throw std::invalid_argument(std::string(name) + " must be one-dimensional");
  return {a.data(), static_cast<std::size_t>(a.shape(0))};
}

// Stages as small integers for the arrays (their index in the stage table);
// their names in stage_names, in the table's order.
py::list stage_names() {
  py::list names;
  for (const StageRow& row : stage_table) names.append(std::string(row.name));
  return names;
}

}  // namespace

py::dict state_arrays(const std::vector<State>& states) { return column_arrays(state_columns(), states); }

void bind_runs(py::module_& m) {
  const Resolution defaults = default_resolution();
  py::class_<Resolution> resolution(m, "Resolution", R"(How finely a resolved run walks a schedule: points are inserted between the
schedule's own, by linear interpolation in time and temperature (only where
something can still change: above Ac1, before the run is complete), each
interval divided into `substeps` sub-steps. Every interval is judged by the
state it leaves and tried again shorter when, in it, a phase fraction changed
by more than `tol`, the austenite passed the equilibrium cap by more than that
or the estimated error of a front's move was more than a tenth of `tol` of
that move (the fronts follow their growth laws in closed form); no
interval spans more than max_step_K kelvin or max_step_s seconds. The results
are reported at the schedule's own points. Resolution.default() is what every
tool uses unless told otherwise.)");
  resolution.def(py::init([](double max_step_K, double max_step_s, int substeps, double tol) {
                   const Resolution r{max_step_K, max_step_s, substeps, tol};
                   check_resolution(r);
                   return r;
                 }),
                 py::kw_only(), py::arg("max_step_K") = defaults.max_step_K,
                 py::arg("max_step_s") = defaults.max_step_s, py::arg("substeps") = defaults.substeps,
                 py::arg("tol") = defaults.tolerance);
  resolution.def_static("default", &default_resolution, "The resolution of every tool that resolves.");
  resolution.def_readonly("max_step_K", &Resolution::max_step_K, "K, widest temperature span of a processed interval");
  resolution.def_readonly("max_step_s", &Resolution::max_step_s, "s, longest time span of a processed interval");
  resolution.def_readonly("substeps", &Resolution::substeps, "sub-steps of every processed interval");
  resolution.def_readonly("tol", &Resolution::tolerance,
                          "largest move of a front (share of its position) and change of a fraction in one interval");
  resolution.def("__repr__", [](const Resolution& r) {
    return "morvane.Resolution(max_step_K=" + py::repr(py::float_(r.max_step_K)).cast<std::string>() +
           ", max_step_s=" + py::repr(py::float_(r.max_step_s)).cast<std::string>() +
           ", substeps=" + std::to_string(r.substeps) + ", tol=" + py::repr(py::float_(r.tolerance)).cast<std::string>() +
           ")";
  });
  resolution.def(py::pickle(
      [](const Resolution& r) {
        return py::make_tuple(r.max_step_K, r.max_step_s, r.substeps, r.tolerance, r.most_pieces, r.most_intervals);
      },
      [](const py::tuple& state) {
        if (state.size() != 6) throw std::invalid_argument("not the state of a Resolution");
        Resolution r{state[0].cast<double>(), state[1].cast<double>(), state[2].cast<int>(), state[3].cast<double>(),
                     state[4].cast<long>(), state[5].cast<long>()};
        check_resolution(r);
        return r;
      }));
  resolution.def("__eq__", [](const Resolution& a, const Resolution& b) {
    return a.max_step_K == b.max_step_K && a.max_step_s == b.max_step_s && a.substeps == b.substeps &&
           a.tolerance == b.tolerance;
  });

  m.attr("STAGES") = py::tuple(stage_names());

  // The cooling's inputs as one checked value, made by morvane.run and
  // morvane.batch from their keywords.
  py::class_<CoolingOptions> cooling(m, "_Cooling");
  cooling.def(py::init([](double grain, const std::string& ms, std::optional<double> prior, double quench_temperature,
                          double quench_rate) {
                CoolingOptions o;
                o.grain_astm = grain;
                if (ms == "andrews") {
                  o.ms_formula = MsFormula::andrews;
                } else if (ms != "van_bohemen") {
                  throw std::invalid_argument("ms = '" + ms + "': 'van_bohemen' (the default) or 'andrews'");
                }
                o.prior_HV = prior;
                o.quench_temperature_C = quench_temperature;
                o.quench_rate_K_per_s = quench_rate;
                check_cooling_options(o);
                return o;
              }),
              py::arg("grain_size_astm"), py::arg("ms"), py::arg("prior_hardness"), py::arg("quench_temperature"),
              py::arg("quench_rate"));
  cooling.def_readonly("grain_size_astm", &CoolingOptions::grain_astm);
  cooling.def_property_readonly(
      "ms", [](const CoolingOptions& o) { return o.ms_formula == MsFormula::andrews ? "andrews" : "van_bohemen"; });
  cooling.def_readonly("prior_hardness", &CoolingOptions::prior_HV);
  cooling.def_readonly("quench_temperature", &CoolingOptions::quench_temperature_C);
  cooling.def_readonly("quench_rate", &CoolingOptions::quench_rate_K_per_s);

  m.def(
      "_run",
      [](const Steel& steel, const Doubles& time, const Doubles& temperature, const PyNetwork& network,
         const std::optional<Resolution>& resolution, const std::optional<CoolingOptions>& cooling) {
        const std::span<const double> t = span_of(time, "time");
        const std::span<const double> temp = span_of(temperature, "temperature");
        const ScheduleResult result = run_interruptibly([&](const StopFlag* stop) {
          return run_schedule(steel, network.network, resolution, t, temp, stop, cooling);
        });
        py::dict arrays = state_arrays(result.states);
        arrays["messages"] = result.messages;
        arrays["warnings"] = result.warnings;
        return arrays;
      },
      py::arg("steel"), py::arg("time"), py::arg("temperature"), py::arg("network"), py::arg("resolution"),
      py::arg("cooling") = std::nullopt, "One schedule through the model (see morvane.run).");
}

}  // namespace austenite::python
