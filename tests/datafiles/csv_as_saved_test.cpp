// The one CSV reader as spreadsheets save files: a byte-order mark, quoted
// fields, column names in capitals and Windows line ends read as the plain file
// does, in every reader of the project; semicolons and decimal commas are
// refused with the hint to save the file comma-separated with a decimal point.

#include "datafiles/csv.hpp"
#include "datafiles/equilibrium_csv.hpp"
#include "datafiles/grades.hpp"
#include "datafiles/histories.hpp"
#include "datafiles/io_error.hpp"
#include "datafiles/measurement_files.hpp"
#include "numtext/numtext.hpp"
#include "datafiles/steels.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace austenite {
namespace {

// The plain file as a spreadsheet writes it: a UTF-8 byte-order mark, the
// column names in capitals, every field quoted (a quote inside doubled),
// CRLF line ends.
std::string as_spreadsheet_saves(const std::string& plain) {
  // The three bytes EF BB BF stand directly in front of the first column name, so a reader that
  // kept them would look up a name that begins with the mark.
  std::string out = "\xEF\xBB\xBF";
  std::istringstream in(plain);
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    std::string quoted_line;
    std::size_t start = 0;
    for (;;) {
      // Fields are split at every comma without regard to quotes, so a plain text given to this
      // function must not hold a comma inside a quoted field.
      const auto comma = line.find(',', start);
      std::string field = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (header) {
        // The cast to unsigned char is needed because toupper is undefined for negative char
        // values.
        for (char& ch : field) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      }
      std::string doubled;
      for (const char ch : field) doubled += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      // start is 0 only for the first field, since it is at least 1 after any comma. The line a,b
      // thus becomes "a","b" with no comma in front.
      quoted_line += (start == 0 ? "\"" : ",\"") + doubled + "\"";
      if (comma == std::string::npos) break;
      // After a comma at the end of the line start equals the line's length, where substr still
      // gives an empty string. An empty field therefore stays a field: 10,,805 becomes
      // "10","","805".
      start = comma + 1;
    }
    out += quoted_line + "\r\n";
    header = false;
  }
  return out;
}

// The plain file saved the continental way: semicolons between the fields
// and decimal commas.
std::string as_semicolon_file(const std::string& plain) {
  std::string out;
  // Both exchanges are made in one pass over the characters. Replacing the points first and the
  // commas afterwards would turn the new decimal commas into semicolons too. The row 800.5,1
  // becomes 800,5;1.
  for (const char ch : plain) out += ch == ',' ? ';' : ch == '.' ? ',' : ch;
  return out;
}

// Each reader of the project, its result as text to compare.
struct Reader {
  const char* name;
  std::string plain;
  std::function<std::string(std::istream&)> read;
};

std::string numbers_text(const std::vector<double>& values) {
  std::string text;
  // The semicolon after each number keeps neighbours apart, so that 1 and 23 do not give the same
  // text as 12 and 3.
  for (const double v : values) text += csv_number(v) + ";";
  return text;
}

// Row a holds the same numbers as the file typed in the SteelsCsv test below, which compares the
// two, so a change to one needs the same change in the other. The ids a and b are the ones
// steels_text asks for.
const std::string steels_plain =
    "id,C,Si,Mn,Cr,Ni,Mo,V,ferrite_half_thickness_m,repeat_half_thickness_m,pearlite_spacing_m,"
    "pearlite_half_thickness_m,colony_diameter_m,ac1_C,izero,q\n"
    "a,0.45,0.25,0.65,0,0,0,0,5e-06,1.2031250000000001e-05,2e-07,7.0312500000000015e-06,2e-05,735,0.013,5.334\n"
    "b,0.2,0.25,0.55,0,0,0,0,1e-05,1.35e-05,2.5e-07,3.5e-06,1.5e-05,724.5,0.02,5.334\n";

std::string steels_text(const SteelTable& table) {
  std::string text;
  // The result of find is used without a check, so a table passed in must hold both ids.
  for (const char* id : {"a", "b"}) text += steel_csv_row(id, table.find(id)->steel) + "\n";
  return text;
}

