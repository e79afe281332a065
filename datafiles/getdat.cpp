#include "getdat.hpp"

#include "fields.hpp"
#include "freeform.hpp"
#include "io_error.hpp"

#include <cmath>
#include <string>

namespace austenite {
namespace {

void require_positive(double value, const char* name, const char* meaning) {
  if (!(value > 0.0)) {
    throw IoError(inputfile_name, std::string(name) + " (" + meaning + ") = " + free_number(value) +
                                      " m; every length of line 2 must be positive");
  }
}

}  // namespace

void getdat(std::array<double, 8>& comp, double& lalpha, double& lhypo, double& leut, double& lpearl,
            double& lcol, double& ae1, double& izero, double& q, const RunContext& ctx) {
  console_line(ctx.console, std::string("using data from \"") + inputfile_name + "\"");
  std::ifstream file = open_input(ctx.file(inputfile_name), inputfile_name);
  FreeFormReader reader(file, inputfile_name);
  reader.read(comp[0], comp[1], comp[2], comp[3], comp[4], comp[5], comp[6]);
  reader.read(lalpha, lhypo, leut, lpearl, lcol);
  reader.read(ae1);
  reader.read(izero, q);

  require_positive(lalpha, "lalpha", "ferrite half-thickness");
  require_positive(lhypo, "lhypo", "ferrite-plus-pearlite half-thickness");
  require_positive(leut, "leut", "pearlite interlamellar spacing");
  require_positive(lpearl, "lpearl", "pearlite half-thickness");
  require_positive(lcol, "lcol", "pearlite colony diameter");
  // The colony model sums over 2n + 1 lamellae, n = (lcol / 2) / leut truncated
  // toward zero, counted in a 32-bit integer: 2n + 1 fits as long as the
  // quotient stays below 2^30.
  const double lamellae = (lcol / 2.0) / leut;
  if (!(lamellae < 1073741824.0)) {
    throw IoError(inputfile_name, "colony diameter lcol = " + free_number(lcol) + " m and spacing leut = " +
                                      free_number(leut) + " m give " +
                                      free_number(2.0 * std::trunc(lamellae) + 1.0) +
                                      " lamellae per colony, more than a 32-bit count holds");
  }
}

}  // namespace austenite
