#include "datafiles/column_table.hpp"

#include "datafiles/csv.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <hdf5.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace austenite {
namespace {

// Also the count of pending rows at which append() flushes, and the step of the copy in widen().
constexpr hsize_t chunk_rows = 65536;  // rows per chunk of each dataset
constexpr unsigned deflate_level = 4;
constexpr const char* columns_attribute = "columns";

// Texts of at most this many bytes are stored as fixed-size strings, as wide
// as the longest (the chunks compress them well); a column with a longer one
// is of variable-length strings, so that one long id does not make every row
// as wide as it: the memory and the file then grow with the texts themselves.
constexpr std::size_t widest_fixed_text = 256;
// What a reader takes on trust from a file: a chunk of at most 64 MiB (it is
// held whole when read), and no more declared bytes in a column than deflate
// (whose output is at least 1/1032 of its input) can have made of the bytes
// the column occupies in the file, so that a forged size cannot make a merge
// run on over rows that are not there.
constexpr hsize_t largest_chunk_bytes = hsize_t{64} << 20;
constexpr hsize_t deflate_largest_ratio = 1032;
// Bytes of the rows read from a column at once, whatever the rows asked for.
constexpr std::size_t read_buffer_bytes = std::size_t{16} << 20;

// HDF5 reports its errors on standard error by itself unless told not to: the
// messages here are IoErrors naming the file. Nor does it close files at the
// exit of the process: a file whose writing failed (a full disc) is closed
// here (ColumnTableWriter::abandon), and the library's own closing at exit
// would flush it again, into what is no longer there.
void quiet_library() {
  static const bool ready = [] {
    H5dont_atexit();
    return H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr) >= 0;
  }();
  (void)ready;
}

// A handle that closes itself.
class Hid {
 public:
  Hid() = default;
  Hid(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  Hid(Hid&& other) noexcept : id_(other.id_), close_(other.close_) { other.id_ = -1; }
  Hid& operator=(Hid&& other) noexcept {
    // The old handle ends up in `other` and is closed by its destructor.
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
    // Given up before the call, so the destructor does not close it again even if this fails. An
    // empty handle counts as closed.
    const hid_t id = id_;
    id_ = -1;
    return id < 0 || close_ == nullptr || close_(id) >= 0;
  }

 private:
  hid_t id_ = -1;
  herr_t (*close_)(hid_t) = nullptr;
};

// In memory a variable-length string is a char pointer, so calls with this type pass the address
// of pointers, not of characters.
Hid text_type() {
  Hid type(H5Tcopy(H5T_C_S1), H5Tclose);
  H5Tset_size(type.get(), H5T_VARIABLE);
  H5Tset_cset(type.get(), H5T_CSET_UTF8);
  return type;
}

}  // namespace

// columns_of_header() undoes this, so a name must not contain a comma.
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

// The case counts: "out.h5" is a table, "out.H5" is not.
bool is_column_table_path(const std::filesystem::path& file) { return file.extension() == ".h5"; }

ColumnBlock::ColumnBlock(const std::vector<Column>& columns) {
  for (const Column& c : columns) {
    kinds_.push_back(c.kind);
    if (c.kind == ColumnKind::number) {
      slot_.push_back(numbers_.size());
      numbers_.emplace_back();
    } else {
      slot_.push_back(texts_.size());
      texts_.emplace_back();
    }
  }
}

// Looks at one column, the first of numbers or, without any, the first of texts. Unequal lengths
// go unnoticed here; append() checks for them.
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
  // Bytes of each text column's strings: 0 not created yet, variable_width
  // once of variable-length strings.
  std::vector<std::size_t> widths;
};

