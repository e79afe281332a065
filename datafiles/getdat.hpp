#pragma once
// getdat: reads the steel data from "inputfile3" in the working directory.
//
// Four free-form reads: the composition C, Si, Mn, Cr, Ni, Mo, V in wt.% into
// comp[0..6] (comp[7] is not touched); the lengths lalpha, lhypo, leut, lpearl,
// lcol in metres; Ac1 in deg C; the fitting parameters izero and q. Each variable
// is set as soon as its value is read. Announces the file on the console first.
//
// The model divides by lhypo, leut and lcol and counts (lcol / 2) / leut lamellae
// in a 32-bit integer, so after reading every length must be positive and that
// count must fit; anything else is an IoError naming the value. No other value
// is range-checked.

#include "run_context.hpp"

#include <array>

namespace austenite {

inline constexpr const char* inputfile_name = "inputfile3";

void getdat(std::array<double, 8>& comp, double& lalpha, double& lhypo, double& leut, double& lpearl,
            double& lcol, double& ae1, double& izero, double& q, const RunContext& ctx);

}  // namespace austenite
