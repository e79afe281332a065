#include "datafiles/getdat.hpp"

#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"
#include "numtext/numtext.hpp"

#include <cmath>
#include <string>
#include <string_view>

namespace austenite {
namespace {

constexpr int composition_width = 5;  // characters; line 1 of "inputfile3"
constexpr int composition_decimals = 3;
constexpr int ac1_width = 5;  // characters; line 3
constexpr int ac1_decimals = 1;
// The point, four digits, the E, its sign and two exponent digits use up all nine characters.
constexpr int exponent_width = 9;  // characters; the .ddddE+xx fields of lines 2 and 4
constexpr const char* field_gap = "  ";

[[noreturn]] void refuse(const std::string& shown, const std::string& what) {
  throw IoError(ErrorKind::refused, shown, what + "; the file is not written");
}

std::string quantity_text(std::string_view quantity, double value, std::string_view unit) {
  std::string text(quantity);
  text += " = ";
  text += free_number(value);
  if (!unit.empty()) {
    text += ' ';
    text += unit;
  }
  return text;
}

std::string misfit(std::string_view quantity, double value, std::string_view unit, int width,
                   const std::string& limits) {
  return quantity_text(quantity, value, unit) + " does not fit the " + std::to_string(width) +
         "-character field of \"" + inputfile_name + "\" (" + limits + ")";
}

// A fixed-point field of "inputfile3", or an IoError naming the quantity when the
// value needs more characters than the field has (the field would be asterisks).
std::string checked_fixed(double value, int width, int decimals, std::string_view quantity, std::string_view unit,
                          const std::string& shown) {
  std::string field = fixed_field(value, width, decimals);
  // The formatted field is tested, not the value, so that rounding counts: 9.9996 with 3 decimals
  // becomes 10.000, six characters for a field of five.
  if (field_unreadable(field)) {
    const std::string nines_after = std::string(static_cast<std::size_t>(decimals), '9');
    std::string limits;
    // Tested first because a NaN fails the comparison with zero and would otherwise be given the
    // "at most" limit.
    if (!std::isfinite(value)) {
      limits = "not a finite number";
    } else if (value < 0.0) {
      // The minus sign and the point take two places: Ac1 (width 5, 1 decimal) gives -99.9, a
      // composition (5, 3) gives -.999. A width below decimals + 2 would make the count negative
      // and the cast huge.
      limits = "at least -" + std::string(static_cast<std::size_t>(width - decimals - 2), '9') + "." + nines_after;
    } else {
      limits = "at most " + std::string(static_cast<std::size_t>(width - decimals - 1), '9') + "." + nines_after;
    }
    refuse(shown, misfit(quantity, value, unit, width, limits));
  }
  return field;
}

// An exponent-form field of "inputfile3"; it has no room for a minus sign and
// holds two exponent digits.
std::string checked_exponent(double value, std::string_view quantity, std::string_view unit, const std::string& shown) {
  std::string field = exponent_field(value, exponent_width);
  if (field_unreadable(field)) {
    refuse(shown, misfit(quantity, value, unit, exponent_width,
                  std::isfinite(value) ? "zero, or a positive value from .1000E-99 to .9999E+99"
                                       : "not a finite number"));
  }
  return field;
}

}  // namespace

void getdat(std::array<double, 8>& comp, double& lalpha, double& lhypo, double& leut, double& lpearl,
            double& lcol, double& ae1, double& izero, double& q, const RunContext& ctx,
            InputfileExtents* extents) {
  // Printed before the file is opened, so the line appears even when opening fails.
  console_line(ctx.console, std::string("using data from \"") + inputfile_name + "\"");
  std::ifstream file = open_input(ctx.file(inputfile_name), inputfile_name);
  read_inputfile3(file, inputfile_name, comp, lalpha, lhypo, leut, lpearl, lcol, ae1, izero, q, extents);
}

void read_inputfile3(std::istream& in, const std::string& name, std::array<double, 8>& comp, double& lalpha,
                     double& lhypo, double& leut, double& lpearl, double& lcol, double& ae1, double& izero,
                     double& q, InputfileExtents* extents, std::optional<double>* ac3) {
  FreeFormReader reader(in, name);
  const auto note = [&](std::size_t k) {
    if (extents) (*extents)[k] = reader.last_read();
  };
  reader.read(comp[0], comp[1], comp[2], comp[3], comp[4], comp[5], comp[6]);
  note(0);
  reader.read(lalpha, lhypo, leut, lpearl, lcol);
  note(1);
  reader.read(ae1);
  note(2);
  reader.read(izero, q);
  note(3);
  if (ac3 == nullptr) return;
  double value = 0.0;
  try {
    reader.read(value);
  } catch (const EndOfData&) {
    ac3->reset();
    return;
  }
  *ac3 = value;
}

std::string inputfile3_ac3_line(double ac3, const std::string& shown) {
  if (!std::isfinite(ac3)) throw IoError(shown, "Ac3 = " + csv_number(ac3) + " is not a finite number");
  return csv_number(ac3) + '\n';
}

}  // namespace austenite

namespace austenite {

std::string inputfile3_text(const std::array<double, 7>& compo, const std::array<double, 5>& micro, double ac1,
                            double fit1, double fit2, const std::string& shown) {
  // The index picks both the value and its name, so these lists must stay in the order of compo
  // and micro.
  static constexpr std::array<const char*, 7> element_names{
      "carbon content",   "silicon content",    "manganese content", "chromium content",
      "nickel content",   "molybdenum content", "vanadium content"};
  static constexpr std::array<const char*, 5> length_names{
      "ferrite half-thickness", "derived repeat-unit half-thickness", "pearlite spacing",
      "derived pearlite half-thickness", "pearlite colony diameter"};

  std::string text;
  for (std::size_t k = 0; k < compo.size(); ++k) {
    if (k > 0) text += field_gap;
    text += checked_fixed(compo[k], composition_width, composition_decimals, element_names[k], "wt.%", shown);
  }
  text += '\n';
  for (std::size_t k = 0; k < micro.size(); ++k) {
    if (k > 0) text += field_gap;
    text += checked_exponent(micro[k], length_names[k], "m", shown);
  }
  text += '\n';
  text += checked_fixed(ac1, ac1_width, ac1_decimals, "Ac1", "degC", shown);
  text += '\n';
  text += checked_exponent(fit1, "fitting parameter", "", shown);
  text += field_gap;
  text += checked_exponent(fit2, "second fitting parameter", "", shown);
  text += '\n';
  return text;
}

}  // namespace austenite

namespace austenite {

std::string inputfile3_full_text(const std::array<double, 7>& compo, const std::array<double, 5>& micro, double ac1,
                                 double fit1, double fit2, const std::string& shown) {
  std::string text;
  const auto put = [&](double value, const char* what, bool first) {
    if (!std::isfinite(value)) {
      throw IoError(ErrorKind::refused, shown, std::string(what) + " = " + csv_number(value) + " is not a finite number");
    }
    if (!first) text += field_gap;
    text += csv_number(value);
  };
  for (std::size_t k = 0; k < compo.size(); ++k) put(compo[k], "a composition value", k == 0);
  text += '\n';
  for (std::size_t k = 0; k < micro.size(); ++k) put(micro[k], "a length", k == 0);
  text += '\n';
  put(ac1, "Ac1", true);
  text += '\n';
  put(fit1, "the fitting parameter izero", true);
  put(fit2, "the fitting parameter q", false);
  text += '\n';
  return text;
}

}  // namespace austenite
