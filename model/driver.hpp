#pragma once
// The model run: reads "inputfile3" and the schedule "temperature" in `dir`,
// grows austenite along the schedule and writes "outputfile2" there; console
// messages go to `console`. Input and output failures are IoErrors.

#include <filesystem>
#include <ostream>

namespace austenite {

inline constexpr const char* schedule_name = "temperature";

void run_model(const std::filesystem::path& dir, std::ostream& console);

}  // namespace austenite
