#include "cli.hpp"

#include "atomic_file.hpp"
#include "numtext.hpp"
#include "networks.hpp"
#include "resolve.hpp"

#include <exception>
#include <new>
#include <iostream>

namespace austenite {

void describe_program(CLI::App& app, const std::string& footer) {
  app.set_version_flag("--version", std::string(app.get_name()) + " " + project_version());
  app.footer(footer + "\n\nExit status: 0 done; 1 an input or output failure or a value the model cannot use "
                      "(the message names the file and the value); 2 a usage error.");
}

CLI::Option* add_network_option(CLI::App& app, NetworkChoice& choice) {
  return app
      .add_option_function<std::string>(
          "--network", [&choice](const std::string& value) { choice = parse_network_option(value); },
          "The driving-force network: 'default' (the project's own, built in) or a directory holding "
          "\"weightfile\" and \"minmaxfile\"")
      ->type_name("default|DIR")
      ->check([](const std::string& value) {
        return value.empty() ? std::string("needs 'default' or a directory") : network_folder_problem(value);
      });
}

CLI::Option* add_resolve_tol_option(CLI::App& app, Resolution& resolution) {
  return app
      .add_option("--resolve-tol", resolution.tolerance,
                  "Accuracy of the resolved runs: an interval above Ac1 is tried again shorter when in it a front "
                  "moves by more than FRACTION of its own position, or a phase fraction changes (or passes the "
                  "equilibrium cap) by more than FRACTION (default " +
                      free_number(default_resolution().tolerance) + ")")
      ->type_name("FRACTION")
      ->check([](const std::string& text) -> std::string {
        double value = 0.0;
        if (!CLI::detail::lexical_cast(text, value)) return "'" + text + "' is not a number";
        if (!(value > 0.0 && value < 1.0)) return "the tolerance must lie between 0 and 1, not " + text;
        return {};
      });
}

namespace {

// --help and --version into a full device or a closed pipe are a failure too.
int help_written(const std::string& program, int status) {
  std::cout.flush();
  if (std::cout) return status;
  std::cerr << program << ": error: standard output: cannot be written\n";
  return exit_failure;
}

}  // namespace

int run_program(CLI::App& app, int argc, char** argv, const std::function<int()>& body) {
  const std::string program = app.get_name();
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return help_written(program, app.exit(e));
  } catch (const CLI::CallForAllHelp& e) {
    return help_written(program, app.exit(e));
  } catch (const CLI::CallForVersion& e) {
    return help_written(program, app.exit(e));
  } catch (const CLI::ParseError& e) {
    std::cerr << program << ": usage error: " << e.what() << "\n"
              << "Run '" << program << " --help' for the options.\n";
    return exit_usage;
  }
  remove_temporaries_on_signals();
  try {
    const int status = body();
    std::cout.flush();
    if (!std::cout) {
      std::cerr << program << ": error: standard output: cannot be written\n";
      return exit_failure;
    }
    return status;
  } catch (const UsageError& e) {
    std::cout.flush();
    std::cerr << program << ": usage error: " << e.what() << "\n"
              << "Run '" << program << " --help' for the options.\n";
    return exit_usage;
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << program << ": error: out of memory: the run needs more memory than the system gives it "
                            "(fewer --threads, or a smaller input)\n";
    return exit_failure;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << program << ": error: " << e.what() << '\n';
    return exit_failure;
  }
}

void refuse_outputs_naming_inputs(std::initializer_list<NamedFile> outputs, std::initializer_list<NamedFile> inputs) {
  for (const NamedFile& output : outputs) {
    for (const NamedFile& input : inputs) {
      if (same_existing_file(output.path, input.path)) {
        throw UsageError(output.shown + " names an input too (" + input.shown +
                         "): an output must not replace what the run reads");
      }
    }
  }
}

}  // namespace austenite
