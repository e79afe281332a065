// Tables of columns in HDF5: texts as they were written (a zero byte within
// one too), long ids stored by their own length, a forged or mistaken shard
// refused by merge with a message, and a table whose writing fails on a full
// disc closed and left to its caller.

#include "datafiles/column_table.hpp"
#include "datafiles/io_error.hpp"
#include "datafiles/shards.hpp"
#include "studies/columns.hpp"

#include "tests/support/scratch.hpp"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

namespace austenite::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<Column> final_table = batch_final_columns(false, false);

// A final table of `ids`, every number its row's place.
void write_final(const fs::path& file, const std::vector<std::string>& ids,
                 const std::vector<Column>& columns = final_table) {
  ColumnTableWriter writer(file, file.string(), columns);
  ColumnBlock block(columns);
  for (std::size_t r = 0; r < ids.size(); ++r) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (columns[c].kind == ColumnKind::number) block.add(c, static_cast<double>(r));
      else block.add(c, c == 0 ? ids[r] : std::string("ferrite"));
    }
    if (block.rows() == 1000) writer.append(block);
  }
  writer.append(block);
  writer.close();
}

std::vector<std::string> read_ids(const fs::path& file) {
  ColumnTableReader reader(file, file.string());
  ColumnBlock block(reader.columns());
  reader.read(0, static_cast<std::size_t>(reader.rows()), block);
  return block.texts(0);
}

// Whether the dataset `name` of `file` is of variable-length strings.
bool variable_length(const fs::path& file, const char* name) {
  const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  const hid_t set = H5Dopen2(f, name, H5P_DEFAULT);
  const hid_t type = H5Dget_type(set);
  const bool variable = H5Tis_variable_str(type) > 0;
  H5Tclose(type);
  H5Dclose(set);
  H5Fclose(f);
  return variable;
}

TEST(ColumnTable, TextsComeBackAsWritten) {
  ScratchDir dir;
  // A zero byte within a fixed-size id is the id's; a long id makes the
  // column one of variable-length strings, with every id as it was.
  const std::vector<std::string> fixed{std::string("a\0b", 3), "node-2", std::string(256, 'x')};
  write_final(dir.file("fixed.h5"), fixed);
  EXPECT_EQ(read_ids(dir.file("fixed.h5")), fixed);
  EXPECT_FALSE(variable_length(dir.file("fixed.h5"), "id"));

  std::vector<std::string> ids;
  for (int k = 0; k < 70000; ++k) ids.push_back(std::string(1, 'c').append(std::to_string(k)));
  ids[66000] = std::string(8192, 'L');  // past the first chunk of rows: the column is copied
  write_final(dir.file("long.h5"), ids);
  EXPECT_EQ(read_ids(dir.file("long.h5")), ids);
  EXPECT_TRUE(variable_length(dir.file("long.h5"), "id"));
  EXPECT_LT(fs::file_size(dir.file("long.h5")), fs::file_size(dir.file("fixed.h5")) + (std::size_t{4} << 20));

  // Among long ones, a zero byte cannot be held: refused, not cut.
  EXPECT_THROW(write_final(dir.file("zero.h5"), {std::string(300, 'y'), std::string("p\0q", 3)}), IoError);
}

// A shard of HDF5 as merge would take it: the table and its record.
void shard(const fs::path& file, const std::vector<std::string>& ids, long k, long n,
           const std::vector<Column>& columns = final_table) {
  write_final(file, ids, columns);
  write_shard_record(file, Shard{k, n}, "0123456789abcdef");
}

