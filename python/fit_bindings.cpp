// Calibration from Python: the steel's kinetic parameters fitted to measured
// fraction curves and start and finish temperatures, by the fit library.

#include "python/bindings.hpp"
#include "python/interrupt.hpp"

#include "model/plausibility.hpp"

#include "studies/fit.hpp"
#include "studies/fit_report.hpp"
#include "studies/marked_temperatures.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"
#include "datafiles/measurement_files.hpp"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace py = pybind11;

namespace austenite::python {
namespace {

using CurveArrays = std::tuple<std::string, std::vector<double>, std::vector<double>, std::vector<double>>;
using Maybe = std::vector<std::optional<double>>;
// name, rate, start, finish, 50 %, pearlite gone.
using TemperatureArrays = std::tuple<std::string, std::vector<double>, Maybe, Maybe, Maybe, Maybe>;

// A file that cannot be opened or read is an OSError; what is in it a
// ValueError (by the kinds of the reader's IoErrors).
template <class Read>
auto read_measurement(const std::filesystem::path& path, Read read) {
  const std::string shown = path.string();
  std::ifstream in = open_input(path, shown);
  return read(in, shown);
}

// Turns a list of points into parallel columns in the order time, temperature, austenite.
// measurements_of unpacks them by the same positions.
CurveArrays curve_arrays(const Curve& c) {
  CurveArrays out{c.name, {}, {}, {}};
  for (const CurvePoint& p : c.points) {
    std::get<1>(out).push_back(p.time);
    std::get<2>(out).push_back(p.temperature);
    std::get<3>(out).push_back(p.austenite);
  }
  return out;
}

// Every row adds one entry to all five lists, so they keep equal lengths. A temperature that was
// not measured stays an empty optional, which Python sees as None, and so holds its place in the
// column.
TemperatureArrays temperature_arrays(const TemperatureSet& s) {
  TemperatureArrays out{s.name, {}, {}, {}, {}, {}};
  for (const CharacteristicTemperature& r : s.rows) {
    std::get<1>(out).push_back(r.rate);
    std::get<2>(out).push_back(r.start);
    std::get<3>(out).push_back(r.finish);
    std::get<4>(out).push_back(r.half);
    std::get<5>(out).push_back(r.pearlite_gone);
  }
  return out;
}

// The inverse of curve_arrays and temperature_arrays, also for data made in Python. There the
// columns may differ in length, so the lengths are checked before any element is indexed: 5 times
// with 4 fractions raises an error naming the curve instead of reading past the end.
Measurements measurements_of(const std::vector<CurveArrays>& curves, const std::vector<TemperatureArrays>& sets) {
  Measurements m;
  for (const auto& [name, t, temp, f] : curves) {
    if (t.size() != temp.size() || t.size() != f.size()) {
      throw std::invalid_argument(name + ": time, temperature and austenite need one value each per point");
    }
    Curve c{name, {}};
    // The fourth member is not among the arrays exchanged with Python, so it is 0 here even for
    // points that first came from a file.
    for (std::size_t k = 0; k < t.size(); ++k) c.points.push_back({t[k], temp[k], f[k], 0});
    m.curves.push_back(std::move(c));
  }
  for (const auto& [name, rate, start, finish, half, gone] : sets) {
    if (rate.size() != start.size() || rate.size() != finish.size() || rate.size() != half.size() ||
        rate.size() != gone.size()) {
      throw std::invalid_argument(name + ": rate, start and finish need one value each per row");
    }
    TemperatureSet s{name, {}};
    for (std::size_t k = 0; k < rate.size(); ++k) {
      // The 50 % and pearlite-gone temperatures are assigned by name below; the braces fill the
      // first four members by position, so their order matters.
      CharacteristicTemperature row{rate[k], start[k], finish[k], 0};
      row.half = half[k];
      row.pearlite_gone = gone[k];
      s.rows.push_back(std::move(row));
    }
    m.temperatures.push_back(std::move(s));
  }
  return m;
}

// Used by both _fit and _sensitivity. It reads a Python dict, so it has to be called while the
// interpreter's lock is held, before run_interruptibly.
FitOptions options_of(const std::vector<std::string>& names, const py::dict& bounds, double tolerance,
                      double start_fraction, double finish_fraction, double peak, double kelvin_per_fraction,
                      int max_evaluations, const Resolution& resolution, int threads,
                      std::optional<double> ac3_start) {
  FitOptions options;
  // The names given replace the parameters a new FitOptions lists; without the clear they would be
  // added to them.
  options.parameters.clear();
  for (const std::string& name : names) {
    const std::optional<Parameter> p = parameter_from_name(name);
    if (!p) {
      throw std::invalid_argument("'" + name + "' is not a parameter; the parameters are izero, ac1, q, lalpha, "
                                  "lcol and ac3");
    }
    options.parameters.push_back(*p);
  }
  // Bounds may be given for a parameter that is not in `names`; they are stored all the same. A
  // parameter without an entry keeps the bounds FitOptions starts with.
  for (const auto& [key, value] : bounds) {
    const std::string name = py::str(key);
    const auto pair = value.cast<std::pair<double, double>>();
    // The pair is taken as (low, high). Nothing here checks the order.
    const Bounds b{pair.first, pair.second};
    const std::optional<Parameter> p = parameter_from_name(name);
    if (!p) {
      throw std::invalid_argument("bounds of '" + name + "': the parameters are izero, ac1, q, lalpha, lcol and ac3");
    }
    // There is no default branch: a parameter added to the enum needs a case here, or its bounds
    // would be ignored without an error.
    switch (*p) {
      case Parameter::izero: options.izero_bounds = b; break;
      case Parameter::ac1: options.ac1_bounds = b; break;
      case Parameter::q: options.q_bounds = b; break;
      case Parameter::lalpha: options.lalpha_bounds = b; break;
      case Parameter::lcol: options.lcol_bounds = b; break;
      case Parameter::ac3: options.ac3_bounds = b; break;
    }
  }
  options.tolerance = tolerance;
  options.start_fraction = start_fraction;
  options.finish_fraction = finish_fraction;
  options.peak_C = peak;
  options.kelvin_per_fraction = kelvin_per_fraction;
  options.max_evaluations = max_evaluations;
  options.resolution = resolution;
  options.threads = threads;
  // Left empty when Python passes None.
  options.ac3_start = ac3_start;
  return options;
}

}  // namespace

void bind_fit(py::module_& m) {
  m.def("_read_curve", [](const std::filesystem::path& path) {
    return curve_arrays(read_measurement(path, [](std::istream& in, const std::string& shown) {
      return read_curve(in, shown);
    }));
  });
  m.def("_read_temperatures", [](const std::filesystem::path& path) {
    return temperature_arrays(read_measurement(path, [](std::istream& in, const std::string& shown) {
      return read_temperatures(in, shown);
    }));
  });
  m.def(
      "_fit",
      [](const Steel& start, const std::vector<CurveArrays>& curves, const std::vector<TemperatureArrays>& sets,
         const std::vector<std::string>& names, const py::dict& bounds, double tolerance, double start_fraction,
         double finish_fraction, double peak, double kelvin_per_fraction, int max_evaluations,
         const Resolution& resolution, int threads, const PyNetwork& network, std::optional<double> ac3_start) {
        const FitOptions options =
            options_of(names, bounds, tolerance, start_fraction, finish_fraction, peak, kelvin_per_fraction,
                       max_evaluations, resolution, threads, ac3_start);
        const Measurements measurements = measurements_of(curves, sets);
        std::optional<FitReport> report;
        std::string text;
        std::tie(report, text) = run_interruptibly([&](const StopFlag* stop) {
          FitOptions stoppable = options;
          stoppable.stop = stop;
          check_fit_input(start, measurements, stoppable);
          std::optional<FitReport> fitted = fit_steel(start, network.network, measurements, stoppable);
          std::ostringstream out;
          write_fit_report(out, *fitted, measurements, stoppable);
          return std::pair{std::move(fitted), out.str()};
        });
        py::list parameters;
        for (const ParameterResult& p : report->parameters) {
          py::dict d;
          d["name"] = std::string(parameter_name(p.parameter));
          d["value"] = p.value;
          d["low"] = p.low;
          d["high"] = p.high;
          d["start"] = p.start;
          d["bounds"] = py::make_tuple(p.bounds.low, p.bounds.high);
          d["identifiable"] = p.identifiable;
          parameters.append(d);
        }
        py::dict d;
        d["steel"] = report->fitted;
        d["parameters"] = parameters;
        d["rms_before"] = report->before.rms;
        d["rms_after"] = report->after.rms;
        d["evaluations"] = report->evaluations;
        d["method"] = report->method;
        d["stop_reason"] = report->stop_reason;
        // What the fit ran under, as the program's report names it; a steel
        // here has no file, and its table no name.
        MarkedTemperatures marked = marked_temperatures(start, "the steel", "of the steel");
        if (ac3_start) {
          marked.ac3 = *ac3_start;
          marked.ac3_source = "from ac3_start";
        }
        const FitEquilibrium equilibrium{
            start.equilibrium ? "the steel's table" : start.diagram == Diagram::steel ? "the steel's diagram" : "built-in fits",
            start.equilibrium ? "table" : start.diagram == Diagram::steel ? "steel" : "builtin", marked.ac1,
            marked.ac1_source, marked.ac3, marked.ac3_source};
        d["json"] = fit_report_json(*report, nullptr, &equilibrium);
        d["text"] = text;
        std::string not_identifiable;
        try {
          require_identifiable(*report, options);
        } catch (const FitError& e) {
          not_identifiable = e.what();
        }
        d["not_identifiable"] = not_identifiable;
        // What morvane-fit warns of in the starting steel.
        py::list warnings;
        for (const Finding& f : check_steel_plausibility(start, network.network.get())) warnings.append(f.message);
        d["warnings"] = warnings;
        return d;
      },
      "A fit of the steel's parameters (see morvane.fit).");
  m.def(
      "_sensitivity",
      [](const Steel& start, const std::vector<CurveArrays>& curves, const std::vector<TemperatureArrays>& sets,
         const std::vector<std::string>& names, double start_fraction, double finish_fraction, double peak,
         const Resolution& resolution, int threads, const PyNetwork& network, std::optional<double> ac3_start) {
        std::vector<Parameter> parameters;
        for (const std::string& name : names) {
          const std::optional<Parameter> p = parameter_from_name(name);
          if (!p) {
            throw std::invalid_argument("'" + name + "' is not a parameter; the parameters are izero, ac1, q, "
                                        "lalpha, lcol and ac3");
          }
          parameters.push_back(*p);
        }
        const FitOptions options = options_of({"izero"}, py::dict(), 0.1, start_fraction, finish_fraction, peak,
                                              200.0, 1, resolution, threads, ac3_start);
        const Measurements measurements = measurements_of(curves, sets);
        const std::vector<ParameterSensitivity> table = run_interruptibly([&](const StopFlag* stop) {
          check_fit_input(start, measurements, options);
          FitOptions stoppable = options;
          stoppable.stop = stop;
          return sensitivity(start, network.network, measurements, stoppable, parameters);
        });
        py::list rows;
        for (const ParameterSensitivity& p : table) {
          for (const SensitivityEntry& e : p.entries) {
            py::dict d;
            d["parameter"] = std::string(parameter_name(p.parameter));
            d["value"] = p.value;
            d["step"] = p.step;
            d["measurement"] = e.measurement;
            d["quantity"] = e.quantity;
            d["rate_K_per_s"] = e.rate;
            d["change"] = e.change;
            d["identifiable"] = p.identifiable;
            rows.append(d);
          }
        }
        return rows;
      },
      "The sensitivity table (see morvane.sensitivity).");
}

}  // namespace austenite::python
