#include "datafiles/column_table.hpp"

#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"

#include <hdf5.h>

#include <algorithm>
#include <stdexcept>

namespace austenite {
namespace {

constexpr hsize_t chunk_rows = 65536;  // rows per chunk of each dataset
constexpr unsigned deflate_level = 4;
constexpr const char* columns_attribute = "columns";

// HDF5 reports its errors on standard error by itself unless told not to: the
// messages here are IoErrors naming the file.
void quiet_library() { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); }

// A handle that closes itself.
class Hid {
 public:
  Hid() = default;
  Hid(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  Hid(Hid&& other) noexcept : id_(other.id_), close_(other.close_) { other.id_ = -1; }
  Hid& operator=(Hid&& other) noexcept {
    std::swap(id_, other.id_);
    std::swap(close_, other.close_);
    return *this;
  }
  ~Hid() {
    if (id_ >= 0 && close_ != nullptr) close_(id_);
  }
  hid_t get() const { return id_; }
  bool ok() const { return id_ >= 0; }
  // Closes now; false when the library says it failed.
  bool close() {
    const hid_t id = id_;
    id_ = -1;
    return id < 0 || close_ == nullptr || close_(id) >= 0;
  }

 private:
  hid_t id_ = -1;
  herr_t (*close_)(hid_t) = nullptr;
};

Hid text_type() {
  Hid type(H5Tcopy(H5T_C_S1), H5Tclose);
  H5Tset_size(type.get(), H5T_VARIABLE);
  H5Tset_cset(type.get(), H5T_CSET_UTF8);
  return type;
}

}  // namespace

std::string joined_names(const std::vector<Column>& columns) {
  std::string text;
  for (const Column& c : columns) text += (text.empty() ? "" : ",") + c.name;
  return text;
}

std::vector<Column> columns_of_header(const std::string& header) {
  std::vector<Column> columns;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = header.find(',', from);
    columns.push_back({header.substr(from, comma - from), ColumnKind::number});
    if (comma == std::string::npos) return columns;
    from = comma + 1;
  }
}

bool is_column_table_path(const std::filesystem::path& file) { return file.extension() == ".h5"; }

ColumnBlock::ColumnBlock(const std::vector<Column>& columns) {
  for (const Column& c : columns) {
    if (c.kind == ColumnKind::number) {
      slot_.push_back(numbers_.size());
      numbers_.emplace_back();
    } else {
      slot_.push_back(texts_.size());
      texts_.emplace_back();
    }
  }
}

std::size_t ColumnBlock::rows() const {
  if (!numbers_.empty()) return numbers_.front().size();
  return texts_.empty() ? 0 : texts_.front().size();
}

void ColumnBlock::clear() {
  for (auto& n : numbers_) n.clear();
  for (auto& t : texts_) t.clear();
}

struct ColumnTableWriter::Handles {
  Hid file;
  std::vector<Hid> datasets;  // of the number columns from the start, of the texts from their first rows
  std::vector<std::size_t> widths;  // bytes of each text column's strings (0: not created yet)
};

