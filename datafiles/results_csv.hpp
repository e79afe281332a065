#pragma once
// The results files at full precision: the rows of `morvane --csv`, one per
// schedule point,
//   time_s,temperature_C,austenite,pearlite,ferrite,stage
// and the headers of a batch's results (the same rows with the id in front,
// one row per history, or the failed histories).

#include "engine.hpp"

#include <string>

namespace austenite {

// The header of the full-precision results and one row of them.
std::string results_csv_header();
std::string results_csv_row(const State& state);

// The headers of a batch's files: points, final (--final) and errors.
std::string batch_points_header();
std::string batch_final_header();
std::string batch_errors_header();

}  // namespace austenite
