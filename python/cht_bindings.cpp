// Continuous-heating diagrams from Python: the rates of one steel in parallel
// over the shared network, the interpreter's lock released while they run.

#include "bindings.hpp"
#include "interrupt.hpp"

#include "numtext.hpp"
#include "plausibility.hpp"

#include "cht.hpp"
#include "quench.hpp"
#include "tta.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <optional>

namespace py = pybind11;

namespace austenite::python {
namespace {

// A level a run never reaches is NaN in the arrays (an empty field in the
// program's CSV), never a made-up number.
double or_nan(const std::optional<double>& value) {
  return value ? *value : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

void bind_cht(py::module_& m) {
  m.def("_default_cht_rates", &default_cht_rates, "K/s: 0.01 to 1000, three per decade.");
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
        const std::vector<ChtRow> rows = run_interruptibly([&](const StopFlag* stop) {
          ChtOptions stoppable = options;
          stoppable.stop = stop;
          return cht_diagram(steel, network.network, stoppable);
        });
        const auto n = static_cast<py::ssize_t>(rows.size());
        py::array_t<double> rate(n), start(n), half(n), gone(n), finish(n), final_austenite(n);
        for (py::ssize_t k = 0; k < n; ++k) {
          const ChtRow& row = rows[static_cast<std::size_t>(k)];
          rate.mutable_at(k) = row.rate_K_per_s;
          start.mutable_at(k) = or_nan(row.start_C);
          half.mutable_at(k) = or_nan(row.half_C);
          gone.mutable_at(k) = or_nan(row.pearlite_gone_C);
          finish.mutable_at(k) = or_nan(row.finish_C);
          final_austenite.mutable_at(k) = row.final_austenite;
        }
        py::dict d;
        d["rate"] = rate;
        d["T_start"] = start;
        d["T_50"] = half;
        d["T_pearlite_gone"] = gone;
        d["T_finish"] = finish;
        d["final_austenite"] = final_austenite;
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
        std::vector<TtaRow> rows;
        {
          py::gil_scoped_release unlocked;
          rows = tta_diagram(steel, network.network, options);
        }
        const auto n = static_cast<py::ssize_t>(rows.size());
        py::array_t<double> hold(n), start(n), half(n), gone(n), finish(n), final_austenite(n), carbon(n);
        for (py::ssize_t k = 0; k < n; ++k) {
          const TtaRow& row = rows[static_cast<std::size_t>(k)];
          hold.mutable_at(k) = row.hold_C;
          start.mutable_at(k) = or_nan(row.start_s);
          half.mutable_at(k) = or_nan(row.half_s);
          gone.mutable_at(k) = or_nan(row.pearlite_gone_s);
          finish.mutable_at(k) = or_nan(row.finish_s);
          final_austenite.mutable_at(k) = row.final_austenite;
          carbon.mutable_at(k) = row.final_austenite_carbon;
        }
        py::dict d;
        d["hold"] = hold;
        d["t_start"] = start;
        d["t_50"] = half;
        d["t_pearlite_gone"] = gone;
        d["t_finish"] = finish;
        d["final_austenite"] = final_austenite;
        d["final_austenite_carbon"] = carbon;
        return d;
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
        py::dict d;
        d["austenite_carbon"] = r.austenite_carbon;
        d["ms"] = r.ms_C;
        d["martensite"] = r.martensite;
        d["retained_austenite"] = r.retained_austenite;
        d["ferrite"] = r.ferrite;
        d["pearlite"] = r.pearlite;
        d["hardness_HV"] = r.hardness_HV;
        return d;
      },
      py::arg("steel"), py::arg("austenite"), py::arg("pearlite"), py::arg("ferrite"), py::arg("carbon"),
      py::arg("temperature"), py::arg("rate"), py::arg("retained_HV"), "The quench of a state (see Result.quench).");
}

}  // namespace austenite::python
