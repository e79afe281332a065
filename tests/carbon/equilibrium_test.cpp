// Equilibrium tables: the checks of a table (one row per fault, naming the row),
// linear interpolation in temperature and its range, the wt.% to mole fraction
// conversion of the carbon columns, and the lever-rule table of Ac1 and Ac3.

#include "carbon/equilibrium.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace austenite {
namespace {

using Columns = EquilibriumTable::Columns;

// A table in its smallest accepted form, with the carbon columns left empty. The tests below start
// from it and add or spoil one column, so that a refusal can be laid to that change alone.
Columns two_rows() {
  Columns c;
  c.temperature_C = {700.0, 800.0};
  c.austenite_fraction = {0.2, 0.6};
  return c;
}

// ------------------------------------------------------------ conversion

TEST(CarbonConversion, Figures) {
  // 0.77 wt.% carbon in iron: (0.77/12.0115) / (0.77/12.0115 + 99.23/55.84).
  const double eutectoid = (0.77 / 12.0115) / (0.77 / 12.0115 + 99.23 / 55.84);
  // The formula is written out in the test and compared within rounding. The literal on the next
  // line pins the result itself, so that a wrong atomic weight copied into both places would still
  // show.
  EXPECT_DOUBLE_EQ(carbon_mole_fraction(0.77), eutectoid);
  EXPECT_NEAR(carbon_mole_fraction(0.77), 0.03481, 1e-5);
  // No tolerance is needed here: with zero carbon the numerator is zero, and so the quotient is
  // exactly zero.
  EXPECT_EQ(carbon_mole_fraction(0.0), 0.0);
  // The model's fixed 0.0361 (austenite growing into ferrite) is about 0.8 wt.%.
  EXPECT_NEAR(carbon_weight_percent(0.0361), 0.7992, 1e-4);
  // There and back again must return the same wt.%. The tolerance is relative, about 1.8e-15 times
  // w, so 0.02 is held as tightly as 6.67; one fixed tolerance would be too loose for the small
  // values.
  for (const double w : {0.02, 0.45, 0.77, 2.1, 6.67}) {
    EXPECT_NEAR(carbon_weight_percent(carbon_mole_fraction(w)), w, 8 * std::numeric_limits<double>::epsilon() * w)
        << w;
  }
}

// ---------------------------------------------------------- interpolation

TEST(EquilibriumTableLookup, LinearBetweenRowsExactAtRows) {
  // The rows are unevenly spaced, 10 and then 40 degC, with slopes of 0.02 and 0.01 per degC, so a
  // lookup that assumed one spacing would fail. At 705 the fraction is 0.3 + 0.2 * 5/10 = 0.4, and
  // at 740 it is 0.5 + 0.4 * 30/40 = 0.8.
  Columns c;
  c.temperature_C = {700.0, 710.0, 750.0};
  c.austenite_fraction = {0.3, 0.5, 0.9};
  const EquilibriumTable table(c);
  // At a row the stored value must come back bit for bit. The last row matters most, because no
  // interval begins there.
  EXPECT_EQ(table.austenite_fraction(700.0), 0.3);
  EXPECT_EQ(table.austenite_fraction(710.0), 0.5);
  EXPECT_EQ(table.austenite_fraction(750.0), 0.9);
  EXPECT_DOUBLE_EQ(table.austenite_fraction(705.0), 0.4);
  EXPECT_DOUBLE_EQ(table.austenite_fraction(740.0), 0.8);
  EXPECT_FALSE(table.has_interface_carbon());
}

// A lookup outside the rows must throw; it may neither hold the end value nor extrapolate. NaN is
// among the cases because it compares false with both ends, so a check of the form "below the
// first or above the last" would let it through.
TEST(EquilibriumTableLookup, OutsideTheTableNamesTheTemperature) {
  const EquilibriumTable table(two_rows());
  for (const double temp : {699.999, 800.5, std::nan("")}) {
    try {
      table.austenite_fraction(temp);
      // Reached only if the lookup returned. The failure is not fatal, so the remaining
      // temperatures are still tried.
      ADD_FAILURE() << temp << " was taken";
    } catch (const EquilibriumRangeError& e) {
      EXPECT_NE(std::string(e.what()).find("outside the table (700 to 800 degC)"), std::string::npos) << e.what();
      if (temp == 800.5) {
        EXPECT_NE(std::string(e.what()).find("at 800.5 degC"), std::string::npos) << e.what();
      }
    }
  }
}

TEST(EquilibriumTableLookup, CarbonColumnsReplaceOnlyWhatTheyHave) {
  Columns c = two_rows();
  c.c_gamma_alpha = {0.7, 0.3};
  const EquilibriumTable partial(c);
  ASSERT_TRUE(partial.has_interface_carbon());
  double causcem = 0.04, causfer = -1.0, cferinf = 0.0, caus = 0.0361;
  partial.interface_carbon(750.0, causcem, causfer, cferinf, caus);
  EXPECT_EQ(causcem, 0.04);  // no column: the caller's value stays
  EXPECT_EQ(cferinf, 0.0);
  EXPECT_EQ(caus, 0.0361);
  EXPECT_DOUBLE_EQ(causfer, carbon_mole_fraction(0.5));  // interpolated in wt.%, then converted
  EXPECT_THROW(partial.interface_carbon(650.0, causcem, causfer, cferinf, caus), EquilibriumRangeError);

  c.c_gamma_theta = {0.77, 0.9};
  c.c_alpha_gamma = {0.02, 0.01};
  c.c_gamma_ferrite_front = {0.8, 1.0};
  const EquilibriumTable full(c);
  full.interface_carbon(700.0, causcem, causfer, cferinf, caus);
  EXPECT_EQ(causcem, carbon_mole_fraction(0.77));
  EXPECT_EQ(causfer, carbon_mole_fraction(0.7));
  EXPECT_EQ(cferinf, carbon_mole_fraction(0.02));
  EXPECT_EQ(caus, carbon_mole_fraction(0.8));

  // A table of the fraction alone never asks for the range in interface_carbon.
  const EquilibriumTable fraction_only(two_rows());
  causfer = 0.03;
  fraction_only.interface_carbon(2000.0, causcem, causfer, cferinf, caus);
  EXPECT_EQ(causfer, 0.03);
}

// ------------------------------------------------------------------ checks

struct BadTable {
  const char* name;
  Columns columns;
  // Faults that belong to no single row, such as a short or missing column, carry
  // EquilibriumTableError::whole_table here.
  std::size_t row;     // 0-based row the error names
  // Searched for anywhere in the message, so the wording around it may change freely.
  const char* phrase;  // part of the message
};

// The columns are taken by value, so each fault is made in a copy of its own. The change is a
// plain function pointer, which means the lambdas passed here cannot capture anything.
Columns with(Columns c, void (*change)(Columns&)) {
  change(c);
  return c;
}

TEST(EquilibriumTableChecks, EveryFaultNamesItsRow) {
  // Each entry keeps the rest of its table valid, so that no other check fires first: the falling
  // temperatures come with three fractions to match their three rows. Equality counts as a fault
  // both for repeated temperatures and for ferrite as rich as austenite. The fraction 1.0000001
  // also tests the message, since at six significant digits it would be printed as 1.
  const BadTable rows[] = {
      {"one row", with(two_rows(), [](Columns& c) { c.temperature_C = {700}; c.austenite_fraction = {0.2}; }),
       EquilibriumTableError::whole_table, "at least two rows"},
      {"short column", with(two_rows(), [](Columns& c) { c.austenite_fraction = {0.2}; }),
       EquilibriumTableError::whole_table,
       "austenite_fraction has 1 values for 2"},
      {"falling temperature",
       with(two_rows(), [](Columns& c) { c.temperature_C = {700, 750, 740}; c.austenite_fraction = {0, 0, 0}; }), 2,
       "temperature 740 degC does not exceed the 750 degC"},
      {"repeated temperature", with(two_rows(), [](Columns& c) { c.temperature_C = {700, 700}; }), 1,
       "temperatures must increase"},
      {"not a temperature", with(two_rows(), [](Columns& c) { c.temperature_C = {std::nan(""), 800}; }), 0,
       "is not a number"},
      {"fraction above 1", with(two_rows(), [](Columns& c) { c.austenite_fraction = {0.2, 1.0000001}; }), 1,
       "austenite_fraction = 1.0000001 lies outside 0 to 1"},
      {"negative fraction", with(two_rows(), [](Columns& c) { c.austenite_fraction = {-0.01, 1}; }), 0,
       "outside 0 to 1"},
      {"fraction nan", with(two_rows(), [](Columns& c) { c.austenite_fraction = {0.1, std::nan("")}; }), 1,
       "outside 0 to 1"},
      {"carbon above cementite", with(two_rows(), [](Columns& c) { c.c_gamma_theta = {0.8, 7.0}; }), 1,
       "c_gamma_theta = 7 wt.%"},
      {"negative carbon", with(two_rows(), [](Columns& c) { c.c_gamma_alpha = {-0.1, 0.3}; }), 0,
       "c_gamma_alpha = -0.1 wt.%"},
      {"ferrite as rich as austenite",
       with(two_rows(), [](Columns& c) { c.c_gamma_alpha = {0.7, 0.02}; c.c_alpha_gamma = {0.02, 0.02}; }), 1,
       "is not above the ferrite's 0.02 wt.%"},
      {"ferrite carbon alone", with(two_rows(), [](Columns& c) { c.c_alpha_gamma = {0.02, 0.02}; }),
       EquilibriumTableError::whole_table,
       "needs the column c_gamma_alpha"},
  };
  for (const auto& row : rows) {
    try {
      // Construction alone must throw; no lookup is made.
      EquilibriumTable table(row.columns);
      ADD_FAILURE() << row.name << ": accepted";
    } catch (const EquilibriumTableError& e) {
      EXPECT_EQ(e.row(), row.row) << row.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(row.phrase), std::string::npos) << row.name << ": " << e.what();
    }
  }
}

