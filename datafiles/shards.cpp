#include "datafiles/shards.hpp"

#include "datafiles/column_table.hpp"
#include "datafiles/id_digests.hpp"

#include "datafiles/atomic_file.hpp"
#include "datafiles/csv.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace austenite {
namespace {

// A whole number of digits only, or -1.
long whole_number(std::string_view text) {
  // Twelve characters hold at most 999999999999, well within a 64-bit long; where long is
  // narrower, from_chars reports the overflow through ec.
  if (text.empty() || text.size() > 12) return -1;
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first character it cannot use, so the end is compared too:
  // "3x" gives 3 but is refused.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return -1;
  return value;
}

void drop_line_end(std::string& line) {
  // getline leaves the carriage return of a CRLF ending on the line, and with it neither a
  // record's title nor a header would compare equal.
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

bool blank(const std::string& line) {
  // An empty line counts as blank as well, since all_of is true of an empty range.
  return std::all_of(line.begin(), line.end(), [](char ch) { return ch == ' ' || ch == '\t'; });
}

long commas(const std::string& line) { return static_cast<long>(std::count(line.begin(), line.end(), ',')); }

}  // namespace

Shard parse_shard(const std::string& text) {
  // The split is at the first slash, so in "1/2/3" the second part is "2/3", which whole_number()
  // refuses.
  const auto slash = text.find('/');
  const std::string shown = shown_token(text);
  if (slash == std::string::npos) {
    throw std::invalid_argument(shown + " is not K/N (shard K of N, counted from 0: 0/4 to 3/4)");
  }
  const long k = whole_number(std::string_view(text).substr(0, slash));
  const long n = whole_number(std::string_view(text).substr(slash + 1));
  if (k < 0 || n < 0) {
    throw std::invalid_argument(shown + " is not K/N with two whole numbers (shard K of N, counted from 0: 0/4 to 3/4)");
  }
  // The upper bound on N also keeps the product in shard_range() within 64 bits.
  if (n < 1 || n > most_shards) {
    throw std::invalid_argument(shown + ": the number of shards N must be 1 to " + std::to_string(most_shards));
  }
  // N is known to be at least 1 here, so the range in the message makes sense: 4/4 is refused with
  // 0/4 to 3/4.
  if (k >= n) {
    throw std::invalid_argument(shown + ": K must be below N (shards are counted from 0: 0/" + std::to_string(n) +
                                " to " + std::to_string(n - 1) + "/" + std::to_string(n) + ")");
  }
  return Shard{k, n};
}

ShardRange shard_range(const Shard& shard, long histories) {
  // Exact in 64 bits for up to 10^6 shards of up to 9 * 10^12 histories.
  const auto place = [&](long k) { return static_cast<long>(static_cast<long long>(k) * histories / shard.n); };
  // The end of shard K is computed exactly as the start of shard K + 1, so no history falls
  // between two shards or into both. With 10 histories and N = 4 the places are 0, 2, 5, 7 and 10,
  // giving blocks of 2, 3, 2 and 3; with fewer histories than shards some blocks are empty.
  return ShardRange{place(shard.k), place(shard.k + 1)};
}

void Fingerprint::mix(std::string_view bytes) {
  for (const char ch : bytes) {
    // Without the cast, a byte above 127 would be sign-extended where char is signed and would
    // flip the upper bits of the hash, so the fingerprint would depend on the platform.
    hash_ ^= static_cast<unsigned char>(ch);
    hash_ *= 1099511628211ULL;
  }
}

void Fingerprint::add(std::string_view bytes) {
  // The parts "ab" and "c" are mixed as "2:ab1:c", while "a" and "bc" give "1:a2:bc", so the two
  // differ although their joined bytes are the same.
  mix(std::to_string(bytes.size()) + ":");
  mix(bytes);
}

void Fingerprint::add_file(const std::filesystem::path& file, const std::string& shown) {
  std::ifstream in = open_input(file, shown);
  std::error_code ec;
  const bool regular = std::filesystem::is_regular_file(file, ec);
  const std::uintmax_t size = regular ? std::filesystem::file_size(file, ec) : 0;
  if (!regular || ec) {
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw IoError(shown, "cannot be read");
    add(content);
    return;
  }
  // As add() of the whole content, a block at a time: a study of gigabytes
  // is not held in memory to be fingerprinted.
  mix(std::to_string(size) + ":");
  // A block of at most 64 KiB, no larger than the file needs, left unfilled:
  // the many small files of a study's shards are not each a 64 KiB memset.
  const std::size_t block_bytes = static_cast<std::size_t>(std::min<std::uintmax_t>(size + 1, std::uintmax_t{1} << 16));
  const std::unique_ptr<char[]> block(new char[block_bytes]);
  std::uintmax_t seen = 0;
  while (in) {
    in.read(block.get(), static_cast<std::streamsize>(block_bytes));
    const auto got = static_cast<std::size_t>(in.gcount());
    mix(std::string_view(block.get(), got));
    seen += got;
  }
  if (in.bad()) throw IoError(shown, "cannot be read");
  if (seen != size) throw IoError(shown, "has changed while it was read");
}

std::string Fingerprint::hex() const {
  char text[17];
  // Padding with zeros keeps the text at 16 digits even for a small hash; read_shard_record()
  // refuses a study or content value of any other length.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
  return text;
}

namespace {

// Written as the first line of a record and compared whole when read, so changing it makes
// existing records unreadable.
constexpr const char* record_title = "morvane-batch shard";

// Used both when a record is written and when it is checked; the two must stay the same
// computation for the values to agree.
std::string content_fingerprint(const std::filesystem::path& file, const std::string& shown) {
  Fingerprint f;
  f.add_file(file, shown);
  return f.hex();
}

std::uintmax_t size_of(const std::filesystem::path& file, const std::string& shown) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) throw IoError(shown, "cannot be read: " + ec.message());
  return size;
}

}  // namespace

