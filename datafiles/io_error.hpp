#pragma once
// The one error type of both programs for input and output failures: it carries
// the file (or "standard input") and what went wrong. Thrown where the failure is
// found, caught only in main, which prints it and exits with a non-zero status.

#include <stdexcept>
#include <string>

namespace austenite {

class IoError : public std::runtime_error {
 public:
  IoError(std::string file, const std::string& what)
      : std::runtime_error(file + ": " + what), file_(std::move(file)), detail_(what) {}
  const std::string& file() const noexcept { return file_; }
  // What went wrong, without the file's name in front.
  const std::string& detail() const noexcept { return detail_; }

 private:
  std::string file_;
  std::string detail_;
};

// An input file that is not there at all (as against one that cannot be read):
// a front end may add how to get it.
class MissingFile : public IoError {
 public:
  using IoError::IoError;
};

// A read reached the end of its file before it had all its values. A separate
// type because one caller (the weight file of the driving-force network) has a
// message of its own for it.
class EndOfData : public IoError {
 public:
  using IoError::IoError;
};

}  // namespace austenite
