#include "datafiles/schedule_text.hpp"

#include "numtext/numtext.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

namespace austenite {

namespace {

// Absolute zero in degC: no temperature of a schedule lies below it.
constexpr double absolute_zero_C = -273.15;

struct Token {
  bool is_number = false;
  double value = 0.0;
  std::string text;  // as written; words also lower-cased in `word`
  std::string word;
};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool starts_number(std::string_view text, std::size_t i) {
  const auto digit = [&](std::size_t k) { return k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])); };
  if (digit(i)) return true;
  if (text[i] == '.') return digit(i + 1);
  if (text[i] == '+' || text[i] == '-') return digit(i + 1) || (i + 1 < text.size() && text[i + 1] == '.' && digit(i + 2));
  return false;
}

class SegmentReader {
 public:
  SegmentReader(std::string_view text, int number, const std::string& source)
      : text_(text), number_(number), source_(source) {
    tokenize();
  }

  [[noreturn]] void fail(const std::string& why) const {
    // Segments by their place; other texts (a step) by their words alone.
    const std::string words = "\"" + std::string(text_) + "\"";
    throw ScheduleTextError(source_, (number_ > 0 ? "segment " + std::to_string(number_) + " (" + words + ")" : words) +
                                         ": " + why);
  }

  bool done() const { return next_ == tokens_.size(); }
  const Token* peek() const { return done() ? nullptr : &tokens_[next_]; }
  const Token* peek_at(std::size_t ahead) const {
    return next_ + ahead < tokens_.size() ? &tokens_[next_ + ahead] : nullptr;
  }

  std::string take_word(const char* what) {
    const Token* t = peek();
    if (t == nullptr) fail(std::string("it ends where ") + what + " should follow");
    if (t->is_number) fail("'" + t->text + "' stands where " + what + " should");
    ++next_;
    return t->word;
  }

  void expect_word(const char* word) {
    const Token* t = peek();
    if (t == nullptr) fail(std::string("it ends where '") + word + "' should follow");
    if (t->is_number || t->word != word) fail("'" + t->text + "' stands where '" + word + "' should");
    ++next_;
  }

  bool take_if(const char* word) {
    const Token* t = peek();
    if (t != nullptr && !t->is_number && t->word == word) {
      ++next_;
      return true;
    }
    return false;
  }

  // A temperature in degC: a number with no unit or one of C, degC, °C.
  double take_temperature() {
    const double value = take_number("a temperature");
    const Token* unit = peek();
    if (unit != nullptr && !unit->is_number) {
      const std::string& w = unit->word;
      if (w == "c" || w == "degc" || w == "\u00b0c" || w == "\u00bac" || w == "deg") {
        ++next_;
      } else if (w == "k") {
        fail("temperatures are in degC, not in kelvin: " + csv_number(value) + " K is " +
             csv_number(value - 273.15) + " degC");
      }
    }
    if (!(value >= absolute_zero_C)) fail(csv_number(value) + " degC is below absolute zero (-273.15 degC)");
    return value;
  }

  // A rate in K/s (K/min, degC/s and degC/min converted), above zero.
  double take_rate() {
    const double value = take_number("a rate");
    const Token* unit = peek();
    if (unit == nullptr || unit->is_number) fail("the rate " + csv_number(value) + " needs its unit, K/s or K/min");
    std::string w = unit->word;
    for (const char* degree : {"\u00b0c/", "\u00bac/", "degc/", "c/"}) {
      if (w.rfind(degree, 0) == 0) {
        w = "k/" + w.substr(std::string(degree).size());
        break;
      }
    }
    double per_second = 0.0;
    if (w == "k/s") {
      per_second = 1.0;
    } else if (w == "k/min") {
      per_second = 1.0 / 60.0;
    } else if (w == "k/h") {
      per_second = 1.0 / 3600.0;
    } else {
      fail("'" + unit->text + "' is no unit of a rate: give K/s or K/min");
    }
    ++next_;
    if (!(value > 0.0)) fail("the rate " + csv_number(value) + " " + unit->text + " is not above zero");
    return value * per_second;
  }

  // A time in s (min and h converted), above zero.
  double take_duration(const char* what) {
    const double value = take_number(what);
    const Token* unit = peek();
    if (unit == nullptr || unit->is_number) {
      fail(std::string(what) + " " + csv_number(value) + " needs its unit, s, min or h (as in \"" +
           csv_number(value) + " s\")");
    }
    const std::string& w = unit->word;
    double seconds = 0.0;
    if (w == "s" || w == "sec" || w == "second" || w == "seconds") {
      seconds = 1.0;
    } else if (w == "min" || w == "minute" || w == "minutes") {
      seconds = 60.0;
    } else if (w == "h" || w == "hr" || w == "hour" || w == "hours") {
      seconds = 3600.0;
    } else {
      fail("'" + unit->text + "' is no unit of time: give s, min or h");
    }
    ++next_;
    if (!(value > 0.0)) fail(std::string(what) + " " + csv_number(value) + " " + unit->text + " is not above zero");
    return value * seconds;
  }

