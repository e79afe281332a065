// Writes the records of the worked example of dilatometry
// (examples/c045-dilatometry): the shipped 0.45 C steel as the starting point,
// and two dilatometer records made by the model itself from the same steel
// with izero = 0.05 and Ac1 = 730 degC, under the steel's own diagram (the
// programs' default): its states along a heating, a hold and
// a cooling (the cooling half on), their predicted dilatation with the default
// expansion, as the change in length of a 10 mm sample in um, with the noise of
// a laboratory dilatometer: 0.1 um in length and 0.2 K in temperature
// (deterministic, uniform, of those standard deviations), written to 0.001 um
// and 0.01 K.
//
//   dilatometry_make_records DIR

#include "datafiles/atomic_file.hpp"
#include "model/dilatation.hpp"
#include "model/schedule.hpp"
#include "tests/support/synthetic.hpp"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace {

using namespace austenite;

struct Programme {
  const char* file;
  double heating_K_per_s;
  double hold_s;
  double cooling_K_per_s;
  double hz;  // points per second
};

std::string record(const Programme& p, const Steel& truth) {
  constexpr double start_C = 20.0, peak_C = 900.0, end_C = 50.0;
  constexpr double length_mm = 10.0;
  std::vector<double> time, temperature;
  const double dt = 1.0 / p.hz;
  const double heated = (peak_C - start_C) / p.heating_K_per_s;
  const double held = heated + p.hold_s;
  const double cooled = held + (peak_C - end_C) / p.cooling_K_per_s;
  for (long k = 0; k * dt <= cooled + 1e-9; ++k) {
    const double t = static_cast<double>(k) * dt;
    time.push_back(t);
    temperature.push_back(t <= heated  ? start_C + p.heating_K_per_s * t
                          : t <= held ? peak_C
                                      : peak_C - p.cooling_K_per_s * (t - held));
  }
  ScheduleOptions options;
  options.resolution = default_resolution();
  options.cooling = CoolingOptions{};
  const std::vector<State> states = walk_schedule(truth, default_network(), options, time, temperature).points;
  DilatationReference reference(truth, Expansion{});
  testing::Noise length_noise(17), temperature_noise(29);
  std::string out = "Sample: C45 (model-made), L0 = 10 mm, diameter 4 mm\n";
  char line[160];
  std::snprintf(line, sizeof line,
                "Programme: heat %g K/s to %g degC, hold %g s, cool %g K/s to %g degC; %g points per s\n",
                p.heating_K_per_s, peak_C, p.hold_s, p.cooling_K_per_s, end_C, p.hz);
  out += line;
  out += "\nTime [s]\tTemperature [°C]\tdL [µm]\n";
  for (std::size_t k = 0; k < states.size(); ++k) {
    State s = states[k];
    reference.fill(s);
    const double dl_um = reference.of(s).dilatation * length_mm * 1000.0 + length_noise.next(0.1);
    std::snprintf(line, sizeof line, "%.4f\t%.2f\t%.3f\n", time[k], temperature[k] + temperature_noise.next(0.2),
                  dl_um);
    out += line;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: dilatometry_make_records DIR\n";
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    write_steel_file(dir / "inputfile3", testing::shipped_steel(), "inputfile3");
    // Under the steel's own diagram, the programs' default.
    Steel truth = testing::true_steel();
    truth.diagram = Diagram::steel;
    for (const Programme& p :
         {Programme{"raw-1Ks.txt", 1.0, 60.0, 5.0, 4.0}, Programme{"raw-10Ks.txt", 10.0, 10.0, 20.0, 40.0}}) {
      replace_file_atomically(dir / p.file, record(p, truth), p.file);
    }
  } catch (const std::exception& e) {
    std::cerr << "dilatometry_make_records: error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