void expect_refused(const fs::path& out, const std::vector<fs::path>& shards, const std::string& says) {
  try {
    merge_shards(out, shards, batch_tables());
    ADD_FAILURE() << "merged";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
  }
  for (const auto& entry : fs::directory_iterator(out.parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
  }
  EXPECT_FALSE(fs::exists(out));
}

TEST(ColumnTable, MergeRefusesTablesThatAreNoBatchs) {
  ScratchDir dir;
  shard(dir.file("p0.h5"), {"a", "b"}, 0, 2);
  // A column of numbers held as texts.
  std::vector<Column> texts = final_table;
  texts[1].kind = ColumnKind::text;
  shard(dir.file("p1.h5"), {"c"}, 1, 2, texts);
  expect_refused(dir.file("out.h5"), {dir.file("p0.h5"), dir.file("p1.h5")},
                 "column end_time_s holds texts where a batch's results have numbers");

  // A shard that declares 2^34 rows it does not hold.
  shard(dir.file("q1.h5"), {"c"}, 1, 2);
  {
    const hid_t f = H5Fopen(dir.file("q1.h5").c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    const hsize_t rows = hsize_t{1} << 34;
    for (const Column& c : final_table) {
      const hid_t set = H5Dopen2(f, c.name.c_str(), H5P_DEFAULT);
      ASSERT_GE(H5Dset_extent(set, &rows), 0);
      H5Dclose(set);
    }
    H5Fclose(f);
  }
  write_shard_record(dir.file("q1.h5"), Shard{1, 2}, "0123456789abcdef");
  expect_refused(dir.file("out.h5"), {dir.file("p0.h5"), dir.file("q1.h5")}, "declares 17179869184 rows");
}

// An id in two shards is refused, named with the place it was first met (the
// digests of the ids met are confirmed by reading the shards again), in
// tables and in CSV alike; ids alike but for one byte are not one id.
TEST(ColumnTable, MergeFindsAnIdInTwoShards) {
  ScratchDir dir;
  shard(dir.file("p0.h5"), {"a", "b", "ab"}, 0, 2);
  shard(dir.file("p1.h5"), {"c", "ba", "b"}, 1, 2);
  expect_refused(dir.file("out.h5"), {dir.file("p0.h5"), dir.file("p1.h5")},
                 "p1.h5: row 3: id 'b' was met before, in " + dir.file("p0.h5").string() + " from row 2");
  const std::string header = batch_final_header() + "\n";
  const std::string row = ",10,900,1,0,0,ferrite\n";
  dir.write("q0.csv", header + "a" + row + "b" + row + "ab" + row);
  dir.write("q1.csv", header + "c" + row + "ba" + row + "\"b\"" + row);
  write_shard_record(dir.file("q0.csv"), Shard{0, 2}, "0123456789abcdef");
  write_shard_record(dir.file("q1.csv"), Shard{1, 2}, "0123456789abcdef");
  expect_refused(dir.file("out.csv"), {dir.file("q1.csv"), dir.file("q0.csv")},
                 "q1.csv: line 4: id 'b' was met before, in " + dir.file("q0.csv").string() + " from line 3");
  dir.write("q1.csv", header + "c" + row + "ba" + row);
  write_shard_record(dir.file("q1.csv"), Shard{1, 2}, "0123456789abcdef");
  merge_shards(dir.file("out.csv"), {dir.file("q0.csv"), dir.file("q1.csv")}, batch_tables());
  EXPECT_EQ(read_file(dir.file("out.csv")), header + "a" + row + "b" + row + "ab" + row + "c" + row + "ba" + row);
}

// Under a limit on the size of files, as on a full disc: the writer's error
// is an IoError, and the process ends cleanly through its handlers at exit
// (before, the failed file stayed open in the library, whose closing of it at
// exit died of SIGSEGV). A table given up without a failure of the disc (an
// exception elsewhere) leaves no file open in the library.
TEST(ColumnTable, AFullDiscLeavesNoFileOpen) {
  ScratchDir dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16384, 16384};
    setrlimit(RLIMIT_FSIZE, &limit);
    int status = 1;
    try {
      std::vector<std::string> ids;
      for (int k = 0; k < 200000; ++k) ids.push_back("node-" + std::to_string(k * 7919));
      write_final(dir.file("full.h5"), ids);
      status = 2;  // written whole: the limit did not bite
    } catch (const IoError&) {
      status = 0;
    }
    std::exit(status);  // through the library's handlers at exit, if it has any
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  {
    ColumnTableWriter unfinished(dir.file("given-up.h5"), "given-up.h5", final_table);
    ColumnBlock block(final_table);
    for (std::size_t c = 0; c < final_table.size(); ++c) {
      if (final_table[c].kind == ColumnKind::number) block.add(c, 1.0);
      else block.add(c, std::string("x"));
    }
    unfinished.append(block);
  }
  EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 0);
}

}  // namespace
}  // namespace austenite::testing
