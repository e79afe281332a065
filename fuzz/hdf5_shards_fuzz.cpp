// The merge of morvane-batch's HDF5 shards over tables made from arbitrary
// bytes: a good shard of the batch's final columns, and a second shard whose
// every part the input decides, written through the HDF5 library (valid files
// whose content and shape are anything: the reader's own checks are what is
// tried here, not the library's parser):
//
//   the attribute "columns"   the text up to the first '|' (none when empty
//                             and byte 0 bit 0 is set), the names listed in it
//                             made as datasets, in that order
//   per dataset, 4 bytes      the kind (0 doubles, 1 fixed null-padded
//                             strings, 2 null-terminated, 3 space-padded, 4
//                             variable-length strings, 5 32-bit integers, 6 no
//                             dataset), the width of fixed strings (1 to 64),
//                             the rows written (0 to 63), and the rows
//                             declared beyond them: 0 none, 1 to 254 that
//                             many, 255 2^34 (a forged size)
//   then                      the values, taken in turn from the rest
//
// Whatever the bytes, the merge either writes the merged table, whose rows are
// those of the good shard and then the other's, or refuses with an IoError
// naming one of the files in one short printable line, leaving no merged file
// and no temporary; a reader opened on the second shard alone reads all its
// rows or refuses. The work is bounded: at most 16 datasets of at most 63
// rows, and a declared size the file does not hold is refused at opening (before
// the bound, 2^34 rows made merge run on for ever).

#include "fuzz/fuzz_support.hpp"

#include "datafiles/column_table.hpp"
#include "datafiles/io_error.hpp"
#include "datafiles/shards.hpp"
#include "studies/columns.hpp"

#include <hdf5.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using austenite::fuzzing::finding;

constexpr const char* study = "0123456789abcdef";
constexpr std::size_t good_rows = 3;

fs::path scratch(const std::string& name) { return austenite::fuzzing::scratch_dir() / name; }

// The input, read a byte or a stretch at a time; zeros once it is used up.
class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : bytes_(bytes) {}
  unsigned byte() { return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_++]) : 0u; }
  std::string text(std::size_t n) {
    const std::string_view part = bytes_.substr(std::min(at_, bytes_.size()), n);
    at_ += part.size();
    return std::string(part) + std::string(n - part.size(), '\0');
  }
  std::string_view rest_until(char end) {
    const std::size_t stop = std::min(bytes_.find(end, at_), bytes_.size());
    const std::string_view part = bytes_.substr(at_, stop - at_);
    at_ = std::min(stop + 1, bytes_.size());
    return part;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The good shard: three histories of the batch's final columns.
void write_good_shard(const fs::path& file) {
  const std::vector<austenite::Column> columns = austenite::batch_final_columns(false, false);
  austenite::ColumnTableWriter writer(file, file.string(), columns);
  austenite::ColumnBlock block(columns);
  for (std::size_t r = 0; r < good_rows; ++r) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (columns[c].kind == austenite::ColumnKind::number) block.add(c, 0.5 * static_cast<double>(r + c));
      else block.add(c, c == 0 ? "good-" + std::to_string(r) : std::string("ferrite"));
    }
  }
  writer.append(block);
  writer.close();
  austenite::write_shard_record(file, austenite::Shard{0, 2}, study);
}

// A handle closed at the end of its scope.
struct Handle {
  hid_t id;
  herr_t (*close)(hid_t);
  ~Handle() {
    if (id >= 0) close(id);
  }
};

