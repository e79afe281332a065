#include "dialogue.hpp"

#include "fields.hpp"
#include "freeform.hpp"
#include "getdat.hpp"
#include "io_error.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace austenite {
namespace {

constexpr double eutectoid_carbon = 0.77;  // wt.%, carbon content of pearlite
constexpr double offered_fit1 = 0.013;     // first fitting parameter of the nucleation rate
constexpr double fixed_fit2 = 5.334;       // second fitting parameter, never asked for

constexpr int composition_width = 5;  // characters; line 1 of "inputfile3"
constexpr int composition_decimals = 3;
constexpr int ac1_width = 5;  // characters; line 3
constexpr int ac1_decimals = 1;
constexpr int exponent_width = 9;  // characters; the .ddddE+xx fields of lines 2 and 4
constexpr const char* field_gap = "  ";

[[noreturn]] void refuse(const std::string& what) { throw IoError(inputfile_name, what + "; the file is not written"); }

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
std::string checked_fixed(double value, int width, int decimals, std::string_view quantity, std::string_view unit) {
  std::string field = fixed_field(value, width, decimals);
  if (field_unreadable(field)) {
    const std::string nines_after = std::string(static_cast<std::size_t>(decimals), '9');
    std::string limits;
    if (!std::isfinite(value)) {
      limits = "not a finite number";
    } else if (value < 0.0) {
      limits = "at least -" + std::string(static_cast<std::size_t>(width - decimals - 2), '9') + "." + nines_after;
    } else {
      limits = "at most " + std::string(static_cast<std::size_t>(width - decimals - 1), '9') + "." + nines_after;
    }
    refuse(misfit(quantity, value, unit, width, limits));
  }
  return field;
}

// An exponent-form field of "inputfile3"; it has no room for a minus sign and
// holds two exponent digits.
std::string checked_exponent(double value, std::string_view quantity, std::string_view unit) {
  std::string field = exponent_field(value, exponent_width);
  if (field_unreadable(field)) {
    refuse(misfit(quantity, value, unit, exponent_width,
                  std::isfinite(value) ? "zero, or a positive value from .1000E-99 to .9999E+99"
                                       : "not a finite number"));
  }
  return field;
}

// Removes the new file unless it has been renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!kept_) {
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }
  const std::filesystem::path& path() const noexcept { return path_; }
  void keep() noexcept { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

std::string errno_text(int code) { return std::generic_category().message(code); }

// Replaces dir/"inputfile3" by `text` in one step: the whole text goes to a new
// file of a unique name beside it, which is renamed over the old one only when it
// has been written completely. On any failure the old file stays as it was.
void replace_inputfile(const std::filesystem::path& dir, const std::string& text) {
  const std::filesystem::path target = dir / inputfile_name;
  std::random_device entropy;
  std::FILE* file = nullptr;
  std::filesystem::path temporary_path;
  int open_error = 0;
  constexpr int attempts = 16;
  for (int attempt = 0; attempt < attempts && file == nullptr; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp.%08x", static_cast<unsigned>(entropy()));
    temporary_path = dir / (std::string(inputfile_name) + suffix);
    errno = 0;
    file = std::fopen(temporary_path.string().c_str(), "wx");  // exclusive: never an existing file
    open_error = errno;
    if (file == nullptr && open_error != EEXIST) break;
  }
  if (file == nullptr) {
    throw IoError(inputfile_name, "cannot be created in " + dir.string() + " (" + errno_text(open_error) + ")");
  }
  TemporaryFile temporary(temporary_path);

  errno = 0;
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  written = written && std::fflush(file) == 0 && !std::ferror(file);
  int write_error = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    write_error = errno;
  }
  if (!written) {
    throw IoError(inputfile_name, "cannot be written in " + dir.string() + " (" + errno_text(write_error) + ")");
  }

  std::error_code ec;
  std::filesystem::rename(temporary.path(), target, ec);
  if (ec) throw IoError(inputfile_name, "cannot be replaced in " + dir.string() + " (" + ec.message() + ")");
  temporary.keep();
}

}  // namespace

