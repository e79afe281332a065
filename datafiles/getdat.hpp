#pragma once
// getdat: reads the steel data from "inputfile3" in the working directory.
//
// Four free-form reads: the composition C, Si, Mn, Cr, Ni, Mo, V in wt.% into
// comp[0..6] (comp[7] is not touched); the lengths lalpha, lhypo, leut, lpearl,
// lcol in metres; Ac1 in deg C; the fitting parameters izero and q. Each variable
// is set as soon as its value is read. Announces the file on the console first.
// Reading failures are the free-form reader's IoErrors; what values the model
// can use is the model's to check (check_steel of the engine).

#include "datafiles/freeform.hpp"
#include "datafiles/run_context.hpp"

#include <array>
#include <istream>
#include <optional>
#include <string>

namespace austenite {

inline constexpr const char* inputfile_name = "inputfile3";

// Where the four reads stood in the file and what each left unread on its last
// line (composition, lengths, Ac1, fitting parameters), for front ends that
// name the line of a value.
using InputfileExtents = std::array<FreeFormReader::Extent, 4>;

void getdat(std::array<double, 8>& comp, double& lalpha, double& lhypo, double& leut, double& lpearl,
            double& lcol, double& ae1, double& izero, double& q, const RunContext& ctx,
            InputfileExtents* extents = nullptr);

// The four reads alone, from a stream that messages call `name`. With `ac3`,
// a fifth read follows: the steel's Ac3 (deg C) on the line after the fitting
// parameters, where our programs write it; none when the file ends first
// (blank lines only). A fifth line that is not a number is an IoError naming
// the line. `morvane` without arguments never makes the fifth read.
void read_inputfile3(std::istream& in, const std::string& name, std::array<double, 8>& comp, double& lalpha,
                     double& lhypo, double& leut, double& lpearl, double& lcol, double& ae1, double& izero,
                     double& q, InputfileExtents* extents = nullptr, std::optional<double>* ac3 = nullptr);

// The fifth line of a steel file that carries an Ac3: the value at full
// precision (the shortest text that reads back to it) and a line end. A value
// that is not finite is an IoError naming `shown`.
std::string inputfile3_ac3_line(double ac3, const std::string& shown);

// The text of "inputfile3" in the layout kestrovan writes: line 1 the
// composition in 5-character fields with 3 decimals, line 2 the five lengths
// (m) and line 4 the two fitting parameters in 9-character exponent fields
// (.ddddE+xx), line 3 Ac1 in a 5-character field with 1 decimal, fields two
// blanks apart. A value its field cannot hold (it would be asterisks, which no
// reader takes back) is an IoError naming `shown`, the quantity and the value.
std::string inputfile3_text(const std::array<double, 7>& compo, const std::array<double, 5>& micro, double ac1,
                            double fit1, double fit2, const std::string& shown);

// The same four lines with every value at full precision: the shortest text
// that reads back to the same double, fields two blanks apart. The derived
// lengths then keep their relation to the last bit (the repeat unit read back
// is the ferrite plus the pearlite half-thickness as computed), which four
// digits do not. A value that is not finite is an IoError naming `shown`.
std::string inputfile3_full_text(const std::array<double, 7>& compo, const std::array<double, 5>& micro, double ac1,
                                 double fit1, double fit2, const std::string& shown);

}  // namespace austenite
