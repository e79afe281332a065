#pragma once
// What the harnesses share: a scratch directory of the process (in memory where
// /dev/shm exists, removed at exit) to write the fixed-name files into, a console
// that discards everything, and the way a harness reports a broken promise.

#include <fcntl.h>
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

// The scratch files are written and read with the system calls themselves: a
// stream's buffer, allocated and filled by AddressSanitizer for every file, cost
// the whole-run harnesses a tenth of their time.
inline void write_scratch_file(const char* name, std::string_view bytes) {
  const std::string path = (scratch_dir() / name).string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) finding(std::string("cannot open the scratch file ") + name);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) finding(std::string("cannot write the scratch file ") + name);
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) finding(std::string("cannot close the scratch file ") + name);
}

// The bytes of a scratch file, empty when it is not there.
inline std::string read_scratch_file(const char* name) {
  std::string bytes;
  const std::string path = (scratch_dir() / name).string();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char block[4096];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0) finding(std::string("cannot read the scratch file ") + name);
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

inline void remove_scratch_file(const char* name) { ::unlink((scratch_dir() / name).c_str()); }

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

}  // namespace austenite::fuzzing
