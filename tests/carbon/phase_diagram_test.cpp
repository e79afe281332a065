// The steel-tied diagram and Andrews' Ac3: one row per case with the figure it
// must give and the tolerance of its digits.

#include "carbon/phase_diagram.hpp"

#include "carbon/carbon.hpp"
#include "carbon/equilibrium.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace austenite {
namespace {

// Andrews' short Ac3 against the figures quoted for two grades (to their last
// digit) and against the formula term by term.
TEST(AndrewsAc3, QuotedFigures) {
  struct Row {
    const char* name;
    std::array<double, 7> composition;  // C, Si, Mn, Cr, Ni, Mo, V
    double ac3;                         // deg C
    double tolerance;                   // K
  };
  for (const Row& r : {
           Row{"C45E", {0.45, 0.25, 0.65, 0, 0, 0, 0}, 785.0, 0.05},
           Row{"42CrMo4", {0.415, 0.25, 0.75, 1.05, 0, 0.225, 0}, 797.5, 0.05},
           Row{"iron with 1 C", {1.0, 0, 0, 0, 0, 0, 0}, 707.0, 1e-12},
           Row{"each alloy term", {0.25, 1.0, 3.0, 5.0, 1.0, 1.0, 1.0}, 910.0 - 101.5 - 15.2 + 44.7 + 104.0 + 31.5, 1e-12},
       }) {
    SCOPED_TRACE(r.name);
    EXPECT_NEAR(andrews_ac3(r.composition), r.ac3, r.tolerance);
  }
  // The ferrite's own Ae3: the formula at 0.02 wt.% with the steel's alloying.
  const std::array<double, 7> c22{0.205, 0.25, 0.55, 0, 0, 0, 0};
  EXPECT_NEAR(andrews_ac3_at(c22, ferrite_carbon), 910.0 - 203.0 * std::sqrt(0.02) + 44.7 * 0.25, 1e-12);
}

}  // namespace
}  // namespace austenite
