#pragma once
// Tables of named columns in an HDF5 file, for results too large for text.
//
// Each column is one dataset at the root of the file, of 64-bit IEEE doubles
// (the numbers to the last bit) or of UTF-8 strings: fixed-size ones as wide
// as the longest, padded with zero bytes, while no text of the column is
// longer than 256 bytes, else variable-length ones (which hold no zero byte),
// all of the same length: row k of the table is element k of every dataset. The
// datasets are chunked and compressed (deflate), and grow as rows are added,
// so a writer holds only a chunk's rows at a time. The root carries the
// attribute "columns", the column names joined by commas in table order, as
// the header of the same table in CSV.
//
// In Python:
//   import h5py, pandas
//   f = h5py.File("out.h5")
//   table = pandas.DataFrame({name: f[name].asstr()[...] if f[name].dtype.kind == "O" else f[name][...]
//                             for name in f.attrs["columns"].split(",")})
//
// Errors are IoErrors naming the file as `shown`.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace austenite {

enum class ColumnKind { number, text };

struct Column {
  std::string name;
  ColumnKind kind = ColumnKind::number;
};

// Rows of a table on their way into a file: a value per column and row, kept
// column by column (numbers of number columns, texts of text columns).
class ColumnBlock {
 public:
  explicit ColumnBlock(const std::vector<Column>& columns);
  void add(std::size_t column, double value) { numbers_[slot_[column]].push_back(value); }
  void add(std::size_t column, std::string text) { texts_[slot_[column]].push_back(std::move(text)); }
  std::size_t rows() const;  // the rows of the first column
  void clear();
  // The values of a number column, and of a text column.
  const std::vector<double>& numbers(std::size_t column) const { return numbers_[slot_[column]]; }
  const std::vector<std::string>& texts(std::size_t column) const { return texts_[slot_[column]]; }

 private:
  friend class ColumnTableWriter;
  friend class ColumnTableReader;
  std::vector<ColumnKind> kinds_;  // of each column
  std::vector<std::size_t> slot_;  // index into numbers_ or texts_
  std::vector<std::vector<double>> numbers_;
  std::vector<std::vector<std::string>> texts_;
};

class ColumnTableWriter {
 public:
  // Creates `file` (truncating one that is there) with the columns, empty.
  ColumnTableWriter(const std::filesystem::path& file, std::string shown, std::vector<Column> columns);
  ~ColumnTableWriter();
  ColumnTableWriter(const ColumnTableWriter&) = delete;
  ColumnTableWriter& operator=(const ColumnTableWriter&) = delete;

  const std::vector<Column>& columns() const { return columns_; }
  // Appends the block's rows (every column must have the same number of them)
  // and empties the block.
  void append(ColumnBlock& block);
  // Writes what is held and closes the file; an IoError when that fails.
  void close();

 private:
  void flush();
  void widen(std::size_t column, std::size_t width);
  void abandon() noexcept;
  struct Handles;
  std::string shown_;
  std::vector<Column> columns_;
  std::unique_ptr<Handles> h_;
  ColumnBlock pending_;
  unsigned long long rows_ = 0;  // rows in the file
};

class ColumnTableReader {
 public:
  ColumnTableReader(const std::filesystem::path& file, std::string shown);
  ~ColumnTableReader();
  ColumnTableReader(const ColumnTableReader&) = delete;
  ColumnTableReader& operator=(const ColumnTableReader&) = delete;

  const std::vector<Column>& columns() const { return columns_; }
  unsigned long long rows() const { return rows_; }
  // Rows first to first + count (count at most rows() - first) into `block`,
  // which must be of this table's columns (their kinds too) and empty. A
  // reader holds at most 16 MiB of a column's bytes at once besides the block,
  // and refuses at its opening a column whose declared rows the file cannot
  // hold (more than deflate can have packed into its bytes), whose chunks are
  // over 64 MiB or that is stored with a filter other than deflate, shuffle or
  // a checksum: a forged size makes it read no rows that are not there.
  void read(unsigned long long first, std::size_t count, ColumnBlock& block);

 private:
  struct Handles;
  std::string shown_;
  std::vector<Column> columns_;
  std::unique_ptr<Handles> h_;
  unsigned long long rows_ = 0;
};

// The columns named by a CSV header, all of numbers (the kinds are the
// table's: a reader takes them from its datasets).
std::vector<Column> columns_of_header(const std::string& header);
// The names joined by commas: the header of the same table in CSV.
std::string joined_names(const std::vector<Column>& columns);

// Whether a results path names an HDF5 table: it ends in ".h5".
bool is_column_table_path(const std::filesystem::path& file);

}  // namespace austenite
