#include "apps/frontend/dilatation_options.hpp"

#include "apps/frontend/cli.hpp"
#include "datafiles/csv.hpp"
#include "datafiles/freeform.hpp"
#include "numtext/numtext.hpp"
#include "studies/columns.hpp"

#include <stdexcept>

namespace austenite {
namespace {

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

void add_dilatation_options(CLI::App& app, DilatationFlags& flags, const std::string& where) {
  CLI::Option* dilatation =
      app.add_flag("--dilatation", flags.dilatation,
                   "Add the predicted dilatation (docs/dilatation.md): the columns " +
                       header_of(state_columns(), column_set::dilated) +
                       ", the relative length change against the starting ferrite and pearlite at the first "
                       "point's temperature and the part of it the change of structure makes, each phase with "
                       "its lattice's volume (austenite and martensite by their carbon) and thermal expansion, " +
                       where);
  app.add_option("--expansion", flags.expansion,
                 "A phase's linear thermal expansion coefficient in 1/K in place of its default, as PHASE=ALPHA "
                 "(phases " + expansion_phase_list() + "; repeat the option or separate by commas, e.g. "
                 "ferrite=1.4e-5,austenite=2.2e-5). Defaults: ferrite, pearlite, bainite and martensite 1.48e-5, austenite (24.92 - 0.51 x) 1e-6 at its carbon x in at.%")
      ->type_name("PHASE=ALPHA")
      ->needs(dilatation);
}

Expansion parse_expansion(const std::vector<std::string>& values) {
  Expansion expansion;
  for (const std::string& value : values) {
    std::size_t from = 0;
    for (;;) {
      const std::size_t comma = value.find(',', from);
      const std::string item = trimmed(value.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      const std::size_t equals = item.find('=');
      if (equals == std::string::npos) {
        throw UsageError("--expansion " + shown_token(item) + ": give PHASE=ALPHA, e.g. ferrite=1.4e-5");
      }
      const std::string name = trimmed(item.substr(0, equals));
      const std::string number = trimmed(item.substr(equals + 1));
      const std::optional<ExpansionPhase> phase = expansion_phase_named(name);
      if (!phase) {
        throw UsageError("--expansion " + shown_token(item) + ": " + shown_token(name) +
                         " is no phase; the phases are " + expansion_phase_list());
      }
      const std::optional<double> alpha = parse_decimal(number);
      if (!alpha) {
        throw UsageError("--expansion " + shown_token(item) + ": " + shown_token(number) +
                         " is not a number (a linear expansion coefficient in 1/K, e.g. 1.4e-5)");
      }
      if (expansion[*phase]) throw UsageError("--expansion: " + name + " is given twice");
      expansion[*phase] = *alpha;
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  try {
    check_expansion(expansion);
  } catch (const std::invalid_argument& e) {
    throw UsageError(std::string("--expansion: ") + e.what());
  }
  return expansion;
}

std::optional<Expansion> dilatation_choice(const DilatationFlags& flags) {
  if (!flags.dilatation) return std::nullopt;
  return parse_expansion(flags.expansion);
}

}  // namespace austenite
