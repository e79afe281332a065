#pragma once
// The one error type of both programs for input and output failures: it carries
// the file (or "standard input") and what went wrong. Thrown where the failure is
// found, caught only in main, which prints it and exits with a non-zero status.
//
// Its kind (numtext/error.hpp) says what is wrong with the file: missing (not
// there), unreadable (the system cannot open, read or write it: the default),
// malformed (its content is not of its format), refused (it reads, but holds a
// value the model refuses: a steel) or out of range (an equilibrium table that
// does not cover a temperature a run needs).

#include "numtext/error.hpp"

#include <stdexcept>
#include <string>

namespace austenite {

class IoError : public std::runtime_error, public Error {
 public:
  IoError(std::string file, const std::string& what) : IoError(ErrorKind::unreadable, std::move(file), what) {}
  IoError(ErrorKind kind, std::string file, const std::string& what)
      : std::runtime_error(file + ": " + what), Error(kind), file_(std::move(file)), detail_(what) {}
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
  MissingFile(std::string file, const std::string& what) : IoError(ErrorKind::missing, std::move(file), what) {}
};

// A read reached the end of its file before it had all its values (malformed,
// or unreadable when the system failed the read). A separate type because one
// caller (the weight file of the driving-force network) has a message of its
// own for it.
class EndOfData : public IoError {
 public:
  EndOfData(std::string file, const std::string& what, ErrorKind kind = ErrorKind::malformed)
      : IoError(kind, std::move(file), what) {}
};

}  // namespace austenite