std::vector<Reader> readers() {
  return {
      {"equilibrium table", "temperature_C,austenite_fraction\n720,0.25\n800.5,1\n",
       [](std::istream& in) {
         const EquilibriumCsv t = read_equilibrium_csv(in, "t.csv");
         return numbers_text(t.temperature_C) + numbers_text(t.austenite_fraction);
       }},
      {"steels", steels_plain,
       [](std::istream& in) { return steels_text(SteelTable(in, "steels.csv")); }},
      {"histories", "id,time_s,temperature_C\nn1,0,20\nn1,10,120.5\nn2,0,20\n",
       [](std::istream& in) {
         // Three rows make two histories here, n1 with two points and n2 with one, so the text
         // also shows where one history ends and the next begins.
         HistoryReader reader(in, "h.csv");
         History h;
         std::string text;
         while (reader.next(h)) text += h.id + ":" + numbers_text(h.time_s) + numbers_text(h.temperature_C) + "\n";
         return text;
       }},
      {"measured curve", "time_s,temperature_C,austenite\n0,20,0\n100.5,760,0.5\n",
       [](std::istream& in) {
         std::string text;
         for (const auto& p : read_curve(in, "c.csv").points) {
           // The line number is compared along with the values, so the carriage returns of the
           // saved file must not shift the count. The cast is written out because a braced list of
           // doubles accepts no narrowing conversion.
           text += numbers_text({p.time, p.temperature, p.austenite, static_cast<double>(p.line)});
         }
         return text;
       }},
      {"measured temperatures", "rate_K_per_s,T_start_C,T_finish_C\n1,735.5,790\n10,,805\n",
       [](std::istream& in) {
         std::string text;
         for (const auto& r : read_temperatures(in, "m.csv").rows) {
           // A temperature left empty, as in the row 10,,805, is written as -1, a value that this
           // text does not contain, so a lost or invented number shows up in the comparison.
           text += numbers_text({r.rate, r.start.value_or(-1), r.finish.value_or(-1)});
         }
         return text;
       }},
      {"grades",
       "grade,number,C,Si,Mn,Cr,Ni,Mo,V,ac1_C,ac3_C,composition_source,critical_temperatures_source\n"
       "X45,1.0001,0.45,0.25,0.65,0,0,0,0,735,780,a sheet,another sheet\n",
       [](std::istream& in) {
         const Grade g = read_grades(in, "g.csv").at(0);
         // Both critical temperatures are dereferenced unchecked, which relies on the row above
         // giving 735 and 780.
         return g.name + g.number + numbers_text({g.composition.begin(), g.composition.end()}) +
                numbers_text({*g.ac1, *g.ac3}) + g.composition_source + g.critical_source;
       }},
  };
}

TEST(CsvAsSaved, SpreadsheetFilesReadAsThePlainFileInEveryReader) {
  for (const Reader& reader : readers()) {
    SCOPED_TRACE(reader.name);
    std::istringstream plain(reader.plain);
    // The expected text comes from the same reader, not from constants, so this test compares the
    // two forms of a file and does not check the numbers themselves.
    const std::string expected = reader.read(plain);
    std::istringstream saved(as_spreadsheet_saves(reader.plain));
    EXPECT_EQ(reader.read(saved), expected);
  }
}

