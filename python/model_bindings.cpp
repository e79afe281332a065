// The finite-element way from Python: a model made once (the steel, the
// network, its diagram or table, the resolution and the cooling), the states
// of many integration points as rows of one numpy array of doubles, and a
// step of all of them at once on the engine's threads with the interpreter's
// lock released; runs of the model that copy, save and load as such states.

#include "python/bindings.hpp"
#include "python/column_arrays.hpp"

#include "studies/parallel.hpp"
#include "studies/point_model.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;

namespace austenite::python {
namespace {

using States = py::array_t<double, py::array::c_style>;
using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The model as Python holds it: shared with every run made of it.
struct PyModel {
  std::shared_ptr<const PointModel> model;
  PyNetwork network;
};

// A run of a model, fed point by point; copies continue on their own.
struct PyModelRun {
  std::shared_ptr<const PointModel> model;
  std::unique_ptr<PointModel::Point> point;
};

// Rows of a two-dimensional C-ordered float64 array of `model`'s states, or
// one state as a one-dimensional array (a single row).
std::size_t rows_of(const py::array& states, std::size_t size, const char* name) {
  if (states.ndim() == 1) {
    if (static_cast<std::size_t>(states.shape(0)) != size) {
      throw std::invalid_argument(std::string(name) + " has " + std::to_string(states.shape(0)) +
                                  " values: a state of this model has " + std::to_string(size));
    }
    return 1;
  }
  if (states.ndim() != 2 || static_cast<std::size_t>(states.shape(1)) != size) {
    throw std::invalid_argument(std::string(name) + " must be of shape (points, " + std::to_string(size) +
                                "): one state of this model per row");
  }
  return static_cast<std::size_t>(states.shape(0));
}

// A scalar for every point or one value per point.
struct PerPoint {
  Doubles values;
  double at(std::size_t k) const { return values.size() == 1 ? values.data()[0] : values.data()[k]; }
};
PerPoint per_point(const py::object& value, std::size_t n, const char* name) {
  PerPoint p{Doubles::ensure(value)};
  if (!p.values) throw py::type_error(std::string(name) + " must be a number or an array of numbers");
  if (p.values.ndim() > 1 || (p.values.size() != 1 && static_cast<std::size_t>(p.values.size()) != n)) {
    throw std::invalid_argument(std::string(name) + ": one value, or one per point (" + std::to_string(n) + ")");
  }
  return p;
}

py::dict step_arrays(const std::vector<PointStep>& steps) {
  std::vector<State> states;
  states.reserve(steps.size());
  for (const PointStep& s : steps) states.push_back(s.state);
  py::dict d = column_arrays(state_columns(), states);
  const auto n = static_cast<py::ssize_t>(steps.size());
  py::array_t<double> heat(n), rate(n), derivative(n), suggested(n);
  py::array_t<std::uint32_t> warned(n);
  for (py::ssize_t k = 0; k < n; ++k) {
    const PointStep& s = steps[static_cast<std::size_t>(k)];
    heat.mutable_data()[k] = s.latent_heat;
    rate.mutable_data()[k] = s.latent_heat_rate;
    derivative.mutable_data()[k] = s.latent_heat_dT1;
    suggested.mutable_data()[k] = s.suggested_step_s;
    warned.mutable_data()[k] = s.warnings;
  }
  d["latent_heat"] = heat;
  d["latent_heat_rate"] = rate;
  d["dlatent_heat_dT1"] = derivative;
  d["suggested_step"] = suggested;
  d["warnings"] = warned;
  return d;
}

}  // namespace

void bind_model(py::module_& m) {
  py::class_<PyModel, std::shared_ptr<PyModel>> model(m, "_Model");
  model.def(py::init([](const Steel& steel, const PyNetwork& network, const std::optional<Resolution>& resolution,
                        const std::optional<CoolingOptions>& cooling, double derivative_step) {
              PointOptions options;
              options.resolution = resolution;
              options.cooling = cooling;
              options.derivative_step_K = derivative_step;
              return std::make_shared<PyModel>(
                  PyModel{std::make_shared<const PointModel>(steel, network.network, options), network});
            }),
            py::arg("steel"), py::arg("network"), py::arg("resolution"), py::arg("cooling"),
            py::arg("derivative_step"));
  model.def_property_readonly("state_size", [](const PyModel& p) { return p.model->state_size(); });
  model.def_property_readonly("steel", [](const PyModel& p) { return p.model->steel(); });
  model.def_property_readonly("network", [](const PyModel& p) { return p.network; });
  model.def(
      "initial_states",
      [](const PyModel& p, py::ssize_t n) {
        if (n < 0) throw std::invalid_argument("points = " + std::to_string(n) + ": 0 or more");
        const std::size_t size = p.model->state_size();
        States out({n, static_cast<py::ssize_t>(size)});
        for (py::ssize_t k = 0; k < n; ++k) {
          p.model->initial_state({out.mutable_data() + k * static_cast<py::ssize_t>(size), size});
        }
        return out;
      },
      py::arg("points"));
  model.def(
      "read",
      [](const PyModel& p, const States& states) {
        const std::size_t size = p.model->state_size();
        const std::size_t n = rows_of(states, size, "states");
        std::vector<State> read;
        read.reserve(n);
        for (std::size_t k = 0; k < n; ++k) {
          try {
            read.push_back(p.model->state_of({states.data() + k * size, size}));
          } catch (const std::exception& e) {
            throw std::invalid_argument("point " + std::to_string(k) + ": " + e.what());
          }
        }
        return column_arrays(state_columns(), read);
      },
      py::arg("states"));
  model.def(
      "step",
      [](const PyModel& p, const py::object& t0, const py::object& T0, const py::object& t1, const py::object& T1,
         const States& in, States& out, int threads) {
        const std::size_t size = p.model->state_size();
        const std::size_t n = rows_of(in, size, "states");
        if (rows_of(out, size, "out") != n) throw std::invalid_argument("out must have a row per state of states");
        if (!out.writeable()) throw std::invalid_argument("out must be a writeable array");
        const PerPoint a = per_point(t0, n, "t0"), b = per_point(T0, n, "T0"), c = per_point(t1, n, "t1"),
                       d = per_point(T1, n, "T1");
        std::vector<PointStep> steps(n);
        std::vector<std::string> refused(n);
        const double* from = in.data();
        double* to = out.mutable_data();
        {
          py::gil_scoped_release unlocked;
          parallel_for(n, static_cast<unsigned>(threads), [&](std::size_t k) {
            try {
              steps[k] = p.model->step(a.at(k), b.at(k), c.at(k), d.at(k), {from + k * size, size},
                                       {to + k * size, size});
            } catch (const std::exception& e) {
              refused[k] = e.what();
            }
          });
        }
        for (std::size_t k = 0; k < n; ++k) {
          if (!refused[k].empty()) {
            throw std::invalid_argument("point " + std::to_string(k) + ": " + refused[k] +
                                        " (the other points were stepped; this one's state is as it was)");
          }
        }
        return step_arrays(steps);
      },
      py::arg("t0"), py::arg("T0"), py::arg("t1"), py::arg("T1"), py::arg("states"), py::arg("out"),
      py::arg("threads"));
  model.def("run", [](const std::shared_ptr<PyModel>& p) {
    return PyModelRun{p->model, p->model->make_point()};
  });
  model.def(
      "run_from",
      [](const std::shared_ptr<PyModel>& p, const Doubles& state) {
        const std::size_t size = p->model->state_size();
        rows_of(state, size, "state");
        if (state.ndim() != 1) throw std::invalid_argument("state must be one state (one-dimensional)");
        PyModelRun run{p->model, p->model->make_point()};
        p->model->load_point(*run.point, {state.data(), size});
        return run;
      },
      py::arg("state"));

  py::class_<PyModelRun> run(m, "_ModelRun");
  run.def(
      "feed",
      [](PyModelRun& r, double time, double temperature) {
        const State s = [&] {
          py::gil_scoped_release unlocked;
          return r.point->feed(time, temperature);
        }();
        return column_values(state_columns(), s);
      },
      py::arg("time"), py::arg("temperature"));
  run.def("state", [](const PyModelRun& r) {
    const std::size_t size = r.model->state_size();
    py::array_t<double> out(static_cast<py::ssize_t>(size));
    r.model->save_point(*r.point, {out.mutable_data(), size});
    return out;
  });
  // A run of its own from the same state: fed the same points, the same bits.
  run.def("copy", [](const PyModelRun& r) {
    return PyModelRun{r.model, std::make_unique<PointModel::Point>(*r.point)};
  });
  run.def_property_readonly("points", [](const PyModelRun& r) { return r.point->points; });
}

}  // namespace austenite::python