namespace {

constexpr std::size_t variable_width = std::numeric_limits<std::size_t>::max();

// Strings of `width` bytes, padded with zero bytes: fixed-size elements, which
// the chunks compress (a variable-length string lives outside them).
Hid fixed_text_type(std::size_t width) {
  Hid type(H5Tcopy(H5T_C_S1), H5Tclose);
  // HDF5 refuses a string type of size 0, hence at least one byte.
  H5Tset_size(type.get(), std::max<std::size_t>(width, 1));
  H5Tset_strpad(type.get(), H5T_STR_NULLPAD);
  H5Tset_cset(type.get(), H5T_CSET_UTF8);
  return type;
}

Hid column_text_type(std::size_t width) { return width == variable_width ? text_type() : fixed_text_type(width); }

Hid create_column(hid_t file, const std::string& name, hid_t type, hsize_t rows) {
  // The unlimited maximum lets flush() extend the dataset. HDF5 requires a chunked layout for that
  // and for the filters below, so the chunk size cannot be left out.
  const hsize_t unlimited = H5S_UNLIMITED;
  const Hid space(H5Screate_simple(1, &rows, &unlimited), H5Sclose);
  // The same bytes for the same rows: no times of creation in the file.
  const Hid create(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
  H5Pset_chunk(create.get(), 1, &chunk_rows);
  H5Pset_obj_track_times(create.get(), false);
  // Filters run in the order they are added: shuffle first groups bytes of equal position, which
  // deflate then packs better.
  H5Pset_shuffle(create.get());
  H5Pset_deflate(create.get(), deflate_level);
  return Hid(H5Dcreate2(file, name.c_str(), type, space.get(), H5P_DEFAULT, create.get(), H5P_DEFAULT), H5Dclose);
}

// The texts as the pointers a variable-length string column is written from.
// A zero byte ends such a string: a text with one in it is refused rather
// than cut.
std::vector<const char*> text_pointers(const std::vector<std::string>& texts, const std::string& shown,
                                       const std::string& column) {
  std::vector<const char*> pointers;
  pointers.reserve(texts.size());
  for (const std::string& t : texts) {
    if (t.find('\0') != std::string::npos) {
      throw IoError(shown, "column " + column + ": a text of more than " + std::to_string(widest_fixed_text) +
                               " bytes in the column, and one with a zero byte in it, cannot be held together");
    }
    pointers.push_back(t.c_str());
  }
  return pointers;
}

// A fixed-size string of the file as the text it holds: the padding dropped,
// and nothing else (a zero byte within a null-padded string is the text's).
std::string fixed_text(const char* t, std::size_t width, H5T_str_t pad) {
  const char* end = t + width;
  if (pad == H5T_STR_NULLTERM) {
    end = std::find(t, end, '\0');
  } else {
    const char padding = pad == H5T_STR_SPACEPAD ? ' ' : '\0';
    while (end > t && end[-1] == padding) --end;
  }
  return std::string(t, end);
}

}  // namespace

ColumnTableWriter::ColumnTableWriter(const std::filesystem::path& file, std::string shown, std::vector<Column> columns)
    : shown_(std::move(shown)), columns_(std::move(columns)), h_(std::make_unique<Handles>()), pending_(columns_) {
  quiet_library();
  {
    // Closing the file closes what is open in it: an abandoned table leaves
    // nothing of it behind in the library.
    const Hid access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    H5Pset_fclose_degree(access.get(), H5F_CLOSE_STRONG);
    h_->file = Hid(H5Fcreate(file.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access.get()), H5Fclose);
  }
  if (!h_->file.ok()) throw IoError(shown_, "cannot be created as an HDF5 file");
  try {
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
  } catch (...) {
    abandon();
    throw;
  }
}

ColumnTableWriter::~ColumnTableWriter() { abandon(); }

// A table not closed whole (a failure, an exception) is closed all the same,
// what the library still writes of it sent into an anonymous file in memory
// (the library's caches: a few MiB) in place of the file's own descriptor:
// the library would otherwise go on flushing into a full disc, fail to close
// the file and keep it open. The file itself is left incomplete, for its
// caller to remove (it is an AtomicFile's temporary). Where even that cannot
// be written (a limit on the size of any file), the file stays open in the
// library, which, told not to close files at exit, lets the process end
// cleanly.
void ColumnTableWriter::abandon() noexcept {
  if (!h_ || !h_->file.ok()) return;
  void* handle = nullptr;
  if (H5Fget_vfd_handle(h_->file.get(), H5P_DEFAULT, &handle) >= 0 && handle != nullptr) {
    const int elsewhere = ::memfd_create("abandoned-table", MFD_CLOEXEC);
    if (elsewhere >= 0) {
      ::dup2(elsewhere, *static_cast<int*>(handle));
      ::close(elsewhere);
    }
  }
  for (Hid& set : h_->datasets) set.close();
  h_->file.close();
}

// The lengths are checked before any row is taken over, so a refused block leaves both sides as
// they were. The block must have the writer's column kinds in the same order, as rows move slot by
// slot.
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
  // Blocks are not split: of two blocks of 40000 rows the first stays pending, the second makes
  // 80000, and these are written together.
  if (pending_.rows() >= chunk_rows) flush();
}

