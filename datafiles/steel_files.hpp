#pragma once
// Steels from and to "inputfile3" files, with the model's checks.

#include "model/engine.hpp"

#include <filesystem>
#include <ostream>
#include <string>

namespace austenite {

// The acceptance of a steel, the one for every way a steel is made but
// morvane's own (which keeps the model's console and only warns of impossible
// starting fractions): a steel file, the Python module's keywords, the C
// interface's values. Every one of its fifteen numbers finite (the message
// names it by its keyword and unit, "ac1 = nan degC is not a finite number";
// a file's text holds no other) and its Ac3 where it has one, then check_steel, then
// refuse_impossible_start. A SteelError (kind refused) with the message.
void accept_steel(const Steel& steel);

// Reads a steel from `file`, with its Ac3 where a fifth line gives it;
// messages call it `shown`. Reading failures are the
// reader's IoErrors; a steel accept_steel refuses is an IoError of kind
// refused naming `shown` and the value.
Steel read_steel_file(const std::filesystem::path& file, const std::string& shown);

// check_steel, its refusal an IoError (kind refused) naming `shown`.
void check_steel_from(const Steel& steel, const std::string& shown);

// Writes `steel` in the layout kestrovan writes, atomically; a value the layout
// cannot hold is an IoError. The layout keeps four significant digits of the
// lengths and fitting parameters, three decimals of the composition and one of
// Ac1; a steel with an Ac3 of its own gets it on a fifth line, at full
// precision (which `morvane` without arguments does not read).
void write_steel_file(const std::filesystem::path& file, const Steel& steel, const std::string& shown);
std::string steel_file_text(const Steel& steel, const std::string& shown);
// The same layout with every number at full precision (inputfile3_full_text).
std::string steel_file_full_text(const Steel& steel, const std::string& shown);

}  // namespace austenite