namespace {

// Strings of `width` bytes, padded with zero bytes: fixed-size elements, which
// the chunks compress (a variable-length string lives outside them).
Hid fixed_text_type(std::size_t width) {
  Hid type(H5Tcopy(H5T_C_S1), H5Tclose);
  H5Tset_size(type.get(), std::max<std::size_t>(width, 1));
  H5Tset_strpad(type.get(), H5T_STR_NULLPAD);
  H5Tset_cset(type.get(), H5T_CSET_UTF8);
  return type;
}

Hid create_column(hid_t file, const std::string& name, hid_t type, hsize_t rows) {
  const hsize_t unlimited = H5S_UNLIMITED;
  const Hid space(H5Screate_simple(1, &rows, &unlimited), H5Sclose);
  // The same bytes for the same rows: no times of creation in the file.
  const Hid create(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
  H5Pset_chunk(create.get(), 1, &chunk_rows);
  H5Pset_obj_track_times(create.get(), false);
  H5Pset_shuffle(create.get());
  H5Pset_deflate(create.get(), deflate_level);
  return Hid(H5Dcreate2(file, name.c_str(), type, space.get(), H5P_DEFAULT, create.get(), H5P_DEFAULT), H5Dclose);
}

}  // namespace

ColumnTableWriter::ColumnTableWriter(const std::filesystem::path& file, std::string shown, std::vector<Column> columns)
    : shown_(std::move(shown)), columns_(std::move(columns)), h_(std::make_unique<Handles>()), pending_(columns_) {
  quiet_library();
  h_->file = Hid(H5Fcreate(file.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), H5Fclose);
  if (!h_->file.ok()) throw IoError(shown_, "cannot be created as an HDF5 file");
  h_->datasets.resize(columns_.size());
  h_->widths.assign(columns_.size(), 0);
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c].kind != ColumnKind::number) continue;
    h_->datasets[c] = create_column(h_->file.get(), columns_[c].name, H5T_IEEE_F64LE, 0);
    if (!h_->datasets[c].ok()) throw IoError(shown_, "cannot hold the column " + columns_[c].name);
  }
  const std::string names = joined_names(columns_);
  const char* text = names.c_str();
  const Hid scalar(H5Screate(H5S_SCALAR), H5Sclose);
  const Hid names_type = text_type();
  const Hid attribute(H5Acreate2(h_->file.get(), columns_attribute, names_type.get(), scalar.get(), H5P_DEFAULT,
                                 H5P_DEFAULT),
                      H5Aclose);
  if (!attribute.ok() || H5Awrite(attribute.get(), names_type.get(), &text) < 0) {
    throw IoError(shown_, "cannot hold the list of its columns");
  }
}

ColumnTableWriter::~ColumnTableWriter() = default;

void ColumnTableWriter::append(ColumnBlock& block) {
  const std::size_t rows = block.rows();
  for (const auto& n : block.numbers_) {
    if (n.size() != rows) throw std::logic_error("the columns of a block have rows of their own");
  }
  for (const auto& t : block.texts_) {
    if (t.size() != rows) throw std::logic_error("the columns of a block have rows of their own");
  }
  for (std::size_t k = 0; k < block.numbers_.size(); ++k) {
    auto& to = pending_.numbers_[k];
    to.insert(to.end(), block.numbers_[k].begin(), block.numbers_[k].end());
  }
  for (std::size_t k = 0; k < block.texts_.size(); ++k) {
    auto& to = pending_.texts_[k];
    std::move(block.texts_[k].begin(), block.texts_[k].end(), std::back_inserter(to));
  }
  block.clear();
  if (pending_.rows() >= chunk_rows) flush();
}