TEST(EquilibriumTableChecks, BoundsThemselvesAreAccepted) {
  Columns c = two_rows();
  c.austenite_fraction = {0.0, 1.0};
  // The limits belong to the accepted range: 0 and 1 for the fraction, 0 and cementite_carbon_wt
  // for carbon. The faults above lie just beyond them.
  c.c_gamma_theta = {0.0, cementite_carbon_wt};
  // The braces matter: EquilibriumTable(c); as a statement would declare a new variable c and not
  // build a table from the columns.
  EXPECT_NO_THROW(EquilibriumTable{c});
}

// --------------------------------------------------------------- lever rule

TEST(LeverRule, FractionOnTheA3Line) {
  const CriticalTemperatures c45{725.0, 798.0};
  struct Row {
    double pearlite, temp, fraction;
  };
  // f = 0.45 / c(T), c(T) = c1 + (0.45 - c1) (T - 725) / 73, c1 = 0.45 / pearlite.
  const double p = lever_rule_pearlite_fraction(0.45);  // 0.45 / 0.77
  // With p, c1 is 0.77, so at 760 degC c = 0.77 - 0.1534 = 0.6166 and the fraction is 0.45 /
  // 0.6166 = 0.7298. The fraction is 0 below Ac1, jumps to the pearlite fraction at Ac1 itself and
  // is 1 from Ac3 upwards.
  const Row rows[] = {
      {p, 724.99, 0.0},
      {p, 725.0, 0.45 / 0.77},
      {p, 760.0, 0.45 / (0.77 - 0.32 * 35.0 / 73.0)},
      {p, 797.0, 0.45 / (0.77 - 0.32 * 72.0 / 73.0)},
      {p, 798.0, 1.0},
      {p, 1200.0, 1.0},
      // A steel whose lengths give it another pearlite fraction starts there.
      {0.5, 725.0, 0.5},
      {0.5, 760.0, 0.45 / (0.9 - 0.45 * 35.0 / 73.0)},
      {0.5, 798.0, 1.0},
  };
  for (const auto& row : rows) {
    EXPECT_NEAR(lever_rule_fraction(0.45, row.pearlite, c45, row.temp), row.fraction, 1e-15) << row.temp;
  }
  EXPECT_NEAR(lever_rule_fraction(0.45, p, c45, 760.0), 0.7298, 1e-4);
}

