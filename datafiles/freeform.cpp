#include "datafiles/freeform.hpp"

#include "datafiles/csv.hpp"
#include "datafiles/io_error.hpp"

#include <cctype>
#include <charconv>
#include <system_error>

namespace austenite {
namespace {

// Counting the carriage return as a blank is what makes CRLF lines readable, since lines are cut
// at the line feed only.
bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f'; }
bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

// A token as it may be shown in a message: printable, and short even when the
// line is a megabyte of garbage.
std::string shown_token(std::string_view token) {
  constexpr std::size_t max_shown = 40;
  std::string text;
  for (std::size_t k = 0; k < token.size() && k < max_shown; ++k) {
    // isprint is undefined for a negative char, and the shift below must give an index from 0 to
    // 15, so the byte is made unsigned first.
    const auto ch = static_cast<unsigned char>(token[k]);
    if (std::isprint(ch)) {
      text += static_cast<char>(ch);
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      text += "\\x";
      text += hex[ch >> 4];
      text += hex[ch & 15];
    }
  }
  if (token.size() > max_shown) text += "...";
  return "'" + text + "'";
}

namespace {

// True when `token` as a whole has the form of a decimal number: optional sign,
// digits with or without a point (at least one digit), optional exponent of E or
// e with an optionally signed integer.
bool decimal_syntax(std::string_view token) {
  std::size_t k = 0;
  const std::size_t n = token.size();
  if (k < n && (token[k] == '+' || token[k] == '-')) ++k;
  std::size_t digits = 0;
  while (k < n && is_digit(token[k])) ++k, ++digits;
  if (k < n && token[k] == '.') {
    ++k;
    while (k < n && is_digit(token[k])) ++k, ++digits;
  }
  // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "+" do
  // not.
  if (digits == 0) return false;
  if (k < n && (token[k] == 'e' || token[k] == 'E')) {
    ++k;
    if (k < n && (token[k] == '+' || token[k] == '-')) ++k;
    std::size_t exponent_digits = 0;
    while (k < n && is_digit(token[k])) ++k, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  // Anything left over refuses the token, as in "1.5x" or "1e5.0".
  return k == n;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view token) {
  // Must come first: from_chars alone would accept "nan" and "inf", and token[0] below needs a
  // token that is not empty.
  if (!decimal_syntax(token)) return std::nullopt;
  const std::size_t n = token.size();

  // from_chars takes no leading '+'; the syntax is already checked above.
  const std::size_t from = (token[0] == '+') ? 1 : 0;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(token.data() + from, token.data() + n, value);
  // A number such as 1e999 has the right form but ends here with a range error; read() tells the
  // two cases apart by checking the syntax again.
  if (ec != std::errc() || end != token.data() + n) return std::nullopt;
  return value;
}

std::ifstream open_input(const std::filesystem::path& path, const std::string& name) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw IoError(name, "is a directory, not a file");
  if (!std::filesystem::exists(path, ec)) {
    // An absolute name says where it was looked for already.
    if (std::filesystem::path(name).is_absolute()) throw MissingFile(name, "no such file");
    // A bare file name is looked for in the working directory.
    const auto parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const auto dir = std::filesystem::absolute(parent, ec);
    std::string where = (ec ? parent : dir.lexically_normal()).string();
    if (where.size() > 1 && where.back() == '/') where.pop_back();
    throw MissingFile(name, "no such file in " + where);
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IoError(name, "cannot be opened for reading");
  return in;
}

bool read_bounded_line(std::istream& in, std::string& line, const std::string& name, long line_number) {
  line.clear();
  // The line in chunks straight from the stream's buffer (getline into an
  // array finds the line end with memchr rather than a character at a time).
  // A chunk that fills without the line end leaves failbit, the sign to read on.
  char chunk[4096];
  for (;;) {
    in.getline(chunk, sizeof chunk);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (in.bad()) return false;
    const bool ended = in.eof();
    const bool filled = in.fail() && !ended && got == sizeof chunk - 1;
    // Failed with nothing taken and no end of input: a stream not fit to read.
    if (in.fail() && !ended && !filled) return !line.empty();
    // gcount counts the line end it took; the array holds the characters before it.
    line.append(chunk, filled || ended ? got : got - 1);
    if (line.size() > longest_line) {
      throw IoError(ErrorKind::malformed, name, "line " + std::to_string(line_number) + ": longer than " +
                              std::to_string(longest_line >> 20) + " MiB: not a line of this file (no line ends?)");
    }
    if (filled) {
      in.clear(in.rdstate() & ~std::ios::failbit);
      continue;
    }
    if (ended) {
      // A last line without a line feed is a line; an end with nothing is none.
      in.clear(line.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
      return !line.empty();
    }
    return true;
  }
}

FreeFormReader::FreeFormReader(std::istream& in, std::string name) : in_(in), name_(std::move(name)) {}

bool FreeFormReader::next_line() {
  if (!read_bounded_line(in_, line_, name_, line_no_ + 1)) {
    if (in_.bad()) fail("cannot be read", ErrorKind::unreadable);
    return false;
  }
  ++line_no_;
  return true;
}

void FreeFormReader::fail(const std::string& what, ErrorKind kind) const {
  throw IoError(kind, name_, line_no_ > 0 ? "line " + std::to_string(line_no_) + ": " + what : what);
}

void FreeFormReader::fail_end(std::size_t have, std::size_t want) const {
  if (line_no_ == 0) {
    throw EndOfData(name_, "is empty; a read of " + std::to_string(want) + (want == 1 ? " value" : " values") +
                               " found none");
  }
  throw EndOfData(name_, "ends after line " + std::to_string(line_no_) + " with " + std::to_string(have) +
                             " of the " + std::to_string(want) + " values of a read");
}

void FreeFormReader::note_end(std::size_t rest_from) {
  extent_.last_line = line_no_;
  extent_.items_left = 0;
  const std::string_view rest = std::string_view(line_).substr(rest_from);
  bool in_item = false;
  for (const char ch : rest) {
    const bool separator = is_blank(ch) || ch == ',';
    // An item is counted where it starts: a rest of " 7, 8 x" gives 3.
    if (!separator && !in_item) ++extent_.items_left;
    in_item = !separator;
  }
  if (extent_.items_left > 0) extent_.unread_line = line_;
}

// Fills the targets in order, taking as many lines as needed. Values stored before a failure stay
// stored, so a caller must not rely on the targets after an exception.
void FreeFormReader::read(std::span<double* const> targets) {
  std::size_t have = 0;
  // Declared outside the loops because note_end needs the position behind the last value.
  std::size_t k = 0;
  bool after_comma = false;  // a comma seen since the last value
  extent_ = Extent{};
  while (have < targets.size()) {
    if (!next_line()) fail_end(have, targets.size());
    const std::string_view line = line_;
    k = 0;
    while (have < targets.size()) {
      while (k < line.size() && is_blank(line[k])) ++k;
      if (k == line.size()) break;
      if (line[k] == ',') {
        // Refuses ",1" and "1,,2". The flag outlives the line, so "1," followed by a line ",2" is
        // refused too, while "1," followed by "2" is fine.
        if (after_comma || have == 0) fail("empty value before a comma");
        after_comma = true;
        ++k;
        continue;
      }
      const std::size_t start = k;
      while (k < line.size() && !is_blank(line[k]) && line[k] != ',') ++k;
      const std::string_view token = line.substr(start, k - start);
      const auto value = parse_decimal(token);
      if (!value) {
        // A well-formed number that did not convert lies outside the range of a
        // double: beyond its largest value, or so small that it would read as zero.
        fail(shown_token(token) + (decimal_syntax(token) ? " lies outside the range of a double" : " is not a number") +
             " (value " + std::to_string(have + 1) + " of " + std::to_string(targets.size()) + ")");
      }
      // Set at the first value, so blank lines in front of it do not belong to the extent.
      if (have == 0) extent_.first_line = line_no_;
      *targets[have++] = *value;
      after_comma = false;
    }
  }
  note_end(k);
}

// Returns the first character that is neither blank nor comma; unlike read(), it passes over
// leading commas.
char FreeFormReader::read_char() {
  extent_ = Extent{};
  for (;;) {
    if (!next_line()) fail_end(0, 1);
    for (std::size_t k = 0; k < line_.size(); ++k) {
      const char ch = line_[k];
      if (is_blank(ch) || ch == ',') continue;
      extent_.first_line = line_no_;
      // The rest of the character's own item is skipped and not counted as left: "Text 5" returns
      // T and leaves one item.
      std::size_t end = k;
      while (end < line_.size() && !is_blank(line_[end]) && line_[end] != ',') ++end;
      note_end(end);
      return ch;
    }
  }
}

std::optional<double> micrometres_to_metres(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!parse_decimal(text)) return std::nullopt;
  // The mantissa as written, the exponent six lower: one correctly rounded
  // reading of the decimal value in metres.
  const auto e = text.find_first_of("eE");
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  }
  const std::string metres = std::string(text.substr(0, e)) + "e" + std::to_string(exponent - 6);
  return parse_decimal(metres);
}

}  // namespace austenite
