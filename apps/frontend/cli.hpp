#pragma once
// What every program of the project does at its edge: parse the command line
// with CLI11, run, and turn the outcome into a message and an exit status.
//
//   0  done (also --help and --version, which touch nothing);
//   1  an input or output failure, or a value the model cannot use: a message
//      "PROGRAM: error: ..." naming the file and the value on standard error;
//   2  a usage error (an unknown option, a stray argument, a value that does
//      not parse): "PROGRAM: usage error: ..." on standard error, nothing
//      touched.
// Tools that run many cases and finish with some of them failed use 3.

#include "generated/version.hpp"
#include "numtext/error.hpp"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace austenite {

inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;
inline constexpr int exit_some_failed = 3;

// Sets the program's version flag, the help's layout (help_formatter.hpp) and
// the footer naming the exit statuses. `summary`, when given, says what the
// program reads, writes and defaults to (its line of the table in
// docs/programs/README.md; without it, program_summary's).
void describe_program(CLI::App& app, const std::string& footer, const std::string& summary = {});

// The program's line of the table of what every program reads, writes and
// defaults to, as lines "The steel: ...", or "" for a program not in it.
std::string program_summary(const std::string& program);

// The message of a usage error as a person says it: an unknown option with the
// nearest option names ("unknown option --netwrok; did you mean --network?").
std::string usage_message(const CLI::App& app, const CLI::ParseError& error);

// The one table of the programs from an error's kind (numtext/error.hpp) to
// the exit status: 2 for a usage error, 1 for every other.
int exit_status_of(ErrorKind kind);

// Parses argv into `app`; runs `body` when it parses, and returns the exit
// status; an Error that leaves `body` is said and ends with exit_status_of
// its kind (threads refused name --threads), any other exception with 1. `body` returns its own status (normally exit_ok).
int run_program(CLI::App& app, int argc, char** argv, const std::function<int()>& body);

// The steel file of a program that reads one: the positional INPUTFILE3, or
// the same as `--steel FILE` (the name every program shares); one of the two
// is needed, as steel_file_given checks after parsing.
void add_steel_file_options(CLI::App& app, std::string& file, const std::string& description);

// The steel file given by either form; a UsageError without one.
const std::string& steel_file_given(const CLI::App& app, const std::string& file);

struct NetworkChoice;

// `--network default|DIR` into `choice`, as every program offers it; an empty
// value is a usage error.
CLI::Option* add_network_option(CLI::App& app, NetworkChoice& choice);

struct Resolution;

// `--resolve-tol FRACTION` into `resolution.tolerance`, as every program that
// resolves offers it: the largest move of a front (share of its position) and
// change of a fraction in one processed interval, a number between 0 and 1.
CLI::Option* add_resolve_tol_option(CLI::App& app, Resolution& resolution);

// A usage error found after parsing (a value that parses but makes no sense
// together with another): thrown by `body`, reported like CLI11's own.
class UsageError : public std::runtime_error, public Error {
 public:
  explicit UsageError(const std::string& what) : std::runtime_error(what), Error(ErrorKind::usage) {}
};

// An output or an input of a run: how the user named it ("-o out.csv",
// "HISTORIES.csv h.csv") and the path. An empty path is one not given.
struct NamedFile {
  std::string shown;
  std::string path;
};

// Every output and input of a run: a UsageError naming both when two outputs
// are one file, or an output is one of the inputs, so that a run never writes
// one result over another or over what it reads. Files are compared by
// identity (file_identity() of datafiles/atomic_file.hpp): a hard or symbolic
// link, "./a" for "a" and a link to a name not yet there are all caught.
// "-" twice among the outputs is standard output twice; as an input it is
// standard input, never one of the outputs.
void refuse_files_named_twice(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs);

struct EquilibriumChoice;

// The inputs of a network and of an equilibrium choice, as the run reads them:
// "weightfile" and "minmaxfile" of the folder of --network DIR (or of
// `run_dir` without the option), none for the built-in network; the table
// of --equilibrium FILE, none for the built-in fits.
std::vector<NamedFile> network_files(const NetworkChoice& choice, const std::filesystem::path& run_dir);
std::vector<NamedFile> equilibrium_files(const EquilibriumChoice& choice);

}  // namespace austenite