std::filesystem::path shard_record_path(const std::filesystem::path& shard_file) {
  std::filesystem::path record = shard_file;
  // Appending keeps the file's own extension, so "a.csv" gets "a.csv.shard" and "a.h5" beside it
  // gets a record of its own.
  record += ".shard";
  return record;
}

void write_shard_record(const std::filesystem::path& shard_file, const Shard& shard, const std::string& study) {
  const std::string shown = shard_file.string();
  // Size and fingerprint are read back from the disk, so the shard file must be complete and
  // flushed before this call. The study text must have 16 characters, or the record will not read
  // back.
  const std::string text = std::string(record_title) + "\nshard " + std::to_string(shard.k) + "/" +
                           std::to_string(shard.n) + "\nstudy " + study + "\nbytes " +
                           std::to_string(size_of(shard_file, shown)) + "\ncontent " +
                           content_fingerprint(shard_file, shown) + "\n";
  const std::filesystem::path record = shard_record_path(shard_file);
  replace_file_atomically(record, text, record.string());
}

ShardRecord read_shard_record(const std::filesystem::path& shard_file) {
  const std::filesystem::path path = shard_record_path(shard_file);
  const std::string shown = path.string();
  std::error_code ec;
  if (!std::filesystem::exists(shard_file, ec)) open_input(shard_file, shard_file.string());  // says why
  if (!std::filesystem::exists(path, ec)) {
    throw MissingFile(shard_file.string(),
                      "has no shard record beside it (" + shown +
                          "): only the shards of morvane-batch --shard K/N are merged, each with its record");
  }
  std::ifstream in = open_input(path, shown);
  ShardRecord record;
  std::string line;
  long line_no = 0;
  // One flag for each of shard, study, bytes and content, in that order. The lines after the title
  // may come in any order; if a key is repeated, its last value stands.
  bool have[4] = {false, false, false, false};
  // The lambda holds line_no by reference, so each message names the line being read when the
  // fault is found.
  const auto bad = [&](const std::string& what) -> IoError {
    return IoError(shown, "line " + std::to_string(line_no) + ": " + what);
  };
  while (std::getline(in, line)) {
    ++line_no;
    drop_line_end(line);
    if (line_no == 1) {
      if (line != record_title) throw bad("is not a shard record (" + shown_token(line) + ")");
      continue;
    }
    // A line without a blank becomes a key with an empty value. No key accepts that, so it ends in
    // one of the errors below, as does an empty line.
    const auto blank_at = line.find(' ');
    const std::string key = line.substr(0, blank_at);
    const std::string value = blank_at == std::string::npos ? "" : line.substr(blank_at + 1);
    if (key == "shard") {
      try {
        record.shard = parse_shard(value);
      } catch (const std::invalid_argument& e) {
        throw bad(e.what());
      }
      have[0] = true;
    } else if (key == "study" && value.size() == 16) {
      record.study = value;
      have[1] = true;
    } else if (key == "bytes" && whole_number(value) >= 0) {
      record.bytes = static_cast<std::uintmax_t>(whole_number(value));
      have[2] = true;
    } else if (key == "content" && value.size() == 16) {
      record.content = value;
      have[3] = true;
    } else {
      throw bad(shown_token(line) + " is none of shard K/N, study, bytes, content");
    }
  }
  // The title check sits inside the loop, so a record without a single line would otherwise be
  // reported as cut short.
  if (line_no == 0) throw IoError(shown, "is empty: not a shard record");
  if (!(have[0] && have[1] && have[2] && have[3])) {
    throw IoError(shown, "is cut short: a shard record has the lines shard, study, bytes and content");
  }
  return record;
}