// A text column whose strings need `width` bytes: created at its first rows
// with the width of the longest of them; a longer string later copies the
// column into one twice as wide (or as wide as the string) in its place, a
// chunk of rows at a time; past widest_fixed_text, into one of variable-length
// strings, which no later text widens.
void ColumnTableWriter::widen(std::size_t c, std::size_t width) {
  std::size_t& have = h_->widths[c];
  if (have == variable_width || width <= have) return;
  std::size_t wider = have == 0 ? std::max<std::size_t>(width, 1) : std::max(width, 2 * have);
  if (wider > widest_fixed_text) wider = variable_width;
  const Hid type = column_text_type(wider);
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
  const Hid narrow = fixed_text_type(have);
  std::vector<char> buffer;
  std::vector<std::string> texts;
  for (hsize_t first = 0; ok && first < rows_; first += chunk_rows) {
    const hsize_t count = std::min<hsize_t>(chunk_rows, rows_ - first);
    const Hid memory(H5Screate_simple(1, &count, nullptr), H5Sclose);
    const Hid from(H5Dget_space(h_->datasets[c].get()), H5Sclose);
    const Hid to(H5Dget_space(copy.get()), H5Sclose);
    ok = H5Sselect_hyperslab(from.get(), H5S_SELECT_SET, &first, nullptr, &count, nullptr) >= 0 &&
         H5Sselect_hyperslab(to.get(), H5S_SELECT_SET, &first, nullptr, &count, nullptr) >= 0;
    if (ok && wider != variable_width) {
      buffer.assign(count * wider, '\0');
      ok = H5Dread(h_->datasets[c].get(), type.get(), memory.get(), from.get(), H5P_DEFAULT, buffer.data()) >= 0 &&
           H5Dwrite(copy.get(), type.get(), memory.get(), to.get(), H5P_DEFAULT, buffer.data()) >= 0;
    } else if (ok) {
      buffer.assign(count * have, '\0');
      ok = H5Dread(h_->datasets[c].get(), narrow.get(), memory.get(), from.get(), H5P_DEFAULT, buffer.data()) >= 0;
      texts.clear();
      for (hsize_t k = 0; ok && k < count; ++k) texts.push_back(fixed_text(buffer.data() + k * have, have, H5T_STR_NULLPAD));
      if (ok) {
        const std::vector<const char*> pointers = text_pointers(texts, shown_, name);
        ok = H5Dwrite(copy.get(), type.get(), memory.get(), to.get(), H5P_DEFAULT, pointers.data()) >= 0;
      }
    }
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
    } else if (ok && h_->widths[c] == variable_width) {
      const std::vector<const char*> pointers = text_pointers(pending_.texts(c), shown_, columns_[c].name);
      const Hid type = text_type();
      ok = H5Dwrite(set, type.get(), memory.get(), file_space.get(), H5P_DEFAULT, pointers.data()) >= 0;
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
  ok = ok && H5Fflush(h_->file.get(), H5F_SCOPE_GLOBAL) >= 0 && h_->file.close();
  if (!ok) {
    abandon();
    throw IoError(shown_, "cannot be written to the end: is the disc full?");
  }
}

struct ColumnTableReader::Handles {
  Hid file;
  std::vector<Hid> datasets;
  Hid text;
};

namespace {

// Why a column of `rows` elements of `element_bytes` cannot be what its
// dataset `set` says, or nothing: its chunks too large to be held, a filter
// other than those the writer uses, or more bytes declared than the file
// holds for it (see deflate_largest_ratio).
std::string column_size_problem(hid_t set, hsize_t rows, hsize_t element_bytes) {
  const Hid create(H5Dget_create_plist(set), H5Pclose);
  if (!create.ok()) return "cannot be read";
  if (H5Pget_layout(create.get()) == H5D_CHUNKED) {
    hsize_t chunk = 0;
    if (H5Pget_chunk(create.get(), 1, &chunk) != 1 || chunk == 0) return "has chunks of no rows";
    if (chunk > largest_chunk_bytes / std::max<hsize_t>(element_bytes, 1)) {
      return "has chunks of " + std::to_string(chunk) + " rows of " + std::to_string(element_bytes) +
             " bytes, more than the " + std::to_string(largest_chunk_bytes >> 20) + " MiB a reader holds at once";
    }
  }
  const int filters = H5Pget_nfilters(create.get());
  for (int k = 0; k < filters; ++k) {
    unsigned flags = 0;
    std::size_t values = 0;
    const H5Z_filter_t filter = H5Pget_filter2(create.get(), static_cast<unsigned>(k), &flags, &values, nullptr, 0,
                                               nullptr, nullptr);
    if (filter != H5Z_FILTER_DEFLATE && filter != H5Z_FILTER_SHUFFLE && filter != H5Z_FILTER_FLETCHER32) {
      return "is stored with a filter (" + std::to_string(filter) + ") other than deflate and shuffle";
    }
  }
  const hsize_t stored = H5Dget_storage_size(set);
  const hsize_t most_rows = (stored * deflate_largest_ratio + 4096) / std::max<hsize_t>(element_bytes, 1);
  if (rows > most_rows) {
    return "declares " + std::to_string(rows) + " rows but holds " + std::to_string(stored) +
           " bytes of them: not so many rows";
  }
  return {};
}

}  // namespace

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
    const Hid attribute_type(attribute.ok() ? H5Aget_type(attribute.get()) : -1, H5Tclose);
    if (!attribute.ok() || H5Tget_class(attribute_type.get()) != H5T_STRING ||
        H5Tis_variable_str(attribute_type.get()) <= 0 || H5Aread(attribute.get(), h_->text.get(), &text) < 0 ||
        text == nullptr) {
      throw IoError(shown_, "has no list of columns (the attribute \"columns\"): not a table of results");
    }
    names = text;
    H5free_memory(text);
  }
  columns_ = columns_of_header(names);  // the kinds as the datasets say, below
  bool first = true;
  for (Column& c : columns_) {
    Hid set(H5Dopen2(h_->file.get(), c.name.c_str(), H5P_DEFAULT), H5Dclose);
    if (!set.ok()) throw IoError(shown_, "lists the column " + shown_token(c.name) + " but has no dataset of that name");
    const Hid type(H5Dget_type(set.get()), H5Tclose);
    const H5T_class_t type_class = H5Tget_class(type.get());
    hsize_t element_bytes = 8;
    if (type_class == H5T_STRING) {
      c.kind = ColumnKind::text;
      // A variable-length string's element in the chunks is a reference into
      // the file's heap, 16 bytes.
      element_bytes = H5Tis_variable_str(type.get()) > 0 ? 16 : H5Tget_size(type.get());
    } else if (type_class == H5T_FLOAT) {
      c.kind = ColumnKind::number;
      element_bytes = H5Tget_size(type.get());
    } else {
      throw IoError(shown_, "column " + shown_token(c.name) + " is neither of numbers nor of texts");
    }
    const Hid space(H5Dget_space(set.get()), H5Sclose);
    hsize_t rows = 0;
    if (!space.ok() || H5Sget_simple_extent_ndims(space.get()) != 1 ||
        H5Sget_simple_extent_dims(space.get(), &rows, nullptr) < 0) {
      throw IoError(shown_, "column " + shown_token(c.name) + " is not a list of values");
    }
    if (const std::string problem = column_size_problem(set.get(), rows, element_bytes); !problem.empty()) {
      throw IoError(shown_, "column " + shown_token(c.name) + " " + problem);
    }
    if (first) rows_ = rows;
    if (rows != rows_) {
      throw IoError(shown_, "column " + shown_token(c.name) + " has " + std::to_string(rows) + " rows where " +
                                shown_token(columns_[0].name) +
                                " has " + std::to_string(rows_) + ": cut short?");
    }
    first = false;
    h_->datasets.push_back(std::move(set));
  }
}