  void expect_end() {
    if (!done()) fail("'" + tokens_[next_].text + "' follows where the segment should end");
  }

  double take_number(const char* what) {
    const Token* t = peek();
    if (t == nullptr) fail(std::string("it ends where ") + what + " should follow");
    if (!t->is_number) fail("'" + t->text + "' stands where " + what + " should");
    ++next_;
    return t->value;
  }

 private:
  void tokenize() {
    std::size_t i = 0;
    while (i < text_.size()) {
      if (is_blank(text_[i])) {
        ++i;
        continue;
      }
      Token token;
      if (starts_number(text_, i)) {
        const char* first = text_.data() + i + (text_[i] == '+' ? 1 : 0);
        const auto [ptr, ec] = std::from_chars(first, text_.data() + text_.size(), token.value);
        const std::size_t end = std::size_t(ptr - text_.data());
        token.is_number = true;
        token.text = std::string(text_.substr(i, end - i));
        if (ec != std::errc() || !std::isfinite(token.value)) fail("'" + token.text + "' is beyond the range of a number");
        i = end;
      } else {
        std::size_t end = i;
        while (end < text_.size() && !is_blank(text_[end])) ++end;
        token.text = std::string(text_.substr(i, end - i));
        token.word = lower(token.text);
        i = end;
      }
      tokens_.push_back(std::move(token));
    }
  }

  std::string_view text_;
  int number_;
  const std::string& source_;
  std::vector<Token> tokens_;
  std::size_t next_ = 0;
};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

void parse_schedule_step(std::string_view text, SchedulePointOptions& options, const std::string& source) {
  bool any = false;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find(',', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = trimmed(text.substr(begin, end - begin));
    begin = end + 1;
    if (piece.empty()) continue;
    SegmentReader reader(piece, 0, source);
    const auto fail = [&](const std::string& why) {
      throw ScheduleTextError(source, "\"" + std::string(piece) + "\": " + why);
    };
    const Token* unit = reader.peek_at(1);
    if (unit == nullptr || unit->is_number) fail("a step needs its unit, K on ramps or s, min, h on holds");
    if (unit->word == "k") {
      const double value = reader.take_number("a step");
      reader.take_word("a unit");
      if (!(value > 0.0)) fail("the step is not above zero");
      options.ramp_step_K = value;
    } else {
      options.hold_step_s = reader.take_duration("the step");
    }
    if (!reader.done()) fail("'" + reader.peek()->text + "' follows where the step should end");
    any = true;
  }
  if (!any) throw ScheduleTextError(source, "no step given (as in \"2 K, 10 s\")");
}

SegmentedSchedule parse_schedule_text(std::string_view text, const std::string& source) {
  SegmentedSchedule schedule;
  int number = 0;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find_first_of(";\n", begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = trimmed(text.substr(begin, end - begin));
    begin = end + 1;
    if (piece.empty()) continue;
    ++number;
    SegmentReader reader(piece, number, source);
    const std::string verb = reader.take_word("a word (start, heat, cool, hold, quench)");
    ScheduleSegment segment;
    segment.text = std::string(piece);
    segment.number = number;
    if (verb == "start") {
      if (number != 1) reader.fail("a schedule starts only once, in its first segment");
      reader.expect_word("at");
      schedule.start_C = reader.take_temperature();
      reader.expect_end();
      continue;
    }
    if (verb == "heat" || verb == "cool") {
      segment.kind = verb == "heat" ? SegmentKind::heat : SegmentKind::cool;
      if (reader.take_if("to")) {
        segment.to_C = reader.take_temperature();
        reader.expect_word("in");
        segment.duration_s = reader.take_duration("the ramp's time");
      } else {
        segment.rate_K_per_s = reader.take_rate();
        reader.expect_word("to");
        segment.to_C = reader.take_temperature();
      }
    } else if (verb == "hold") {
      segment.kind = SegmentKind::hold;
      if (reader.done()) reader.fail("a hold needs its time, as in \"hold 10 min\"");
      reader.take_if("for");
      segment.duration_s = reader.take_duration("the hold's time");
    } else if (verb == "quench") {
      segment.kind = SegmentKind::quench;
    } else {
      reader.fail("'" + verb + "' is no word of a schedule: a segment is start at T, heat R to T, heat to T in D, "
                  "hold D, cool R to T, cool to T in D or quench");
    }
    reader.expect_end();
    schedule.segments.push_back(std::move(segment));
  }
  if (schedule.segments.empty()) {
    throw ScheduleTextError(source, "the schedule has no segment to run (as in \"heat 10 K/s to 850; hold 10 min\")");
  }
  return schedule;
}