namespace {

// The records of the shards given, checked against their files and each
// other, and the files in the order of their numbers.
std::vector<std::filesystem::path> shards_in_order(const std::vector<std::filesystem::path>& shards) {
  std::vector<std::pair<ShardRecord, std::filesystem::path>> records;
  for (const auto& file : shards) {
    const std::string shown = file.string();
    ShardRecord record = read_shard_record(file);
    const std::uintmax_t bytes = size_of(file, shown);
    // The size is compared first, so a truncated file is refused without reading its whole
    // content.
    if (bytes != record.bytes || content_fingerprint(file, shown) != record.content) {
      throw IoError(shown, "is not the file its shard record " + shard_record_path(file).string() + " describes (" +
                               std::to_string(bytes) + " bytes where the record says " +
                               std::to_string(record.bytes) + "): cut short, or changed since it was written");
    }
    records.emplace_back(std::move(record), file);
  }
  if (records.empty()) return {};
  // These are references to the first place in the vector, not copies. After the sort below they
  // mean the shard with the lowest number; N is the same for all by then, so its use further down
  // is unaffected.
  const auto& [first, first_file] = records.front();
  for (const auto& [record, file] : records) {
    if (record.study != first.study || record.shard.n != first.shard.n) {
      throw IoError(file.string(), "is shard " + std::to_string(record.shard.k) + "/" +
                                       std::to_string(record.shard.n) + " of study " + record.study + ", but " +
                                       first_file.string() + " is shard " + std::to_string(first.shard.k) + "/" +
                                       std::to_string(first.shard.n) + " of study " + first.study +
                                       ": shards of another histories file or other options do not merge");
    }
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.first.shard.k < b.first.shard.k; });
  // Once sorted, equal numbers are neighbours, so comparing each with the one before finds every
  // duplicate. The sort is stable, so the message names the later file given as the repeat of the
  // earlier.
  for (std::size_t k = 1; k < records.size(); ++k) {
    const long number = records[k].first.shard.k;
    if (number == records[k - 1].first.shard.k) {
      throw IoError(records[k].second.string(), "is shard " + std::to_string(number) + "/" +
                                                    std::to_string(first.shard.n) + ", as is " +
                                                    records[k - 1].second.string() + ": a shard given twice");
    }
  }
  // Counts up while the numbers match their places and stops at the first gap: with 0, 1 and 3 of
  // N = 4 it stops at 2, and shard 2/4 is reported missing. This relies on duplicates having been
  // refused above.
  long expected = 0;
  while (expected < static_cast<long>(records.size()) && records[static_cast<std::size_t>(expected)].first.shard.k == expected) {
    ++expected;
  }
  if (expected != first.shard.n || static_cast<long>(records.size()) != first.shard.n) {
    throw IoError(first_file.string(), "shard " + std::to_string(expected) + "/" + std::to_string(first.shard.n) +
                                           " of its study is missing: give all " + std::to_string(first.shard.n) +
                                           " shards (" + std::to_string(records.size()) + " given)");
  }
  std::vector<std::filesystem::path> ordered;
  for (auto& [record, file] : records) ordered.push_back(std::move(file));
  return ordered;
}

}  // namespace

