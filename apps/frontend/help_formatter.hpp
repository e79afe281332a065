#pragma once
// The --help of every program, for a person to read: the usage lines name the
// arguments as the text does (no parser notation), the options stand in groups
// (inputs, outputs, model, resolution, run), and what an option needs or
// excludes is said in its own text. Also the nearest option names for a
// mistyped one.

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace austenite {

// The groups of the help, in their order. An option a program leaves in
// CLI11's default group is placed by its name (option_group_of).
namespace help_group {
inline constexpr const char* inputs = "Inputs";
inline constexpr const char* outputs = "Outputs";
inline constexpr const char* model = "Model";
inline constexpr const char* resolution = "Resolution";
inline constexpr const char* run = "Run";
}  // namespace help_group

// The group an option of the given long name belongs to ("" when the name is
// not one the programs share: it is then listed under "Other options").
std::string option_group_of(const std::string& long_name);

class HelpFormatter : public CLI::Formatter {
 public:
  // `summary`: what the program reads, writes and defaults to, printed
  // after the description.
  explicit HelpFormatter(std::string summary = {});

  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
  std::string make_option(const CLI::Option* opt, bool is_positional) const override;
  std::string make_subcommand(const CLI::App* sub) const override;
  std::string make_usage(const CLI::App* app, std::string name) const override;
  std::string make_option_name(const CLI::Option* opt, bool is_positional) const override;
  std::string make_option_opts(const CLI::Option* opt) const override;
  std::string make_option_desc(const CLI::Option* opt) const override;

 private:
  // A name and its description beside it, wrapped under itself.
  std::string beside(std::string name, const std::string& description) const;

  std::string summary_;
};

// `text` broken at blanks into lines of at most `width` characters where the
// words allow; each line of `text` on its own, its continuation lines indented
// as it is (and by four more where it is itself indented).
std::string wrapped(const std::string& text, std::size_t width);

// The option names of `app` (and its subcommands' names) nearest to `typed`,
// best first: those a small edit away, or that begin with what was typed.
std::vector<std::string> nearest_option_names(const CLI::App& app, const std::string& typed);

// The subcommand of `app` that `typed` is most likely a misspelling of (at
// most two edits away, and not the name itself), or empty.
std::string nearest_subcommand(const CLI::App& app, const std::string& typed);

}  // namespace austenite
