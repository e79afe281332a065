#include "datafiles/results_csv.hpp"

#include "numtext/numtext.hpp"

namespace austenite {

std::string results_csv_header() { return "time_s,temperature_C,austenite,pearlite,ferrite,stage"; }

void append_results_csv_row(std::string& out, const State& s) {
  // Each number is followed by its comma, so the stage comes last without one. This order must
  // match results_csv_header().
  for (const double value : {s.time, s.temperature, s.austenite, s.pearlite, s.ferrite}) {
    append_csv_number(out, value);
    out += ',';
  }
  out += stage_name(s.stage);
}

std::string results_csv_row(const State& s) {
  std::string row;
  append_results_csv_row(row, s);
  return row;
}

std::string results_carbon_csv_header() { return results_csv_header() + ",austenite_carbon_wt"; }

std::string results_carbon_csv_row(const State& s) { return results_csv_row(s) + ',' + csv_number(s.austenite_carbon); }

std::string batch_points_header() { return "id," + results_csv_header(); }
std::string batch_final_header() { return "id,end_time_s,peak_temperature_C,austenite,pearlite,ferrite,stage"; }
std::string batch_final_header(bool detail, bool quench) {
  return batch_final_header() + (detail ? ",austenite_carbon_wt,T_1_C,T_50_C,T_99_C,time_above_ac1_s" : "") +
         (quench ? ",martensite,retained_austenite,hardness_HV" : "");
}
std::string batch_errors_header() { return "id,error"; }

}  // namespace austenite
