#include "apps/frontend/help_formatter.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <sstream>
#include <utility>

namespace austenite {
namespace {

// CLI11's own group, where an option stands unless its program says otherwise.
const std::string default_group = "Options";
// Catches options that neither their program nor option_group_of places; make_help prints it last.
const std::string other_group = "Other options";
const std::string fit_group = "Fit";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string lower(std::string text) {
  // The unsigned char matters: tolower is undefined for a negative char value.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// An option's type name as given (T,T,...|A:B:STEP), without what CLI11
// appends of its checks (":" and each check's description).
std::string given_type_name(const CLI::Option* opt) {
  std::string type = opt->get_type_name();
  std::string appended;
  // CLI11 2.1 reads an option's checks through a non-const accessor only.
  auto* checked = const_cast<CLI::Option*>(opt);
  for (int k = 0;; ++k) {
    try {
      const std::string description = checked->get_validator(k)->get_description();
      if (!description.empty()) appended += ":" + description;
    } catch (const CLI::OptionNotFound&) {
      break;
    }
  }
  if (!appended.empty() && type.ends_with(appended)) type.resize(type.size() - appended.size());
  return type;
}

// The name of an argument as the help's text calls it: INPUTFILE3 for a
// positional named so, its type name (HISTORIES.csv) for one named in lower
// case, and "..." after one that takes several.
std::string positional_name(const CLI::Option* opt) {
  const std::string name = opt->get_name(true, false);
  const bool upper = std::any_of(name.begin(), name.end(), [](unsigned char c) { return std::isupper(c); });
  std::string shown = upper ? name : given_type_name(opt);
  if (shown.empty()) shown = name;
  if (opt->get_expected_max() >= CLI::detail::expected_max_vector_size && !shown.ends_with("...")) shown += "...";
  return shown;
}

// The long name, or the short one of an option that has no long name.
std::string main_name(const CLI::Option* opt) {
  if (!opt->get_lnames().empty()) return "--" + opt->get_lnames().front();
  if (!opt->get_snames().empty()) return "-" + opt->get_snames().front();
  return opt->get_name();
}

// The first rule that applies wins: a group set by the program, then Inputs for a purely
// positional argument, then the name's group. An argument that also has an option name is placed
// by that name.
std::string group_of(const CLI::Option* opt) {
  if (opt->get_group() != default_group) return opt->get_group();
  if (opt->get_positional() && !opt->nonpositional()) return help_group::inputs;
  std::string group = option_group_of(main_name(opt));
  return group.empty() ? other_group : group;
}

// Gives "--a", "--a or --b" or "--a, --b or --c". The set is ordered by pointer, so the names are
// sorted to keep the text the same from run to run.
std::string joined_names(const std::set<CLI::Option*>& options) {
  std::vector<std::string> names;
  for (const CLI::Option* opt : options) names.push_back(opt->get_positional() ? positional_name(opt) : main_name(opt));
  std::sort(names.begin(), names.end());
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) {
    text += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k];
  }
  return text;
}

// Edit distance with transpositions (optimal string alignment).
std::size_t edit_distance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b; the borders
  // are pure deletions or insertions.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two neighbouring characters swapped cost one edit instead of two: "setp" and "step" are 1
      // apart.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// Purely positional arguments have neither long nor short names and so add nothing here.
void collect_names(const CLI::App& app, std::vector<std::string>& names) {
  for (const CLI::Option* opt : app.get_options()) {
    for (const std::string& name : opt->get_lnames()) names.push_back("--" + name);
    for (const std::string& name : opt->get_snames()) names.push_back("-" + name);
  }
}

// The width of the help: what a terminal shows, and what help2man reads.
constexpr std::size_t help_width = 100;

// One line broken into lines of at most `width`, continuations indented by
// `indent` blanks.
std::string wrapped_line(const std::string& line, std::size_t width, std::size_t first_indent, std::size_t indent) {
  // Reading word by word collapses runs of blanks; wrapped() therefore copies the first part of a
  // line itself to keep its spacing.
  std::string out;
  std::string current(first_indent, ' ');
  bool empty = true;
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    // A line takes its first word whatever its length, so a word longer than the width overflows
    // rather than being split or looping forever.
    if (!empty && current.size() + 1 + word.size() > width) {
      out += current + "\n";
      current = std::string(indent, ' ');
      empty = true;
    }
    current += (empty ? "" : " ") + word;
    empty = false;
  }
  return out + current;
}

}  // namespace

