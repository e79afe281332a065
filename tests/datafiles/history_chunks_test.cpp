// The chunked reader of histories against HistoryReader, the reader it must
// equal: on a table of files, cut into chunks and windows of every small size
// so that each line feed of each file is a cut somewhere, parsed in order, in
// reverse and on threads, the same histories (to the bit), the same error of
// each, and the same fault of the file after the same histories.

#include "datafiles/histories.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/history_chunks.hpp"
#include "datafiles/io_error.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace austenite::testing {
namespace {

// What a reader gave: each history in words, then how the reading ended.
std::vector<std::string> reading(const std::function<bool(History&)>& next, const std::function<long()>& count) {
  std::vector<std::string> seen;
  try {
    for (History h; next(h);) {
      std::ostringstream line;
      line << h.id << " from line " << h.first_line << " [" << h.error << "]";
      for (std::size_t k = 0; k < h.time_s.size(); ++k) {
        line << ' ' << std::bit_cast<std::uint64_t>(h.time_s[k]) << ':'
             << std::bit_cast<std::uint64_t>(h.temperature_C[k]);
      }
      seen.push_back(line.str());
    }
    seen.push_back("end after " + std::to_string(count()) + " histories");
  } catch (const IoError& e) {
    seen.push_back(std::string("IoError: ") + e.what());
  }
  return seen;
}

std::vector<std::string> serial(const std::string& text) {
  std::istringstream in(text);
  try {
    HistoryReader reader(in, "h.csv");
    return reading([&](History& h) { return reader.next(h); }, [&] { return reader.histories(); });
  } catch (const IoError& e) {
    return {std::string("IoError: ") + e.what()};
  }
}

std::vector<std::string> chunked(const std::string& text, ChunkRunner run, ChunkedHistoryReader::Sizes sizes) {
  std::istringstream in(text);
  try {
    ChunkedHistoryReader reader(in, "h.csv", std::move(run), sizes);
    return reading([&](History& h) { return reader.next(h); }, [&] { return reader.histories(); });
  } catch (const IoError& e) {
    return {std::string("IoError: ") + e.what()};
  }
}

// The bodies last to first: a chunk that leaned on the one before it would show.
void backwards(std::size_t count, const std::function<void(std::size_t)>& body) {
  for (std::size_t k = count; k-- > 0;) body(k);
}

void on_threads(std::size_t count, const std::function<void(std::size_t)>& body) {
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < count; ++k) threads.emplace_back(body, k);
  for (std::thread& t : threads) t.join();
}

const std::string head = "id,time_s,temperature_C\n";
const std::string head_s = "id,time_s,temperature_C,schedule\n";

struct FileCase {
  const char* name;
  std::string text;
};

