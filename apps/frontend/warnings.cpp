#include "apps/frontend/warnings.hpp"

#include "datafiles/csv.hpp"
#include "datafiles/steel_files.hpp"

#include <vector>

namespace austenite {
namespace {

// What a schedule point is made of, for the message about a line with more.
constexpr std::size_t values_per_point = 2;

// Gives the lines of the read that held `field`, as an index into the extents: 1 for the lengths,
// 2 for Ac1, 0 for anything else. The range test relies on the order of the SteelField enumerators
// from lalpha to lcol.
long line_of_field(SteelField field, const InputfileExtents& extents, long* last) {
  std::size_t read = 0;
  if (field >= SteelField::lalpha && field <= SteelField::lcol) read = 1;
  if (field == SteelField::ac1) read = 2;
  *last = extents[read].last_line;
  return extents[read].first_line;
}

}  // namespace

Warnings::Warnings(std::string program, std::ostream* out, std::ostream* console)
    : program_(std::move(program)), out_(out), console_(console) {}

void Warnings::warn(const std::string& where, const std::string& message) {
  if (!out_) return;
  // Console text made so far goes out first, so that the two keep their order when both reach the
  // same terminal.
  if (console_) console_->flush();
  *out_ << program_ << ": warning: " << (where.empty() ? "" : where + ": ") << message << '\n';
  out_->flush();
}

void Warnings::note(const std::string& message) {
  if (!out_) return;
  if (console_) console_->flush();
  *out_ << program_ << ": note: " << message << '\n';
  out_->flush();
}

std::string file_lines(const std::string& file, long first, long last) {
  // A first line of zero or less means that no line is known, and the file stands alone.
  if (first <= 0) return file;
  if (last <= first) return file + ": line " + std::to_string(first);
  return file + ": lines " + std::to_string(first) + "-" + std::to_string(last);
}

std::optional<std::string> unread_values(const FreeFormReader::Extent& extent, std::size_t wanted,
                                         const std::string& what) {
  if (extent.items_left == 0) return std::nullopt;
  const std::string& text = extent.unread_line;
  std::string message;
  // When the read stayed on one line the message can give that line's total: 2 wanted and 1 left
  // over are "3 values". A read over several lines reports only the leftover items.
  if (extent.first_line == extent.last_line) {
    message = std::to_string(wanted + extent.items_left) + " values (" + shown_token(text) + "); " +
              std::to_string(wanted) + (wanted == 1 ? " is read, as " : " are read, as ") + what;
  } else {
    message = std::to_string(extent.items_left) + (extent.items_left == 1 ? " item" : " items") + " (" +
              shown_token(text) + ") after the last value of " + what;
  }
  // A comma suggests 0,45 typed for 0.45, which is read as the two values 0 and 45 and pushes a
  // later value out of the read.
  if (text.find(',') != std::string::npos) {
    message += "; a decimal comma? Decimals take a point (0.45), a comma separates values";
  } else {
    message += "; the rest of the line is not read";
  }
  return message;
}

void warn_steel(Warnings& warnings, const std::vector<Finding>& findings, const InputfileExtents& extents,
                const std::string& shown) {
  if (!warnings.on()) return;
  static constexpr std::array<std::size_t, 4> wanted{7, 5, 1, 2};
  static constexpr std::array<const char*, 4> what{"the composition (C, Si, Mn, Cr, Ni, Mo, V)", "the lengths",
                                                   "Ac1", "the fitting parameters"};
  for (std::size_t k = 0; k < extents.size(); ++k) {
    // A fitted steel's note after izero and q is meant to be passed over.
    if (k == 3 && extents[k].first_line == extents[k].last_line &&
        is_fitted_under_line(extents[k].unread_line, wanted[k])) {
      continue;
    }
    if (const auto unread = unread_values(extents[k], wanted[k], what[k])) {
      warnings.warn(file_lines(shown, extents[k].last_line, extents[k].last_line), *unread);
    }
  }
  for (const Finding& f : findings) {
    long last = 0;
    const long first = line_of_field(f.field, extents, &last);
    warnings.warn(file_lines(shown, first, last), f.message);
  }
}

void warn_steel_file(Warnings& warnings, const Steel& steel, const std::string& shown, const Network* network) {
  if (!warnings.on()) return;
  // The steel's checks of a checked run: those a diagram's or a fit's runs make.
  const RunChecks checks(steel, network, true);
  for (const Finding& f : checks.steel_list()) warnings.warn(shown, f.message);
}

void warn_peak(Warnings& warnings, const std::string& what, double peak_C, double ac1, const Network* network) {
  if (!warnings.on()) return;
  for (const Finding& f : check_peak(peak_C, ac1, network)) warnings.warn(what, f.message);
}

std::string SchedulePlaces::at(long tag) const {
  if (tag <= 0) return shown;
  return shown + ": " + place + " " + std::to_string(tag);
}

std::optional<Finding> unread_point_values(const FreeFormReader::Extent& extent) {
  const auto unread = unread_values(extent, values_per_point, "a point (time in s, temperature in degC)");
  if (!unread) return std::nullopt;
  Finding f{FindingCode::values_unread, 0.0, *unread};
  f.tag = extent.last_line;
  return f;
}

SchedulePreview preview_schedule(Warnings& warnings, const ReadSchedule& schedule, const SchedulePlaces& places,
                                 double ac1, RunChecks& checks) {
  SchedulePreview preview;
  if (!warnings.on()) return preview;
  const std::size_t said = checks.schedule().groups().size();
  std::size_t unread = 0;  // the next line that left values unread
  for (std::size_t k = 0; k < schedule.points.size(); ++k) {
    const long tag = schedule.tags[k];
    // A line's unread values are found as its point is read, before its checks.
    while (unread < schedule.unread.size() && schedule.unread[unread].tag <= tag) checks.add(schedule.unread[unread++]);
    const SchedulePoint& p = schedule.points[k];
    if (!preview.first_tag_above_ac1 && p.temperature_C > ac1) preview.first_tag_above_ac1 = tag;
    checks.point(tag, p.time_s, p.temperature_C);
  }
  const std::vector<FindingGroup>& groups = checks.schedule().groups();
  for (std::size_t k = said; k < groups.size(); ++k) {
    const FindingGroup& g = groups[k];
    std::string message = g.first.message;
    if (g.more() > 0) {
      message += " (and " + std::to_string(g.more()) + " more " + places.place + (g.more() == 1 ? "" : "s") +
                 ", the last " + places.place + " " + std::to_string(g.last_tag) + ")";
    }
    warnings.warn(places.at(g.first.tag), message);
  }
  return preview;
}

}  // namespace austenite
