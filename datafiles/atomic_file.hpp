#pragma once
// Results files that appear whole or not at all.
//
// An AtomicFile writes into a new file of a unique name beside its target
// ("<target>.tmp.<8 hex digits>", created exclusively, so never an existing
// file) and renames it over the target only at commit(), when everything has
// been written and flushed. Destroyed without a commit (a failure, an
// exception), it removes its temporary and the target stays as it was.
//
// remove_temporaries_on_signals() makes SIGINT, SIGTERM and SIGHUP remove the
// temporaries of every AtomicFile still open before the process dies of the
// signal, so an interrupted run leaves neither a half-written target nor a
// stray temporary. The programs call it once at start.
//
// Errors are IoErrors naming the target as `shown` (the file name the user
// gave) with the directory and the system's reason.

#include <filesystem>
#include <fstream>
#include <string>

namespace austenite {

class AtomicFile {
 public:
  AtomicFile(std::filesystem::path target, std::string shown);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  std::ostream& stream() { return out_; }
  const std::filesystem::path& temporary() const { return temporary_; }
  // Flushes, closes and renames over the target; IoError when any of it fails
  // (the temporary is then removed).
  void commit();

 private:
  std::filesystem::path target_;
  std::string shown_;
  std::filesystem::path temporary_;
  std::ofstream out_;
  int slot_ = -1;
  bool committed_ = false;
};

// The whole of `text` as the new content of `target`, in one step.
void replace_file_atomically(const std::filesystem::path& target, const std::string& text, const std::string& shown);

void remove_temporaries_on_signals();

}  // namespace austenite
