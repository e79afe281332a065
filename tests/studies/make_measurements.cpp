// Writes the measurements of the worked example of the fit (examples/c045-medium/fit):
// the shipped 0.45 C steel as the starting point, and curves and start and
// finish temperatures made by the model itself from the same steel with
// izero = 0.05 and Ac1 = 730 degC, with the tests' deterministic noise of 0.01
// in fraction and 2 K.
//
//   fit_make_measurements DIR

#include "datafiles/atomic_file.hpp"
#include "tests/support/synthetic.hpp"

#include <cmath>
#include <iostream>

int main(int argc, char** argv) {
  using namespace austenite;
  if (argc != 2) {
    std::cerr << "usage: fit_make_measurements DIR\n";
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    write_steel_file(dir / "inputfile3", testing::shipped_steel(), "inputfile3");
    // As a dilatometer reports them: fractions to 0.001, temperatures to 0.1 K.
    auto rounded = [](double v, double per_unit) { return std::round(v * per_unit) / per_unit; };
    Measurements curves =
        testing::synthetic(testing::measured_points({10.0, 100.0}, true, false, 2.0, 700.0, 820.0),
                           testing::true_steel(), 0.01, 2.0);
    for (Curve& c : curves.curves) {
      for (CurvePoint& p : c.points) p.austenite = rounded(p.austenite, 1000.0);
    }
    for (const Curve& c : curves.curves) replace_file_atomically(dir / c.name, testing::curve_csv(c), c.name);
    Measurements temperatures = testing::synthetic(testing::measured_points({3.0, 30.0, 300.0}, false, true),
                                                         testing::true_steel(), 0.01, 2.0);
    for (CharacteristicTemperature& row : temperatures.temperatures[0].rows) {
      row.start = rounded(*row.start, 10.0);
      row.finish = rounded(*row.finish, 10.0);
    }
    replace_file_atomically(dir / "start-finish.csv", testing::temperatures_csv(temperatures.temperatures[0]),
                            "start-finish.csv");
  } catch (const std::exception& e) {
    std::cerr << "fit_make_measurements: error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
