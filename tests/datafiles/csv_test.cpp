// The CSV fields of the study files: quoting as RFC 4180 says, within a line,
// and the text of a field written so that it reads back the same.

#include "datafiles/csv.hpp"
#include "datafiles/io_error.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace austenite {
namespace {

TEST(CsvFields, QuotedFieldsReadAsTheirText) {
  const struct {
    std::string line;
    std::vector<std::string> fields;
  } cases[] = {
      {"a,0,20", {"a", "0", "20"}},
      {" a , 0 ,20", {"a", "0", "20"}},
      {"\"node,1\",0,20", {"node,1", "0", "20"}},
      {"\"say \"\"x\"\"\" ,0,\"\"", {"say \"x\"", "0", ""}},
      {"\" padded \",1", {" padded ", "1"}},
      {"a\"b,1", {"a\"b", "1"}},  // a quote within an unquoted field is text
  };
  for (const auto& c : cases) EXPECT_EQ(split_csv_line(c.line), c.fields) << c.line;
  for (const char* bad : {"\"open,0,20", "\"closed\"x,0"}) {
    EXPECT_THROW(split_csv_line(bad), std::invalid_argument) << bad;
  }
  std::istringstream in("id,x\n\"unclosed,1\n");
  CsvReader reader(in, "q.csv");
  try {
    reader.next();
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("q.csv: line 2: field 1: a quoted field is not closed", 0), 0u) << e.what();
  }
}

TEST(CsvFields, WrittenFieldsReadBackTheSame) {
  for (const std::string text : {"node-1", "node,1", "say \"x\"", " padded", "\"", "a\"b", ""}) {
    const std::string field = csv_field(text);
    EXPECT_EQ(split_csv_line(field + ",1"), (std::vector<std::string>{text, "1"})) << field;
  }
  EXPECT_EQ(csv_field("node-1"), "node-1");  // plain ids stay as they are
  EXPECT_EQ(csv_field("node,1"), "\"node,1\"");
  EXPECT_EQ(csv_field("a\"b"), "\"a\"\"b\"");
}

}  // namespace
}  // namespace austenite