// The dialogue's cell and the table agree: lpearl / lhypo of the lever-rule
// half-thicknesses is the table's fraction at Ac1.
TEST(LeverRule, TableStartsAtTheDialoguesPearliteFraction) {
  for (const double carbon : {0.1, 0.2, 0.45, 0.6}) {
    const double lalpha = 4e-6;
    // For 0.45 wt.% this is 4e-6 / (0.77/0.45 - 1) = 5.625e-6, and 5.625 / 9.625 = 0.5844 = 0.45 /
    // 0.77. lalpha cancels out, so its size does not affect the fraction.
    const double lpearl = lalpha / ((eutectoid_carbon / carbon) + (-1.0));  // the dialogue's formula
    const double pearlite = lpearl / (lalpha + lpearl);
    EXPECT_NEAR(pearlite, lever_rule_pearlite_fraction(carbon), 1e-12) << carbon;
    const EquilibriumTable table = lever_rule_table(carbon, pearlite, {725.0, 800.0}, 1.0, 1500.0);
    EXPECT_DOUBLE_EQ(table.austenite_fraction(725.0), pearlite) << carbon;
  }
}

TEST(LeverRule, TableRowsAndTheirInterpolation) {
  const CriticalTemperatures c45{725.0, 798.0};
  const double p = lever_rule_pearlite_fraction(0.45);
  const EquilibriumTable table = lever_rule_table(0.45, p, c45, 1.0, 1500.0);
  const auto& t = table.columns().temperature_C;
  // Fatal on failure, because the fixed indices 72 and 73 below would otherwise read past the end
  // of a shorter table.
  ASSERT_EQ(t.size(), 75u);  // 725 .. 797, 798, 1500
  EXPECT_EQ(t.front(), 725.0);
  EXPECT_EQ(t[72], 797.0);
  EXPECT_EQ(t[73], 798.0);
  EXPECT_EQ(t.back(), 1500.0);
  // Between rows the table stays within 1e-4 of the curve it samples.
  for (double temp = 725.0; temp < 798.0; temp += 0.37) {
    // Steps of 0.37 fall at changing places between the rows. The curve bends most near Ac3, where
    // straight lines over 1 degC miss it by about 2.4e-5, well within the tolerance.
    EXPECT_NEAR(table.austenite_fraction(temp), lever_rule_fraction(0.45, p, c45, temp), 1e-4) << temp;
  }
  // A step that does not divide Ac3 - Ac1 ends on Ac3 all the same.
  const EquilibriumTable coarse = lever_rule_table(0.45, p, {725.0, 798.0}, 10.0, 900.0);
  EXPECT_EQ(coarse.columns().temperature_C.size(), 10u);  // 725 .. 795, 798, 900
  // Ac3 a hair above Ac1: the Ac1 row, with its pearlite fraction, stays.
  for (const double ac3 : {std::nextafter(725.0, 800.0), 725.001, 725.5}) {
    // The gap is smaller than one step, so the rows are Ac1, Ac3 and 900. Dropping rows that lie
    // close together would lose the start of the curve.
    const EquilibriumTable close = lever_rule_table(0.45, p, {725.0, ac3}, 1.0, 900.0);
    ASSERT_EQ(close.columns().temperature_C.size(), 3u) << ac3;
    EXPECT_EQ(close.columns().temperature_C.front(), 725.0) << ac3;
    EXPECT_EQ(close.austenite_fraction(725.0), lever_rule_fraction(0.45, p, {725.0, ac3}, 725.0)) << ac3;
  }
}

