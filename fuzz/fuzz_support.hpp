#pragma once
// What the harnesses share: a scratch directory of the process (in memory where
// /dev/shm exists, removed at exit) to write the fixed-name files into, a console
// that discards everything, and the way a harness reports a broken promise.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace austenite::fuzzing {

// Prints what was broken and aborts, which libFuzzer records as a crash with the
// input that caused it.
[[noreturn]] inline void finding(const std::string& what) {
  std::fprintf(stderr, "finding: %s\n", what.c_str());
  std::abort();
}

inline const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path dir = [] {
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                      : std::filesystem::temp_directory_path();
    std::string pattern = (base / "aus-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) finding("cannot create a scratch directory");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch_dir(), ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return dir;
}

inline void write_scratch_file(const char* name, std::string_view bytes) {
  std::ofstream out(scratch_dir() / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) finding(std::string("cannot write the scratch file ") + name);
}

inline void remove_scratch_file(const char* name) {
  std::error_code ignored;
  std::filesystem::remove(scratch_dir() / name, ignored);
}

// A stream buffer that accepts and discards every character.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

inline std::ostream& null_console() {
  static NullBuffer buffer;
  static std::ostream console(&buffer);
  return console;
}

// An error message stays one short printable line, whatever the input held.
inline void check_message(const std::string& message) {
  constexpr std::size_t longest = 600;
  if (message.size() > longest) finding("message of " + std::to_string(message.size()) + " bytes");
  for (const char ch : message) {
    if (ch < ' ' || ch > '~') finding("unprintable byte in the message: " + message.substr(0, longest));
  }
}

// Warnings are one printable line each, however long the input's lines.
inline void check_warnings(const std::string& warnings) {
  constexpr std::size_t longest = 1200;
  std::size_t from = 0;
  while (from < warnings.size()) {
    const std::size_t end = warnings.find('\n', from);
    if (end == std::string::npos) finding("warnings that do not end their line");
    const std::string line = warnings.substr(from, end - from);
    if (line.size() > longest) finding("warning of " + std::to_string(line.size()) + " bytes");
    if (line.rfind("morvane: warning: ", 0) != 0) finding("not a warning line: " + line.substr(0, longest));
    for (const char ch : line) {
      if (ch < ' ' || ch > '~') finding("unprintable byte in a warning: " + line.substr(0, longest));
    }
    from = end + 1;
  }
}

// A small network of fixed, varied weights for whole runs: 13 units of a bias
// and 8 input weights, the output bias and 13 output weights, one value a line;
// and plausible ranges of its inputs and output.
inline std::string fixture_network_weights() {
  std::string text;
  for (int k = 0; k < 131; ++k) text += std::to_string(((k * 37) % 19 - 9) / 100.0) + "\n";
  return text;
}

inline constexpr const char* fixture_network_ranges =
    "0.9 1.0\n0 0.008\n0 0.015\n0 0.02\n0 0.02\n0 0.03\n0 0.01\n950 1300\n-2000 20000\n";

}  // namespace austenite::fuzzing
