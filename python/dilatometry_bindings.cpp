// Measured length-change curves from Python: a dilatometer's record (a file or
// arrays) read as morvane-dilatometry reads it, the report as a dict and the
// fractions as numpy arrays.

#include "python/bindings.hpp"

#include "datafiles/raw_curve.hpp"
#include "studies/dilatometry.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;

namespace austenite::python {
namespace {

py::array_t<double> array_of(const std::vector<double>& values) {
  py::array_t<double> out(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

py::dict fraction_arrays(const std::vector<FractionPoint>& points) {
  std::vector<double> time, temperature, austenite;
  for (const FractionPoint& p : points) {
    time.push_back(p.time_s);
    temperature.push_back(p.temperature_C);
    austenite.push_back(p.austenite);
  }
  py::dict out;
  out["time"] = array_of(time);
  out["temperature"] = array_of(temperature);
  out["austenite"] = array_of(austenite);
  return out;
}

std::optional<TemperatureWindow> window_of(const std::optional<std::pair<double, double>>& given, const char* name) {
  if (!given) return std::nullopt;
  if (!(given->first < given->second)) {
    throw std::invalid_argument(std::string(name) + " = (" + std::to_string(given->first) + ", " +
                                std::to_string(given->second) + "): the low end must lie below the high end");
  }
  return TemperatureWindow{given->first, given->second};
}

}  // namespace

void bind_dilatometry(py::module_& m) {
  m.def(
      "dilatometry",
      [](const std::optional<std::filesystem::path>& raw, const std::optional<std::vector<double>>& time,
         const std::optional<std::vector<double>>& temperature, const std::optional<std::vector<double>>& change,
         const std::optional<std::string>& unit, std::optional<double> length_mm,
         const std::optional<std::pair<double, double>>& low, const std::optional<std::pair<double, double>>& high,
         double offset, const std::optional<std::string>& columns, const std::optional<Steel>& steel) {
        DilatometryOptions options;
        options.length_mm = length_mm;
        options.low = window_of(low, "low");
        options.high = window_of(high, "high");
        options.offset = offset;
        std::optional<LengthUnit> length_unit;
        if (unit) {
          length_unit = length_unit_from_text(*unit);
          if (!length_unit) {
            throw std::invalid_argument("unit '" + *unit +
                                        "' is no unit of a change in length: um, nm, mm, relative, % or um/m");
          }
        }
        RawCurve curve;
        const bool arrays = time || temperature || change;
        if (raw && arrays) throw std::invalid_argument("give the record as a file or as arrays, not both");
        if (raw) {
          RawColumnChoice choice;
          if (columns) choice = parse_column_choice(*columns);
          choice.unit = length_unit;
          curve = read_raw_curve_file(*raw, raw->string(), choice);
        } else {
          if (!time || !temperature || !change) {
            throw std::invalid_argument("give the record as a file, or as the arrays time, temperature and change");
          }
          if (columns) throw std::invalid_argument("columns are chosen in a file; arrays are given by name");
          if (time->size() != temperature->size() || time->size() != change->size()) {
            throw std::invalid_argument("time, temperature and change must have one length (" +
                                        std::to_string(time->size()) + ", " + std::to_string(temperature->size()) +
                                        ", " + std::to_string(change->size()) + ")");
          }
          curve.name = "the arrays";
          curve.unit = length_unit.value_or(LengthUnit::relative);
          curve.time_column = "time";
          curve.temperature_column = "temperature";
          curve.change_column = "change";
          for (std::size_t k = 0; k < time->size(); ++k) {
            // The points by their index from 1, as messages name them ("line N").
            curve.points.push_back({(*time)[k], (*temperature)[k], (*change)[k], static_cast<long>(k + 1)});
          }
        }
        DilatometryResult result;
        {
          py::gil_scoped_release release;
          result = steel ? analyse_dilatometry(curve, options, *steel, Expansion{}, "the steel")
                         : analyse_dilatometry(curve, options);
        }
        py::dict out;
        out["report"] = py::module_::import("json").attr("loads")(dilatometry_json(result));
        out["time"] = array_of(result.time_s);
        out["temperature"] = array_of(result.temperature_C);
        out["strain"] = array_of(result.strain);
        out["fraction"] = fraction_arrays(result.fraction);
        out["cooling_fraction"] = result.cooling ? py::object(fraction_arrays(result.cooling_fraction)) : py::none();
        return out;
      },
      py::arg("raw") = py::none(), py::kw_only(), py::arg("time") = py::none(), py::arg("temperature") = py::none(),
      py::arg("change") = py::none(), py::arg("unit") = py::none(), py::arg("length_mm") = py::none(),
      py::arg("low") = py::none(), py::arg("high") = py::none(), py::arg("offset") = 5.0e-5,
      py::arg("columns") = py::none(), py::arg("steel") = py::none(),
      R"(A dilatometer's record read as austenite fractions, as morvane-dilatometry reads it.

raw          the record: a file (CSV, or text with blanks between the fields)
             with time, temperature and the change in length found by their
             names (see docs/programs/morvane-dilatometry.md); or None and
time, temperature, change  the record as sequences (s, degrees Celsius, the
             change in `unit`)
unit         the change's unit where the file's header says none (or for the
             arrays: default "relative"): "um", "nm", "mm", "relative", "%",
             "um/m"
length_mm    the sample's length, for a change in um, nm or mm
low, high    the heating's baseline windows (low, high) in degrees Celsius;
             None: chosen and reported
offset       the strain of the offset method for Ac1 and Ac3
columns      "TIME,TEMPERATURE,CHANGE": the columns of a file by name or number
steel        a Steel: the fraction on heating by its own phase lengths (its
             austenite holding its carbon, the expansion coefficients those
             the record's baselines measure) in place of the lever rule

Returns a dict: "report" (the report of morvane-dilatometry --report: the
baselines with their windows and expansion coefficients, Ac1, Ac3, the
transformation strain, the cooling's likewise), "time", "temperature",
"strain" (every point), "fraction" (the heating's and hold's austenite:
"time", "temperature", "austenite") and "cooling_fraction" (the same for the
cooling, or None). A record the analysis cannot use raises ValueError with
the message of the program (too short, too noisy, never leaving a baseline),
a file that is not there FileNotFoundError.)");
}

}  // namespace austenite::python
