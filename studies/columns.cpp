#include "studies/columns.hpp"

#include "datafiles/csv.hpp"
#include "model/engine.hpp"
#include "numtext/numtext.hpp"
#include "studies/batch.hpp"
#include "studies/cct.hpp"
#include "studies/cht.hpp"
#include "studies/quench.hpp"
#include "studies/tta.hpp"
#include "studies/ttt.hpp"

#include <array>
#include <limits>

namespace austenite {
namespace {

using namespace column_set;
constexpr ColumnKind num = ColumnKind::number;
constexpr ColumnKind txt = ColumnKind::text;
constexpr const char* fraction = "volume fraction";
constexpr const char* strain = "m/m";  // a length change over the length

// A stage as its name, coded by its index in the stage table.
ColumnValue stage_field(Stage stage) { return text_field(stage_name(stage), static_cast<int>(stage)); }

// Per point of a run: what `morvane --csv` writes, and the Python arrays and C
// getters of a run.
constexpr std::array<OutputColumn<State>, 16> state_table{{
    {"time_s", "s", "time", num, results, [](const State& s) { return number_field(s.time); }},
    {"temperature_C", "degC", "temperature", num, results, [](const State& s) { return number_field(s.temperature); }},
    {"austenite", fraction, "austenite", num, results, [](const State& s) { return number_field(s.austenite); }},
    {"pearlite", fraction, "pearlite", num, results, [](const State& s) { return number_field(s.pearlite); }},
    {"ferrite", fraction, "ferrite", num, results, [](const State& s) { return number_field(s.ferrite); }},
    {"stage", "", "stage", txt, results, [](const State& s) { return stage_field(s.stage); }},
    {"austenite_carbon_wt", "wt.%", "austenite_carbon", num, carbon,
     [](const State& s) { return number_field(s.austenite_carbon); }},
    // What formed on cooling (model/cooling.hpp); the hardness is empty before
    // the cooling began.
    {"cooling_ferrite", fraction, "cooling_ferrite", num, cooled,
     [](const State& s) { return number_field(s.cooling_ferrite); }},
    {"cooling_pearlite", fraction, "cooling_pearlite", num, cooled,
     [](const State& s) { return number_field(s.cooling_pearlite); }},
    {"bainite", fraction, "bainite", num, cooled, [](const State& s) { return number_field(s.bainite); }},
    {"martensite", fraction, "martensite", num, cooled, [](const State& s) { return number_field(s.martensite); }},
    {"retained_austenite", fraction, "retained_austenite", num, cooled,
     [](const State& s) { return number_field(s.retained_austenite); }},
    {"hardness_HV", "HV", "hardness_HV", num, cooled, [](const State& s) { return number_field(s.hardness_HV); }},
    // Which way the ferrite went: 1 once the ferrite left turned without
    // diffusion above the Ae3 of its own composition, else 0. In no file yet.
    {"ferrite_massive", "0 or 1", "ferrite_massive", num, arrays,
     [](const State& s) { return number_field(s.ferrite_massive ? 1.0 : 0.0); }},
    // The relative length change against the starting structure at the first
    // point's temperature, and the part of it the change of structure makes
    // (model/dilatation.hpp).
    {"dilatation", strain, "dilatation", num, dilated, [](const State& s) { return number_field(s.dilatation); }},
    {"transformation_strain", strain, "transformation_strain", num, dilated,
     [](const State& s) { return number_field(s.transformation_strain); }},
}};

// A batch's row per history (--final): the final state, with --detail the
// austenite's course and with --quench the final state quenched. A batch that
// follows the cooling (the cooled set) has what formed on cooling in the final
// state instead: its martensite, retained austenite and hardness stand in the
// columns the quench fills, so that a reader by name finds them in either.
std::optional<double> detail_of(const HistoryResult& r, std::optional<double> FinalDetail::*level) {
  return r.detail ? (*r.detail).*level : std::nullopt;
}
double quenched_of(const HistoryResult& r, double QuenchResult::*field, double State::*cooled_field) {
  return r.quenched ? (*r.quenched).*field : r.final.*cooled_field;
}
ColumnValue hardness_of(const HistoryResult& r) {
  return r.quenched ? number_field(r.quenched->hardness_HV) : number_field(r.final.hardness_HV);
}

constexpr unsigned keyed = final | results;  // the id keys every row of a batch, per point and final
constexpr std::array<OutputColumn<HistoryResult>, 18> final_table{{
    {"id", "", "id", txt, keyed, [](const HistoryResult& r) { return text_field(r.id); }},
    {"end_time_s", "s", "end_time", num, final, [](const HistoryResult& r) { return number_field(r.final.time); }},
    {"peak_temperature_C", "degC", "peak_temperature", num, final,
     [](const HistoryResult& r) { return number_field(r.peak_temperature_C); }},
    {"austenite", fraction, "austenite", num, final, [](const HistoryResult& r) { return number_field(r.final.austenite); }},
    {"pearlite", fraction, "pearlite", num, final, [](const HistoryResult& r) { return number_field(r.final.pearlite); }},
    {"ferrite", fraction, "ferrite", num, final, [](const HistoryResult& r) { return number_field(r.final.ferrite); }},
    {"stage", "", "stage", txt, final, [](const HistoryResult& r) { return stage_field(r.final.stage); }},
    {"austenite_carbon_wt", "wt.%", "austenite_carbon", num, detail,
     [](const HistoryResult& r) { return number_field(r.final.austenite_carbon); }},
    {"T_1_C", "degC", "T_1", num, detail,
     [](const HistoryResult& r) { return number_field(detail_of(r, &FinalDetail::start_C)); }},
    {"T_50_C", "degC", "T_50", num, detail,
     [](const HistoryResult& r) { return number_field(detail_of(r, &FinalDetail::half_C)); }},
    {"T_99_C", "degC", "T_99", num, detail,
     [](const HistoryResult& r) { return number_field(detail_of(r, &FinalDetail::finish_C)); }},
    {"time_above_ac1_s", "s", "time_above_ac1", num, detail,
     [](const HistoryResult& r) { return number_field(r.detail ? r.detail->time_above_ac1_s : 0.0); }},
    {"cooling_ferrite", fraction, "cooling_ferrite", num, cooled,
     [](const HistoryResult& r) { return number_field(r.final.cooling_ferrite); }},
    {"cooling_pearlite", fraction, "cooling_pearlite", num, cooled,
     [](const HistoryResult& r) { return number_field(r.final.cooling_pearlite); }},
    {"bainite", fraction, "bainite", num, cooled, [](const HistoryResult& r) { return number_field(r.final.bainite); }},
    {"martensite", fraction, "martensite", num, quenched | cooled,
     [](const HistoryResult& r) { return number_field(quenched_of(r, &QuenchResult::martensite, &State::martensite)); }},
    {"retained_austenite", fraction, "retained_austenite", num, quenched | cooled,
     [](const HistoryResult& r) {
       return number_field(quenched_of(r, &QuenchResult::retained_austenite, &State::retained_austenite));
     }},
    {"hardness_HV", "HV", "hardness_HV", num, quenched | cooled, hardness_of},
}};

// The batch's errors file: a row per failure (kind "error") and per warning of
// a history (kind "warning"); the message is always quoted (error_row and
// warning_row, batch.hpp).
constexpr std::array<OutputColumn<HistoryResult>, 3> error_table{{
    {"id", "", "id", txt, final, [](const HistoryResult& r) { return text_field(r.id); }},
    {"kind", "", "kind", txt, final, [](const HistoryResult&) { return text_field("error"); }},
    {"message", "", "message", txt, final, [](const HistoryResult& r) { return text_field(r.error); }},
}};

// Continuous heating: a row per rate; the temperatures of a level never reached are empty.
constexpr std::array<OutputColumn<ChtRow>, 6> cht_table{{
    {"rate_K_per_s", "K/s", "rate", num, diagram, [](const ChtRow& r) { return number_field(r.rate_K_per_s); }},
    {"T_start_C", "degC", "T_start", num, diagram, [](const ChtRow& r) { return number_field(r.start_C); }},
    {"T_50_C", "degC", "T_50", num, diagram, [](const ChtRow& r) { return number_field(r.half_C); }},
    {"T_pearlite_gone_C", "degC", "T_pearlite_gone", num, diagram,
     [](const ChtRow& r) { return number_field(r.pearlite_gone_C); }},
    {"T_finish_C", "degC", "T_finish", num, diagram, [](const ChtRow& r) { return number_field(r.finish_C); }},
    {"final_austenite", fraction, "final_austenite", num, diagram,
     [](const ChtRow& r) { return number_field(r.final_austenite); }},
}};

// Isothermal holds: a row per hold, the times from the start of the hold.
constexpr std::array<OutputColumn<TtaRow>, 7> tta_table{{
    {"hold_C", "degC", "hold", num, diagram, [](const TtaRow& r) { return number_field(r.hold_C); }},
    {"t_start_s", "s", "t_start", num, diagram, [](const TtaRow& r) { return number_field(r.start_s); }},
    {"t_50_s", "s", "t_50", num, diagram, [](const TtaRow& r) { return number_field(r.half_s); }},
    {"t_pearlite_gone_s", "s", "t_pearlite_gone", num, diagram,
     [](const TtaRow& r) { return number_field(r.pearlite_gone_s); }},
    {"t_finish_s", "s", "t_finish", num, diagram, [](const TtaRow& r) { return number_field(r.finish_s); }},
    {"final_austenite", fraction, "final_austenite", num, diagram,
     [](const TtaRow& r) { return number_field(r.final_austenite); }},
    {"final_austenite_carbon_wt", "wt.%", "final_austenite_carbon", num, arrays,
     [](const TtaRow& r) { return number_field(r.final_austenite_carbon); }},
}};

// Continuous cooling: a row per rate; a product that does not start has an
// empty start; the fractions at the end of the cooling sum to 1.
constexpr std::array<OutputColumn<CctRow>, 11> cct_table{{
    {"cooling_rate_K_per_s", "K/s", "cooling_rate", num, diagram,
     [](const CctRow& r) { return number_field(r.rate_K_per_s); }},
    {"ferrite_start_C", "degC", "ferrite_start", num, diagram,
     [](const CctRow& r) { return number_field(r.ferrite_start_C); }},
    {"pearlite_start_C", "degC", "pearlite_start", num, diagram,
     [](const CctRow& r) { return number_field(r.pearlite_start_C); }},
    {"bainite_start_C", "degC", "bainite_start", num, diagram,
     [](const CctRow& r) { return number_field(r.bainite_start_C); }},
    {"martensite_start_C", "degC", "martensite_start", num, diagram,
     [](const CctRow& r) { return number_field(r.martensite_start_C); }},
    {"ferrite", fraction, "ferrite", num, diagram, [](const CctRow& r) { return number_field(r.ferrite); }},
    {"pearlite", fraction, "pearlite", num, diagram, [](const CctRow& r) { return number_field(r.pearlite); }},
    {"bainite", fraction, "bainite", num, diagram, [](const CctRow& r) { return number_field(r.bainite); }},
    {"martensite", fraction, "martensite", num, diagram, [](const CctRow& r) { return number_field(r.martensite); }},
    {"retained_austenite", fraction, "retained_austenite", num, diagram,
     [](const CctRow& r) { return number_field(r.retained_austenite); }},
    {"hardness_HV", "HV", "hardness_HV", num, diagram, [](const CctRow& r) { return number_field(r.hardness_HV); }},
}};

// Isothermal holds after an instant quench: a row per hold, each product's
// times from the start of the hold to 1 % and 99 % of what it forms; then,
// in the arrays only, the fractions at the end of the hold.
constexpr std::array<OutputColumn<TttRow>, 12> ttt_table{{
    {"hold_C", "degC", "hold", num, diagram, [](const TttRow& r) { return number_field(r.hold_C); }},
    {"ferrite_start_s", "s", "ferrite_start", num, diagram, [](const TttRow& r) { return number_field(r.ferrite_start_s); }},
    {"ferrite_finish_s", "s", "ferrite_finish", num, diagram,
     [](const TttRow& r) { return number_field(r.ferrite_finish_s); }},
    {"pearlite_start_s", "s", "pearlite_start", num, diagram,
     [](const TttRow& r) { return number_field(r.pearlite_start_s); }},
    {"pearlite_finish_s", "s", "pearlite_finish", num, diagram,
     [](const TttRow& r) { return number_field(r.pearlite_finish_s); }},
    {"bainite_start_s", "s", "bainite_start", num, diagram, [](const TttRow& r) { return number_field(r.bainite_start_s); }},
    {"bainite_finish_s", "s", "bainite_finish", num, diagram,
     [](const TttRow& r) { return number_field(r.bainite_finish_s); }},
    {"final_ferrite", fraction, "final_ferrite", num, arrays, [](const TttRow& r) { return number_field(r.ferrite); }},
    {"final_pearlite", fraction, "final_pearlite", num, arrays, [](const TttRow& r) { return number_field(r.pearlite); }},
    {"final_bainite", fraction, "final_bainite", num, arrays, [](const TttRow& r) { return number_field(r.bainite); }},
    {"final_martensite", fraction, "final_martensite", num, arrays,
     [](const TttRow& r) { return number_field(r.martensite); }},
    {"final_austenite", fraction, "final_austenite", num, arrays, [](const TttRow& r) { return number_field(r.austenite); }},
}};

// After the quench (`morvane --quench-csv`, Result.quench, morvane_quench).
constexpr std::array<OutputColumn<QuenchResult>, 7> quench_table{{
    {"austenite_carbon_wt", "wt.%", "austenite_carbon", num, quench_csv,
     [](const QuenchResult& q) { return number_field(q.austenite_carbon); }},
    {"ms_C", "degC", "ms", num, quench_csv, [](const QuenchResult& q) { return number_field(q.ms_C); }},
    {"martensite", fraction, "martensite", num, quench_csv, [](const QuenchResult& q) { return number_field(q.martensite); }},
    {"retained_austenite", fraction, "retained_austenite", num, quench_csv,
     [](const QuenchResult& q) { return number_field(q.retained_austenite); }},
    {"ferrite", fraction, "ferrite", num, quench_csv, [](const QuenchResult& q) { return number_field(q.ferrite); }},
    {"pearlite", fraction, "pearlite", num, quench_csv, [](const QuenchResult& q) { return number_field(q.pearlite); }},
    {"hardness_HV", "HV", "hardness_HV", num, quench_csv | hardness,
     [](const QuenchResult& q) { return number_field(q.hardness_HV); }},
}};

// Dense results: a resolved run's every state, the inserted ones marked.
constexpr std::array<OutputColumn<RowOrigin>, 1> origin_table{{
    {"inserted", "flag", "inserted", num, column_set::dense,
     [](const RowOrigin& o) { return number_field(o.inserted ? 1.0 : 0.0); }},
}};

}  // namespace

ColumnGroup<State> state_columns() { return state_table; }
ColumnGroup<HistoryResult> final_columns() { return final_table; }
ColumnGroup<HistoryResult> error_columns() { return error_table; }
ColumnGroup<ChtRow> cht_columns() { return cht_table; }
ColumnGroup<TtaRow> tta_columns() { return tta_table; }
ColumnGroup<CctRow> cct_columns() { return cct_table; }
ColumnGroup<TttRow> ttt_columns() { return ttt_table; }
ColumnGroup<QuenchResult> quench_columns() { return quench_table; }
ColumnGroup<RowOrigin> origin_columns() { return origin_table; }

void append_csv_value(std::string& out, const ColumnValue& value) {
  if (value.is == ColumnValue::Is::text) {
    append_csv_field(out, value.text);
  } else if (value.is == ColumnValue::Is::number) {
    append_csv_number(out, value.number);
  }
}

void add_block_value(ColumnBlock& block, std::size_t column, const ColumnValue& value) {
  if (value.is == ColumnValue::Is::text) {
    block.add(column, std::string(value.text));
  } else {
    block.add(column, value.is == ColumnValue::Is::empty ? std::numeric_limits<double>::quiet_NaN() : value.number);
  }
}

namespace {
unsigned results_sets(bool with_carbon, bool with_cooling, bool with_dilatation) {
  return results | (with_carbon ? carbon : 0u) | (with_cooling ? cooled : 0u) | (with_dilatation ? dilated : 0u);
}
}  // namespace

std::string results_csv_header(bool with_carbon, bool with_cooling, bool with_origin, bool with_dilatation) {
  std::string header = header_of(state_columns(), results_sets(with_carbon, with_cooling, with_dilatation));
  if (with_origin) header += ',' + header_of(origin_columns(), dense);
  return header;
}
std::string results_csv_row(const State& state, bool with_carbon, bool with_cooling, bool with_dilatation) {
  return csv_row(state_columns(), results_sets(with_carbon, with_cooling, with_dilatation), state);
}
void append_results_csv_row(std::string& out, const State& state, bool with_carbon, bool with_cooling,
                            bool with_dilatation) {
  append_csv_row(out, state_columns(), results_sets(with_carbon, with_cooling, with_dilatation), state);
}
void append_results_csv_row(std::string& out, const State& state, bool with_carbon, bool with_cooling,
                            RowOrigin origin, bool with_dilatation) {
  append_results_csv_row(out, state, with_carbon, with_cooling, with_dilatation);
  out += ',';
  append_csv_row(out, origin_columns(), dense, origin);
}

unsigned points_sets(bool with_cooling) { return results | (with_cooling ? cooled : 0u); }
std::string batch_points_header(bool with_cooling) {
  return header_of(final_columns(), results) + ',' + header_of(state_columns(), points_sets(with_cooling));
}
unsigned final_sets(bool with_detail, bool with_quench, bool with_cooling) {
  return final | (with_detail ? detail : 0u) | (with_quench ? quenched : 0u) | (with_cooling ? cooled : 0u);
}
std::string batch_final_header(bool with_detail, bool with_quench, bool with_cooling) {
  return header_of(final_columns(), final_sets(with_detail, with_quench, with_cooling));
}
std::string batch_errors_header() { return header_of(error_columns(), final); }

std::vector<Column> batch_points_columns(bool with_cooling) {
  std::vector<Column> columns = table_columns_of(final_columns(), results);
  for (Column& c : table_columns_of(state_columns(), points_sets(with_cooling))) columns.push_back(std::move(c));
  return columns;
}
std::vector<Column> batch_final_columns(bool with_detail, bool with_quench, bool with_cooling) {
  return table_columns_of(final_columns(), final_sets(with_detail, with_quench, with_cooling));
}
BatchTables batch_tables() {
  // With the cooling, --quench adds no column of its own (its columns are
  // among the cooled ones).
  return {{batch_points_columns(), batch_final_columns(false, false), batch_final_columns(true, false),
           batch_final_columns(false, true), batch_final_columns(true, true), batch_points_columns(true),
           batch_final_columns(false, false, true), batch_final_columns(true, false, true)},
          table_columns_of(error_columns(), final)};
}

}  // namespace austenite