void run_dialogue(std::istream& answers, const RunContext& ctx) {
  std::ostream& out = ctx.console;
  FreeFormReader reader(answers, "standard input");
  const auto ask = [&](std::string_view question) {
    console_line(out, question);
    out.flush();  // the question stands before the user types
    double value = 0.0;
    reader.read(value);
    return value;
  };

  std::array<double, 7> compo{};  // C, Si, Mn, Cr, Ni, Mo, V in wt.%
  std::array<double, 5> micro{};  // lengths of line 2 in file order, m
  double fit1 = offered_fit1;
  const double fit2 = fixed_fit2;

  console_line(out, "     This program prepares the formatted *inputfile*");
  console_line(out, "     to be used with the model *morvane*");
  console_line(out, " ");
  console_line(out, " ");
  console_line(out, " Composition of the steel studied (/wt.%)");
  compo[0] = ask(" Carbon content?");
  compo[1] = ask(" Silicon content?");
  compo[2] = ask(" Manganese content?");
  compo[3] = ask(" Cromium content?");
  compo[4] = ask(" Nickel content?");
  compo[5] = ask(" Molybdenum content?");
  compo[6] = ask(" Vanadium content?");

  console_line(out, " Microstructure");
  micro[0] = ask(" Average half-thickness of ferrite layers/grains?");
  micro[2] = ask(" Average pearlite spacing?");
  micro[4] = ask(" Pearlite colony diameter?");

  // Pearlite half-thickness from the lever rule, so that the pearlite share of
  // the repeat unit is C / 0.77; a carbon content of 0 gives 0.77 / 0 = inf and
  // thus no pearlite.
  micro[3] = micro[0] / ((eutectoid_carbon / compo[0]) + (-1.0));
  micro[1] = micro[0] + micro[3];

  const double ac1 = ask(" Lower critical temperature (Ac1)?");

  for (;;) {
    console_line(out, " Is the fitting parameter " + free_number(fit1) + " ?  (y/n)");
    out.flush();
    const char answer = reader.read_char();
    if (answer == 'y') break;
    if (answer == 'n') {
      fit1 = ask(" Input the fitting parameter ");
      break;
    }
    console_line(out, "Please answer y or n");
  }

  // At the eutectoid content the pearlite half-thickness is infinite, above it
  // negative: no ferrite-pearlite cell exists for the model.
  if (compo[0] >= eutectoid_carbon) {
    refuse(quantity_text("carbon content", compo[0], "wt.%") +
           ": the model needs a hypoeutectoid steel (below the eutectoid " + free_number(eutectoid_carbon) +
           " wt.%)");
  }

  static constexpr std::array<const char*, 7> element_names{
      "carbon content",   "silicon content",    "manganese content", "chromium content",
      "nickel content",   "molybdenum content", "vanadium content"};
  static constexpr std::array<const char*, 5> length_names{
      "ferrite half-thickness", "derived repeat-unit half-thickness", "pearlite spacing",
      "derived pearlite half-thickness", "pearlite colony diameter"};

  std::string text;
  for (std::size_t k = 0; k < compo.size(); ++k) {
    if (k > 0) text += field_gap;
    text += checked_fixed(compo[k], composition_width, composition_decimals, element_names[k], "wt.%");
  }
  text += '\n';
  for (std::size_t k = 0; k < micro.size(); ++k) {
    if (k > 0) text += field_gap;
    text += checked_exponent(micro[k], length_names[k], "m");
  }
  text += '\n';
  text += checked_fixed(ac1, ac1_width, ac1_decimals, "Ac1", "degC");
  text += '\n';
  text += checked_exponent(fit1, "fitting parameter", "");
  text += field_gap;
  text += checked_exponent(fit2, "second fitting parameter", "");
  text += '\n';

  replace_inputfile(ctx.dir, text);
  console_line(out, std::string("Input information written to \"") + inputfile_name + "\" ");
}

}  // namespace austenite
