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

#include "datafiles/freeform.hpp"
#include "datafiles/run_context.hpp"

#include <array>
#include <istream>

namespace austenite {

// The questions, in the order they are asked (the yes/no question on the
// offered fitting parameter is not one: only its numeric follow-up is).
enum class Question {
  carbon, silicon, manganese, chromium, nickel, molybdenum, vanadium,
  ferrite_half_thickness, pearlite_spacing, colony_diameter, ac1, fitting_parameter,
};

// The answers so far, in the units asked for; the two derived lengths are set
// once the colony diameter is answered.
struct DialogueAnswers {
  std::array<double, 7> compo{};  // C, Si, Mn, Cr, Ni, Mo, V in wt.%
  std::array<double, 5> micro{};  // lengths of line 2 of "inputfile3" in file order, m
  double ac1 = 0.0;               // deg C
  double fit1 = 0.0;
};

// What a front end may add to the dialogue without changing it: `asked` after a
// question line is written and before its answer is read, `answered` as soon as
// the answer is stored, with where it stood on standard input and what was left
// on its line.
class DialogueObserver {
 public:
  virtual void asked(Question question) = 0;
  virtual void answered(Question question, const DialogueAnswers& answers, const FreeFormReader::Extent& extent) = 0;

 protected:
  ~DialogueObserver() = default;
};

void run_dialogue(std::istream& answers, const RunContext& ctx, DialogueObserver* observer = nullptr);

}  // namespace austenite
