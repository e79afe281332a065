#include "apps/frontend/equilibrium_option.hpp"

#include "numtext/numtext.hpp"


namespace austenite {

CLI::Option* add_equilibrium_option(CLI::App& app, EquilibriumChoice& choice) {
  return app
      .add_option_function<std::string>(
          "--equilibrium", [&choice](const std::string& value) { choice = parse_equilibrium_option(value); },
                  "The steel's equilibrium: 'steel' (the steel's own diagram: the fitted interface-carbon lines "
                  "mapped onto its Ac1 and Ac3, the lever rule on them; the default of every program but morvane), "
                  "'builtin' (the built-in fits of carbon alone, whatever the steel's Ac1 and Ac3; morvane's default) or a table FILE.csv with the columns "
                  "temperature_C,austenite_fraction and, optionally, c_gamma_alpha, c_gamma_theta, c_alpha_gamma, "
                  "c_gamma_ferrite_front (carbon in wt.% of austenite at the ferrite and at the cementite interface, "
                  "of ferrite at the austenite interface and of the austenite that grows into ferrite), "
                  "interpolated linearly in temperature; it must cover every temperature the run reaches from Ac1 "
                  "up")
      ->type_name("steel|builtin|FILE")
      ->check([](const std::string& value) {
        return value.empty() ? std::string("needs 'steel', 'builtin' or a table file") : std::string();
      });
}

std::string equilibrium_source(const EquilibriumChoice& choice) { return equilibrium_name(choice); }

MarkedTemperatures critical_temperatures(const Steel& steel, const EquilibriumChoice& choice,
                                         const std::string& steel_shown) {
  return marked_temperatures(steel, steel_shown, choice.table ? choice.table->filename().string() : std::string());
}

std::vector<std::string> critical_temperature_plot_args(const MarkedTemperatures& critical) {
  std::vector<std::string> args{"--ac1", free_number(critical.ac1), "--ac1-source", critical.ac1_source};
  if (critical.ac3) args.insert(args.end(), {"--ac3", free_number(*critical.ac3), "--ac3-source", critical.ac3_source});
  return args;
}

}  // namespace austenite
