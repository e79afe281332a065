// Where a diagram's and a fit's Ac1 and Ac3 came from: a datasheet's Ac3 in
// the steel's file, Andrews' formula, the built-in fits or a table, each named
// as the titles, the lines and the fit's report print it.

#include "apps/frontend/equilibrium_option.hpp"
#include "carbon/equilibrium.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace austenite {
namespace {

Steel c45() {
  Steel steel;
  steel.composition = {0.45, 0.25, 0.7, 0.0, 0.0, 0.0, 0.0};
  steel.ac1 = 735.0;
  return steel;
}

TEST(CriticalTemperatures, NameTheSourceOfEach) {
  struct Case {
    const char* name;
    std::optional<double> ac3;
    EquilibriumChoice choice;
    std::string text;
  };
  const EquilibriumChoice steel_diagram = EquilibriumChoice::steel_diagram();
  const Case cases[] = {
      {"datasheet", 780.0, steel_diagram, "Ac1 735.0 degC from c45.txt, Ac3 780.0 degC from c45.txt"},
      {"formula", std::nullopt, steel_diagram,
       "Ac1 735.0 degC from c45.txt, Ac3 785.0 degC by Andrews' formula"},
      {"fits", 780.0, EquilibriumChoice{}, "of the built-in fits"},
  };
  for (const Case& c : cases) {
    Steel steel = c45();
    steel.ac3 = c.ac3;
    steel.diagram = c.choice.diagram;
    const MarkedTemperatures marked = critical_temperatures(steel, c.choice, "c45.txt");
    EXPECT_NE(critical_temperatures_text(marked).find(c.text), std::string::npos)
        << c.name << ": " << critical_temperatures_text(marked);
    const auto args = critical_temperature_plot_args(marked);
    ASSERT_EQ(args.size(), 8u) << c.name;
    EXPECT_EQ(args[1], "735.0");
    EXPECT_EQ(args[3], "from c45.txt");
    EXPECT_EQ(args[7], marked.ac3_source);
  }
  // The built-in fits' Ac3 is theirs, not the steel's datasheet value.
  Steel steel = c45();
  steel.ac3 = 780.0;
  EXPECT_NE(*critical_temperatures(steel, EquilibriumChoice{}, "c45.txt").ac3, 780.0);
}

TEST(CriticalTemperatures, ATableThatNeverReachesOneMarksNoAc3) {
  Steel steel = c45();
  EquilibriumTable::Columns columns;
  columns.temperature_C = {735.0, 800.0};
  columns.austenite_fraction = {0.0, 0.9};
  steel.equilibrium = std::make_shared<const EquilibriumTable>(std::move(columns));
  EquilibriumChoice choice;
  choice.table = "tables/short.csv";
  const MarkedTemperatures marked = critical_temperatures(steel, choice, "c45.txt");
  EXPECT_FALSE(marked.ac3);
  EXPECT_EQ(critical_temperatures_text(marked), "Ac1 735.0 degC from c45.txt");
  EXPECT_EQ(critical_temperature_plot_args(marked).size(), 4u);
  choice.table = "tables/long.csv";
  steel.equilibrium = std::make_shared<const EquilibriumTable>(
      EquilibriumTable::Columns{{735.0, 790.0, 800.0}, {0.0, 1.0, 1.0}, {}, {}, {}, {}});
  EXPECT_EQ(critical_temperatures_text(critical_temperatures(steel, choice, "c45.txt")),
            "Ac1 735.0 degC from c45.txt, Ac3 790.0 degC from the table long.csv");
}

}  // namespace
}  // namespace austenite
