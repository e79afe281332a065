// The one error base: every error type carries its kind, the readers tell a
// file's content from the file, and a steel is accepted in one place whatever
// made it.

#include "carbon/equilibrium.hpp"
#include "datafiles/io_error.hpp"
#include "datafiles/steel_files.hpp"
#include "model/run_bytes.hpp"
#include "studies/fit.hpp"
#include "studies/parallel.hpp"
#include "studies/stop.hpp"

#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace austenite::testing {
namespace {

// The kind of what `throwing` throws, found through the base alone.
ErrorKind kind_thrown(const std::function<void()>& throwing) {
  try {
    throwing();
  } catch (const Error& e) {
    return e.kind();
  }
  ADD_FAILURE() << "nothing of the error base was thrown";
  return ErrorKind::usage;
}

TEST(ErrorBase, EveryErrorTypeCarriesItsKind) {
  struct Case {
    const char* type;
    std::function<void()> raise;
    ErrorKind kind;
  };
  const Case cases[] = {
      {"IoError", [] { throw IoError("f", "cannot be read"); }, ErrorKind::unreadable},
      {"MissingFile", [] { throw MissingFile("f", "no such file"); }, ErrorKind::missing},
      {"EndOfData", [] { throw EndOfData("f", "ends early"); }, ErrorKind::malformed},
      {"SteelError", [] { throw SteelError("lcol = 0"); }, ErrorKind::refused},
      {"EquilibriumTableError", [] { throw EquilibriumTableError(0, "bad row"); }, ErrorKind::invalid},
      {"EquilibriumRangeError", [] { throw EquilibriumRangeError(900.0, 700.0, 760.0); }, ErrorKind::out_of_range},
      {"RunBytesError", [] { throw RunBytesError("damaged"); }, ErrorKind::damaged},
      {"Stopped", [] { throw Stopped(); }, ErrorKind::stopped},
      {"ThreadsRefused", [] { throw ThreadsRefused(4, 2, "EAGAIN"); }, ErrorKind::threads},
      {"FitError", [] { throw FitError("no measurements"); }, ErrorKind::refused},
  };
  for (const Case& c : cases) EXPECT_EQ(kind_thrown(c.raise), c.kind) << c.type;
}

TEST(ErrorBase, TheMessageIsTheStandardExceptionsAndItIsCaughtOnce) {
  try {
    throw IoError(ErrorKind::malformed, "inputfile3", "line 3: 'x' is not a number");
  } catch (const Error& e) {
    EXPECT_STREQ(e.message(), "inputfile3: line 3: 'x' is not a number");
  }
  // Still one std::exception, and still the standard type it always was.
  EXPECT_THROW(throw SteelError("x"), std::invalid_argument);
  EXPECT_THROW(throw EquilibriumRangeError(1.0, 2.0, 3.0), std::domain_error);
  EXPECT_THROW(throw Stopped(), std::exception);
}

// The starting ferrite of 2.08: a ferrite half-thickness above the repeat unit's.
Steel thick_ferrite() {
  Steel s;
  s.composition = {0.45, 0.25, 0.7, 0.2, 0.1, 0.02, 0.0};
  s.lalpha = 2.0e-5, s.lhypo = 9.625e-6, s.leut = 1.8e-7, s.lpearl = 5.625e-6, s.lcol = 1.5e-5;
  s.ac1 = 724.0;
  return s;
}

TEST(SteelAcceptance, RefusesWhatTheFilePathRefusesWithOneMessage) {
  Steel no_ac1 = thick_ferrite();
  no_ac1.lalpha = 4.0e-6;
  no_ac1.ac1 = std::numeric_limits<double>::quiet_NaN();
  try {
    accept_steel(no_ac1);
    ADD_FAILURE() << "an Ac1 of NaN accepted";
  } catch (const SteelError& e) {
    EXPECT_STREQ(e.what(), "ac1 = NaN degC is not a finite number");
  }
  std::string refusal;
  try {
    accept_steel(thick_ferrite());
  } catch (const SteelError& e) {
    refusal = e.what();
  }
  EXPECT_NE(refusal.find("the starting ferrite fraction"), std::string::npos) << refusal;

  // The same steel from a file: the same refusal, of kind refused, naming the file.
  ScratchDir dir;
  dir.write("inputfile3", steel_file_full_text(thick_ferrite(), "inputfile3"));
  try {
    read_steel_file(dir.file("inputfile3"), "steel.txt");
    ADD_FAILURE() << "the file's steel accepted";
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::refused);
    EXPECT_EQ(std::string(e.what()), "steel.txt: " + refusal);
  }
}

TEST(ReaderKinds, TellTheContentFromTheFile) {
  ScratchDir dir;
  dir.write("bad", "0.45 0.25 0.7 0.2 0.1 0.02 0.0\nx\n");
  EXPECT_EQ(kind_thrown([&] { read_steel_file(dir.file("bad"), "bad"); }), ErrorKind::malformed);
  EXPECT_EQ(kind_thrown([&] { read_steel_file(dir.file("absent"), "absent"); }), ErrorKind::missing);
  EXPECT_EQ(kind_thrown([&] { read_steel_file(dir.path(), "a directory"); }), ErrorKind::unreadable);
}

}  // namespace
}  // namespace austenite::testing