// A text column whose strings need `width` bytes: created at its first rows
// with the width of the longest of them; a longer string later copies the
// column into one twice as wide (or as wide as the string) in its place.
void ColumnTableWriter::widen(std::size_t c, std::size_t width) {
  std::size_t& have = h_->widths[c];
  if (width <= have) return;
  const std::size_t wider = have == 0 ? std::max<std::size_t>(width, 1) : std::max(width, 2 * have);
  const Hid type = fixed_text_type(wider);
  const std::string& name = columns_[c].name;
  if (have == 0) {
    h_->datasets[c] = create_column(h_->file.get(), name, type.get(), rows_);
    if (!h_->datasets[c].ok()) throw IoError(shown_, "cannot hold the column " + name);
    have = wider;
    return;
  }
  const std::string widening = name + ".widening";
  Hid copy = create_column(h_->file.get(), widening, type.get(), rows_);
  bool ok = copy.ok();
  std::vector<char> buffer;
  for (hsize_t first = 0; ok && first < rows_; first += chunk_rows) {
    const hsize_t count = std::min<hsize_t>(chunk_rows, rows_ - first);
    buffer.assign(count * wider, '\0');
    const Hid memory(H5Screate_simple(1, &count, nullptr), H5Sclose);
    const Hid from(H5Dget_space(h_->datasets[c].get()), H5Sclose);
    const Hid to(H5Dget_space(copy.get()), H5Sclose);
    ok = H5Sselect_hyperslab(from.get(), H5S_SELECT_SET, &first, nullptr, &count, nullptr) >= 0 &&
         H5Sselect_hyperslab(to.get(), H5S_SELECT_SET, &first, nullptr, &count, nullptr) >= 0 &&
         H5Dread(h_->datasets[c].get(), type.get(), memory.get(), from.get(), H5P_DEFAULT, buffer.data()) >= 0 &&
         H5Dwrite(copy.get(), type.get(), memory.get(), to.get(), H5P_DEFAULT, buffer.data()) >= 0;
  }
  ok = ok && h_->datasets[c].close() && H5Ldelete(h_->file.get(), name.c_str(), H5P_DEFAULT) >= 0 &&
       H5Lmove(h_->file.get(), widening.c_str(), h_->file.get(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT) >= 0;
  if (!ok) throw IoError(shown_, "cannot widen the column " + name + ": is the disc full?");
  h_->datasets[c] = std::move(copy);
  have = wider;
}

void ColumnTableWriter::flush() {
  const hsize_t count = pending_.rows();
  if (!h_->file.ok()) return;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c].kind != ColumnKind::text) continue;
    std::size_t width = 1;
    for (const std::string& t : pending_.texts(c)) width = std::max(width, t.size());
    widen(c, width);
  }
  if (count == 0) return;
  const hsize_t start = rows_;
  const hsize_t size = rows_ + count;
  const Hid memory(H5Screate_simple(1, &count, nullptr), H5Sclose);
  std::vector<char> texts;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const hid_t set = h_->datasets[c].get();
    bool ok = H5Dset_extent(set, &size) >= 0;
    const Hid file_space(H5Dget_space(set), H5Sclose);
    ok = ok && file_space.ok() &&
         H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, &start, nullptr, &count, nullptr) >= 0;
    if (ok && columns_[c].kind == ColumnKind::number) {
      ok = H5Dwrite(set, H5T_NATIVE_DOUBLE, memory.get(), file_space.get(), H5P_DEFAULT, pending_.numbers(c).data()) >=
           0;
    } else if (ok) {
      const std::size_t width = h_->widths[c];
      texts.assign(count * width, '\0');
      std::size_t at = 0;
      for (const std::string& t : pending_.texts(c)) {
        std::copy(t.begin(), t.end(), texts.begin() + static_cast<std::ptrdiff_t>(at));
        at += width;
      }
      const Hid type = fixed_text_type(width);
      ok = H5Dwrite(set, type.get(), memory.get(), file_space.get(), H5P_DEFAULT, texts.data()) >= 0;
    }
    if (!ok) throw IoError(shown_, "cannot be written (column " + columns_[c].name + "): is the disc full?");
  }
  rows_ = size;
  pending_.clear();
}

void ColumnTableWriter::close() {
  flush();
  bool ok = true;
  for (Hid& set : h_->datasets) ok = set.close() && ok;
  ok = (H5Fflush(h_->file.get(), H5F_SCOPE_GLOBAL) >= 0) && ok;
  ok = h_->file.close() && ok;
  if (!ok) throw IoError(shown_, "cannot be written to the end: is the disc full?");
}

struct ColumnTableReader::Handles {
  Hid file;
  std::vector<Hid> datasets;
  Hid text;
};

