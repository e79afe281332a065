#pragma once
// The results files at full precision: the rows of `morvane --csv`, one per
// schedule point,
//   time_s,temperature_C,austenite,pearlite,ferrite,stage
// and the headers of a batch's results (the same rows with the id in front,
// one row per history, or the failed histories).

#include "model/engine.hpp"

#include <string>

namespace austenite {

// The header of the full-precision results and one row of them.
std::string results_csv_header();
std::string results_csv_row(const State& state);
void append_results_csv_row(std::string& out, const State& state);  // the same row appended to `out`
// The same with the austenite's mean carbon (wt.%) appended: the file of
// `morvane --csv --csv-carbon`, header ...,stage,austenite_carbon_wt.
std::string results_carbon_csv_header();
std::string results_carbon_csv_row(const State& state);

// The headers of a batch's files: points, final (--final) and errors.
std::string batch_points_header();
std::string batch_final_header();
// The final header with the columns of the detail (--detail) and of the quench
// (--quench) appended, in that order: studies/batch.hpp.
std::string batch_final_header(bool detail, bool quench);
std::string batch_errors_header();

}  // namespace austenite
