// The steel's Ac3 and its source: as given, from its table, else Andrews'; and
// the refusal of an Ac3 not above Ac1 where the steel gives or uses one.

#include "carbon/phase_diagram.hpp"
#include "model/engine.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace austenite {
namespace {

Steel c45() {
  Steel s;
  s.composition = {0.45, 0.25, 0.65, 0, 0, 0, 0};
  s.lalpha = 5e-6;
  s.lhypo = 1.203125e-5;
  s.leut = 2e-7;
  s.lpearl = 7.03125e-6;
  s.lcol = 2e-5;
  s.ac1 = 735.0;
  return s;
}

std::shared_ptr<const EquilibriumTable> table_to(double ac3) {
  EquilibriumTable::Columns c;
  c.temperature_C = {735.0, ac3, 1500.0};
  c.austenite_fraction = {0.58, 1.0, 1.0};
  return std::make_shared<const EquilibriumTable>(std::move(c));
}

TEST(SteelAc3, GivenThenTableThenAndrews) {
  Steel s = c45();
  EXPECT_EQ(steel_ac3(s).value, andrews_ac3(s.composition));
  EXPECT_EQ(steel_ac3(s).source, Ac3Source::andrews);
  s.equilibrium = table_to(781.5);
  EXPECT_EQ(steel_ac3(s).value, 781.5);
  EXPECT_EQ(steel_ac3(s).source, Ac3Source::table);
  s.ac3 = 780.0;
  EXPECT_EQ(steel_ac3(s).value, 780.0);
  EXPECT_EQ(steel_ac3(s).source, Ac3Source::given);
  EXPECT_EQ(ac3_source_text(Ac3Source::andrews).rfind("by Andrews' formula (910 - 203 sqrt(C)", 0), 0u);
}

TEST(SteelAc3, NotAboveAc1IsRefusedWhereGivenOrUsed) {
  Steel s = c45();
  s.ac1 = 800.0;  // above Andrews' 785
  EXPECT_NO_THROW(check_steel(s));  // the built-in fits use no Ac3: the model of the file stays as it is
  s.diagram = Diagram::steel;
  try {
    check_steel(s);
    FAIL() << "no refusal";
  } catch (const SteelError& e) {
    EXPECT_NE(std::string(e.what()).find("by Andrews' formula"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("is not above Ac1 = 800.0 degC"), std::string::npos) << e.what();
  }
  s.ac3 = 800.0;
  EXPECT_THROW(check_steel(s), SteelError);
  s.ac3 = 800.5;
  EXPECT_NO_THROW(check_steel(s));
  s.diagram = Diagram::builtin;
  s.ac3 = 799.0;  // given: refused under any equilibrium
  EXPECT_THROW(check_steel(s), SteelError);
}

}  // namespace
}  // namespace austenite
