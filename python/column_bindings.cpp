// The table of output columns (studies/columns.hpp) as the module's
// COLUMN_TABLE: per group of results, one (name, unit, python, files) per
// column, in the files' order; `files` the names of the column sets it stands
// in. The package takes its column names and array names from it.

#include "python/bindings.hpp"

#include "studies/batch.hpp"
#include "studies/cht.hpp"
#include "studies/columns.hpp"
#include "studies/quench.hpp"
#include "studies/tta.hpp"
#include "studies/cct.hpp"
#include "studies/ttt.hpp"

#include <pybind11/pybind11.h>

#include <string>
#include <utility>

namespace py = pybind11;

namespace austenite::python {
namespace {

constexpr std::pair<unsigned, const char*> set_names[] = {
    {column_set::results, "results"}, {column_set::carbon, "carbon"},     {column_set::final, "final"},
    {column_set::detail, "detail"},   {column_set::quenched, "quenched"}, {column_set::diagram, "diagram"},
    {column_set::quench_csv, "quench_csv"}, {column_set::hardness, "hardness"}, {column_set::arrays, "arrays"},
    {column_set::dense, "dense"},
};

template <class Source>
py::tuple group_of(ColumnGroup<Source> group) {
  py::list columns;
  for (const OutputColumn<Source>& c : group) {
    py::list files;
    for (const auto& [bit, name] : set_names) {
      if ((c.sets & bit) != 0) files.append(name);
    }
    columns.append(py::make_tuple(std::string(c.name), std::string(c.unit), std::string(c.python), py::tuple(files)));
  }
  return py::tuple(columns);
}

}  // namespace

void bind_columns(py::module_& m) {
  py::dict table;
  table["state"] = group_of(state_columns());
  table["final"] = group_of(final_columns());
  table["cht"] = group_of(cht_columns());
  table["tta"] = group_of(tta_columns());
  table["cct"] = group_of(cct_columns());
  table["ttt"] = group_of(ttt_columns());
  table["quench"] = group_of(quench_columns());
  table["origin"] = group_of(origin_columns());
  m.attr("COLUMN_TABLE") = table;
}

}  // namespace austenite::python
