#include "apps/frontend/cli.hpp"

#include "datafiles/atomic_file.hpp"
#include "apps/frontend/help_formatter.hpp"
#include "numtext/numtext.hpp"
#include "datafiles/network_choice.hpp"
#include "studies/parallel.hpp"
#include "model/resolve.hpp"
#include "datafiles/equilibrium_choice.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <new>
#include <iostream>

namespace austenite {

std::string program_summary(const std::string& program) {
  // The rows of the table "What every program reads, writes and defaults to"
  // of docs/programs/README.md, without its Markdown (the docs test holds the
  // two together).
  static const std::map<std::string, std::array<const char*, 8>> rows{
      {"morvane", {"inputfile3 of the run directory (--dir), or --steel FILE", "temperature of the run directory", "outputfile2, and --csv FILE", "console text on standard output", "weightfile, minmaxfile of the run directory, read when the schedule first rises above Ac1", "off; on with --resolve", "the built-in fits", "one"}},
      {"kestrovan", {"—", "the answers on standard input", "inputfile3 of the working directory", "the questions on standard output", "— (the warnings compare with the default network)", "—", "—", "one"}},
      {"morvane-cht", {"INPUTFILE3 (positional) or --steel FILE", "—", "the table on standard output, -o/--output FILE (also --csv FILE)", "--png FILE, --png-time FILE", "the built-in network", "always on", "the steel's diagram", "one per core, at most one per rate (--threads)"}},
      {"morvane-tta", {"INPUTFILE3 (positional) or --steel FILE", "--holds", "the table on standard output, -o/--output FILE (also --csv FILE)", "--png FILE", "the built-in network", "always on, 0.01 s time steps", "the steel's diagram", "one per core, at most one per hold (--threads)"}},
      {"morvane-cct", {"INPUTFILE3 (positional) or --steel FILE", "—", "the table on standard output, -o/--output FILE (also --csv FILE)", "--png FILE", "the built-in network (of the austenitising)", "the austenitising run always on", "the steel's diagram", "one per core, at most one per rate (--threads)"}},
      {"morvane-ttt", {"INPUTFILE3 (positional) or --steel FILE", "—", "the table on standard output, -o/--output FILE (also --csv FILE)", "--png FILE", "— (no heating: the austenite is given)", "—", "the steel's diagram", "one per core, at most one per hold (--threads)"}},
      {"morvane-batch", {"--steel INPUTFILE3 (default inputfile3 of the working directory) or --steels STEELS.csv", "HISTORIES.csv (positional)", "-o/--output OUT.csv (required)", "--errors FILE (default: standard error)", "the built-in network", "on; off with --no-resolve", "the steel's diagram, unless a steel of --steels names its own", "every core (--threads)"}},
      {"morvane-fit", {"INPUTFILE3 (positional) or --steel FILE", "--curve FILE.csv…, --temperatures FILE.csv", "the report on standard output, -o/--output FILE (the fitted steel)", "--report FILE.json, --png FILE", "the built-in network", "always on", "the steel's diagram", "one per measured schedule, at most one per core (--threads)"}},
      {"morvane-steel", {"\u2014 (--grade NAME or --composition, the lengths)", "the built-in table of grades", "-o/--output FILE (default inputfile3 of the working directory)", "--equilibrium-table FILE.csv; where Ac1 came from on standard error", "\u2014", "\u2014", "\u2014", "one"}},
      {"morvane-eqtable", {"INPUTFILE3 (positional: its carbon and Ac1) or --steel FILE", "--ac1, --ac3", "-o/--output FILE.csv (required)", "a summary on standard output", "—", "—", "—", "one"}},
      {"morvane-dilatometry", {"\u2014 (--steel FILE for the carbon-aware fraction)", "RAW, the measured record (positional)", "the baselines and temperatures on standard output, -o/--output FILE (the fraction)", "--cooling-output FILE, --report FILE.json, --png FILE", "\u2014", "\u2014", "\u2014", "one"}},
      {"morvane-schedule", {"—", "the schedule in segments (positional)", "-o/--output FILE (required)", "a summary on standard output", "—", "—", "—", "one"}},
  };
  static const std::array<const char*, 8> headings{"The steel", "Other inputs", "Main results", "Other outputs",
                                                   "Network without --network", "Resolution",
                                                   "Equilibrium without --equilibrium", "Threads"};
  const auto row = rows.find(program);
  if (row == rows.end()) return {};
  const std::string none = "\u2014";
  std::string text;
  for (std::size_t k = 0; k < headings.size(); ++k) {
    std::string cell = row->second[k];
    if (cell == none) continue;
    if (cell.starts_with(none + " ")) cell = "none" + cell.substr(none.size());
    // Aligned, so that a manual page made from the help keeps them a table.
    const std::string heading = std::string(headings[k]) + ":";
    text += "\n  " + heading + std::string(36 - heading.size(), ' ') + cell;
  }
  return "What it reads, writes and defaults to:" + text;
}

// Call it once the app has its name and its subcommands: the name is the key of the built-in
// summary and is printed by --version, and the loop reaches only subcommands that exist by then. A
// summary passed in replaces the built-in one; subcommands get a formatter without any.
void describe_program(CLI::App& app, const std::string& footer, const std::string& summary) {
  app.formatter(std::make_shared<HelpFormatter>(summary.empty() ? program_summary(app.get_name()) : summary));
  for (CLI::App* sub : app.get_subcommands({})) sub->formatter(std::make_shared<HelpFormatter>());
  app.set_version_flag("--version", std::string(app.get_name()) + " " + project_version());
  app.footer(footer + "\n\nExit status: 0 done; 1 an input or output failure or a value the model cannot use "
                      "(the message names the file and the value); 2 a usage error.");
}

// Both spellings write to the same string, so they exclude each other; otherwise one would
// silently overwrite the other. Neither is marked as required here, which leaves the test for a
// missing steel to steel_file_given.
void add_steel_file_options(CLI::App& app, std::string& file, const std::string& description) {
  CLI::Option* positional = app.add_option("INPUTFILE3", file, description);
  app.add_option("--steel", file, description + ", in place of INPUTFILE3")
      ->type_name("FILE")
      ->excludes(positional);
}

// For use after the parse, on an app that went through add_steel_file_options, as CLI11 throws
// when asked to count an option it does not know. An empty argument, as in --steel "", counts as
// given and is therefore refused separately.
const std::string& steel_file_given(const CLI::App& app, const std::string& file) {
  if (app.count("--steel") + app.count("INPUTFILE3") == 0) throw UsageError("missing the steel: give INPUTFILE3 or --steel FILE");
  if (file.empty()) throw UsageError("the steel needs a file name");
  return file;
}

CLI::Option* add_network_option(CLI::App& app, NetworkChoice& choice) {
  return app
      .add_option_function<std::string>(
          "--network", [&choice](const std::string& value) { choice = parse_network_option(value); },
          "The driving-force network: 'default' (the project's own, built in) or a directory holding "
          "\"weightfile\" and \"minmaxfile\"")
      ->type_name("default|DIR")
      ->check([](const std::string& value) {
        // CLI11 takes an empty string from a check as acceptance and any other text as the error.
        // The empty value is caught first, so network_folder_problem is never asked about it.
        return value.empty() ? std::string("needs 'default' or a directory") : network_folder_problem(value);
      });
}

namespace {

// Replaces the first occurrence only, and returns the text as it was when there is none.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Three names give "a, b or c", two give "a or b", one stands alone and an empty list gives an
// empty string.
std::string or_list(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) text += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k];
  return text;
}

}  // namespace

