#include "outdat2.hpp"

#include "io_error.hpp"
#include "numtext.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace austenite {
namespace {

[[noreturn]] void write_failed(const char* what) {
  const int code = errno;
  throw IoError(outputfile_name, std::string(what) + (code != 0 ? std::string(": ") + std::strerror(code) : ""));
}

void put_line(Outdat2Memory& memory, const std::string& line) {
  errno = 0;
  memory.file << line << '\n';
  memory.file.flush();
  if (!memory.file) write_failed("cannot be written");
}

}  // namespace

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
      errno = 0;
      memory.file.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
      if (!memory.file) write_failed("cannot be created");
      put_line(memory, results_header());
      break;
    }
    case 1:
      memory.vtot = (vaus + vper) + vffr;
      put_line(memory, results_row(time, temp, vaus, vper, vffr, vpfr, vpcm, memory.vtot));
      break;
    case 2:
      errno = 0;
      memory.file.close();
      if (!memory.file) write_failed("cannot be closed");
      break;
    default:
      break;
  }
}

}  // namespace austenite
