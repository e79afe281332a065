#include "apps/frontend/dialogue_warnings.hpp"

#include "datafiles/network_choice.hpp"

#include <string>

namespace austenite {
namespace {

// Stands where a file name would in the location of a warning.
constexpr const char* answers_name = "standard input";

bool is_length(Question q) {
  return q == Question::ferrite_half_thickness || q == Question::pearlite_spacing || q == Question::colony_diameter;
}

const char* answer_name(Question q) {
  switch (q) {
    case Question::carbon: return "the carbon content";
    case Question::silicon: return "the silicon content";
    case Question::manganese: return "the manganese content";
    case Question::chromium: return "the chromium content";
    case Question::nickel: return "the nickel content";
    case Question::molybdenum: return "the molybdenum content";
    case Question::vanadium: return "the vanadium content";
    case Question::ferrite_half_thickness: return "the ferrite half-thickness";
    case Question::pearlite_spacing: return "the pearlite spacing";
    case Question::colony_diameter: return "the colony diameter";
    case Question::ac1: return "Ac1";
    case Question::fitting_parameter: return "the fitting parameter";
  }
  return "the answer";
}

}  // namespace

DialogueWarnings::DialogueWarnings(Warnings& warnings) : warnings_(warnings) {
  // With warnings off the network stays null, and answered() returns before it would use it.
  if (warnings_.on()) network_ = default_network();
}

void DialogueWarnings::asked(Question question) {
  if (is_length(question)) warnings_.note("the answer is a length in metres (5 micrometres is 5e-06)");
}

void DialogueWarnings::answered(Question q, const DialogueAnswers& a, const FreeFormReader::Extent& extent) {
  if (!warnings_.on()) return;
  const std::string where = file_lines(answers_name, extent.last_line, 0);
  // Each question expects one value, hence the 1.
  if (const auto unread = unread_values(extent, 1, answer_name(q))) warnings_.warn(where, *unread);
  const auto say = [&](const std::optional<Finding>& f) {
    if (f) warnings_.warn(where, f->message);
  };
  // The question's number indexes both SteelField and compo, so the element questions must keep
  // the same order and values in all three.
  const int k = static_cast<int>(q);
  if (q <= Question::vanadium) {
    say(check_element(static_cast<SteelField>(k), a.compo[static_cast<std::size_t>(k)], network_.get()));
    if (q == Question::molybdenum) say(check_iron(a.compo, network_.get()));
  }
  // In micro, 0 is lalpha, 1 lhypo, 2 leut, 3 lpearl and 4 lcol; 1 and 3 are derived, so they have
  // no question of their own.
  switch (q) {
    case Question::ferrite_half_thickness: say(check_length(SteelField::lalpha, a.micro[0])); break;
    case Question::pearlite_spacing:
      say(check_length(SteelField::leut, a.micro[2]));
      say(check_ferrite_vs_spacing(a.micro[0], a.micro[2]));
      break;
    case Question::colony_diameter:
      say(check_length(SteelField::lcol, a.micro[4]));
      say(check_spacing_vs_colony(a.micro[2], a.micro[4]));
      // The derived lengths, when the answer they come from was plausible.
      if (!check_length(SteelField::lalpha, a.micro[0])) {
        say(check_length(SteelField::lpearl, a.micro[3]));
        say(check_length(SteelField::lhypo, a.micro[1]));
      }
      break;
    case Question::ac1: say(check_ac1(a.ac1, a.compo)); break;
    default: break;
  }
}

}  // namespace austenite