// Unexpected arguments are dealt with first, then the parser's wording is matched piece by piece.
// A message that fits none of the patterns is returned unchanged, so different wording from CLI11
// costs polish but loses no information.
std::string usage_message(const CLI::App& app, const CLI::ParseError& error) {
  std::string text = error.what();
  // An unknown option is named first, whatever else the parser found missing
  // (a required option is often missing because it was mistyped).
  const std::vector<std::string> extras = app.remaining(true);
  // A lone "-" is left out because it is an ordinary argument, not an option.
  const bool unknown_option = std::any_of(extras.begin(), extras.end(), [](const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
  });
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr || unknown_option) {
    std::vector<std::string> parts;
    // A mistyped subcommand (mrege) is taken for the first positional
    // argument, and the subcommand's own arguments come out as not expected:
    // say what it most likely is, when it names no file.
    for (const CLI::Option* option : app.get_options()) {
      if (!option->get_positional() || option->results().empty()) continue;
      const std::string& typed = option->results().front();
      std::error_code ec;
      const std::string near = nearest_subcommand(app, typed);
      if (!near.empty() && !std::filesystem::exists(typed, ec)) {
        return typed + " is neither a file nor a subcommand; did you mean '" + app.get_name() + " " + near + " ...'?";
      }
      // Only the first positional that received a value is examined, since that is where a
      // mistyped subcommand lands.
      break;
    }
    bool after_unknown_option = false;
    for (const std::string& arg : extras) {
      // The word after an unknown option is most likely its value.
      if (after_unknown_option && (arg.empty() || arg[0] != '-')) {
        after_unknown_option = false;
        continue;
      }
      // With "--stel a.csv b.csv", where --stel is unknown, a.csv is passed over as its value and
      // b.csv is reported. With "--stel=a.csv b.csv" the value is already attached, so nothing is
      // skipped and b.csv is reported as well.
      after_unknown_option = arg.size() > 1 && arg[0] == '-' && arg.find('=') == std::string::npos;
      if (arg.size() > 1 && arg[0] == '-') {
        const std::vector<std::string> near = nearest_option_names(app, arg);
        parts.push_back("unknown option " + arg.substr(0, arg.find('=')) +
                        (near.empty() ? std::string() : "; did you mean " + or_list(near) + "?"));
      } else {
        parts.push_back("an argument not expected: " + arg);
      }
    }
    // With no leftover arguments to name, the parser's own text stands.
    if (!parts.empty()) {
      text.clear();
      for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    }
    return text;
  }
  // CLI11's wordings, in the order a person says them.
  if (dynamic_cast<const CLI::RequiresError*>(&error) != nullptr) return replaced(text, " requires ", " needs ");
  if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
    return replaced(text, " excludes ", " and ") + " cannot be given together";
  }
  if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
    const std::size_t value = text.find(": Value ");
    const std::size_t range = text.find(" not in range ");
    if (value != std::string::npos && range != std::string::npos && range > value) {
      // The offsets 8 and 14 are the lengths of the two phrases searched for. "--threads: Value 99
      // not in range [1 - 64]" becomes "--threads: 99 is not in the range [1 - 64]".
      return text.substr(0, value) + ": " + text.substr(value + 8, range - value - 8) + " is not in the range " +
             text.substr(range + 14);
    }
  }
  if (text.starts_with("Could not convert: ")) {
    const std::string rest = text.substr(std::string("Could not convert: ").size());
    const std::size_t eq = rest.find(" = ");
    // "--threads = abc" after the prefix becomes "--threads: cannot read the value abc"; the 3
    // skips " = ".
    if (eq != std::string::npos) return rest.substr(0, eq) + ": cannot read the value " + rest.substr(eq + 3);
  }
  return text;

}

