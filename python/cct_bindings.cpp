// Diagrams on cooling from Python: the continuous-cooling diagram (its rates
// in parallel from one austenitised state) and the isothermal one (its holds
// in parallel), the interpreter's lock released while they run.

#include "python/bindings.hpp"
#include "python/column_arrays.hpp"
#include "python/interrupt.hpp"

#include "model/plausibility.hpp"
#include "numtext/numtext.hpp"
#include "studies/cct.hpp"
#include "studies/ttt.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <optional>
#include <vector>

namespace py = pybind11;

namespace austenite::python {
namespace {

CoolingOptions cooling_of(double grain_astm, bool ms_andrews, std::optional<double> prior_HV) {
  CoolingOptions cooling;
  cooling.grain_astm = grain_astm;
  cooling.ms_formula = ms_andrews ? MsFormula::andrews : MsFormula::van_bohemen;
  cooling.prior_HV = prior_HV;
  return cooling;
}

}  // namespace

void bind_cct(py::module_& m) {
  m.def("_default_cct_rates", &default_cct_rates, "K/s: 0.01 to 1000, at 1 and 3 times each power of ten.");
  m.def(
      "_cct",
      [](const Steel& steel, const std::vector<double>& rates, std::optional<double> from_C, double hold_s,
         double grain_astm, bool ms_andrews, std::optional<double> prior_HV, const PyNetwork& network,
         const Resolution& resolution, unsigned threads) {
        CctOptions options;
        options.rates = rates;
        options.from_C = from_C;
        options.hold_s = hold_s;
        options.cooling = cooling_of(grain_astm, ms_andrews, prior_HV);
        options.resolution = resolution;
        options.threads = threads;
        const CctDiagram diagram = run_interruptibly([&](const StopFlag* stop) {
          CctOptions stoppable = options;
          stoppable.stop = stop;
          return cct_diagram(steel, network.network, stoppable);
        });
        py::dict d = column_arrays(cct_columns(), diagram.rows);
        d["from_C"] = diagram.from_C;
        d["hold_s"] = diagram.hold_s;
        d["ae3_C"] = diagram.ae3_C;
        d["ae1_C"] = diagram.ae1_C;
        d["bs_C"] = diagram.bs_C;
        d["ms_C"] = diagram.ms_C;
        const State& a = diagram.austenitised;
        d["austenitised"] = py::dict(py::arg("austenite") = a.austenite, py::arg("pearlite") = a.pearlite,
                                     py::arg("ferrite") = a.ferrite, py::arg("austenite_carbon") = a.austenite_carbon);
        // What morvane-cct warns of: the steel, the austenitising and the capped carbon.
        py::list warnings;
        for (const Finding& f : check_steel_plausibility(steel, network.network.get())) warnings.append(f.message);
        for (const Finding& f : check_peak(diagram.from_C, steel.ac1, network.network.get())) {
          warnings.append("austenitising temperature " + significant(diagram.from_C, 6) + ": " + f.message);
        }
        if (a.austenite < 0.99) {
          warnings.append("the austenitising leaves " + fixed_number(1.0 - a.austenite, 4) +
                          " of the steel untransformed; the diagram is that of a partly austenitised steel");
        }
        for (const CctRow& row : diagram.rows) {
          if (!row.hardness_carbon_capped) continue;
          warnings.append("the austenite of a product held more than 0.6 wt.% C: its hardness is taken at 0.6 wt.% "
                          "(see hardness_carbon_capped)");
          break;
        }
        d["warnings"] = warnings;
        py::array_t<bool> capped(static_cast<py::ssize_t>(diagram.rows.size()));
        auto c = capped.mutable_unchecked<1>();
        for (std::size_t k = 0; k < diagram.rows.size(); ++k) {
          c(static_cast<py::ssize_t>(k)) = diagram.rows[k].hardness_carbon_capped;
        }
        d["hardness_carbon_capped"] = capped;
        return d;
      },
      py::arg("steel"), py::arg("rates"), py::arg("from_C"), py::arg("hold"), py::arg("grain_size_astm"),
      py::arg("ms_andrews"), py::arg("prior_hardness"), py::arg("network"), py::arg("resolution"),
      py::arg("threads"), "A continuous-cooling diagram (see morvane.cct).");

  m.def(
      "_ttt",
      [](const Steel& steel, std::optional<std::vector<double>> holds, double longest_hold_s, double grain_astm,
         bool ms_andrews, unsigned threads) {
        TttOptions options;
        options.cooling = cooling_of(grain_astm, ms_andrews, std::nullopt);
        options.holds = holds ? *holds : default_ttt_holds(steel, options.cooling);
        options.longest_hold_s = longest_hold_s;
        options.threads = threads;
        const TttDiagram diagram = run_interruptibly([&](const StopFlag* stop) {
          TttOptions stoppable = options;
          stoppable.stop = stop;
          return ttt_diagram(steel, stoppable);
        });
        py::dict d = column_arrays(ttt_columns(), diagram.rows);
        d["ae3_C"] = diagram.ae3_C;
        d["ae1_C"] = diagram.ae1_C;
        d["bs_C"] = diagram.bs_C;
        d["ms_C"] = diagram.ms_C;
        d["km_alpha"] = diagram.km_alpha;
        return d;
      },
      py::arg("steel"), py::arg("holds"), py::arg("longest_hold"), py::arg("grain_size_astm"), py::arg("ms_andrews"),
      py::arg("threads"), "An isothermal diagram on cooling (see morvane.ttt).");
}

}  // namespace austenite::python
