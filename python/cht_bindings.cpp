// Continuous-heating diagrams from Python: the rates of one steel in parallel
// over the shared network, the interpreter's lock released while they run.

#include "python/bindings.hpp"
#include "python/interrupt.hpp"
#include "python/column_arrays.hpp"

#include "numtext/numtext.hpp"
#include "model/plausibility.hpp"

#include "studies/cht.hpp"
#include "studies/parallel.hpp"
#include "studies/quench.hpp"
#include "studies/tta.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace austenite::python {

namespace {

// A diagram of `options` run so that Ctrl-C stops it: the options' stop flag
// is the interrupt's.
template <class Options, class Diagram>
auto run_stoppable(const Options& options, Diagram diagram) {
  return run_interruptibly([&](const StopFlag* stop) {
    Options stoppable = options;
    stoppable.stop = stop;
    return diagram(stoppable);
  });
}

}  // namespace

void bind_cht(py::module_& m) {
  m.def("_default_cht_rates", &default_cht_rates, "K/s: 0.01 to 1000, three per decade.");
  m.attr("_most_threads") = most_threads;
  m.def(
      "_cht",
      [](const Steel& steel, const std::vector<double>& rates, double peak_C, double hold_s, const PyNetwork& network,
         const Resolution& resolution, unsigned threads) {
        ChtOptions options;
        options.rates = rates;
        options.peak_C = peak_C;
        options.hold_s = hold_s;
        options.resolution = resolution;
        options.threads = threads;
        const std::vector<ChtRow> rows = run_stoppable(
            options, [&](const ChtOptions& stoppable) { return cht_diagram(steel, network.network, stoppable); });
        py::dict d = column_arrays(cht_columns(), rows);
        // What morvane-cht warns of: the steel and the peak.
        py::list warnings;
        for (const Finding& f : check_steel_plausibility(steel, network.network.get())) warnings.append(f.message);
        for (const Finding& f : check_peak(peak_C, steel.ac1, network.network.get())) {
          warnings.append("peak " + significant(peak_C, 6) + ": " + f.message);
        }
        d["warnings"] = warnings;
        return d;
      },
      py::arg("steel"), py::arg("rates"), py::arg("peak"), py::arg("hold"), py::arg("network"),
      py::arg("resolution"), py::arg("threads"), "A continuous-heating diagram (see morvane.cht).");

  m.def("_default_tta_resolution", &default_tta_resolution,
        "The resolution of an isothermal diagram: time steps of at most 0.01 s.");
  m.def(
      "_tta",
      [](const Steel& steel, const std::vector<double>& holds, double rate, double longest_hold_s,
         const PyNetwork& network, const Resolution& resolution, unsigned threads) {
        TtaOptions options;
        options.holds = holds;
        options.rate_K_per_s = rate;
        options.longest_hold_s = longest_hold_s;
        options.resolution = resolution;
        options.threads = threads;
        const std::vector<TtaRow> rows = run_stoppable(
            options, [&](const TtaOptions& stoppable) { return tta_diagram(steel, network.network, stoppable); });
        return column_arrays(tta_columns(), rows);
      },
      py::arg("steel"), py::arg("holds"), py::arg("rate"), py::arg("longest_hold"), py::arg("network"),
      py::arg("resolution"), py::arg("threads"), "An isothermal diagram (see morvane.tta).");

  m.def(
      "_quench",
      [](const Steel& steel, double austenite, double pearlite, double ferrite, double carbon, double temperature_C,
         double rate_K_per_s, double retained_HV) {
        State state;
        state.austenite = austenite;
        state.pearlite = pearlite;
        state.ferrite = ferrite;
        state.austenite_carbon = carbon;
        QuenchSettings settings;
        settings.temperature_C = temperature_C;
        settings.rate_K_per_h = quench_rate_K_per_h(rate_K_per_s);
        settings.retained_austenite_HV = retained_HV;
        const QuenchResult r = quench(steel, state, settings);
        return column_values(quench_columns(), r);
      },
      py::arg("steel"), py::arg("austenite"), py::arg("pearlite"), py::arg("ferrite"), py::arg("carbon"),
      py::arg("temperature"), py::arg("rate"), py::arg("retained_HV"), "The quench of a state (see Result.quench).");
}

}  // namespace austenite::python