CLI::Option* add_resolve_tol_option(CLI::App& app, Resolution& resolution) {
  return app
      .add_option("--resolve-tol", resolution.tolerance,
                  "Accuracy of the resolved runs: an interval above Ac1 is tried again shorter when in it a phase "
                  "fraction changes (or passes the equilibrium cap) by more than FRACTION, or the estimated error "
                  "of a front's move is more than a tenth of FRACTION of that move (default " +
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
  // Output may still sit in the buffer, and a failed write shows in the stream's state only after
  // the flush.
  std::cout.flush();
  if (std::cout) return status;
  std::cerr << program << ": error: standard output: cannot be written\n";
  return exit_failure;
}

}  // namespace

int exit_status_of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::usage: return exit_usage;
    case ErrorKind::missing:
    case ErrorKind::unreadable:
    case ErrorKind::malformed:
    case ErrorKind::refused:
    case ErrorKind::out_of_order:
    case ErrorKind::out_of_range:
    case ErrorKind::damaged:
    case ErrorKind::stopped:
    case ErrorKind::threads:
    case ErrorKind::invalid: return exit_failure;
  }
  return exit_failure;
}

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
    std::cerr << program << ": usage error: " << usage_message(app, e) << "\n"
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
  } catch (const Error& e) {
    std::cout.flush();
    if (e.kind() == ErrorKind::usage) {
      std::cerr << program << ": usage error: " << e.message() << "\n"
                << "Run '" << program << " --help' for the options.\n";
    } else if (e.kind() == ErrorKind::threads) {
      // A limit on processes or memory (ulimit -u, -v; a container's).
      std::cerr << program << ": error: --threads: " << e.message() << ": run with fewer --threads\n";
    } else {
      std::cerr << program << ": error: " << e.message() << '\n';
    }
    return exit_status_of(e.kind());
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

void refuse_files_named_twice(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs) {
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const NamedFile& output = outputs[k];
    const std::optional<FileIdentity> identity = file_identity(output.path);
    for (std::size_t j = 0; j < k; ++j) {
      // "-" is standard output: two outputs there are one stream.
      const bool both_standard_output = output.path == "-" && outputs[j].path == "-";
      if (both_standard_output || (identity && file_identity(outputs[j].path) == identity)) {
        throw UsageError(outputs[j].shown + " and " + output.shown +
                         " name one file: give each output a name of its own");
      }
    }
    for (const NamedFile& input : inputs) {
      if (identity && file_identity(input.path) == identity) {
        throw UsageError(output.shown + " names an input too (" + input.shown +
                         "): an output must not replace what the run reads");
      }
    }
  }
}

std::vector<NamedFile> network_files(const NetworkChoice& choice, const std::filesystem::path& run_dir) {
  if (choice.kind == NetworkChoice::Kind::built_in) return {};
  const std::filesystem::path dir = choice.kind == NetworkChoice::Kind::folder ? choice.folder : run_dir;
  std::vector<NamedFile> files;
  for (const char* name : {"weightfile", "minmaxfile"}) {
    const std::string path = (dir / name).string();
    files.push_back({"the network file " + path, path});
  }
  return files;
}

std::vector<NamedFile> equilibrium_files(const EquilibriumChoice& choice) {
  if (!choice.table) return {};
  return {{"--equilibrium " + choice.table->string(), choice.table->string()}};
}

}  // namespace austenite
