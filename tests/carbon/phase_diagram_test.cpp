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

// The fits and their inverses: each inverse gives back the temperature the
// issue quotes for the eutectoid carbon, and the fit at it the carbon.
TEST(PhaseDiagramFits, TemperaturesOfTheEutectoidCarbon) {
  const double x = carbon_mole_fraction(eutectoid_carbon);
  EXPECT_NEAR(causcem_fit_temperature(x), 728.1, 0.05);
  EXPECT_NEAR(causfer_fit_temperature(x), 706.3, 0.05);
  EXPECT_NEAR(causcem_fit(causcem_fit_temperature(x)), x, 1e-15);
  EXPECT_NEAR(causfer_fit(causfer_fit_temperature(x)), x, 1e-15);
  // getcomp is the fits at tc = tempk - 273.0, its floor apart.
  double causcem = 0.0, causfer = 0.0, cferinf = 0.0;
  getcomp(760.0 + 273.0, causcem, causfer, cferinf);
  EXPECT_EQ(causcem, causcem_fit(760.0));
  EXPECT_EQ(causfer, causfer_fit(760.0));
}

struct DiagramCase {
  const char* name;
  double carbon, ac1, ac3;  // wt.%, deg C
};

class SteelDiagramLines : public ::testing::TestWithParam<DiagramCase> {};

// Both lines meet at the eutectoid carbon at Ac1 (exactly, and at and below
// it: no drive), the austenite/ferrite line reaches the steel's carbon at Ac3,
// the austenite/cementite line is its fit shifted by Ac1 - 728.1 K, and the
// lever rule on them gives C / 0.77 at Ac1, 1 from Ac3 up, 0 below Ac1, rising
// in between.
TEST_P(SteelDiagramLines, TiedToAc1AndAc3) {
  const DiagramCase& c = GetParam();
  const SteelDiagram d(c.carbon, c.ac1, c.ac3);
  const double eutectoid_x = carbon_mole_fraction(eutectoid_carbon);
  for (const double t : {c.ac1, c.ac1 - 1e-9, c.ac1 - 50.0}) {
    double causcem = 0.0, causfer = 0.0, cferinf = 1.0;
    d.interface_carbon(t, causcem, causfer, cferinf);
    EXPECT_EQ(causcem, eutectoid_x) << t;
    EXPECT_EQ(causfer, eutectoid_x) << t;
    EXPECT_EQ(cferinf, 0.0);
  }
  double causcem = 0.0, causfer = 0.0, cferinf = 0.0;
  d.interface_carbon(c.ac3, causcem, causfer, cferinf);
  EXPECT_NEAR(carbon_weight_percent(causfer), c.carbon, 1e-12);
  EXPECT_NEAR(causcem, causcem_fit(c.ac3 - c.ac1 + causcem_fit_temperature(eutectoid_x)), 1e-15);
  // Just above Ac1 both lines move off the eutectoid, the cementite's up and
  // the ferrite's down: every drive starts from zero and grows.
  d.interface_carbon(c.ac1 + 0.01, causcem, causfer, cferinf);
  EXPECT_GT(causcem, eutectoid_x);
  EXPECT_LT(causfer, eutectoid_x);
  EXPECT_LT(causcem - causfer, 1e-5);
  EXPECT_EQ(d.austenite_fraction(c.ac1 - 1e-9), 0.0);
  EXPECT_NEAR(d.austenite_fraction(c.ac1), c.carbon / eutectoid_carbon, 1e-15);
  EXPECT_EQ(d.austenite_fraction(c.ac3), 1.0);
  EXPECT_EQ(d.austenite_fraction(c.ac3 + 200.0), 1.0);
  double before = 0.0;
  for (double t = c.ac1; t < c.ac3; t += 1.0) {
    const double f = d.austenite_fraction(t);
    EXPECT_GT(f, before) << t;
    EXPECT_LT(f, 1.0) << t;
    before = f;
  }
  // Beyond Ac3 the austenite/ferrite line goes on falling to the fit's floor.
  d.interface_carbon(c.ac3 + 400.0, causcem, causfer, cferinf);
  EXPECT_GT(causfer, 0.0);
  EXPECT_LE(causfer, carbon_mole_fraction(c.carbon));
}

INSTANTIATE_TEST_SUITE_P(Grades, SteelDiagramLines,
                         ::testing::Values(DiagramCase{"C45E", 0.45, 735.0, 780.0},
                                           DiagramCase{"42CrMo4", 0.415, 745.0, 790.0},
                                           DiagramCase{"C22E_Andrews", 0.205, 722.0, 829.8},
                                           DiagramCase{"low_carbon", 0.01, 720.0, 900.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SteelDiagram, RefusesWhatHasNoDiagram) {
  EXPECT_THROW(SteelDiagram(0.45, 780.0, 780.0), std::invalid_argument);
  EXPECT_THROW(SteelDiagram(0.45, 780.0, 760.0), std::invalid_argument);
  EXPECT_THROW(SteelDiagram(0.8, 720.0, 760.0), std::invalid_argument);
  EXPECT_THROW(SteelDiagram(0.0, 720.0, 760.0), std::invalid_argument);
  EXPECT_THROW(SteelDiagram(0.4, std::nan(""), 760.0), std::invalid_argument);
}

// The table: a row below Ac1, rows a kelvin apart from Ac1, one at Ac3, on to
// the top; at each row the diagram's own values, the ferrite front driven by
// the cementite line.
TEST(SteelDiagramTable, RowsAreTheDiagramAtItsTemperatures) {
  const SteelDiagram d(0.415, 745.0, 790.5);
  const EquilibriumTable table = steel_diagram_table(d);
  const auto& c = table.columns();
  ASSERT_EQ(c.temperature_C.front(), 744.0);
  EXPECT_EQ(c.austenite_fraction.front(), 0.0);
  EXPECT_EQ(c.temperature_C[1], 745.0);
  EXPECT_EQ(c.c_gamma_alpha[1], eutectoid_carbon);
  EXPECT_EQ(c.c_gamma_theta[1], eutectoid_carbon);
  EXPECT_EQ(c.temperature_C.back(), 1500.0);
  EXPECT_EQ(c.c_gamma_ferrite_front, c.c_gamma_theta);
  std::size_t at_ac3 = 0;
  for (std::size_t k = 1; k < c.temperature_C.size(); ++k) {
    const double t = c.temperature_C[k];
    if (t == 790.5) at_ac3 = k;
    EXPECT_EQ(c.austenite_fraction[k], d.austenite_fraction(t)) << t;
    EXPECT_EQ(c.c_gamma_alpha[k], t > 745.0 ? d.austenite_ferrite_carbon(t) : eutectoid_carbon) << t;
    EXPECT_EQ(c.c_alpha_gamma[k], 0.0);
  }
  ASSERT_EQ(c.temperature_C[at_ac3 - 1], 790.0);
  EXPECT_EQ(c.temperature_C[at_ac3 + 1], 791.5);
  EXPECT_EQ(c.austenite_fraction[at_ac3], 1.0);
  EXPECT_LT(c.austenite_fraction[at_ac3 - 1], 1.0);
}

}  // namespace
}  // namespace austenite
