#include "outdat2.hpp"

#include "io_error.hpp"
#include "numtext.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace austenite {
namespace {

[[noreturn]] void write_failed(const char* what) {
  const int code = errno;
  throw IoError(outputfile_name, std::string(what) + (code != 0 ? std::string(": ") + std::strerror(code) : ""));
}

}  // namespace

Outdat2File::~Outdat2File() {
  if (fd_ >= 0) ::close(fd_);
}

void Outdat2File::open(const std::filesystem::path& path) {
  if (fd_ >= 0) ::close(fd_);
  errno = 0;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd_ < 0 && errno == ELOOP) {
    throw IoError(outputfile_name,
                  "is a symbolic link: refused (the table is written only as a file of the run directory; remove "
                  "the link)");
  }
  if (fd_ < 0) write_failed("cannot be created");
}

void Outdat2File::write_line(const std::string& line) {
  const std::string text = line + '\n';
  std::size_t at = 0;
  while (at < text.size()) {
    errno = 0;
    const ssize_t n = ::write(fd_, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) write_failed("cannot be written");
    at += static_cast<std::size_t>(n);
  }
}

void Outdat2File::close() {
  // As a stream's close: a table that is not open cannot be closed.
  const int fd = fd_;
  fd_ = -1;
  errno = 0;
  if (fd < 0 || ::close(fd) != 0) write_failed("cannot be closed");
}

std::string results_header() {
  return " Time /s  Temp./C  Vaus   Vpearl   Vfer    Vpfr    Vpcm     Total";
}

std::string results_row(double time, double temp, double vaus, double vper, double vffr, double vpfr,
                        double vpcm, double vtot) {
  std::string row;
  row.reserve(80);  // one allocation for the whole row
  row += ' ';
  row += fixed_field(time, 6, 2);
  row += "   ";
  row += fixed_field(temp, 6, 1);
  for (const double fraction : {vaus, vper, vffr, vpfr, vpcm}) {
    row += "  ";
    row += fixed_field(fraction, 6, 4);
  }
  row += "    ";
  row += fixed_field(vtot, 6, 4);
  return row;
}

void outdat2(const double& time, const double& temp, const double& vaus, const double& vper, const double& vffr,
             const double& vpfr, const double& vpcm, int mode, Outdat2Memory& memory, const RunContext& ctx) {
  switch (mode) {
    case 0: {
      console_line(ctx.console, std::string("Output data stored in \"") + outputfile_name + "\" ");
      const auto path = ctx.file(outputfile_name);
      std::error_code ec;
      if (std::filesystem::is_directory(path, ec)) {
        throw IoError(outputfile_name, "cannot be created: a directory of that name stands there");
      }
      memory.file.open(path);
      memory.file.write_line(results_header());
      break;
    }
    case 1:
      memory.vtot = (vaus + vper) + vffr;
      memory.file.write_line(results_row(time, temp, vaus, vper, vffr, vpfr, vpcm, memory.vtot));
      break;
    case 2:
      memory.file.close();
      break;
    default:
      break;
  }
}

}  // namespace austenite
