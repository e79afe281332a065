#pragma once
// Steels from and to "inputfile3" files, with the model's checks.

#include "model/engine.hpp"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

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

// A fitted steel names the equilibrium it was fitted under at the end of its
// fourth line, after izero and q ("... 5.334  fitted under --equilibrium
// steel"): every reader of the file, the model's own, passes over the rest of
// that line, and a run under another equilibrium can say that its izero and q
// were not fitted for it.
//   with_fitted_under(text, value)   the steel file's text with the note
//   fitted_under(file)               the note's value ("steel", "builtin", a
//                                    table's path); none without one, or for
//                                    a file that cannot be read
std::string with_fitted_under(std::string text, const std::string& equilibrium_value);
std::optional<std::string> fitted_under(const std::filesystem::path& file);
// Whether `line` is `values` values followed by that note alone (so no stray
// values to warn of).
bool is_fitted_under_line(std::string_view line, std::size_t values);

}  // namespace austenite
