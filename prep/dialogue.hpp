#pragma once
// kestrovan's console dialogue: asks for the composition of the steel (wt.%),
// three lengths of its ferrite-pearlite microstructure (m), its Ac1 (deg C) and
// the first fitting parameter of the nucleation rate, derives the pearlite and
// repeat-unit half-thicknesses, and writes "inputfile3" in ctx.dir for the model.
//
// Every numeric answer is one free-form read from `answers` ("standard input" in
// messages); the yes/no answer counts by its first character only. Questions go
// to ctx.console.
//
// The model needs a hypoeutectoid steel and can read back only fields that hold
// their value, so after the last answer and before anything is written a carbon
// content of 0.77 wt.% or more, and any value too wide for its field, is an
// IoError naming "inputfile3", the quantity and the value. "inputfile3" is
// replaced in one step (a complete new file renamed over it), so a failure at any
// point leaves an existing file as it was.

#include "run_context.hpp"

#include <istream>

namespace austenite {

void run_dialogue(std::istream& answers, const RunContext& ctx);

}  // namespace austenite
