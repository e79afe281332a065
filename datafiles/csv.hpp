#pragma once
// CSV tables of the tools: a header line naming the columns, then one record
// per line. Fields are separated by commas; blanks around a field are not part
// of it; CRLF line ends and a last line without a line feed are accepted; blank
// lines are passed over. A field may be quoted as RFC 4180 says ("a,b" holds a
// comma, "say ""x""" a quote), within its line: a record does not span lines.
// csv_field() writes a text so that it reads back the same. As spreadsheets
// save files: a UTF-8 byte-order mark in front of the header is skipped and
// column names match without regard to case (ID is id). A file saved with
// semicolons between the fields or with decimal commas is refused with the
// hint to save it comma-separated with a decimal point.
//
// Numbers in fields are the decimal numbers of the free-form reader (no nan,
// no inf, nothing beyond the range of a double). Every failure is an IoError
// naming the file, the line and, where there is one, the column and the value.
//
// Every CSV of ours writes a double as csv_number() (numtext.hpp) does.

#include <initializer_list>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace austenite {

// A text as a field: as it is, or quoted (a quote doubled) when it holds a
// comma, a quote or a line end, or starts or ends with a blank.
std::string csv_field(std::string_view text);
void append_csv_field(std::string& out, std::string_view text);  // the same appended to `out`

// The fields of one line, as CsvReader splits them (unquoted, blanks around
// them dropped); std::invalid_argument for a quoted field not closed on the
// line or followed by more than blanks before its comma.
std::vector<std::string> split_csv_line(std::string_view line);

// What CsvReader::next says of a record line (a fault of its quoting, or its
// number of fields against the header's `header_fields`), without the line
// number in front; empty when the line is a sound record.
std::string csv_record_fault(std::string_view line, std::size_t header_fields);

// What CsvReader::number says of a field of the column `column` that is empty
// or not a number, without the line number in front.
std::string csv_number_fault(std::string_view column, std::string_view field);

// The fields of record lines as CsvReader splits them, as views: into the line
// itself where no field is quoted (no copy, no allocation once the splitter
// has seen a line of as many fields), into the splitter's own storage where a
// field is quoted. The views hold until the next split or the line goes.
class CsvRecordSplitter {
 public:
  // False, with the message of csv_record_fault() in fault(), when the line
  // is not a record of `header_fields` fields.
  bool split(std::string_view line, std::size_t header_fields);
  const std::vector<std::string_view>& fields() const { return fields_; }
  const std::string& fault() const { return fault_; }

 private:
  std::vector<std::string_view> fields_;
  std::vector<std::string> unquoted_;  // the quoted fields of the last line split, their quoting undone
  std::string fault_;
};

class CsvReader {
 public:
  // Reads the header line; a file without one is an IoError.
  CsvReader(std::istream& in, std::string name);

  // Index of the column of that name (in any case): IoError naming the columns
  // there are when it is missing (column), -1 (optional_column). The names of
  // the _any forms are spellings of one column: the first found is used, and a
  // header that has two of them is an IoError.
  int column(std::string_view name) const;
  int optional_column(std::string_view name) const;
  int column_any(std::initializer_list<std::string_view> names) const;
  int optional_column_any(std::initializer_list<std::string_view> names) const;
  const std::vector<std::string>& header() const { return header_; }

  // The next record; false at the end of the file. A record with another number
  // of fields than the header is an IoError.
  bool next();

  std::string_view text(int col) const;
  // The field as a number: IoError when empty or not a number.
  double number(int col) const;
  // An empty field is nullopt; anything else must be a number.
  std::optional<double> optional_number(int col) const;

  const std::string& name() const { return name_; }
  long line_number() const { return line_no_; }
  // An IoError about the current record: "line N: <what>".
  [[noreturn]] void fail(const std::string& what) const;

 private:
  bool read_line();
  void split();

  std::istream& in_;
  std::string name_;
  std::string line_;
  long line_no_ = 0;
  std::vector<std::string> header_;
  std::vector<std::string> fields_;  // of the header
  std::size_t semicolons_ = 0;       // outside quotes, in the header
  CsvRecordSplitter record_;         // the fields of the current record
};

// Whether two column names are the same name, regardless of case (ASCII).
bool same_column_name(std::string_view a, std::string_view b);

// The hint for a file a spreadsheet saved the continental way.
inline constexpr const char* csv_save_hint = "save it comma-separated with a decimal point";

// A token as it may be shown in a message: printable, quoted, at most 40
// characters.
std::string shown_token(std::string_view token);

}  // namespace austenite