std::vector<FileCase> files() {
  return {
      {"clean", head + "a,0,20\na,1,300\na,2,800\nb,0,20\nb,0.5,400\nc,0,20\n"},
      {"crlf", "id,time_s,temperature_C\r\na,0,20\r\na,1,300\r\n\r\nb,0,20\r\nb,2, 700 \r\n"},
      {"last_line_without_feed", head + "a,0,20\na,1,300\nb,0,20\nb,1,30"},
      {"blank_lines", "\n  \n" + head + "\na,0,20\n\n\t\r\n \na,1,300\n\nb,0,20\n\n\n"},
      {"quoted_ids", head + "\"n,1\",0,20\n\"n,1\",1,30\n\"say \"\"x\"\"\",0,20\n a ,0,20\n\"a\",1,30\n"},
      {"columns_in_another_order", "\xEF\xBB\xBFX_M,Temperature_C,TIME_S,ID\n0,20,0,b\n1,700,5,b\n2,20,0,a\n"},
      {"header_only", head},
      {"header_and_blank_lines", head + "\n\r\n  \n"},
      {"empty", ""},
      {"missing_column", "id,time_s\na,0\n"},
      {"short_row_first", head + "a,0\na,1,20\n"},
      {"short_row_after_a_history", head + "a,0,20\na,1,30\nb,0\n"},
      {"short_row_within_a_history", head + "a,0,20\na,1\na,2,30\n"},
      {"long_row_last", head + "a,0,20\nb,0,20\nb,1,20,5"},
      {"semicolons", head + "a,0,20\na;1;20\n"},
      {"decimal_commas", head + "a,0,20\na,1,5,20\n"},
      {"quote_not_closed", head + "a,0,20\n\"b,0,20\n"},
      {"text_after_a_quote", head + "a,0,20\n\"b\"x,0,20\n"},
      {"empty_id", head + "a,0,20\na,1,30\n,2,40\n"},
      {"id_back_at_once", head + "a,0,20\nb,0,20\na,1,30\n"},
      {"id_back_much_later", head + "a,0,20\na,1,20\nb,0,20\nc,0,20\nd,0,20\nd,1,20\na,2,20\nb,1,20\n"},
      {"id_back_then_a_short_row", head + "a,0,20\nb,0,20\na,1,30\nc,0\n"},
      {"short_row_then_an_id_back", head + "a,0,20\nb,0,20\nb,1\na,1,30\n"},
      {"not_numbers", head + "a,0,x\na,1,20\nb,,20\nc,nan,inf\nd,0,20\nd,1,2,5\n"},
      {"a_decimal_comma_in_quotes", head + "a,0,\"20,5\"\nb,0,20\n"},
      {"time_goes_back", head + "a,0,20\na,5,700\na,4,710\na,6,720\nb,0,20\n"},
      {"time_goes_back_after_a_blank_line", head + "a,0,20\na,5,700\n\na,4,710\n"},
      {"back_in_time_and_too_cold", head + "a,0,20\na,5,700\na,4,-300\n"},
      {"back_in_time_and_unreadable", head + "a,0,20\na,5,700\na,4,x\na,6,20\n"},
      {"unreadable_then_back_in_time", head + "a,0,20\na,5,700\na,x,710\na,1,20\n"},
      {"first_row_unreadable", head + "a,x,20\na,1,20\nb,0,20\nb,y,20\nb,0,20\n"},
      {"values_out_of_range",
       head + "a,-1,20\na,0,20\nb,0,-300\nc,0,1e6\nd,0,20\nd,1,1e999\ne,0,20\ne,1e-400,20\nf,0,20\n"},
      {"first_fault_of_a_history_kept", head + "a,0,20\na,-1,20\na,x,20\na,-3,-400\nb,0,20\n"},
      // Histories in segments: a schedule column beside the points' or alone.
      {"schedule_beside_points", head_s + "a,0,20,\na,1,300,\nb,,,heat 10 K/s to 30; hold 2 s\nc,0,20,\n"},
      {"schedule_alone", "id,schedule\na,heat 10 K/s to 30\nb,start at 50; hold 2 s\n"},
      {"schedule_unreadable", "id,schedule\na,heat 0 K/s to 30\nb,heat 10 K/s to 30; hold\nc,cool 5 K/s to 0\n"},
      {"schedule_and_point_in_one_row", head_s + "a,0,20,heat 10 K/s to 30\nb,0,20,\n"},
      {"schedule_then_points", head_s + "a,,,heat 10 K/s to 30\na,20,100,\na,,,hold 1 s\na,30,100,\nb,0,20,\n"},
      {"points_then_schedule_then_points", head_s + "a,0,20,\na,1,30,\na,,,hold 5 s\na,2,40,\nb,0,20,\n"},
      {"two_schedules_of_one_id", "id,schedule\na,heat 10 K/s to 30\na,hold 2 s\nb,hold 1 s\n"},
      {"empty_schedule_without_point_columns", "id,schedule\na,\na,hold 1 s\nb,hold 2 s\n"},
      {"schedule_with_one_points_column", "id,time_s,schedule\na,0,hold 1 s\n"},
      {"one_history_of_many_rows", [] {
         std::string text = head;
         for (int k = 0; k < 40; ++k) text += "long," + std::to_string(k) + "," + std::to_string(20 + 10 * k) + "\n";
         return text + "long,39,-300\n";
       }()},
  };
}

// Chunks of 1 byte make every line feed a cut; windows of 1 to 3 chunks every
// line feed the end of a window somewhere.
std::vector<ChunkedHistoryReader::Sizes> sizes() {
  std::vector<ChunkedHistoryReader::Sizes> all;
  for (const std::size_t bytes : {1, 2, 3, 5, 8, 13, 30, 64, 1 << 20}) {
    for (const std::size_t chunks : {1, 2, 3}) all.push_back({bytes, chunks});
  }
  return all;
}

TEST(ChunkedHistoryReader, ReadsEveryFileAsHistoryReaderDoes) {
  for (const FileCase& file : files()) {
    const std::vector<std::string> expected = serial(file.text);
    for (const ChunkedHistoryReader::Sizes& size : sizes()) {
      const std::string where = std::string(file.name) + " in chunks of " + std::to_string(size.chunk_bytes) +
                                " bytes, " + std::to_string(size.window_chunks) + " a window";
      EXPECT_EQ(chunked(file.text, {}, size), expected) << where;
      EXPECT_EQ(chunked(file.text, backwards, size), expected) << where << ", backwards";
    }
    EXPECT_EQ(chunked(file.text, on_threads, {4, 3}), expected) << file.name << " on threads";
    EXPECT_EQ(chunked(file.text, {}, {}), expected) << file.name << " in the program's chunks";
  }
}

TEST(ChunkedHistoryReader, ALineBeyondTheLongestIsTheFaultOfItsPlace) {
  // The line in the middle of the file, and at its end without a line feed.
  const std::string line(longest_line + 1, 'x');
  for (const std::string& text : {head + "a,0,20\n" + line + "\nb,0,20\n", head + "a,0,20\nb,0,20\n" + line}) {
    const std::vector<std::string> expected = serial(text);
    ASSERT_NE(expected.back().find("longer than 16 MiB"), std::string::npos);
    for (const ChunkedHistoryReader::Sizes size :
         {ChunkedHistoryReader::Sizes{1, 1}, ChunkedHistoryReader::Sizes{64, 2}, ChunkedHistoryReader::Sizes{}}) {
      EXPECT_EQ(chunked(text, {}, size), expected) << size.chunk_bytes;
    }
  }
  // As long as the longest is a line like any other.
  const std::string longest = head + "a,0,20\n" + "b,0,20" + std::string(longest_line - 6, ' ') + "\nc,0,20\n";
  const std::vector<std::string> expected = serial(longest);
  ASSERT_EQ(expected.back(), "end after 3 histories");
  EXPECT_EQ(chunked(longest, {}, {1, 1}), expected);
}

}  // namespace
}  // namespace austenite::testing
