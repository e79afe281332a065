// Length-change records as dilatometers export them: the columns found by
// name in their spellings and units, a preamble, a line of units, --columns,
// and the refusals with their file, line and value.

#include "datafiles/raw_curve.hpp"
#include "datafiles/io_error.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace austenite {
namespace {

RawCurve read(const std::string& text, const RawColumnChoice& choice = {}) {
  std::istringstream in(text);
  return read_raw_curve(in, "raw.txt", choice);
}

struct Layout {
  const char* label;
  std::string text;
  LengthUnit unit;
  double time_s, temperature_C, change;  // of the second record
  long line;                             // of the second record
};

TEST(RawCurve, FindsTheColumnsByNameInCommonSpellings) {
  const std::vector<Layout> layouts{
      {"CSV", "time_s,temperature_C,dL_um\n0,20,0\n1,21,0.14\n", LengthUnit::micrometre, 1, 21, 0.14, 3},
      {"brackets, blanks, mixed case", "Time [s]  Temperature [°C]  dL [µm]\n0 20 0\n1 21 0.14\n",
       LengthUnit::micrometre, 1, 21, 0.14, 3},
      {"slash units, tabs, kelvin, minutes", "Time/min\tT/K\tDelta L/mm\n0\t293.15\t0\n0.5\t294.15\t0.00014\n",
       LengthUnit::millimetre, 30, 21, 0.00014, 3},
      {"relative by name, extra columns", "index,t_s,Temp,force_N,dL/L0\n1,0,20,5,0\n2,1,21,x,1.4e-5\n",
       LengthUnit::relative, 1, 21, 1.4e-5, 3},
      {"percent, semicolons, preamble and comments",
       "Sample: C45\nL0 = 10 mm\n# heating\nzeit;temperatur;x;strain [%]\n0;20;a;0\n1;21;b;0.0014\n",
       LengthUnit::percent, 1, 21, 0.0014, 6},
      {"a line of units under the names", "time temperature change_in_length\ns degC um\n0 20 0\n1 21 0.14\n",
       LengthUnit::micrometre, 1, 21, 0.14, 4},
      {"Greek delta, micro as mu", "time (s),temperature (C),ΔL (μm)\n0,20,0\n1,21,0.14\n", LengthUnit::micrometre, 1,
       21, 0.14, 3},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.label);
    RawCurve c;
    try {
      c = read(l.text);
    } catch (const IoError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    ASSERT_EQ(c.points.size(), 2u);
    EXPECT_EQ(c.unit, l.unit);
    EXPECT_DOUBLE_EQ(c.points[1].time_s, l.time_s);
    EXPECT_NEAR(c.points[1].temperature_C, l.temperature_C, 1e-9);
    EXPECT_DOUBLE_EQ(c.points[1].change, l.change);
    EXPECT_EQ(c.points[1].line, l.line);
  }
}

TEST(RawCurve, ColumnsChosenByNameOrNumber) {
  RawColumnChoice by_number = parse_column_choice("2,3,1");
  by_number.unit = LengthUnit::micrometre;
  const RawCurve c = read("0.0 0 20\n0.14 1 21\n", by_number);
  EXPECT_EQ(c.header_line, 0);
  EXPECT_EQ(c.change_column, "column 1");
  EXPECT_DOUBLE_EQ(c.points[1].change, 0.14);
  EXPECT_DOUBLE_EQ(c.points[1].temperature_C, 21.0);
  // Names that are no known spelling, chosen by name; a change that has no
  // unit takes --unit's.
  RawColumnChoice by_name = parse_column_choice("Zeitpunkt,Ofen,Weg");
  by_name.unit = LengthUnit::millimetre;
  const RawCurve d = read("Zeitpunkt,Ofen,Weg\n0,20,0\n1,21,0.001\n", by_name);
  EXPECT_EQ(d.unit, LengthUnit::millimetre);
  EXPECT_EQ(d.temperature_column, "Ofen");
  EXPECT_THROW(parse_column_choice("1,2"), std::invalid_argument);
}

TEST(RawCurve, RefusesWithFileLineAndValue) {
  struct Bad {
    std::string text;
    RawColumnChoice choice;
    std::string said;
  };
  RawColumnChoice fourth = parse_column_choice("1,2,4");
  const std::vector<Bad> cases{
      {"time,temperature,dL\n0,20,0\n", {}, "raw.txt: the header on line 1: the change in length 'dL' has no unit"},
      {"time,temperature,force\n0,20,0\n", {}, "no column of the change in length among time, temperature, force"},
      {"time,temperature,dL_um,dL/L0\n0,20,0,0\n", {}, "both 'dL_um' and 'dL/L0' are a change in length"},
      {"time_s,temperature_C,dL_um\n0,20,0\n1,21\n", {}, "raw.txt: line 3: 2 fields where the header on line 1 has 3"},
      {"time_s;temperature_C;dL_um\n0;20;0\n1;21;0,5\n", {}, "line 3: the change in length '0,5' is not a number (a decimal comma"},
      {"0 20 0\n1 21 0.1\n", {}, "has no header naming its columns (line 1 is already a record)"},
      {"time [days],temperature,dL [um]\n0,20,0\n", {}, "the time 'time [days]' is in 'days', which is no unit of time"},
      {"time,temperature,dL [um]\n", {}, "holds no records after line 1"},
      {"time;temp;dL [um]\n0,0;20,0;0,0\n", {}, "line 2: numbers with a decimal comma: save the file with a decimal point"},
      {"0 20 0\n", fourth, "--columns: column 4 of the change in length: the records have 3 columns"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      read(c.text, c.choice);
      ADD_FAILURE() << "accepted";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
      EXPECT_EQ(e.kind(), ErrorKind::malformed);
    }
  }
}

}  // namespace
}  // namespace austenite
