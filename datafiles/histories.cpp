#include "datafiles/histories.hpp"

#include "datafiles/io_error.hpp"
#include "datafiles/schedule_text.hpp"
#include "numtext/numtext.hpp"
#include "model/schedule.hpp"

#include <cmath>
#include <limits>

namespace austenite {
// A NaN passes all three comparisons and yields an empty string, so the readers below look for a
// field that did not read before they call this.
std::string history_point_error(double time, double temperature) {
  if (time < 0.0) {
    return "time_s " + csv_number(time) + " is negative: a history starts at 0 s or later";
  }
  if (temperature < start_temperature_C) {
    return "temperature_C " + csv_number(temperature) + " is below absolute zero (-273 degC)";
  }
  if (temperature > hottest_schedule_C) {
    return "temperature_C " + csv_number(temperature) + " is above " + csv_number(hottest_schedule_C) +
           " degC: no physical history goes there";
  }
  return {};
}

std::string history_order_error(double time, double before) {
  return "time_s " + csv_number(time) + " comes before the time on the line before it (" + csv_number(before) +
         "): the rows of a history are in time order";
}

std::string history_schedule_points(std::string_view text, std::vector<double>& time_s,
                                    std::vector<double>& temperature_C) {
  try {
    for (const SchedulePoint& p : schedule_from_text(text, SchedulePointOptions{}, history_schedule_column)) {
      time_s.push_back(p.time_s);
      temperature_C.push_back(p.temperature_C);
    }
  } catch (const ScheduleTextError& e) {
    return std::string(history_schedule_column) + ": " + e.detail();
  }
  return {};
}

std::string history_schedule_mixed_error(const std::string& id) {
  return "id " + shown_token(id) +
         " mixes a schedule with other rows: a history is one row with its schedule, or rows of time_s and "
         "temperature_C";
}

std::string history_id_back_error(const std::string& id, long first, long last) {
  return "id " + shown_token(id) + " comes back: its history is on lines " + std::to_string(first) + " to " +
         std::to_string(last) + " (the rows of one id stand together)";
}

std::string history_value_error(const History& h) {
  // The values are named as the fields of the history hold them.
  const auto name = [](std::string_view quantity, std::size_t k, std::size_t) {
    // Any quantity other than "time" is labelled as a temperature.
    return array_element(quantity == "time" ? "time_s" : "temperature_C", k);
  };
  const std::optional<ScheduleFault> fault = check_schedule(h.time_s, h.temperature_C, name);
  return fault ? fault->message : std::string();
}

IdsMet::IdsMet(std::istream& in) : in_(in), start_(static_cast<std::streamoff>(in.tellg())) {
  if (start_ < 0) in.clear(in.rdstate() & ~std::ios::failbit);  // a pipe: tellg() said so and nothing else
}

std::optional<IdsMet::Span> IdsMet::check(const std::string& id, const FindEarlier& find_earlier) {
  if (!readable_again()) {
    const auto before = exact_.find(id);
    return before == exact_.end() ? std::nullopt : std::optional<Span>(before->second);
  }
  if (!digests_.met_before(id)) return std::nullopt;
  return find_earlier(id);  // nothing: another id of the same digest, and this one is now met
}

void IdsMet::add(const std::string& id, Span lines) {
  if (!readable_again()) exact_.emplace(id, lines);
}

void IdsMet::read_again(const std::function<void()>& scan) {
  const std::ios::iostate state = in_.rdstate();
  in_.clear();
  const std::streamoff here = (state & std::ios::failbit) == 0 ? static_cast<std::streamoff>(in_.tellg()) : -1;
  in_.seekg(start_);
  scan();
  in_.clear();
  if (here >= 0) {
    in_.seekg(here);
  } else {
    in_.seekg(0, std::ios::end);
  }
  in_.clear(state);
}

HistoryReader::HistoryReader(std::istream& in, std::string name, HistoryLayout layout)
    : ids_(in),
      csv_(in, std::move(name)),
      layout_(layout),
      id_col_(layout == HistoryLayout::long_rows ? csv_.column(history_id_column) : -1),
      schedule_col_(layout == HistoryLayout::long_rows ? csv_.optional_column(history_schedule_column) : -1),
      // Beside a schedule column the points' columns may be left out, but not one of them alone.
      time_col_(schedule_col_ >= 0 && csv_.optional_column(history_time_column) < 0 &&
                        csv_.optional_column(history_temperature_column) < 0
                    ? -1
                    : csv_.column(history_time_column)),
      temp_col_(layout == HistoryLayout::long_rows && time_col_ >= 0 ? csv_.column(history_temperature_column) : -1) {
  if (layout == HistoryLayout::wide) read_wide();
}

void HistoryReader::read_wide() {
  const std::vector<std::string>& header = csv_.header();
  if (time_col_ != 0) {
    throw IoError(csv_.name(), "line 1: the first column of the wide layout is " + shown_token(history_time_column) +
                                   ", not " + shown_token(header[0]) + " (time_s,<id>,<id>,...)");
  }
  if (header.size() < 2) throw IoError(csv_.name(), "line 1: no node columns after time_s (time_s,<id>,<id>,...)");
  // The CSV reader has refused an empty or a repeated column name: the ids are
  // there and no two alike.
  wide_.resize(header.size() - 1);
  for (std::size_t k = 1; k < header.size(); ++k) {
    wide_[k - 1].id = header[k];
  }
  // As in the long layout, a value that does not read fails its history, not
  // the file; the times are every history's.
  const auto value = [&](int col, std::string& error) {
    try {
      return csv_.number(col);
    } catch (const IoError& e) {
      if (error.empty()) error = csv_.name() + " " + e.detail();
      // The NaN keeps the place of the value, so that times and temperatures stay equally long.
      return std::numeric_limits<double>::quiet_NaN();
    }
  };
  while (csv_.next()) {
    std::string time_error;
    const double time = value(0, time_error);
    const auto here = [&] { return csv_.name() + " line " + std::to_string(csv_.line_number()); };
    // Each row adds the same time to every history, so the first one's times serve for all.
    const std::vector<double>& times = wide_[0].time_s;
    if (time_error.empty() && !times.empty() && time < times.back()) {
      time_error = here() + ": time_s " + csv_number(time) + " comes before the time on the line before it (" +
                   csv_number(times.back()) + "): the rows are in time order";
    }
    for (std::size_t k = 1; k < header.size(); ++k) {
      History& h = wide_[k - 1];
      // Starting from the time's error puts it ahead of a bad temperature in the same row, as
      // value() keeps a message already there.
      std::string error = time_error;
      const double temperature = value(static_cast<int>(k), error);
      if (h.time_s.empty()) h.first_line = csv_.line_number();
      if (h.error.empty()) {
        if (!error.empty()) h.error = error;
        else if (const std::string bad = history_point_error(time, temperature); !bad.empty()) {
          // Columns are counted from 1 with the times as column 1: under time_s,101,102 the id 102
          // has k = 2 and is column 3.
          h.error = here() + " column " + std::to_string(k + 1) + ": " + bad;
        }
      }
      h.time_s.push_back(time);
      h.temperature_C.push_back(temperature);
    }
  }
  if (wide_[0].time_s.empty()) throw IoError(csv_.name(), "has a header but no rows of times and temperatures");
}

bool HistoryReader::read_row() {
  if (!csv_.next()) return false;
  row_id_ = std::string(csv_.text(id_col_));
  if (row_id_.empty()) csv_.fail("the id is empty");
  row_error_.clear();
  // A value that does not read fails its history, not the file.
  const auto value = [&](int col) {
    try {
      return csv_.number(col);
    } catch (const IoError& e) {
      if (row_error_.empty()) row_error_ = csv_.name() + " " + e.detail();
      return std::numeric_limits<double>::quiet_NaN();
    }
  };
  row_segments_ = schedule_col_ >= 0 && !csv_.text(schedule_col_).empty();
  const auto here = [&] { return csv_.name() + " line " + std::to_string(csv_.line_number()) + ": "; };
  if (row_segments_) {
    row_schedule_ = std::string(csv_.text(schedule_col_));
    if (time_col_ >= 0 && (!csv_.text(time_col_).empty() || !csv_.text(temp_col_).empty())) {
      row_error_ = here() + history_schedule_and_point;
    }
    return true;
  }
  if (time_col_ < 0) {
    row_error_ = here() + history_no_schedule;
    row_time_ = row_temp_ = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  row_time_ = value(time_col_);
  row_temp_ = value(temp_col_);
  return true;
}

bool HistoryReader::next(History& h) {
  if (layout_ == HistoryLayout::wide) {
    if (next_wide_ == wide_.size()) return false;
    h = std::move(wide_[next_wide_++]);
    ++histories_;
    return true;
  }
  if (at_end_) return false;
  if (!have_row_ && !read_row()) {
    at_end_ = true;
    if (histories_ == 0) throw IoError(csv_.name(), history_file_empty);
    return false;
  }
  have_row_ = false;
  const long first = csv_.line_number();
  if (checks_ids_) {
    const auto earlier = [&](const std::string& id) {
      std::optional<IdsMet::Span> found;
      ids_.read_again([&] {
        HistoryReader again(ids_.stream(), csv_.name());
        again.checks_ids_ = false;
        History h;
        while (!found && again.next(h) && h.first_line < first) {
          if (h.id == id) found = IdsMet::Span{h.first_line, again.last_line_};
        }
      });
      return found;
    };
    if (const auto before = ids_.check(row_id_, earlier)) {
      csv_.fail(history_id_back_error(row_id_, before->first, before->last));
    }
  }
  h.id = row_id_;
  h.time_s.clear();
  h.temperature_C.clear();
  h.first_line = first;
  h.error.clear();
  long last = first;
  bool in_segments = false;  // the history is its first row's schedule
  bool mixed = false;        // a row mixed a schedule with points: the rows from it on add nothing
  for (long rows = 0;; ++rows) {
    if (rows > 0 && (row_segments_ || in_segments)) {
      if (!mixed && h.error.empty()) {
        h.error = csv_.name() + " line " + std::to_string(csv_.line_number()) + ": " +
                  history_schedule_mixed_error(h.id);
      }
      mixed = true;
    } else if (mixed) {
    } else if (row_segments_) {
      in_segments = true;
      if (!row_error_.empty()) {
        h.error = row_error_;
      } else if (std::string bad = history_schedule_points(row_schedule_, h.time_s, h.temperature_C); !bad.empty()) {
        h.error = csv_.name() + " line " + std::to_string(csv_.line_number()) + ": " + bad;
      }
    } else if (h.error.empty()) {
      // The place is named only in a message: most rows have none.
      const auto here = [&] { return csv_.name() + " line " + std::to_string(csv_.line_number()) + ": "; };
      if (!row_error_.empty()) {
        h.error = row_error_;
      } else if (!h.time_s.empty() && row_time_ < h.time_s.back()) {
        h.error = here() + history_order_error(row_time_, h.time_s.back());
      } else if (std::string bad = history_point_error(row_time_, row_temp_); !bad.empty()) {
        h.error = here() + bad;
      }
    }
    if (!row_segments_ && !in_segments && !mixed) {
      h.time_s.push_back(row_time_);
      h.temperature_C.push_back(row_temp_);
    }
    last = csv_.line_number();
    if (!read_row()) {
      at_end_ = true;
      break;
    }
    if (row_id_ != h.id) {
      have_row_ = true;
      break;
    }
  }
  if (checks_ids_) ids_.add(h.id, IdsMet::Span{first, last});
  last_line_ = last;
  ++histories_;
  return true;
}

}  // namespace austenite