namespace {

// The shards as HDF5 tables (column_table.hpp): their rows one after another
// in a table of the same columns, read and written a block at a time.
void merge_tables(AtomicFile& merged, const std::filesystem::path& out, const std::vector<std::filesystem::path>& shards,
                  const std::vector<std::string>& known, const BatchTables& tables) {
  std::optional<ColumnTableWriter> table;
  std::string header, header_from;
  struct Seen {
    std::size_t shard;
    unsigned long long row;
  };
  // A digest of every id met (id_digests.hpp); one met again is looked for in
  // the shards read so far, up to the row where it came back.
  IdDigests seen;
  const auto earlier = [&](const std::string& id, std::size_t shard, unsigned long long row) -> std::optional<Seen> {
    for (std::size_t s = 0; s <= shard; ++s) {
      ColumnTableReader again(shards[s], shards[s].string());
      const unsigned long long end = s == shard ? row : again.rows();
      ColumnBlock ids(again.columns());
      for (unsigned long long first = 0; first < end; first += 65536) {
        const auto count = static_cast<std::size_t>(std::min<unsigned long long>(65536, end - first));
        ids.clear();
        again.read(first, count, ids);
        for (std::size_t k = 0; k < count; ++k) {
          if (ids.texts(0)[k] == id) return Seen{s, first + k};
        }
      }
    }
    return std::nullopt;
  };
  constexpr std::size_t block_rows = 65536;
  for (std::size_t s = 0; s < shards.size(); ++s) {
    const std::string name = shards[s].string();
    if (!is_column_table_path(shards[s])) {
      throw IoError(name, "is not an HDF5 table (.h5): the shards of " + out.string() + " are tables of results");
    }
    ColumnTableReader reader(shards[s], name);
    std::string names;
    for (const Column& c : reader.columns()) names += (names.empty() ? "" : ",") + c.name;
    const auto match = std::find(known.begin(), known.end(), names);
    if (match == known.end() || match - known.begin() >= static_cast<std::ptrdiff_t>(tables.results.size())) {
      throw IoError(name, "has the columns " + shown_token(names) + ", none of a batch's results (" + known[0] +
                              " or " + known[1] + ")");
    }
    // Each column of the kind a batch writes: the id and the stage texts, the
    // rest numbers (a column of texts where numbers belong is no batch's).
    const std::vector<Column>& expected = tables.results[static_cast<std::size_t>(match - known.begin())];
    for (std::size_t c = 0; c < expected.size(); ++c) {
      if (reader.columns()[c].kind != expected[c].kind) {
        const auto kind = [](ColumnKind k) { return k == ColumnKind::text ? "texts" : "numbers"; };
        throw IoError(name, "column " + expected[c].name + " holds " + kind(reader.columns()[c].kind) +
                                " where a batch's results have " + kind(expected[c].kind));
      }
    }
    if (!table) {
      header = names;
      header_from = name;
      table.emplace(merged.temporary(), out.string(), tables.results[static_cast<std::size_t>(match - known.begin())]);
    } else if (names != header) {
      throw IoError(name, "has the columns " + shown_token(names) + ", where " + header_from + " has " +
                              shown_token(header) + ": shards of one study have the same columns");
    }
    std::string current_id;  // a history never goes on from one shard into the next
    ColumnBlock block(table->columns());
    for (unsigned long long first = 0; first < reader.rows(); first += block_rows) {
      const auto count = static_cast<std::size_t>(std::min<unsigned long long>(block_rows, reader.rows() - first));
      reader.read(first, count, block);
      const std::vector<std::string>& ids = block.texts(0);
      for (std::size_t k = 0; k < ids.size(); ++k) {
        if (ids[k] == current_id) continue;
        if (seen.met_before(ids[k])) {
          if (const auto before = earlier(ids[k], s, first + k)) {
            const std::string there = shards[before->shard].string();
            throw IoError(name, "row " + std::to_string(first + k + 1) + ": id " + shown_token(ids[k]) +
                                    " was met before, in " + (before->shard == s ? std::string("this file") : there) +
                                    " from row " + std::to_string(before->row + 1) +
                                    " (each history is in one shard: is a shard given twice?)");
          }
        }
        current_id = ids[k];
      }
      table->append(block);
    }
  }
  if (table) table->close();
}

}  // namespace