std::vector<SchedulePoint> schedule_points(const SegmentedSchedule& schedule, const SchedulePointOptions& options,
                                           const std::string& source) {
  if (!(options.ramp_step_K > 0.0) || !std::isfinite(options.ramp_step_K)) {
    throw ScheduleTextError(source, "the step on ramps " + csv_number(options.ramp_step_K) + " K is not above zero");
  }
  if (!(options.hold_step_s > 0.0) || !std::isfinite(options.hold_step_s)) {
    throw ScheduleTextError(source, "the step on holds " + csv_number(options.hold_step_s) + " s is not above zero");
  }
  // Each segment as a ramp or a hold: its end, its time and its parts.
  struct Piece {
    double to_C;
    double duration_s;
    double parts;
  };
  std::vector<Piece> pieces;
  pieces.reserve(schedule.segments.size());
  double temperature = schedule.start_C;
  double parts_total = 1.0;
  for (std::size_t k = 0; k < schedule.segments.size(); ++k) {
    const ScheduleSegment& segment = schedule.segments[k];
    const auto fail = [&](const std::string& why) {
      throw ScheduleTextError(source, "segment " + std::to_string(segment.number) + " (\"" + segment.text + "\"): " + why);
    };
    Piece piece{temperature, segment.duration_s, 1.0};
    double rate = segment.rate_K_per_s;
    switch (segment.kind) {
      case SegmentKind::heat:
        if (!(segment.to_C > temperature)) {
          fail("heating to " + csv_number(segment.to_C) + " degC from " + csv_number(temperature) +
               " degC does not rise (to go down, cool)");
        }
        piece.to_C = segment.to_C;
        break;
      case SegmentKind::cool:
        if (!(segment.to_C < temperature)) {
          fail("cooling to " + csv_number(segment.to_C) + " degC from " + csv_number(temperature) +
               " degC does not fall (to go up, heat)");
        }
        piece.to_C = segment.to_C;
        break;
      case SegmentKind::quench:
        if (!(options.quench_to_C < temperature)) {
          fail("a quench to " + csv_number(options.quench_to_C) + " degC from " + csv_number(temperature) +
               " degC does not fall");
        }
        if (!(options.quench_rate_K_per_s > 0.0)) {
          fail("the quench rate " + csv_number(options.quench_rate_K_per_s) + " K/s is not above zero");
        }
        piece.to_C = options.quench_to_C;
        rate = options.quench_rate_K_per_s;
        break;
      case SegmentKind::hold:
        break;
    }
    const double span_K = std::fabs(piece.to_C - temperature);
    if (segment.kind != SegmentKind::hold && rate > 0.0) piece.duration_s = span_K / rate;
    const double parts = segment.kind == SegmentKind::hold ? std::ceil(piece.duration_s / options.hold_step_s)
                                                           : std::ceil(span_K / options.ramp_step_K);
    piece.parts = std::max(1.0, parts);
    parts_total += piece.parts;
    if (!(parts_total <= double(most_schedule_points)) || !std::isfinite(piece.duration_s)) {
      throw ScheduleTextError(source, "the schedule would have more than " + std::to_string(most_schedule_points) +
                                          " points at a step of " + csv_number(options.ramp_step_K) + " K on ramps and " +
                                          csv_number(options.hold_step_s) + " s on holds: give a coarser step");
    }
    pieces.push_back(piece);
    temperature = piece.to_C;
  }

  std::vector<SchedulePoint> points;
  points.reserve(std::size_t(parts_total));
  double time = 0.0;
  temperature = schedule.start_C;
  points.push_back({time, temperature});
  for (const Piece& piece : pieces) {
    const auto parts = static_cast<std::size_t>(piece.parts);
    for (std::size_t i = 1; i < parts; ++i) {
      // The part's share taken last, so that a ramp of whole kelvin and
      // seconds has its points at their decimal values.
      points.push_back({time + piece.duration_s * double(i) / double(parts),
                        temperature + (piece.to_C - temperature) * double(i) / double(parts)});
    }
    time += piece.duration_s;
    temperature = piece.to_C;
    points.push_back({time, temperature});
  }
  return points;
}

std::vector<SchedulePoint> schedule_from_text(std::string_view text, const SchedulePointOptions& options,
                                              const std::string& source) {
  return schedule_points(parse_schedule_text(text, source), options, source);
}

void write_schedule_file(std::ostream& out, const std::vector<SchedulePoint>& points) {
  std::string line;
  for (const SchedulePoint& point : points) {
    line.clear();
    append_csv_number(line, point.time_s);
    line += ' ';
    append_csv_number(line, point.temperature_C);
    line += '\n';
    out << line;
  }
  out << "-1 0\n";
}

}  // namespace austenite