std::string wrapped(const std::string& text, std::size_t width) {
  std::string out;
  std::istringstream lines(text);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    const std::size_t lead = line.find_first_not_of(' ');
    out += first ? "" : "\n";
    first = false;
    // Short and blank lines are copied exactly, blanks included.
    if (lead == std::string::npos || line.size() <= width) {
      out += line;
      continue;
    }
    // The line as written up to its first break (its own spacing kept), the
    // rest in words.
    const std::size_t indent = lead == 0 ? 0 : lead + 4;
    // A blank at index `width` still leaves at most `width` characters before it. If the only
    // blank found lies in the indent, the first word is itself too long, and the cut moves to the
    // first blank after it.
    std::size_t cut = line.rfind(' ', width);
    if (cut == std::string::npos || cut <= lead) cut = line.find(' ', lead);
    // A single overlong word has nowhere to break and stays whole.
    if (cut == std::string::npos) {
      out += line;
      continue;
    }
    // Drops the blanks before the cut, so no line ends in them.
    const std::size_t end = line.find_last_not_of(' ', cut);
    out += line.substr(0, end + 1);
    const std::string rest = line.substr(cut + 1);
    if (rest.find_first_not_of(' ') != std::string::npos) out += "\n" + wrapped_line(rest, width, indent, indent);
  }
  // getline swallows a final newline; this puts it back.
  if (!text.empty() && text.back() == '\n') out += "\n";
  return out;
}

std::string option_group_of(const std::string& long_name) {
  static const std::map<std::string, std::string> groups = [] {
    std::map<std::string, std::string> table;
    const auto put = [&table](const char* group, std::initializer_list<const char*> names) {
      for (const char* name : names) table[name] = group;
    };
    put(help_group::inputs, {"--dir", "--steel", "--steels", "--curve", "--temperatures", "--rates", "--peak", "--hold",
                             "--ac1", "--ac3", "--grade", "--composition", "--schedule", "--schedule-step", "--holds", "--rate",
                             "--longest-hold"});
    put(help_group::outputs, {"--output", "--csv", "--png", "--report", "--errors", "--final", "--step", "--top",
                              "--csv-carbon", "--quench-csv", "--equilibrium-table", "--wide", "--hdf5",
                              "--png-time", "--hardness", "--detail", "--quench", "--dense", "--dilatation"});
    put(help_group::model, {"--network", "--equilibrium", "--quench-temperature", "--quench-rate", "--izero", "--q",
                            "--cooling", "--no-cooling", "--grain-size-astm", "--prior-hardness", "--ms-andrews",
                            "--expansion"});
    put(fit_group.c_str(), {"--fit", "--izero-bounds", "--ac1-bounds", "--q-bounds", "--tolerance", "--start-fraction",
                            "--finish-fraction", "--kelvin-per-fraction", "--max-evaluations", "--ac3-start",
                            "--sensitivity"});
    put(help_group::resolution, {"--resolve", "--no-resolve", "--resolve-dt", "--resolve-dT", "--resolve-tol"});
    put(help_group::run, {"--threads", "--shard", "--no-warnings", "--help", "--version", "--list"});
    return table;
  }();
  const auto found = groups.find(long_name);
  if (found != groups.end()) return found->second;
  // A name the table does not know yet, by its form.
  if (long_name.ends_with("-bounds")) return fit_group;
  if (long_name.starts_with("--resolve") || long_name.starts_with("--no-resolve")) return help_group::resolution;
  for (const char* part : {"-out", "-csv", "-png", "--report", "--output"}) {
    if (contains(long_name, part)) return help_group::outputs;
  }
  return {};
}

// Descriptions start at column 30; beside() relies on this width.
HelpFormatter::HelpFormatter(std::string summary) : summary_(std::move(summary)) { column_width(30); }

// Writes one line for the program and one for each named, enabled subcommand, with optional
// arguments in brackets: "Usage: prog [OPTIONS] INPUTFILE3 [OUT.csv]".
std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
  const auto line = [](const CLI::App* of, const std::string& called) {
    std::string text = called;
    // The help flag and hidden options (those with an empty group) do not count, so a program with
    // nothing else shows no [OPTIONS].
    const bool has_options = !of->get_options([of](const CLI::Option* opt) {
                                 return opt->nonpositional() && opt != of->get_help_ptr() && !opt->get_group().empty();
                               }).empty();
    if (has_options) text += " [OPTIONS]";
    for (const CLI::Option* opt : of->get_options([](const CLI::Option* o) { return o->get_positional(); })) {
      text += " " + (opt->get_required() ? positional_name(opt) : "[" + positional_name(opt) + "]");
    }
    return text;
  };
  std::string out = "Usage: " + line(app, name) + "\n";
  // The empty filter asks CLI11 for the declared subcommands; the call without an argument would
  // return only those parsed. Nameless ones are CLI11's option groups, not commands a user can
  // type.
  for (const CLI::App* sub : app->get_subcommands({})) {
    if (sub->get_name().empty() || sub->get_disabled()) continue;
    out += "   or: " + line(sub, name + " " + sub->get_name()) + "\n";
  }
  return out;
}

