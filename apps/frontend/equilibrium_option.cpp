#include "apps/frontend/equilibrium_option.hpp"

namespace austenite {

CLI::Option* add_equilibrium_option(CLI::App& app, EquilibriumChoice& choice) {
  return app
      .add_option_function<std::string>(
          "--equilibrium", [&choice](const std::string& value) { choice = parse_equilibrium_option(value); },
                  "The steel's equilibrium: 'builtin' (the built-in fits of carbon alone, the default) or a table "
                  "FILE.csv with the columns temperature_C,austenite_fraction and, optionally, c_gamma_alpha, "
                  "c_gamma_theta, c_alpha_gamma (carbon in wt.% of austenite at the ferrite and at the cementite "
                  "interface and of ferrite at the austenite interface), interpolated linearly in temperature; "
                  "it must cover every temperature the run reaches from Ac1 up")
      ->type_name("builtin|FILE")
      ->check([](const std::string& value) {
        return value.empty() ? std::string("needs 'builtin' or a table file") : std::string();
      });
}

std::string equilibrium_source(const EquilibriumChoice& choice) {
  return choice.table ? "table " + choice.table->filename().string() : std::string("built-in fits");
}

}  // namespace austenite