void write_dataset(hid_t file, const std::string& name, Bytes& in) {
  const unsigned kind = in.byte() % 7;
  const std::size_t width = 1 + in.byte() % 64;
  const hsize_t rows = in.byte() % 64;
  const unsigned beyond = in.byte();
  if (kind == 6) return;
  const hsize_t declared = rows + (beyond == 255 ? hsize_t{1} << 34 : beyond);
  const hsize_t unlimited = H5S_UNLIMITED, chunk = 16;
  const Handle space{H5Screate_simple(1, &rows, &unlimited), H5Sclose};
  const Handle create{H5Pcreate(H5P_DATASET_CREATE), H5Pclose};
  H5Pset_chunk(create.id, 1, &chunk);
  H5Pset_deflate(create.id, 1);
  const Handle type{kind == 0 ? H5Tcopy(H5T_IEEE_F64LE) : kind == 5 ? H5Tcopy(H5T_STD_I32LE) : H5Tcopy(H5T_C_S1),
                    H5Tclose};
  if (kind >= 1 && kind <= 4) {
    H5Tset_size(type.id, kind == 4 ? H5T_VARIABLE : width);
    H5Tset_strpad(type.id, kind == 2 ? H5T_STR_NULLTERM : kind == 3 ? H5T_STR_SPACEPAD : H5T_STR_NULLPAD);
  }
  const Handle set{H5Dcreate2(file, name.c_str(), type.id, space.id, H5P_DEFAULT, create.id, H5P_DEFAULT), H5Dclose};
  if (set.id < 0) return;  // a name the library does not take ("", "." ...): the column is missing
  if (rows > 0) {
    if (kind == 0) {
      std::vector<double> values(rows);
      for (double& v : values) std::memcpy(&v, in.text(sizeof v).data(), sizeof v);
      H5Dwrite(set.id, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    } else if (kind == 5) {
      std::vector<std::int32_t> values(rows);
      for (std::int32_t& v : values) v = static_cast<std::int32_t>(in.byte());
      H5Dwrite(set.id, H5T_NATIVE_INT32, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    } else if (kind == 4) {
      std::vector<std::string> texts;
      std::vector<const char*> pointers;
      for (hsize_t r = 0; r < rows; ++r) texts.push_back(std::string(in.rest_until(',').substr(0, 64)));
      for (const std::string& t : texts) pointers.push_back(t.c_str());
      H5Dwrite(set.id, type.id, H5S_ALL, H5S_ALL, H5P_DEFAULT, pointers.data());
    } else {
      const std::string texts = in.text(rows * width);
      H5Dwrite(set.id, type.id, H5S_ALL, H5S_ALL, H5P_DEFAULT, texts.data());
    }
  }
  if (declared != rows) H5Dset_extent(set.id, &declared);
}

void write_fuzzed_shard(const fs::path& file, std::string_view bytes) {
  Bytes in(bytes);
  const bool no_attribute = (in.byte() & 1u) != 0;
  const std::string names(in.rest_until('|').substr(0, 512));
  {
    const Handle f{H5Fcreate(file.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), H5Fclose};
    if (f.id < 0) finding("cannot create the scratch table");
    if (!(no_attribute && names.empty())) {
      const Handle scalar{H5Screate(H5S_SCALAR), H5Sclose};
      const Handle text{H5Tcopy(H5T_C_S1), H5Tclose};
      H5Tset_size(text.id, H5T_VARIABLE);
      const Handle attribute{H5Acreate2(f.id, "columns", text.id, scalar.id, H5P_DEFAULT, H5P_DEFAULT), H5Aclose};
      const char* value = names.c_str();
      H5Awrite(attribute.id, text.id, &value);
    }
    std::vector<std::string> made;
    std::size_t from = 0;
    while (made.size() < 16) {
      const std::size_t comma = std::min(names.find(',', from), names.size());
      const std::string name = names.substr(from, comma - from);
      if (std::find(made.begin(), made.end(), name) == made.end()) {
        made.push_back(name);
        write_dataset(f.id, name, in);
      }
      if (comma == names.size()) break;
      from = comma + 1;
    }
  }
  austenite::write_shard_record(file, austenite::Shard{1, 2}, study);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made once, through the writer, which also silences the library's own
  // reports of errors (the harness's deliberate faults among them).
  static const bool made = [] {
    write_good_shard(scratch("good.h5"));
    return true;
  }();
  (void)made;
  const fs::path good = scratch("good.h5"), other = scratch("other.h5"), out = scratch("merged.h5");
  write_fuzzed_shard(other, std::string_view(reinterpret_cast<const char*>(data), size));

  unsigned long long other_rows = 0;
  bool readable = false;
  try {
    austenite::ColumnTableReader reader(other, other.string());
    austenite::ColumnBlock block(reader.columns());
    reader.read(0, static_cast<std::size_t>(reader.rows()), block);
    if (block.rows() != reader.rows() && !reader.columns().empty()) finding("rows read are not the table's");
    other_rows = reader.rows();
    readable = true;
  } catch (const austenite::IoError& e) {
    if (e.file() != other.string()) finding("the reader's error names '" + e.file() + "'");
    austenite::fuzzing::check_message(e.what());
  }

  bool merged = false;
  try {
    austenite::merge_shards(out, {other, good}, austenite::batch_tables());
    merged = true;
  } catch (const austenite::IoError& e) {
    const fs::path named = e.file();
    if (named != out && named != other && named != good && named != austenite::shard_record_path(other)) {
      finding("the merge's error names '" + e.file() + "'");
    }
    austenite::fuzzing::check_message(e.what());
  }
  if (merged) {
    if (!readable) finding("merged a shard its reader refuses");
    austenite::ColumnTableReader reader(out, out.string());
    if (reader.rows() != good_rows + other_rows) finding("the merged table has rows of its own");
  }
  std::error_code ec;
  if (!merged && fs::exists(out, ec)) finding("a refused merge left the merged file");
  for (const auto& entry : fs::directory_iterator(austenite::fuzzing::scratch_dir())) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp.") != std::string::npos) finding("left behind: " + name);
  }
  fs::remove(out, ec);
  return 0;
}