std::string HelpFormatter::make_option_name(const CLI::Option* opt, bool is_positional) const {
  return is_positional ? positional_name(opt) : CLI::Formatter::make_option_name(opt, false);
}

std::string HelpFormatter::make_option_opts(const CLI::Option* opt) const {
  if (opt->get_positional() && !opt->nonpositional()) return "";
  if (!opt->get_option_text().empty()) return " " + opt->get_option_text();
  if (opt->get_type_size() == 0) return "";
  const std::string type = given_type_name(opt);
  return type.empty() ? std::string() : " " + type;
}

// Adds to the description what CLI11 knows of the option. The default, required and repeatable
// notes are left out when the text already contains that word in either case, so a description
// that says "default" must give the value itself.
std::string HelpFormatter::make_option_desc(const CLI::Option* opt) const {
  std::string text = opt->get_description();
  const std::string lowered = lower(text);
  if (!opt->get_default_str().empty() && !contains(lowered, "default")) {
    text += " (default " + opt->get_default_str() + ")";
  }
  if (opt->get_required() && !contains(lowered, "required")) text += " (required)";
  // An option with a delimiter takes its list in one value, so it is not called repeatable.
  if (opt->get_expected_max() >= CLI::detail::expected_max_vector_size && opt->nonpositional() &&
      opt->get_delimiter() == '\0' && !contains(lowered, "repeat")) {
    text += "; repeatable";
  }
  if (!opt->get_needs().empty()) text += ". Only with " + joined_names(opt->get_needs());
  if (!opt->get_excludes().empty()) text += ". Not with " + joined_names(opt->get_excludes());
  return text;
}

std::string HelpFormatter::make_subcommand(const CLI::App* sub) const {
  return beside("  " + sub->get_name(), sub->get_description());
}

std::string HelpFormatter::make_option(const CLI::Option* opt, bool is_positional) const {
  return beside("  " + make_option_name(opt, is_positional) + make_option_opts(opt), make_option_desc(opt));
}

