#pragma once
// Results as Python sees them, made from the table of output columns
// (studies/columns.hpp): one array per column under its Python name, numbers
// as float64 (an empty field NaN), a coded text (a stage) as int8 codes, any
// other text as a list of str.

#include "studies/columns.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace austenite::python {

inline double number_or_nan(const ColumnValue& v) {
  return v.is == ColumnValue::Is::number ? v.number : std::numeric_limits<double>::quiet_NaN();
}

// The arrays of every column of `group` over `rows` (a coded text is known by
// the code of a default row's).
template <class Source>
pybind11::dict column_arrays(ColumnGroup<Source> group, const std::vector<Source>& rows) {
  namespace py = pybind11;
  const auto n = static_cast<py::ssize_t>(rows.size());
  py::dict d;
  for (const OutputColumn<Source>& c : group) {
    const py::str key(std::string(c.python));
    if (c.kind == ColumnKind::number) {
      py::array_t<double> values(n);
      auto v = values.mutable_unchecked<1>();
      for (py::ssize_t k = 0; k < n; ++k) v(k) = number_or_nan(c.read(rows[static_cast<std::size_t>(k)]));
      d[key] = values;
    } else if (c.read(Source{}).code >= 0) {
      py::array_t<std::int8_t> codes(n);
      auto v = codes.mutable_unchecked<1>();
      for (py::ssize_t k = 0; k < n; ++k) {
        v(k) = static_cast<std::int8_t>(c.read(rows[static_cast<std::size_t>(k)]).code);
      }
      d[key] = codes;
    } else {
      py::list texts;
      for (const Source& row : rows) texts.append(std::string(c.read(row).text));
      d[key] = texts;
    }
  }
  return d;
}

// The values of every column of `group` for one row, under their Python names.
template <class Source>
pybind11::dict column_values(ColumnGroup<Source> group, const Source& row) {
  namespace py = pybind11;
  py::dict d;
  for (const OutputColumn<Source>& c : group) {
    const ColumnValue v = c.read(row);
    const py::str key(std::string(c.python));
    if (c.kind == ColumnKind::number) {
      d[key] = number_or_nan(v);
    } else {
      d[key] = std::string(v.text);
    }
  }
  return d;
}

}  // namespace austenite::python
