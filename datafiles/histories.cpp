#include "histories.hpp"

#include "io_error.hpp"
#include "numtext.hpp"
#include "schedule.hpp"

#include <cmath>
#include <limits>

namespace austenite {
namespace {

// What is wrong with one point's values, or empty.
std::string point_value_error(double time, double temperature) {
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

}  // namespace

std::string history_value_error(const History& h) {
  // The values are named as the fields of the history hold them.
  const auto name = [](std::string_view quantity, std::size_t k, std::size_t) {
    return array_element(quantity == "time" ? "time_s" : "temperature_C", k);
  };
  const std::optional<ScheduleFault> fault = check_schedule(h.time_s, h.temperature_C, name);
  return fault ? fault->message : std::string();
}

HistoryReader::HistoryReader(std::istream& in, std::string name)
    : csv_(in, std::move(name)),
      id_col_(csv_.column(history_id_column)),
      time_col_(csv_.column(history_time_column)),
      temp_col_(csv_.column(history_temperature_column)) {}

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
  row_time_ = value(time_col_);
  row_temp_ = value(temp_col_);
  return true;
}

bool HistoryReader::next(History& h) {
  if (at_end_) return false;
  if (!have_row_ && !read_row()) {
    at_end_ = true;
    if (histories_ == 0) throw IoError(csv_.name(), "has a header but no histories (rows of id,time_s,temperature_C)");
    return false;
  }
  have_row_ = false;
  const long first = csv_.line_number();
  if (const auto before = seen_.find(row_id_); before != seen_.end()) {
    csv_.fail("id " + shown_token(row_id_) + " comes back: its history is on lines " +
              std::to_string(before->second.first) + " to " + std::to_string(before->second.last) +
              " (the rows of one id stand together)");
  }
  h.id = row_id_;
  h.time_s.clear();
  h.temperature_C.clear();
  h.first_line = first;
  h.error.clear();
  long last = first;
  for (;;) {
    if (h.error.empty()) {
      const std::string here = csv_.name() + " line " + std::to_string(csv_.line_number()) + ": ";
      if (!row_error_.empty()) {
        h.error = row_error_;
      } else if (!h.time_s.empty() && row_time_ < h.time_s.back()) {
        h.error = here + "time_s " + csv_number(row_time_) + " comes before the time on the line before it (" +
                  csv_number(h.time_s.back()) + "): the rows of a history are in time order";
      } else if (const std::string bad = point_value_error(row_time_, row_temp_); !bad.empty()) {
        h.error = here + bad;
      }
    }
    h.time_s.push_back(row_time_);
    h.temperature_C.push_back(row_temp_);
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
  seen_.emplace(h.id, Span{first, last});
  ++histories_;
  return true;
}

}  // namespace austenite
