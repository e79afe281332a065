#pragma once
// The one error base of the system: every error type of every folder derives
// from Error and carries a kind, so that each front end decides what a failure
// becomes (an exit status, a Python exception, a C status) once, by its kind,
// in one table of its own, whatever the type that carried it and wherever it
// was thrown.
//
// Error is a base beside the standard exception each type already derives
// from (std::invalid_argument, std::runtime_error, ...), not a second
// std::exception: `catch (const std::exception&)` still finds every error once,
// and code that catches a standard type keeps catching what it caught. A front
// end catches `const Error&` first and reads kind() and message().
//
// Header-only and free of any dependency, so that the lowest folder can throw
// one: it sits here, beside the numbers as text that every message is made of.

#include <stdexcept>
#include <string>

namespace austenite {

enum class ErrorKind {
  missing,       // an input file that is not there
  unreadable,    // a file that cannot be opened, read or written (the system's failure, not its content)
  malformed,     // a file's content, or a text, not of its format
  refused,       // a value that reads but that the model refuses (a steel, measurements to fit)
  out_of_order,  // a run used out of order (a point after its end, a time going back)
  out_of_range,  // an equilibrium table that does not cover a temperature a run needs
  damaged,       // a saved run that cannot be loaded (another version, damaged, another steel or network)
  stopped,       // a computation stopped from outside (an interrupt)
  threads,       // threads the system refused
  invalid,       // an argument a function cannot take (a value out of its domain, arrays of unequal length)
  usage,         // a command line that makes no sense (the programs' usage errors)
};

// "missing", "unreadable", "malformed", "refused", "out of order", "out of
// range", "damaged", "stopped", "threads", "invalid", "usage".
constexpr const char* error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::missing: return "missing";
    case ErrorKind::unreadable: return "unreadable";
    case ErrorKind::malformed: return "malformed";
    case ErrorKind::refused: return "refused";
    case ErrorKind::out_of_order: return "out of order";
    case ErrorKind::out_of_range: return "out of range";
    case ErrorKind::damaged: return "damaged";
    case ErrorKind::stopped: return "stopped";
    case ErrorKind::threads: return "threads";
    case ErrorKind::invalid: return "invalid";
    case ErrorKind::usage: return "usage";
  }
  return "unknown";
}

class Error {
 public:
  explicit Error(ErrorKind kind) noexcept : kind_(kind) {}
  Error(const Error&) = default;
  Error& operator=(const Error&) = default;
  virtual ~Error() = default;

  ErrorKind kind() const noexcept { return kind_; }
  // The message: what() of the standard exception beside this base.
  const char* message() const noexcept {
    const auto* standard = dynamic_cast<const std::exception*>(this);
    return standard != nullptr ? standard->what() : error_kind_name(kind_);
  }

 protected:
  void set_kind(ErrorKind kind) noexcept { kind_ = kind; }

 private:
  ErrorKind kind_;
};

// An error of a kind that has no type of its own, on the standard exception
// `Standard` (what a catch of a standard type expects of it).
template <class Standard = std::runtime_error>
class KindError : public Standard, public Error {
 public:
  KindError(ErrorKind kind, const std::string& what) : Standard(what), Error(kind) {}
};

}  // namespace austenite
