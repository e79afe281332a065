#pragma once
// Thermal histories: the time-temperature course of many runs in one CSV file,
// as a heat-transfer simulation exports them, one history per node.
//
//   id,time_s,temperature_C
//   node-1,0,20
//   node-1,1.5,180.25
//   node-2,0,20
//   ...
//
// The rules, and what breaks them:
// - The header names the columns `id`, `time_s` and `temperature_C`, in any
//   order; further columns (coordinates, say) are allowed and passed over.
// - The rows of one id stand together, one history after another: an id that
//   comes back after another id has begun is an error naming both lines.
// - Every row has the header's fields; the id is not empty.
// These are faults of the file's structure: HistoryReader throws an IoError
// naming the file, the line and the value, and nothing should be run from such
// a file.
//
// The wide layout, as finite-element codes export nodal results: one column
// per node, the times in the first column, shared by every node.
//
//   time_s,101,102,103
//   0,20,20,20
//   0.5,180.25,175.5,160
//   ...
//
// The header's first column is `time_s`, the others are the ids (not empty, no
// two alike), and every row has the header's fields: faults of the file. The
// histories are those of the columns, in their order, each with every row; a
// file of this layout is read whole before its first history is handed out.
// The faults of a value below fail a history as in the long layout: a
// temperature its own column's, a time (that does not read or goes back)
// every history's.
//
// A history may also be given in segments, as a furnace is programmed: a
// `schedule` column (datafiles/schedule_text.hpp: "heat 10 K/s to 850; hold 10
// min; quench"), whose row is the whole history of its id, its points those
// morvane-schedule writes for the text (1 K on ramps, 1 s on holds, a quench at
// 300 K/s to 20 degC). With that column the time_s and temperature_C columns
// may be left out (then every row gives its schedule); where they are there, a
// row with an empty schedule field is a point as above. The faults of such a
// history are faults of its values: a text that cannot be read (its segment
// named), a row that gives both a schedule and a time or temperature, a row
// with neither, a history of rows of points and a schedule, or of a schedule
// and more rows of its id (the rows after the first that mixes them add
// nothing to the history).
//
// Faults of a value fail only their own history: a field that is not a
// decimal number (or is nan or inf), a time that goes back within the history
// (equal times are a jump in temperature at one instant), a negative time (a
// history starts at 0 s or later) and a temperature below absolute zero
// (-273 degC). The history is then read whole and carries the first such
// message, with the file and the line, in `error`.

#include <istream>
#include <string>
#include <unordered_map>
#include <vector>

#include "datafiles/csv.hpp"
#include "datafiles/id_digests.hpp"

#include <functional>
#include <optional>

namespace austenite {

inline constexpr const char* history_id_column = "id";
inline constexpr const char* history_time_column = "time_s";
inline constexpr const char* history_temperature_column = "temperature_C";
inline constexpr const char* history_schedule_column = "schedule";

struct History {
  std::string id;
  std::vector<double> time_s;         // s, not decreasing
  std::vector<double> temperature_C;  // deg C
  long first_line = 0;                // line of its first row in its file (0: not from a file)
  std::string error;                  // not empty: a value the model cannot use
};

// The checks of the values a history holds, those of check_schedule
// (model/schedule.hpp) with the values named as the history's fields
// ("time_s[2] = ..."): an empty string when the model can run it, else the
// message.
std::string history_value_error(const History& history);

// What is wrong with the values of one row of a history in the long layout
// (a negative time, a temperature below absolute zero or above any physical
// history), and with a row whose time comes before `before`, that of the row
// above it: the messages without the file and the line; empty when sound.
std::string history_point_error(double time_s, double temperature_C);
std::string history_order_error(double time_s, double before);
// A history in segments: the points of `text` appended to time_s and
// temperature_C; empty when it reads, else the message (without the file and
// the line).
std::string history_schedule_points(std::string_view text, std::vector<double>& time_s,
                                    std::vector<double>& temperature_C);
// The faults of a history in segments, without the file and the line: a row of
// id `id` that mixes a schedule with rows of points; a row that gives both; a
// row that gives neither (a file without time_s and temperature_C columns).
std::string history_schedule_mixed_error(const std::string& id);
inline constexpr const char* history_schedule_and_point =
    "the row gives a schedule and a time_s or temperature_C: a row gives one or the other";
inline constexpr const char* history_no_schedule =
    "the schedule field is empty, and the file has no time_s and temperature_C columns for a point";
// An id met again after other ids, its history on lines first to last.
std::string history_id_back_error(const std::string& id, long first, long last);
// The detail of a file with a header and no row.
inline constexpr const char* history_file_empty = "has a header but no histories (rows of id,time_s,temperature_C)";

enum class HistoryLayout {
  long_rows,  // id,time_s,temperature_C: a row per point
  wide,       // time_s,<id>,<id>,...: a column per history
};

// The check that no id comes back, as both readers of the long layout make it:
// of a stream they can read again (a file, a text in memory), only a digest
// of each id is kept (id_digests.hpp: at most 32 bytes an id, whatever its
// length), and a digest met again is confirmed by reading the stream again
// from its start up to the history (`find_earlier` finds the lines of an
// earlier history of the id, or nothing where only the digests agree); of a
// stream read once (a pipe), every id is kept, with its lines.
class IdsMet {
 public:
  struct Span {
    long first, last;
  };
  explicit IdsMet(std::istream& in);
  // The lines of the history of `id` met before, or nothing: `id` is then
  // taken as met, on lines first to last.
  using FindEarlier = std::function<std::optional<Span>(const std::string& id)>;
  std::optional<Span> check(const std::string& id, const FindEarlier& find_earlier);
  void add(const std::string& id, Span lines);
  // Puts `in` back at the start of its histories' text for `read_again`, and
  // afterwards where and as it was.
  void read_again(const std::function<void()>& scan);
  bool readable_again() const { return start_ >= 0; }
  std::istream& stream() { return in_; }

 private:
  std::istream& in_;
  std::streamoff start_;  // where the stream began; -1: it cannot be read again
  IdDigests digests_;
  std::unordered_map<std::string, Span> exact_;  // of a stream read once
};

class HistoryReader {
 public:
  // Reads the header (and, for the wide layout, the whole file); an IoError
  // when a column is missing or the file is empty, and for the wide layout at
  // any fault of the file.
  HistoryReader(std::istream& in, std::string name, HistoryLayout layout = HistoryLayout::long_rows);

  // The next history, in file order; false at the end. IoError at a fault of
  // the file (above), and for a file with no history at all.
  bool next(History& history);

  long histories() const { return histories_; }
  const std::string& name() const { return csv_.name(); }

 private:
  bool read_row();

  IdsMet ids_;  // made before csv_ reads the header: it takes where the stream begins
  CsvReader csv_;
  HistoryLayout layout_;
  int id_col_, schedule_col_, time_col_, temp_col_;  // schedule_col_ -1: none; the others -1 only beside it
  bool have_row_ = false;  // a row read ahead: the first of the next history
  bool at_end_ = false;
  std::string row_id_;
  double row_time_ = 0.0, row_temp_ = 0.0;
  std::string row_error_;  // a field of the row read ahead that is not a number
  bool row_segments_ = false;  // the row read ahead gives its schedule
  std::string row_schedule_;
  long histories_ = 0;
  // The wide layout: every history, read at the start, and the next to hand out.
  void read_wide();
  std::vector<History> wide_;
  std::size_t next_wide_ = 0;
  bool checks_ids_ = true;  // false for the reading again that confirms a digest
  long last_line_ = 0;      // of the last history handed out
};

}  // namespace austenite
