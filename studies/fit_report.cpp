#include "studies/fit_report.hpp"

#include "studies/cht.hpp"
#include "numtext/numtext.hpp"
#include "studies/json_text.hpp"


#include <array>
#include <cstdio>
#include <algorithm>
#include <tuple>
#include <vector>

namespace austenite {
namespace {

// A figure for a reader: `digits` significant digits.
std::string figure(double value, int digits = 5) { return significant(value, digits); }

// Only exactly 1 takes the singular, so zero reads "0 points".
std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The unit carries its leading blank, so it can be appended straight to a number; a parameter
// without a unit here adds nothing.
std::string unit_of(Parameter p) {
  if (p == Parameter::ac1 || p == Parameter::ac3) return " degC";
  if (p == Parameter::lalpha || p == Parameter::lcol) return " m";
  return "";
}

// Counts the measured temperatures, not the rows: a rate with only start and finish adds 2. These
// are the same four values that misfit compares.
long temperature_count(const TemperatureSet& set) {
  long n = 0;
  for (const CharacteristicTemperature& row : set.rows) {
    n += (row.start ? 1 : 0) + (row.finish ? 1 : 0) + (row.half ? 1 : 0) + (row.pearlite_gone ? 1 : 0);
  }
  return n;
}

// One line with each parameter's name, value and unit, for the starting values or, if `after`, the
// fitted ones. Four digits keep it short enough for a plot's label.
std::string parameters_label(const FitReport& report, bool after) {
  std::string out;
  for (const ParameterResult& r : report.parameters) {
    if (!out.empty()) out += ", ";
    out += std::string(parameter_name(r.parameter)) + " " + figure(after ? r.value : r.start, 4) + unit_of(r.parameter);
  }
  return out;
}

}  // namespace

// An object keyed by parameter name, each with its value, step, identifiable flag and list of
// changes; an empty table gives "{}". It ends without a newline because fit_report_json embeds it
// in its own line.
std::string sensitivity_json(const std::vector<ParameterSensitivity>& table) {
  std::string out = "{";
  for (std::size_t i = 0; i < table.size(); ++i) {
    const ParameterSensitivity& p = table[i];
    out += (i ? ", " : "") + std::string("\"") + std::string(parameter_name(p.parameter)) +
           "\": {\"value\": " + csv_number(p.value) + ", \"step\": " + csv_number(p.step) +
           ", \"identifiable\": " + (p.identifiable ? "true" : "false") + ", \"changes\": [";
    for (std::size_t k = 0; k < p.entries.size(); ++k) {
      const SensitivityEntry& e = p.entries[k];
      out += (k ? ", " : "") + std::string("{\"measurement\": ") + json_string(e.measurement) +
             ", \"quantity\": " + json_string(e.quantity) + ", \"rate\": " + csv_number(e.rate) +
             ", \"change\": " + csv_number(e.change) + "}";
    }
    out += "]}";
  }
  return out + "}";
}

void write_sensitivity(std::ostream& out, const std::vector<ParameterSensitivity>& table) {
  out << "Sensitivity: how much each modelled value moves when a parameter rises by "
      << figure(sensitivity_share * 100.0) << " % (Ac1 and Ac3: by " << figure(sensitivity_kelvin)
      << " K), from the starting steel; K for temperatures, fraction for curves (the largest change over the "
         "curve)\n";
  if (table.empty()) return;
  constexpr std::size_t column = 12;
  const auto step_unit = [](Parameter p) {
    return p == Parameter::ac1 || p == Parameter::ac3 ? std::string(" K") : unit_of(p);
  };
  std::vector<std::string> labels;
  std::size_t first = std::string("identifiable").size();
  for (const SensitivityEntry& e : table.front().entries) {
    std::string label = e.measurement;
    if (e.rate > 0.0) {
      label += ' ';
      label += figure(e.rate);
      label += " K/s";
    }
    label += ' ';
    label += e.quantity;
    first = std::max(first, label.size());
    labels.push_back(std::move(label));
  }
  first += 2;
  // One line: the label, then a column per parameter, without trailing blanks.
  const auto line = [&](const std::string& label, const auto& cell) {
    std::string text = "  ";
    text += left_aligned(label, first);
    for (const ParameterSensitivity& p : table) text += left_aligned(cell(p), column);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out << text << "\n";
  };
  line("parameter", [](const ParameterSensitivity& p) { return std::string(parameter_name(p.parameter)); });
  line("at", [](const ParameterSensitivity& p) { return figure(p.value); });
  line("rises by", [&](const ParameterSensitivity& p) {
    std::string cell = figure(p.step);
    cell += step_unit(p.parameter);
    return cell;
  });
  for (std::size_t k = 0; k < labels.size(); ++k) {
    line(labels[k], [&](const ParameterSensitivity& p) {
      const double change = p.entries[k].change;
      std::string cell(change >= 0.0 ? "+" : "");
      cell += figure(change, 3);
      return cell;
    });
  }
  line("identifiable", [](const ParameterSensitivity& p) { return std::string(p.identifiable ? "yes" : "no"); });
  std::string none;
  for (const ParameterSensitivity& p : table) {
    if (p.identifiable) continue;
    if (!none.empty()) none += ", ";
    none += parameter_name(p.parameter);
  }
  if (!none.empty()) {
    out << "Not identifiable from these measurements (it moves no measured value by more than "
        << figure(sensitivity_floor_kelvin) << " K or " << figure(sensitivity_floor_fraction)
        << " in fraction): " << none << "\n";
  }
}

std::string fit_report_json(const FitReport& report, const std::vector<ParameterSensitivity>* sensitivity,
                            const FitEquilibrium* equilibrium) {
  std::string out = "{";
  for (const ParameterResult& r : report.parameters) {
    out += '"';
    out += parameter_name(r.parameter);
    out += "\": {\"value\": ";
    out += csv_number(r.value);
    out += ", \"low\": ";
    out += csv_number(r.low);
    out += ", \"high\": ";
    out += csv_number(r.high);
    out += "}, ";
  }
  out += "\"rms_before\": " + csv_number(report.before.rms) + ", \"rms_after\": " + csv_number(report.after.rms);
  if (sensitivity) out += ", \"sensitivity\": " + sensitivity_json(*sensitivity);
  if (equilibrium) {
    out += ", \"equilibrium\": {\"name\": " + json_string(equilibrium->name) +
           ", \"option\": " + json_string(equilibrium->option) + ", \"ac1_C\": " + csv_number(equilibrium->ac1) +
           ", \"ac1_source\": " + json_string(equilibrium->ac1_source) + ", \"ac3_C\": " +
           (equilibrium->ac3 ? csv_number(*equilibrium->ac3) : std::string("null")) +
           ", \"ac3_source\": " + json_string(equilibrium->ac3_source) + "}";
  }
  out += "}\n";
  return out;
}

void write_fit_report(std::ostream& out, const FitReport& report, const Measurements& m, const FitOptions& options) {
  out << "Measurements:";
  const char* sep = " ";
  for (const Curve& c : m.curves) {
    out << sep << c.name << " (curve, " << plural(static_cast<long>(c.points.size()), "point", "points") << ")";
    sep = ", ";
  }
  for (const TemperatureSet& s : m.temperatures) {
    out << sep << s.name << " (" << plural(temperature_count(s), "temperature", "temperatures") << " at "
        << plural(static_cast<long>(s.rows.size()), "heating rate", "heating rates") << ")";
    sep = ", ";
  }
  out << "\n";
  const Resolution& r = options.resolution;
  out << "Model runs: resolved, intervals of at most " << figure(r.max_step_K) << " K and " << figure(r.max_step_s)
      << " s above Ac1, " << r.substeps << " sub-steps each, tolerance " << figure(r.tolerance) << "\n";
  if (!m.temperatures.empty()) {
    out << "Start and finish temperatures: " << figure(options.start_fraction * 100.0) << " % and "
        << figure(options.finish_fraction * 100.0) << " % austenite on continuous heating from "
        << figure(cht_start_C) << " degC at each rate to " << figure(options.peak_C)
        << " degC, no hold (a fraction not reached counts as reached at the peak)\n";
  }
  out << "Misfit: root mean square over " << report.before.values << " measured values, ";
  if (m.temperatures.empty()) {
    out << "in austenite fraction\n";
  } else if (m.curves.empty()) {
    out << "in K\n";
  } else {
    out << "in austenite fraction, a temperature misfit of " << figure(options.kelvin_per_fraction)
        << " K counting as 1 (" << figure(options.kelvin_per_fraction / 100.0) << " K as 0.01)\n";
  }
  out << "Search: NLopt DIRECT-L over the bounds, then " << report.method << " (" << report.stop_reason << "); "
      << report.evaluations << " misfit evaluations with the uncertainty ranges\n";
  out << "Uncertainty: the range over which the RMS misfit stays within " << figure(options.tolerance * 100.0)
      << " % of its minimum, along each parameter"
      << (report.parameters.size() > 1 ? " and along the valley where the others follow it" : "") << "\n\n";
  out << left_aligned("parameter", 11) << left_aligned("start", 13) << left_aligned("fitted", 13) << left_aligned("low", 13)
      << left_aligned("high", 13) << "bounds\n";
  for (const ParameterResult& p : report.parameters) {
    out << left_aligned(std::string(parameter_name(p.parameter)), 11) << left_aligned(figure(p.start), 13);
    if (p.identifiable) {
      out << left_aligned(figure(p.value), 13) << left_aligned(figure(p.low) + (p.low_at_bound ? "*" : ""), 13)
          << left_aligned(figure(p.high) + (p.high_at_bound ? "*" : ""), 13);
    } else {
      out << left_aligned("not identifiable from these data", 39);
    }
    out << figure(p.bounds.low) << " to " << figure(p.bounds.high) << unit_of(p.parameter) << "\n";
  }
  bool any_bound = false;
  for (const ParameterResult& p : report.parameters) any_bound |= p.identifiable && (p.low_at_bound || p.high_at_bound);
  if (any_bound) out << "(* the range reaches the bound)\n";
  out << "\nRMS misfit: before " << figure(report.before.rms) << ", after " << figure(report.after.rms) << "\n";
  for (std::size_t c = 0; c < m.curves.size(); ++c) {
    out << "  " << left_aligned(m.curves[c].name, 24) << "before " << left_aligned(figure(report.before.curve_rms[c], 4), 10)
        << "after " << figure(report.after.curve_rms[c], 4) << " (fraction)\n";
  }
  for (std::size_t s = 0; s < m.temperatures.size(); ++s) {
    out << "  " << left_aligned(m.temperatures[s].name, 24) << "before "
        << left_aligned(figure(report.before.temperature_rms[s], 4), 10) << "after "
        << figure(report.after.temperature_rms[s], 4) << " (K)\n";
    const Prediction& p = report.predictions_after.temperatures[s];
    for (std::size_t k = 0; k < p.start.size(); ++k) {
      if ((p.start[k] && !p.start_reached[k]) || (p.finish[k] && !p.finish_reached[k])) {
        out << "    at " << figure(m.temperatures[s].rows[k].rate) << " K/s the fitted model does not reach the "
            << (p.start[k] && !p.start_reached[k] ? "start" : "finish") << " fraction by the peak\n";
      }
    }
  }
}

// Gives the labels and overall misfits from before and after the fit, then one panel per curve and
// one per temperature set, in the order of the measurements. The `kind` of a panel tells the
// reader which keys to expect.
std::string fit_plot_data(const FitReport& report, const Measurements& m) {
  std::string out = "{\"before\": " + json_string(parameters_label(report, false)) +
                    ", \"after\": " + json_string(parameters_label(report, true)) +
                    ", \"rms_before\": " + csv_number(report.before.rms) +
                    ", \"rms_after\": " + csv_number(report.after.rms) + ", \"panels\": [";
  const char* sep = "";
  for (std::size_t c = 0; c < m.curves.size(); ++c) {
    std::vector<double> time, temperature, measured;
    for (const CurvePoint& p : m.curves[c].points) {
      time.push_back(p.time);
      temperature.push_back(p.temperature);
      measured.push_back(p.austenite);
    }
    out += sep;
    // The lists have one item per measured point, so item k of each describes the same moment.
    out += "\n {\"kind\": \"curve\", \"name\": " + json_string(m.curves[c].name) + ", \"time\": " + json_list(time) +
           ", \"temperature\": " + json_list(temperature) + ", \"measured\": " + json_list(measured) +
           ", \"model_before\": " + json_list(report.predictions_before.curves[c].austenite) +
           ", \"model_after\": " + json_list(report.predictions_after.curves[c].austenite) + "}";
    sep = ",";
  }
  for (std::size_t s = 0; s < m.temperatures.size(); ++s) {
    std::vector<double> rate;
    // Kept as optionals so that a temperature that was not measured reaches the plot as null and
    // not as a number.
    std::vector<std::optional<double>> start, finish, half, gone;
    for (const CharacteristicTemperature& row : m.temperatures[s].rows) {
      rate.push_back(row.rate);
      start.push_back(row.start);
      finish.push_back(row.finish);
      half.push_back(row.half);
      gone.push_back(row.pearlite_gone);
    }
    const Prediction& b = report.predictions_before.temperatures[s];
    const Prediction& a = report.predictions_after.temperatures[s];
    out += sep;
    // The modelled start and finish are null wherever none was measured, but the reached flags
    // have an entry for every rate.
    out += "\n {\"kind\": \"temperatures\", \"name\": " + json_string(m.temperatures[s].name) +
           ", \"rate\": " + json_list(rate) + ", \"start\": " + json_list(start) +
           ", \"finish\": " + json_list(finish) + ", \"start_before\": " + json_list(b.start) +
           ", \"finish_before\": " + json_list(b.finish) + ", \"start_after\": " + json_list(a.start) +
           ", \"finish_after\": " + json_list(a.finish) + ", \"start_reached_after\": " +
           json_list(a.start_reached) + ", \"finish_reached_after\": " + json_list(a.finish_reached);
    // The 50 % and pearlite-gone temperatures, where any was measured.
    for (const auto& [key, measured, before, after] :
         {std::tuple{"half", &half, &b.half, &a.half},
          std::tuple{"pearlite_gone", &gone, &b.pearlite_gone, &a.pearlite_gone}}) {
      // Leaves out all three keys of the quantity if no rate has a measured value, so a reader of
      // the data must treat them as optional.
      if (std::none_of(measured->begin(), measured->end(), [](const auto& v) { return v.has_value(); })) continue;
      const std::string k(key);
      out += ", \"" + k + "\": " + json_list(*measured) + ", \"" + k + "_before\": " + json_list(*before) +
             ", \"" + k + "_after\": " + json_list(*after);
    }
    out += "}";
    sep = ",";
  }
  // Without any measurement the list of panels is empty and the text is still valid JSON.
  return out + "\n]}\n";
}

}  // namespace austenite
