#pragma once
// Free-form reading, the one way every input of both programs is read.
//
// A read takes a fixed number of values. It starts at the beginning of the first
// line no earlier read has touched, goes on over further lines (blank lines are
// passed over) until it has its values, and skips the rest of the line on which
// its last value stood. Values are separated by blanks, tabs, a comma (blanks
// around it allowed) or line ends; CRLF line ends and a last line without a line
// feed are accepted. A value is a decimal number: optional sign, digits with or
// without a decimal point (".5", "5." and "5" are valid), optional exponent of E
// or e and an optionally signed integer. Anything else (asterisks, nan, inf,
// 1.0.0, an empty value between two commas, a number beyond the range of a
// double) is an IoError naming the source and the line; an end of input before
// the read has its values is an EndOfData. "Beyond the range" is a magnitude
// above the largest double (1e999) or one so small that it would read as zero
// (1e-400); subnormal values such as 1e-310 are read as they are. A line longer
// than longest_line is an IoError too.

#include "numtext/error.hpp"

#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace austenite {

// The longest line any reader of the project takes, in bytes: far beyond any
// real line of its files, small enough that a file without line ends (a
// device, a corrupt export) is refused before it fills the memory.
inline constexpr std::size_t longest_line = std::size_t{16} << 20;  // 16 MiB

// As std::getline, but a line longer than longest_line is an IoError naming
// `name` and `line_number` (that of the line being read).
bool read_bounded_line(std::istream& in, std::string& line, const std::string& name, long line_number);

// Parses one whole token as a decimal number of the form above; nullopt if it is
// not one or lies beyond the range of a double.
std::optional<double> parse_decimal(std::string_view token);

// A length written in micrometres, as metres: the decimal exponent moved by
// six before the text is read, so that "0.2" gives the same double as "2e-7"
// does (blanks around the text are passed over). nullopt for a text that is
// not a decimal number.
std::optional<double> micrometres_to_metres(std::string_view text);

// Opens an existing file for reading, or throws an IoError that names it
// (missing, a directory, not readable).
std::ifstream open_input(const std::filesystem::path& path, const std::string& name);

class FreeFormReader {
 public:
  // `name` is what error messages call the source, e.g. "inputfile3".
  FreeFormReader(std::istream& in, std::string name);

  // One read of as many values as there are targets; each target is set as soon
  // as its value has been read.
  void read(std::span<double* const> targets);
  template <class... T>
  void read(T&... values) {
    const std::array<double*, sizeof...(T)> targets{&values...};
    read(std::span<double* const>(targets));
  }

  // One read of a single one-character item: the first character of the first
  // item on the next line that holds one; the rest of that line is skipped.
  char read_char();

  const std::string& name() const noexcept { return name_; }
  // Number of the line the last read ended on (1-based; 0 before any read).
  long line_number() const noexcept { return line_no_; }

  // Where the values of the last read stood and what it left unread: the lines
  // of its first and last value, and the number of items (anything between
  // blanks and commas, numbers or not) on its last line after its last value,
  // which the read skips. Only told, never used by the reading itself: a line
  // "0,200 21" read for two values has one item left, a sign of a decimal comma.
  struct Extent {
    long first_line = 0;
    long last_line = 0;
    std::size_t items_left = 0;
    std::string unread_line;  // the whole last line, when it had items left
  };
  const Extent& last_read() const noexcept { return extent_; }
  // The text of the line the last read ended on, as it stands in the input.
  const std::string& last_line_text() const noexcept { return line_; }

 private:
  bool next_line();
  // An IoError at the current line: the content's fault unless said otherwise.
  [[noreturn]] void fail(const std::string& what, ErrorKind kind = ErrorKind::malformed) const;
  [[noreturn]] void fail_end(std::size_t have, std::size_t want) const;

  void note_end(std::size_t rest_from);

  std::istream& in_;
  std::string name_;
  std::string line_;
  long line_no_ = 0;
  Extent extent_;
};

}  // namespace austenite
