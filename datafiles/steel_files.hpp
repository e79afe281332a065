#pragma once
// Steels from and to "inputfile3" files, with the model's checks.

#include "model/engine.hpp"

#include <filesystem>
#include <ostream>
#include <string>

namespace austenite {

// Reads a steel from `file`; messages call it `shown`. Reading failures are the
// reader's IoErrors; a steel the model refuses is an IoError naming `shown` and
// the value (check_steel's message).
Steel read_steel_file(const std::filesystem::path& file, const std::string& shown);

// check_steel, its refusal an IoError naming `shown`.
void check_steel_from(const Steel& steel, const std::string& shown);

// Writes `steel` in the layout kestrovan writes, atomically; a value the layout
// cannot hold is an IoError. The layout keeps four significant digits of the
// lengths and fitting parameters, three decimals of the composition and one of
// Ac1.
void write_steel_file(const std::filesystem::path& file, const Steel& steel, const std::string& shown);
std::string steel_file_text(const Steel& steel, const std::string& shown);
// The same layout with every number at full precision (inputfile3_full_text).
std::string steel_file_full_text(const Steel& steel, const std::string& shown);

}  // namespace austenite