std::string HelpFormatter::beside(std::string name, const std::string& description) const {
  if (description.empty()) return name + "\n";
  // The description beside the name, or on the next line under a long name.
  std::string out;
  // A name of 30 or more characters would leave no blank before the description; 29 leaves one.
  if (name.size() >= column_width_) {
    out = name + "\n";
    name.clear();
  }
  // The wrapped text begins with 30 blanks, and the name replaces as many of them as it is long: a
  // name of 12 leaves 18. This holds only because a longer name was cleared above.
  const std::string text = wrapped_line(description, help_width, column_width_, column_width_);
  return out + (name.empty() ? text : name + text.substr(name.size())) + "\n";
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const {
  // CLI11 asks for this mode when it lists a subcommand inside its parent's expanded help.
  if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
  std::ostringstream out;
  out << wrapped(make_description(app), help_width);
  if (!summary_.empty()) {
    // "  Heading:   value" lines, a long value continued under itself.
    out << "\n";
    std::istringstream lines(summary_);
    std::string line;
    while (std::getline(lines, line)) {
      // The column where the value starts: in "  Reads:   x" the colon is at 7 and the value at
      // 11. Continuation lines are indented to the same column.
      const std::size_t value = line.find_first_not_of(' ', line.find(":  ") == std::string::npos ? 0 : line.find(":  ") + 1);
      if (line.size() <= help_width || line.find(":  ") == std::string::npos) {
        out << line << "\n";
        continue;
      }
      // wrapped_line counts the heading's width as blanks, so the first line breaks in the right
      // place; those blanks are then cut off, as the heading itself fills them.
      out << line.substr(0, value) << wrapped_line(line.substr(value), help_width, value, value).substr(value) << "\n";
    }
  }
  out << "\n" << make_usage(app, name);

  // The groups in the order a person looks for them; a program's own groups
  // after those, and what is not placed at the end.
  std::vector<std::string> order{help_group::inputs, help_group::outputs, help_group::model, fit_group,
                                 help_group::resolution, help_group::run};
  // An empty group is CLI11's way to hide an option.
  std::vector<const CLI::Option*> shown = app->get_options([](const CLI::Option* opt) { return !opt->get_group().empty(); });
  for (const CLI::Option* opt : shown) {
    const std::string group = group_of(opt);
    // "Other options" is held back here so that it can be added after the program's own groups.
    if (group != other_group && std::find(order.begin(), order.end(), group) == order.end()) order.push_back(group);
  }
  order.push_back(other_group);
  for (const std::string& group : order) {
    std::vector<const CLI::Option*> members;
    // Positionals first, as the usage line names them.
    for (const bool positional : {true, false}) {
      for (const CLI::Option* opt : shown) {
        // An option has one group and is either purely positional or not, so it is listed exactly
        // once.
        if ((opt->get_positional() && !opt->nonpositional()) == positional && group_of(opt) == group) {
          members.push_back(opt);
        }
      }
    }
    if (members.empty()) continue;
    out << "\n" << group << ":\n";
    for (const CLI::Option* opt : members) out << make_option(opt, opt->get_positional() && !opt->nonpositional());
  }
  out << make_subcommands(app, mode);
  out << '\n' << wrapped(make_footer(app), help_width);
  return out.str();
}

// Gathers the names of the app and its direct subcommands, scores each against the typed word and
// returns at most three that tie for the best score. The result is empty when nothing is near
// enough.
std::vector<std::string> nearest_option_names(const CLI::App& app, const std::string& typed) {
  // Drops an attached value: "--netwrok=x" is compared as "--netwrok".
  std::string word = typed.substr(0, typed.find('='));
  std::vector<std::string> names;
  collect_names(app, names);
  for (const CLI::App* sub : app.get_subcommands({})) {
    collect_names(*sub, names);
    if (!sub->get_name().empty()) names.push_back(sub->get_name());
  }
  std::sort(names.begin(), names.end());
  // Subcommands can share names such as --help with the app; a repeated name would use up a place
  // among the suggestions.
  names.erase(std::unique(names.begin(), names.end()), names.end());

  // Compares without leading dashes and without case; a name made of dashes alone becomes empty.
  const auto bare = [](const std::string& name) { return lower(name.substr(name.find_first_not_of('-') == std::string::npos ? name.size() : name.find_first_not_of('-'))); };
  const std::string typed_bare = bare(word);
  if (typed_bare.empty()) return {};
  // Scored by the edit distance, a name that begins with what was typed
  // (--net for --network) counting as one edit away; ties go to the nearer
  // spelling (--resolv: --resolve before --resolve-dt).
  std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::string>> scored;
  for (const std::string& name : names) {
    if (name == word) continue;
    const std::string candidate = bare(name);
    // A one-letter name is within one edit of many short words: without this, --ox would suggest
    // -o.
    if (candidate.size() < 2 && typed_bare.size() >= 2 && candidate != typed_bare) continue;
    const std::size_t distance = edit_distance(typed_bare, candidate);
    std::size_t score = distance;
    // "net" is 4 edits from "network" but scores 1. Fewer than three typed characters begin too
    // many names to count as a prefix.
    if (typed_bare.size() >= 3 && candidate.starts_with(typed_bare)) score = std::min<std::size_t>(score, 1);
    // One edit for each three characters of the name, at least 1 and at most 3: "csv" allows 1,
    // "network" 2, "max-evaluations" 3.
    const std::size_t allowed = std::max<std::size_t>(1, std::min<std::size_t>(3, candidate.size() / 3));
    if (score <= allowed) scored.push_back({{score, distance}, name});
  }
  // Sorts by score, then distance, then name, so ties come out alphabetically.
  std::sort(scored.begin(), scored.end());
  std::vector<std::string> best;
  for (const auto& [key, name] : scored) {
    // Only names equal to the best in both score and distance are kept. For --resolv, --resolve
    // has (1, 1) and --resolve-dt (1, 4), so the second is dropped.
    if (key != scored.front().first || best.size() == 3) break;
    best.push_back(name);
  }
  return best;
}

std::string nearest_subcommand(const CLI::App& app, const std::string& typed) {
  std::string best;
  // Starting at 3 with a strict comparison admits at most two edits and keeps the first of equally
  // near names.
  std::size_t best_distance = 3;
  for (const CLI::App* sub : app.get_subcommands({})) {
    const std::string& name = sub->get_name();
    if (name.empty() || name == typed) continue;
    const std::size_t distance = edit_distance(lower(typed), name);
    if (distance < best_distance) best_distance = distance, best = name;
  }
  return best;
}

}  // namespace austenite
