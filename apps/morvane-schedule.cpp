// morvane-schedule: a "temperature" schedule file from a schedule in segments,
// as a furnace or a dilatometer is programmed ("heat 10 K/s to 850; hold 10
// min; quench"), with points between the corners so that a plain run can be
// plotted.

#include "apps/frontend/cli.hpp"
#include "datafiles/atomic_file.hpp"
#include "datafiles/schedule_text.hpp"
#include "numtext/numtext.hpp"

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string shown(double value) { return austenite::significant(value, 6); }

}  // namespace

int main(int argc, char** argv) {
  using namespace austenite;
  CLI::App app{
      "Writes a schedule file (the layout of \"temperature\": one \"time temperature\" point per line, s and degC, "
      "ended by the point -1 0) from a schedule in segments, separated by semicolons:\n"
      "  start at T        the starting temperature (first segment only; otherwise 0 s at 20 degC)\n"
      "  heat R to T       a ramp at the rate R up to T\n"
      "  heat to T in D    a ramp to T taking the time D\n"
      "  cool R to T       a ramp at the rate R down to T\n"
      "  cool to T in D    a ramp down to T taking the time D\n"
      "  hold D            the time D at the temperature reached\n"
      "  quench            a ramp at --quench-rate down to --quench-temperature\n"
      "Temperatures in degC (850, 850 C and 850 degC alike), rates in K/s or K/min, times in s, min or h; a rate "
      "and a time always carry their unit. The points are the corners and, between them, one point every --step "
      "(1 K on ramps and 1 s on holds by default), written at full precision: morvane --schedule runs exactly "
      "these points.",
      "morvane-schedule"};
  std::string text, output, step_text;
  SchedulePointOptions options;
  app.add_option("SCHEDULE", text, "The schedule in segments, e.g. \"heat 10 K/s to 850; hold 10 min; quench\"")
      ->required()
      ->type_name("TEXT");
  app.add_option("-o,--output", output, "The schedule file to write (- for standard output)")
      ->required()
      ->type_name("FILE");
  app.add_option("--step", step_text,
                 "The spacing of the points: at most this many K apart on ramps and s apart on holds, as \"2 K\", "
                 "\"10 s\" or \"2 K, 10 s\" (default 1 K, 1 s)")
      ->type_name("STEP");
  app.add_option("--quench-rate", options.quench_rate_K_per_s, "The rate of a quench segment, K/s")
      ->check(CLI::PositiveNumber)
      ->capture_default_str()
      ->type_name("K/S");
  app.add_option("--quench-temperature", options.quench_to_C, "The temperature a quench segment ends at, degC")
      ->capture_default_str()
      ->type_name("DEGC");
  describe_program(app, "Example: morvane-schedule \"heat 10 K/s to 850; hold 10 min; cool 20 K/s to 300; quench\" "
                        "-o temperature && morvane --network default --csv results.csv");
  return run_program(app, argc, argv, [&] {
    if (!std::isfinite(options.quench_rate_K_per_s) || !(options.quench_rate_K_per_s > 0.0)) {
      throw UsageError("--quench-rate " + shown(options.quench_rate_K_per_s) + ": not a rate above zero");
    }
    if (!std::isfinite(options.quench_to_C) || options.quench_to_C < -273.15) {
      throw UsageError("--quench-temperature " + shown(options.quench_to_C) +
                       ": not a temperature at or above absolute zero (-273.15 degC)");
    }
    std::vector<SchedulePoint> points;
    try {
      if (app.count("--step") != 0) parse_schedule_step(step_text, options, "--step");
      points = schedule_from_text(text, options, "SCHEDULE");
    } catch (const ScheduleTextError& e) {
      throw UsageError(e.what());
    }
    std::ostringstream file;
    write_schedule_file(file, points);
    replace_file_atomically(output, file.str(), output, Dash::is_stdout);
    (output == "-" ? std::cerr : std::cout)
        << "morvane-schedule: " << output << ": " << points.size() << " points, " << shown(points.back().time_s)
        << " s, ending at " << shown(points.back().temperature_C) << " degC\n";
    return exit_ok;
  });
}
