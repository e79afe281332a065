#pragma once
// A schedule file ("temperature") as the points a test feeds a run: time (s)
// and temperature (deg C) up to the terminating point, which is left out.

#include "datafiles/freeform.hpp"

#include <filesystem>
#include <fstream>
#include <vector>

namespace austenite::testing {

struct Point {
  double time, temp;
};

inline std::vector<Point> read_schedule(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  FreeFormReader reader(in, "temperature");
  std::vector<Point> points;
  for (;;) {
    Point p{};
    reader.read(p.time, p.temp);
    if (p.time < 0.0) return points;
    points.push_back(p);
  }
}

}  // namespace austenite::testing