void merge_shards(const std::filesystem::path& out, const std::vector<std::filesystem::path>& given,
                  const BatchTables& tables) {
  const std::vector<std::filesystem::path> shards = shards_in_order(given);
  // The headers of the results tables in their order, then the errors file's.
  std::vector<std::string> known;
  for (const std::vector<Column>& columns : tables.results) known.push_back(joined_names(columns));
  known.push_back(joined_names(tables.errors));
  std::error_code ec;
  if (std::filesystem::is_directory(out, ec)) throw IoError(out.string(), "is a directory, not a file");
  AtomicFile merged(out, out.string());
  if (is_column_table_path(out)) {
    merge_tables(merged, out, shards, known, tables);
    merged.commit();
    return;
  }
  std::string header;
  std::string header_from;
  // Each id met, with the shard and the line of its first row.
  struct Seen {
    std::size_t shard;
    long line;
  };
  // A digest of every id met (id_digests.hpp); one met again is looked for in
  // the shards read so far, up to the line where it came back.
  IdDigests seen;
  const auto earlier = [&](const std::string& id, std::size_t shard, long line) -> std::optional<Seen> {
    for (std::size_t s = 0; s <= shard; ++s) {
      std::ifstream again = open_input(shards[s], shards[s].string());
      std::string text;
      bool header_passed = false;
      for (long at = 1; read_bounded_line(again, text, shards[s].string(), at) && (s < shard || at < line); ++at) {
        drop_line_end(text);
        if (blank(text)) continue;
        if (!header_passed) {
          header_passed = true;
          continue;
        }
        const std::vector<std::string> fields = split_csv_line(text);  // read whole once already
        if (!fields.empty() && fields.front() == id) return Seen{s, at};
      }
    }
    return std::nullopt;
  };
  std::string current_id;
  for (std::size_t s = 0; s < shards.size(); ++s) {
    const std::string name = shards[s].string();
    if (is_column_table_path(shards[s])) {
      throw IoError(name, "is an HDF5 table: its shards merge into a table (" + out.stem().string() + ".h5)");
    }
    std::ifstream in = open_input(shards[s], name);
    std::string line;
    long line_no = 0;
    bool have_header = false;
    current_id.clear();  // a history never goes on from one shard into the next
    while (read_bounded_line(in, line, name, line_no + 1)) {
      ++line_no;
      drop_line_end(line);
      if (blank(line)) continue;
      if (!have_header) {
        have_header = true;
        if (std::find(known.begin(), known.end(), line) == known.end()) {
          throw IoError(name, "line " + std::to_string(line_no) + ": the header " + shown_token(line) +
                                  " is none of a batch's results (" + known[0] + " or " + known[1] + ") or errors (" +
                                  known.back() + ")");
        }
        if (header.empty()) {
          header = line;
          header_from = name;
          merged.stream() << header << '\n';
        } else if (line != header) {
          throw IoError(name, "line " + std::to_string(line_no) + ": the header " + shown_token(line) +
                                  " differs from the header of " + header_from + " (" + shown_token(header) +
                                  "): shards of one study have the same columns");
        }
        continue;
      }
      // Ids and messages may be quoted, with commas in them.
      std::vector<std::string> fields;
      try {
        fields = split_csv_line(line);
      } catch (const std::invalid_argument& e) {
        throw IoError(name, "line " + std::to_string(line_no) + ": " + e.what());
      }
      if (static_cast<long>(fields.size()) != commas(header) + 1) {
        throw IoError(name, "line " + std::to_string(line_no) + ": has " + std::to_string(fields.size()) +
                                " fields where the header has " + std::to_string(commas(header) + 1));
      }
      const std::string& id = fields.front();
      if (id != current_id) {
        if (seen.met_before(id)) {
          if (const auto before = earlier(id, s, line_no)) {
            const std::string there = shards[before->shard].string();
            throw IoError(name, "line " + std::to_string(line_no) + ": id " + shown_token(id) + " was met before, in " +
                                    (before->shard == s ? std::string("this file") : there) + " from line " +
                                    std::to_string(before->line) +
                                    " (each history is in one shard: is a shard given twice?)");
          }
        }
        current_id = id;
      }
      merged.stream() << line << '\n';
    }
    if (in.bad()) throw IoError(name, "cannot be read");
    if (!have_header) throw IoError(name, "is empty: a shard starts with the header of a batch's results");
  }
  merged.commit();
}

}  // namespace austenite