ColumnTableReader::~ColumnTableReader() = default;

void ColumnTableReader::read(unsigned long long first, std::size_t count, ColumnBlock& block) {
  if (first + count > rows_) throw std::logic_error("rows past the end of a table");
  if (block.kinds_.size() != columns_.size()) throw std::logic_error("a block of other columns than the table's");
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (block.kinds_[c] != columns_[c].kind) throw std::logic_error("a block of other columns than the table's");
  }
  std::vector<char*> texts;
  std::vector<char> buffer;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const hid_t set = h_->datasets[c].get();
    const std::size_t slot = block.slot_[c];
    const Hid file_type(H5Dget_type(set), H5Tclose);
    const bool variable = columns_[c].kind == ColumnKind::text && H5Tis_variable_str(file_type.get()) > 0;
    const std::size_t width = columns_[c].kind == ColumnKind::text && !variable ? H5Tget_size(file_type.get()) : 8;
    const H5T_str_t pad = columns_[c].kind == ColumnKind::text && !variable ? H5Tget_strpad(file_type.get())
                                                                             : H5T_STR_NULLPAD;
    // The rows in parts of at most read_buffer_bytes, however wide a string is.
    const std::size_t part = std::max<std::size_t>(1, read_buffer_bytes / std::max<std::size_t>(width, 16));
    bool ok = width > 0;
    if (columns_[c].kind == ColumnKind::number) block.numbers_[slot].resize(count);
    for (std::size_t done = 0; ok && done < count; done += part) {
      const hsize_t start = first + done, n = std::min(part, count - done);
      const Hid memory(H5Screate_simple(1, &n, nullptr), H5Sclose);
      const Hid file_space(H5Dget_space(set), H5Sclose);
      ok = file_space.ok() && H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, &start, nullptr, &n, nullptr) >= 0;
      if (ok && columns_[c].kind == ColumnKind::number) {
        ok = H5Dread(set, H5T_NATIVE_DOUBLE, memory.get(), file_space.get(), H5P_DEFAULT,
                     block.numbers_[slot].data() + done) >= 0;
      } else if (ok && variable) {
        auto& to = block.texts_[slot];
        texts.assign(n, nullptr);
        ok = H5Dread(set, h_->text.get(), memory.get(), file_space.get(), H5P_DEFAULT, texts.data()) >= 0;
        if (ok) {
          for (char* t : texts) to.emplace_back(t == nullptr ? "" : t);
          H5Dvlen_reclaim(h_->text.get(), memory.get(), H5P_DEFAULT, texts.data());
        }
      } else if (ok) {
        // Fixed-size strings: each element its width, padded as its type says.
        auto& to = block.texts_[slot];
        buffer.resize(n * width);
        const Hid type = fixed_text_type(width);
        H5Tset_strpad(type.get(), pad);
        ok = H5Dread(set, type.get(), memory.get(), file_space.get(), H5P_DEFAULT, buffer.data()) >= 0;
        for (std::size_t k = 0; ok && k < n; ++k) to.push_back(fixed_text(buffer.data() + k * width, width, pad));
      }
    }
    if (!ok) throw IoError(shown_, "cannot be read (column " + shown_token(columns_[c].name) + ")");
  }
}

}  // namespace austenite
