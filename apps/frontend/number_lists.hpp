#pragma once
// Lists of numbers given on a command line: the heating rates of morvane-cht
// (--rates) and the hold temperatures of morvane-tta (--holds). The studies
// take the numbers; the words of the options are the programs'.

#include <string>
#include <vector>

namespace austenite {

// The value of --rates, "0.1,1, 10": decimal numbers separated by commas,
// blanks around them allowed. A std::invalid_argument naming the option and
// the item otherwise (the checks of check_cht_options come after).
std::vector<double> parse_rates(const std::string& text);

// The value of --holds: "730,740, 760" (numbers separated by commas) or a range
// "730:800:10" (first, last, step; the last included when the steps reach it
// to within a millionth of a step). std::invalid_argument naming the item.
std::vector<double> parse_holds(const std::string& text);

}  // namespace austenite
