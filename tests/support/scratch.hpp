#pragma once
// Shared helpers of the tests: a fresh scratch directory per test (removed with
// everything in it at the end), whole-file reading and writing, and running a
// built program in a directory with given standard input.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace austenite::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Names of the entries of a directory, to show what a run left behind.
inline std::set<std::string> entries(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "aus-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch directory");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(const std::string& name) const { return path_ / name; }
  void write(const std::string& name, const std::string& text) const { write_file(file(name), text); }
  std::string read(const std::string& name) const { return read_file(file(name)); }

 private:
  std::filesystem::path path_;
};

// The programs' warnings and notes on standard error, one line each:
// "PROGRAM: warning: ..." and "PROGRAM: note: ...".
inline bool is_warning_line(const std::string& line) {
  const std::size_t colon = line.find(": ");
  if (colon == std::string::npos || colon == 0) return false;
  for (std::size_t k = 0; k < colon; ++k) {
    if (!(line[k] >= 'a' && line[k] <= 'z') && line[k] != '-') return false;
  }
  const std::string rest = line.substr(colon + 2);
  return rest.rfind("warning: ", 0) == 0 || rest.rfind("note: ", 0) == 0;
}

// The warning and note lines of standard error, and what is left without them
// (the error message, if any).
inline std::vector<std::string> warning_lines(const std::string& err) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < err.size()) {
    const std::size_t end = err.find('\n', from);
    const std::string line = err.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (is_warning_line(line)) lines.push_back(line);
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return lines;
}
inline std::string without_warnings(const std::string& err) {
  std::string rest;
  std::size_t from = 0;
  while (from < err.size()) {
    const std::size_t end = err.find('\n', from);
    const std::size_t next = end == std::string::npos ? err.size() : end + 1;
    if (!is_warning_line(err.substr(from, (end == std::string::npos ? err.size() : end) - from))) {
      rest += err.substr(from, next - from);
    }
    from = next;
  }
  return rest;
}

}  // namespace austenite::testing