TEST(CsvAsSaved, SemicolonFilesGetTheHintInEveryReader) {
  for (const Reader& reader : readers()) {
    SCOPED_TRACE(reader.name);
    std::istringstream in(as_semicolon_file(reader.plain));
    try {
      reader.read(in);
      // ADD_FAILURE lets the loop go on to the remaining readers, where FAIL would leave the test
      // at the first one.
      ADD_FAILURE() << "read without complaint";
    } catch (const IoError& e) {
      // The complaint must come from the header line, before any row is read as data.
      EXPECT_NE(std::string(e.what()).find("line 1: "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("save it comma-separated with a decimal point"), std::string::npos)
          << e.what();
    }
  }
}

// One column read from a small file: the field's text, or the error.
std::string field_or_error(const std::string& text, const char* column = "b") {
  std::istringstream in(text);
  try {
    // Errors from the constructor, the column lookup and the rows all end in the same handler, so
    // a case can expect a header error and a row error in the same way.
    CsvReader csv(in, "f.csv");
    const int col = csv.column(column);
    std::string fields;
    while (csv.next()) {
      // The brackets tell an empty field, [], from a file without rows, which gives an empty text.
      // An error in a later row replaces the fields gathered so far.
      fields += '[';
      fields += csv.text(col);
      fields += ']';
    }
    return fields;
  } catch (const IoError& e) {
    return e.what();
  }
}

TEST(CsvReader, FieldsAsWritten) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The byte-order mark is a literal of its own in its case because a hex escape runs on over
  // every hex digit, and would take in the A that follows it.
  for (const Case& c : {
           Case{"a,b\n1,\"x, y\"\n", "[x, y]"},
           Case{"a,b\n1,\"say \"\"hi\"\"\"\n", "[say \"hi\"]"},
           Case{"a,b\n1, \"x\" \n", "[x]"},
           Case{"a,b\n1,\"\"\n", "[]"},
           Case{"a,\"b\"\r\n1,2\r\n\r\n3,4", "[2][4]"},
           Case{"\xEF\xBB\xBF" "A,B\n1,2\n", "[2]"},
           Case{"a,b\n1,\"x\n", "f.csv: line 2: field 2: a quoted field is not closed on its line"},
           Case{"a,b\n1,\"x\"y\n", "f.csv: line 2: field 2: text after the closing quote of a quoted field"},
           Case{"a,b,B\n1,2,3\n", "f.csv: line 1: the header names the column 'B' (as 'b') twice"},
           Case{"a;b\n1;2\n", "f.csv: line 1: the header 'a;b' has its columns apart by semicolons, not commas: "
                              "save it comma-separated with a decimal point"},
           Case{"a,b\n1,2,5\n", "f.csv: line 2: has 3 fields where the header has 2 (it looks as if it had decimal "
                                "commas: save it comma-separated with a decimal point)"},
           Case{"\"a\";\"b\"\n\"1\";\"2\"\n", "f.csv: line 1: field 1: a semicolon after a quoted field: the "
                                          "fields are apart by semicolons, not commas: save it comma-separated "
                                          "with a decimal point"},
           Case{"a,b\n1,2;5\n", "[2;5]"},  // text fields may hold semicolons
       }) {
    SCOPED_TRACE(c.text);
    // Only as many characters as the expected text has are compared, so a case may give just the
    // beginning of a long message.
    EXPECT_EQ(field_or_error(c.text).substr(0, std::string(c.expected).size()), c.expected);
  }
}

TEST(CsvReader, NumbersWithADecimalCommaGetTheHint) {
  // The quotes keep 0,45 one field, so the row has the right number of fields and the comma is
  // noticed only when the field is read as a number.
  std::istringstream in("a,b\n1,\"0,45\"\n");
  CsvReader csv(in, "f.csv");
  ASSERT_TRUE(csv.next());
  try {
    // Column indices count from 0, so 1 is column b.
    csv.number(1);
    ADD_FAILURE();
  } catch (const IoError& e) {
    EXPECT_STREQ(e.what(), "f.csv: line 2: column 'b': '0,45' has a decimal comma: save it comma-separated with a "
                           "decimal point");
  }
}

TEST(SteelsCsv, PythonNamesAndDefaultFittingParameters) {
  // The Python keywords in place of the column names, izero and q left out.
  std::istringstream in(
      "ID,c,si,mn,cr,ni,mo,v,Ferrite_Half_Thickness,repeat_half_thickness,spacing,pearlite_half_thickness,"
      "colony_diameter,AC1\n"
      "a,0.45,0.25,0.65,0,0,0,0,5e-06,1.2031250000000001e-05,2e-07,7.0312500000000015e-06,2e-05,735\n");
  const SteelTable table(in, "s.csv");
  std::istringstream plain(steels_plain);
  const SteelTable expected(plain, "plain.csv");
  // The reference file spells out izero 0.013 and q 5.334 while the other leaves them out, so the
  // defaults have to agree with these two numbers.
  EXPECT_EQ(steel_csv_row("a", table.find("a")->steel), steel_csv_row("a", expected.find("a")->steel));

  // The text is a header without rows, so the error has to come from the column names alone.
  std::istringstream both("id,C,Si,Mn,Cr,Ni,Mo,V,ferrite_half_thickness_m,ferrite_half_thickness,"
                          "repeat_half_thickness_m,pearlite_spacing_m,pearlite_half_thickness_m,colony_diameter_m,"
                          "ac1_C\n");
  EXPECT_THROW(
      {
        try {
          SteelTable t(both, "s.csv");
        } catch (const IoError& e) {
          EXPECT_NE(std::string(e.what()).find("two names of one quantity"), std::string::npos) << e.what();
          // Passing the error on lets EXPECT_THROW see it; the inner handler exists only to check
          // the message as well as the type.
          throw;
        }
      },
      IoError);
}

}  // namespace
}  // namespace austenite