// Each call spoils one argument: carbon above the eutectoid or zero, a pearlite fraction of 0 or
// 1, Ac1 above Ac3, a zero step, and an end that does not exceed Ac3. A pearlite fraction of 0
// would divide by zero in c1, a zero step would never reach Ac3, and an end at 798 would repeat
// the Ac3 temperature.
TEST(LeverRule, RefusesWhatIsNoHypoeutectoidSteel) {
  EXPECT_THROW(lever_rule_table(0.8, 0.5, {725, 798}, 1, 1500), std::invalid_argument);
  EXPECT_THROW(lever_rule_table(0.0, 0.5, {725, 798}, 1, 1500), std::invalid_argument);
  EXPECT_THROW(lever_rule_table(0.45, 0.0, {725, 798}, 1, 1500), std::invalid_argument);
  EXPECT_THROW(lever_rule_table(0.45, 1.0, {725, 798}, 1, 1500), std::invalid_argument);
  EXPECT_THROW(lever_rule_table(0.45, 0.5, {798, 725}, 1, 1500), std::invalid_argument);
  EXPECT_THROW(lever_rule_table(0.45, 0.5, {725, 798}, 0, 1500), std::invalid_argument);
  EXPECT_THROW(lever_rule_table(0.45, 0.5, {725, 798}, 1, 798), std::invalid_argument);
}

}  // namespace
}  // namespace austenite