ColumnTableReader::ColumnTableReader(const std::filesystem::path& file, std::string shown)
    : shown_(std::move(shown)), h_(std::make_unique<Handles>()) {
  quiet_library();
  open_input(file, shown_);  // a missing or unreadable file, said as for any input
  if (H5Fis_hdf5(file.c_str()) <= 0) throw IoError(shown_, "is not an HDF5 file");
  h_->file = Hid(H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  if (!h_->file.ok()) throw IoError(shown_, "cannot be opened as an HDF5 file");
  h_->text = text_type();
  std::string names;
  {
    const Hid attribute(H5Aopen(h_->file.get(), columns_attribute, H5P_DEFAULT), H5Aclose);
    char* text = nullptr;
    if (!attribute.ok() || H5Aread(attribute.get(), h_->text.get(), &text) < 0 || text == nullptr) {
      throw IoError(shown_, "has no list of columns (the attribute \"columns\"): not a table of results");
    }
    names = text;
    H5free_memory(text);
  }
  columns_ = columns_of_header(names);  // the kinds as the datasets say, below
  bool first = true;
  for (Column& c : columns_) {
    Hid set(H5Dopen2(h_->file.get(), c.name.c_str(), H5P_DEFAULT), H5Dclose);
    if (!set.ok()) throw IoError(shown_, "lists the column " + c.name + " but has no dataset of that name");
    const Hid type(H5Dget_type(set.get()), H5Tclose);
    const H5T_class_t type_class = H5Tget_class(type.get());
    if (type_class == H5T_STRING) {
      c.kind = ColumnKind::text;
    } else if (type_class == H5T_FLOAT) {
      c.kind = ColumnKind::number;
    } else {
      throw IoError(shown_, "column " + c.name + " is neither of numbers nor of texts");
    }
    const Hid space(H5Dget_space(set.get()), H5Sclose);
    hsize_t rows = 0;
    if (!space.ok() || H5Sget_simple_extent_ndims(space.get()) != 1 ||
        H5Sget_simple_extent_dims(space.get(), &rows, nullptr) < 0) {
      throw IoError(shown_, "column " + c.name + " is not a list of values");
    }
    if (first) rows_ = rows;
    if (rows != rows_) {
      throw IoError(shown_, "column " + c.name + " has " + std::to_string(rows) + " rows where " + columns_[0].name +
                                " has " + std::to_string(rows_) + ": cut short?");
    }
    first = false;
    h_->datasets.push_back(std::move(set));
  }
}

ColumnTableReader::~ColumnTableReader() = default;

void ColumnTableReader::read(unsigned long long first, std::size_t count, ColumnBlock& block) {
  if (first + count > rows_) throw std::logic_error("rows past the end of a table");
  const hsize_t start = first, n = count;
  const Hid memory(H5Screate_simple(1, &n, nullptr), H5Sclose);
  std::vector<char*> texts;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const hid_t set = h_->datasets[c].get();
    const Hid file_space(H5Dget_space(set), H5Sclose);
    bool ok = file_space.ok() &&
              H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, &start, nullptr, &n, nullptr) >= 0;
    const std::size_t slot = block.slot_[c];
    if (ok && columns_[c].kind == ColumnKind::number) {
      auto& to = block.numbers_[slot];
      to.resize(count);
      ok = H5Dread(set, H5T_NATIVE_DOUBLE, memory.get(), file_space.get(), H5P_DEFAULT, to.data()) >= 0;
    } else if (ok) {
      auto& to = block.texts_[slot];
      const Hid file_type(H5Dget_type(set), H5Tclose);
      if (H5Tis_variable_str(file_type.get()) > 0) {
        texts.assign(count, nullptr);
        ok = H5Dread(set, h_->text.get(), memory.get(), file_space.get(), H5P_DEFAULT, texts.data()) >= 0;
        if (ok) {
          for (char* t : texts) to.emplace_back(t == nullptr ? "" : t);
          H5Dvlen_reclaim(h_->text.get(), memory.get(), H5P_DEFAULT, texts.data());
        }
      } else {
        // Fixed-size strings: each element its width, padded with zero bytes.
        const std::size_t width = H5Tget_size(file_type.get());
        std::vector<char> buffer(count * width);
        const Hid type = fixed_text_type(width);
        ok = width > 0 && H5Dread(set, type.get(), memory.get(), file_space.get(), H5P_DEFAULT, buffer.data()) >= 0;
        for (std::size_t k = 0; ok && k < count; ++k) {
          const char* t = buffer.data() + k * width;
          to.emplace_back(t, static_cast<std::size_t>(std::find(t, t + width, '\0') - t));
        }
      }
    }
    if (!ok) throw IoError(shown_, "cannot be read (column " + columns_[c].name + ")");
  }
}

}  // namespace austenite
