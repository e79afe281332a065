// Schedules in segments for Python: morvane.schedule(TEXT) gives the points
// morvane-schedule writes, as two numpy arrays.

#include "python/bindings.hpp"

#include "datafiles/schedule_text.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace py = pybind11;

namespace austenite::python {

void bind_schedule_text(py::module_& m) {
  m.def(
      "_schedule",
      [](const std::string& text, double ramp_step_K, double hold_step_s, double quench_rate_K_per_s,
         double quench_to_C) {
        SchedulePointOptions options;
        options.ramp_step_K = ramp_step_K;
        options.hold_step_s = hold_step_s;
        options.quench_rate_K_per_s = quench_rate_K_per_s;
        options.quench_to_C = quench_to_C;
        std::vector<SchedulePoint> points;
        try {
          points = schedule_from_text(text, options, "schedule");
        } catch (const ScheduleTextError& e) {
          throw py::value_error(e.what());  // words that do not make a schedule: a bad value, not a file
        }
        py::array_t<double> time(static_cast<py::ssize_t>(points.size()));
        py::array_t<double> temperature(static_cast<py::ssize_t>(points.size()));
        auto t = time.mutable_unchecked<1>();
        auto temp = temperature.mutable_unchecked<1>();
        for (std::size_t i = 0; i < points.size(); ++i) {
          t(static_cast<py::ssize_t>(i)) = points[i].time_s;
          temp(static_cast<py::ssize_t>(i)) = points[i].temperature_C;
        }
        return py::make_tuple(time, temperature);
      },
      py::arg("text"), py::arg("ramp_step_K"), py::arg("hold_step_s"), py::arg("quench_rate_K_per_s"),
      py::arg("quench_to_C"));
}

}  // namespace austenite::python
