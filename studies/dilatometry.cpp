#include "studies/dilatometry.hpp"

#include "model/schedule.hpp"
#include "numtext/numtext.hpp"
#include "studies/json_text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace austenite {
namespace {

struct Line {
  double intercept = 0.0;
  double slope = 0.0;
  double rms = 0.0;
};

// Least squares of y against x (centred, for the conditioning of temperatures
// in the hundreds).
Line fit_line(const std::vector<double>& x, const std::vector<double>& y) {
  const std::size_t n = x.size();
  double mx = 0.0, my = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    mx += x[k];
    my += y[k];
  }
  mx /= static_cast<double>(n);
  my /= static_cast<double>(n);
  double sxx = 0.0, sxy = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    sxx += (x[k] - mx) * (x[k] - mx);
    sxy += (x[k] - mx) * (y[k] - my);
  }
  Line line;
  line.slope = sxx > 0.0 ? sxy / sxx : 0.0;
  line.intercept = my - line.slope * mx;
  double ss = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const double r = y[k] - (line.intercept + line.slope * x[k]);
    ss += r * r;
  }
  line.rms = std::sqrt(ss / static_cast<double>(n));
  return line;
}

std::string degrees(double value) { return fixed_number(value, 1) + " degC"; }

class Analysis {
 public:
  Analysis(const RawCurve& curve, const DilatometryOptions& options) : curve_(curve), options_(options) {}

  DilatometryResult run();

 private:
  const RawCurve& curve_;
  const DilatometryOptions& options_;
  std::vector<double> t_, T_, e_;  // time, temperature, strain of every point
  std::vector<double> Ts_, es_;    // smoothed
  std::vector<std::size_t> reach_;  // points each side in the smoothing window, per point

  std::string where(std::size_t i) const {
    return "line " + std::to_string(curve_.points[i].line) + ", " + free_number(t_[i]) + " s, " + degrees(T_[i]);
  }
  std::string span(std::size_t a, std::size_t b) const {
    return "lines " + std::to_string(curve_.points[a].line) + " to " + std::to_string(curve_.points[b].line) + " (" +
           fixed_number(T_[a], 1) + " to " + degrees(T_[b]) + ")";
  }
  [[noreturn]] void fail(const std::string& what) const { throw DilatometryError(curve_.name + ": " + what); }

  void smooth(std::size_t a, std::size_t b, double sigma);
  double noise(std::size_t a, std::size_t b) const;
  std::size_t typical_reach(std::size_t a, std::size_t b) const;
  Baseline fit(std::size_t a, std::size_t b, TemperatureWindow window, bool chosen, const std::string& which) const;
  Baseline grow(std::size_t a, std::size_t b, TemperatureWindow window, bool upwards, double limit_C, double sigma,
                bool* reached, const std::string& which) const;
  SegmentResult segment(std::size_t a, std::size_t b, bool heating, const std::optional<TemperatureWindow>& from_window,
                        const std::optional<TemperatureWindow>& to_window);
  double share(const SegmentResult& s, std::size_t i) const;
  double carbon_aware(double share, double temperature_C) const;
};

void Analysis::smooth(std::size_t a, std::size_t b, double sigma) {
  constexpr std::size_t widest = 50;  // points each side at most
  std::vector<double> x, yT, ye;
  for (std::size_t i = a; i <= b; ++i) {
    std::size_t lo = i, hi = i;
    while (lo > a && i - lo < widest && std::abs(T_[lo - 1] - T_[i]) <= options_.smoothing_K) --lo;
    while (hi < b && hi - i < widest && std::abs(T_[hi + 1] - T_[i]) <= options_.smoothing_K) ++hi;
    // As many points on both sides where there are, so that the line is
    // read at its centre, where its bias on a curved stretch is least; at the
    // ends of a segment the window is one-sided.
    std::size_t side = std::min(i - lo, hi - i);
    reach_[i] = side;
    const std::size_t before = side > 0 ? side : i - lo;
    const std::size_t after = side > 0 ? side : hi - i;
    Ts_[i] = T_[i];
    es_[i] = e_[i];
    // A window that straddles a kink of the curve (the sudden start of the
    // pearlite's dissolution) leaves residuals beyond the noise: it is halved
    // until its straight line fits within the noise, down to the point
    // itself. The test: the mean squared residual below sigma^2 (1 + 3
    // sqrt(2/n)), three deviations of a chi-squared mean of n points.
    for (std::size_t scale = 1; before / scale + after / scale >= 2; scale *= 2) {
      const std::size_t from = i - before / scale, to = i + after / scale;
      x.clear();
      yT.clear();
      ye.clear();
      for (std::size_t j = from; j <= to; ++j) {
        x.push_back(t_[j] - t_[i]);
        yT.push_back(T_[j]);
        ye.push_back(e_[j]);
      }
      const Line strain = fit_line(x, ye);
      const double n = static_cast<double>(x.size());
      if (strain.rms * strain.rms <= sigma * sigma * (1.0 + 3.0 * std::sqrt(2.0 / n))) {
        Ts_[i] = fit_line(x, yT).intercept;
        es_[i] = strain.intercept;
        break;
      }
    }
  }
}

// Per point, from the second differences: for white noise of deviation s
// their deviation is s * sqrt(3/2); the median absolute value is 0.6745 of a
// deviation.
double Analysis::noise(std::size_t a, std::size_t b) const {
  std::vector<double> d;
  for (std::size_t i = a + 1; i < b; ++i) d.push_back(std::abs(e_[i] - 0.5 * (e_[i - 1] + e_[i + 1])));
  if (d.empty()) return 0.0;
  std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2), d.end());
  return d[d.size() / 2] / 0.6745 / std::sqrt(1.5);
}

std::size_t Analysis::typical_reach(std::size_t a, std::size_t b) const {
  std::vector<std::size_t> r(reach_.begin() + static_cast<std::ptrdiff_t>(a), reach_.begin() + static_cast<std::ptrdiff_t>(b) + 1);
  std::nth_element(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(r.size() / 2), r.end());
  return r[r.size() / 2];
}

Baseline Analysis::fit(std::size_t a, std::size_t b, TemperatureWindow window, bool chosen,
                       const std::string& which) const {
  std::vector<double> x, y;
  Baseline line;
  line.window = window;
  line.chosen = chosen;
  for (std::size_t i = a; i <= b; ++i) {
    if (T_[i] < window.low_C || T_[i] > window.high_C) continue;
    if (x.empty()) line.first_line = curve_.points[i].line;
    line.last_line = curve_.points[i].line;
    x.push_back(T_[i]);
    y.push_back(e_[i]);
  }
  constexpr std::size_t least = 5;
  if (x.size() < least) {
    fail("the " + which + " window " + fixed_number(window.low_C, 1) + " to " + degrees(window.high_C) + " holds " +
         std::to_string(x.size()) + " points of " + span(a, b) + "; a baseline needs at least " +
         std::to_string(least));
  }
  const Line l = fit_line(x, y);
  line.points = x.size();
  line.intercept = l.intercept;
  line.slope = l.slope;
  line.rms = l.rms;
  return line;
}

// The window grown from `window` upwards (or downwards) while each next step's
// points stay on the line fitted so far.
Baseline Analysis::grow(std::size_t a, std::size_t b, TemperatureWindow window, bool upwards, double limit_C,
                        double sigma, bool* reached, const std::string& which) const {
  const double spacing = std::abs(T_[b] - T_[a]) / static_cast<double>(b - a);
  const double step = std::max(5.0, 4.0 * spacing);
  Baseline line = fit(a, b, window, true, which);
  *reached = false;
  int steps = 0;
  while (true) {
    const double from = upwards ? window.high_C : window.low_C - step;
    const double to = upwards ? window.high_C + step : window.low_C;
    if ((upwards && to > limit_C) || (!upwards && from < limit_C)) {
      *reached = true;
      break;
    }
    double sum = 0.0;
    std::size_t m = 0;
    for (std::size_t i = a; i <= b; ++i) {
      if (T_[i] <= from || T_[i] > to) continue;
      sum += e_[i] - line.at(T_[i]);
      ++m;
    }
    if (m > 0) {
      const double tolerance = std::max(4.0 * sigma / std::sqrt(static_cast<double>(m)), 0.25 * options_.offset);
      if (std::abs(sum / static_cast<double>(m)) > tolerance) break;
    }
    (upwards ? window.high_C : window.low_C) = upwards ? to : from;
    line = fit(a, b, window, true, which);
    ++steps;
  }
  // The last step taken may hold the first hint of the transformation, below
  // the tolerance: the window ends a step short of where it stopped.
  if (!*reached && steps > 0) {
    (upwards ? window.high_C : window.low_C) += upwards ? -step : step;
    line = fit(a, b, window, true, which);
  }
  return line;
}

// The share of the way from the `from` line to the `to` line at point i.
double Analysis::share(const SegmentResult& s, std::size_t i) const {
  const double f = s.from.at(Ts_[i]);
  const double gap = s.to.at(Ts_[i]) - f;
  if (gap == 0.0) return 0.0;
  return std::clamp((es_[i] - f) / gap, 0.0, 1.0);
}

// The austenite fraction whose length, between those of the starting
// structure and of the austenite at the steel's carbon, has gone `share` of
// the way: the austenite grows from the pearlite first (at the eutectoid
// carbon), then from the ferrite, its mean carbon by the balance.
double Analysis::carbon_aware(double share, double temperature_C) const {
  const CarbonAwareLengths& p = *options_.phases;
  const auto length = [&](double a) { return p.length(temperature_C, a); };
  const double start = length(0.0);
  const double whole = length(1.0) - start;
  if (!(std::abs(whole) > 0.0) || share <= 0.0 || share >= 1.0) return share;
  double lo = 0.0, hi = 1.0;
  for (int k = 0; k < 60; ++k) {
    const double mid = 0.5 * (lo + hi);
    ((length(mid) - start) / whole < share ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

SegmentResult Analysis::segment(std::size_t a, std::size_t b, bool heating,
                                const std::optional<TemperatureWindow>& from_window,
                                const std::optional<TemperatureWindow>& to_window) {
  SegmentResult s;
  s.heating = heating;
  s.first = a;
  s.last = b;
  const std::string what = heating ? "heating" : "cooling";
  const std::string from_name = heating ? "low-temperature (ferrite and pearlite)" : "austenite";
  const std::string to_name = heating ? "high-temperature (austenite)" : "product";
  const double span_K = std::abs(T_[b] - T_[a]);
  if (b - a + 1 < options_.least_points || span_K < options_.least_span_K) {
    fail("the " + what + " is too short to place two baselines: " + std::to_string(b - a + 1) + " points over " +
         fixed_number(span_K, 1) + " K, " + span(a, b) + "; at least " + std::to_string(options_.least_points) +
         " points over " + free_number(options_.least_span_K) + " K are needed");
  }
  s.noise = noise(a, b);
  smooth(a, b, s.noise);
  const std::size_t reach = typical_reach(a, b);
  const double smoothed_noise = s.noise / std::sqrt(static_cast<double>(2 * reach + 1));
  if (smoothed_noise > options_.offset / 3.0) {
    std::string absolute;
    if (options_.length_mm && is_absolute(curve_.unit)) {
      absolute = " (" + significant(s.noise * *options_.length_mm * 1000.0, 2) + " um on " +
                 free_number(*options_.length_mm) + " mm)";
    }
    fail("the " + what + " is too noisy to place a baseline: its strain scatters by " + significant(s.noise, 2) +
         absolute + " per point over " + span(a, b) + ", " + significant(smoothed_noise, 2) + " over " +
         std::to_string(2 * reach + 1) + " points; the offset " + free_number(options_.offset) +
         " needs that below a third of it (set a larger --offset or smooth the record)");
  }

  // Windows in the direction of the segment: T rises on heating, falls on cooling.
  const double T_start = T_[a], T_end = T_[b];
  const double dir = heating ? 1.0 : -1.0;
  const double w0 = std::max(30.0, 0.15 * span_K);
  bool reached = false;
  if (from_window) {
    s.from = fit(a, b, *from_window, false, from_name);
  } else {
    const double lo = T_start + dir * options_.start_margin_K;
    const TemperatureWindow w = heating ? TemperatureWindow{lo, lo + w0} : TemperatureWindow{lo - w0, lo};
    s.from = grow(a, b, w, heating, T_end - dir * 3.0, s.noise, &reached, from_name);
    if (reached) {
      fail("the curve never leaves its " + from_name + " baseline over the " + what + ", " + span(a, b) +
           ": no transformation (it stays within " + significant(0.25 * options_.offset, 2) + " of the line fitted up to " +
           degrees(heating ? s.from.window.high_C : s.from.window.low_C) + ")");
    }
  }
  if (to_window) {
    s.to = fit(a, b, *to_window, false, to_name);
  } else {
    const double hi = T_end - dir * 3.0;
    const double w = 15.0;
    const TemperatureWindow start = heating ? TemperatureWindow{hi - w, hi} : TemperatureWindow{hi, hi + w};
    const double limit = heating ? s.from.window.high_C : s.from.window.low_C;
    if ((heating && start.low_C <= limit) || (!heating && start.high_C >= limit)) {
      fail("the " + what + " is too short to place the " + to_name + " baseline: it ends at " + where(b) + ", " +
           fixed_number(std::abs(T_end - limit), 1) + " K past the " + from_name + " window");
    }
    s.to = grow(a, b, start, !heating, limit, s.noise, &reached, to_name);
  }
  // The phase the heating makes expands: a line that falls is the
  // transformation still going on, not the austenite.
  if (heating && !(s.to.slope > 0.0)) {
    fail("the curve does not reach its " + to_name + " baseline: up to the end of the heating at " + where(b) +
         " it still contracts (the austenite is not complete: heat higher or hold)");
  }

  const bool overlap = heating ? s.to.window.low_C <= s.from.window.high_C : s.to.window.high_C >= s.from.window.low_C;
  if (overlap) {
    fail("the " + from_name + " window " + fixed_number(s.from.window.low_C, 1) + " to " + degrees(s.from.window.high_C) +
         " and the " + to_name + " window " + fixed_number(s.to.window.low_C, 1) + " to " + degrees(s.to.window.high_C) +
         " overlap: no transformation between them");
  }
  // Which way the curve leaves the first line: towards the second.
  const double between = heating ? 0.5 * (s.from.window.high_C + s.to.window.low_C)
                                 : 0.5 * (s.from.window.low_C + s.to.window.high_C);
  const double gap = s.to.at(between) - s.from.at(between);
  if (std::abs(gap) < 5.0 * options_.offset) {
    fail("the curve never leaves its " + from_name + " baseline by more than the offset over the " + what + ", " +
         span(a, b) + ": the two lines lie " + significant(std::abs(gap), 2) + " apart at " + degrees(between) +
         ", less than five offsets");
  }
  const double sign = gap > 0.0 ? 1.0 : -1.0;
  const std::size_t persist = std::max<std::size_t>(2, reach);
  const auto past_from = [&](std::size_t i) { return dir * (Ts_[i] - (heating ? s.from.window.high_C : s.from.window.low_C)) >= 0.0; };
  const auto before_to = [&](std::size_t i) { return dir * ((heating ? s.to.window.low_C : s.to.window.high_C) - Ts_[i]) >= 0.0; };
  const auto d_from = [&](std::size_t i) { return sign * (es_[i] - s.from.at(Ts_[i])); };
  const auto d_to = [&](std::size_t i) { return sign * (s.to.at(Ts_[i]) - es_[i]); };
  const auto mark = [&](std::size_t i, std::size_t j, double di, double dj) {
    // The crossing between points i and j (j the first past it).
    const double w = dj != di ? std::clamp((options_.offset - di) / (dj - di), 0.0, 1.0) : 1.0;
    return CurveMark{Ts_[i] + w * (Ts_[j] - Ts_[i]), t_[i] + w * (t_[j] - t_[i]), curve_.points[j].line};
  };
  std::size_t first = a;
  while (first <= b && !past_from(first)) ++first;
  std::size_t last = b;
  while (last > first && !before_to(last)) --last;
  std::optional<std::size_t> start;
  for (std::size_t i = first; i <= last && !start; ++i) {
    bool held = true;
    for (std::size_t j = i; j <= std::min(last, i + persist) && held; ++j) held = d_from(j) >= options_.offset;
    if (held) start = i;
  }
  if (!start) {
    fail("the curve never leaves its " + from_name + " baseline by the offset " + free_number(options_.offset) +
         " between " + span(first, last));
  }
  s.start = *start > a ? mark(*start - 1, *start, d_from(*start - 1), d_from(*start))
                       : CurveMark{Ts_[*start], t_[*start], curve_.points[*start].line};
  // The finish: the last point, going back from the second window, that lies
  // the offset from its line, with the points before it.
  std::optional<std::size_t> finish;
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(last); i >= static_cast<std::ptrdiff_t>(*start) && !finish; --i) {
    bool held = true;
    const std::ptrdiff_t back = std::max(static_cast<std::ptrdiff_t>(*start), i - static_cast<std::ptrdiff_t>(persist));
    for (std::ptrdiff_t j = i; j >= back && held; --j) held = d_to(static_cast<std::size_t>(j)) >= options_.offset;
    if (held) finish = static_cast<std::size_t>(i);
  }
  const std::size_t f = finish.value_or(last);
  s.finish = f < b ? mark(f, f + 1, d_to(f), d_to(f + 1)) : CurveMark{Ts_[f], t_[f], curve_.points[f].line};
  s.strain_at_C = 0.5 * (s.start.temperature_C + s.finish.temperature_C);
  s.transformation_strain = s.to.at(s.strain_at_C) - s.from.at(s.strain_at_C);
  return s;
}

DilatometryResult Analysis::run() {
  const std::size_t n = curve_.points.size();
  if (is_absolute(curve_.unit) && !options_.length_mm) {
    throw DilatometryError(curve_.name + ": the change in length '" + curve_.change_column + "' is in " +
                           std::string(length_unit_name(curve_.unit)) +
                           ": give the sample's length L0 in mm to make it a strain (--length-mm; length_mm in Python)");
  }
  if (options_.length_mm && !(*options_.length_mm > 0.0 && std::isfinite(*options_.length_mm))) {
    throw DilatometryError(curve_.name + ": the sample's length " + free_number(*options_.length_mm) +
                           " mm is not a positive length");
  }
  if (!(options_.offset > 0.0 && std::isfinite(options_.offset))) {
    throw DilatometryError("the offset " + free_number(options_.offset) + " is not a positive strain");
  }
  if (n < options_.least_points) {
    fail("too short: " + std::to_string(n) + " points; the analysis needs at least " +
         std::to_string(options_.least_points));
  }
  t_.resize(n);
  T_.resize(n);
  e_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const RawPoint& p = curve_.points[i];
    if (!std::isfinite(p.time_s) || !std::isfinite(p.temperature_C) || !std::isfinite(p.change)) {
      fail("line " + std::to_string(p.line) + ": a value is not finite");
    }
    if (i > 0 && p.time_s < t_[i - 1]) {
      fail("line " + std::to_string(p.line) + ": the time " + free_number(p.time_s) + " s comes before " +
           free_number(t_[i - 1]) + " s on line " + std::to_string(curve_.points[i - 1].line) +
           ": the times of a record must not decrease");
    }
    t_[i] = p.time_s;
    T_[i] = p.temperature_C;
    e_[i] = strain_of(p.change, curve_.unit, options_.length_mm.value_or(1.0));
  }
  Ts_ = T_;
  es_ = e_;
  reach_.assign(n, 0);

  // The segments.
  const double peak = *std::max_element(T_.begin(), T_.end());
  std::size_t heat_end = 0;
  while (T_[heat_end] < peak - options_.hold_band_K) ++heat_end;
  const double lowest = *std::min_element(T_.begin(), T_.begin() + static_cast<std::ptrdiff_t>(heat_end) + 1);
  std::size_t heat_start = heat_end;
  while (heat_start > 0 && T_[heat_start - 1] > lowest + options_.hold_band_K) --heat_start;
  if (heat_start > 0) --heat_start;
  // The hold: up to the last point within the band of the peak (a noisy
  // thermocouple dips out of the band and back during it).
  std::size_t hold_end = n - 1;
  while (hold_end > heat_end && T_[hold_end] < peak - options_.hold_band_K) --hold_end;

  DilatometryResult r;
  r.name = curve_.name;
  r.unit = curve_.unit;
  r.length_mm = options_.length_mm;
  r.time_column = curve_.time_column;
  r.temperature_column = curve_.temperature_column;
  r.change_column = curve_.change_column;
  r.offset = options_.offset;
  r.method = options_.phases ? "carbon-aware (" + options_.phases->source + ")" : "lever rule";
  r.time_s = t_;
  r.temperature_C = T_;
  r.strain = e_;
  for (const RawPoint& p : curve_.points) r.line.push_back(p.line);

  r.heating = segment(heat_start, heat_end, true, options_.low, options_.high);
  r.hold_last = hold_end;
  if (hold_end > heat_end) smooth(heat_end, hold_end, r.heating.noise);
  const SegmentResult& h = r.heating;
  for (std::size_t i = 0; i <= hold_end; ++i) {
    double austenite = 0.0;
    if (i >= heat_start) {
      if (i <= heat_end && Ts_[i] <= h.from.window.high_C) {
        austenite = 0.0;
      } else if (i <= heat_end && Ts_[i] >= h.to.window.low_C) {
        austenite = 1.0;
      } else {
        austenite = share(h, i);
        if (options_.phases) austenite = carbon_aware(austenite, Ts_[i]);
      }
    }
    r.fraction.push_back({t_[i], T_[i], austenite, curve_.points[i].line});
  }

  // The cooling, where the record has one.
  if (hold_end + 1 < n) {
    const std::size_t a = hold_end;
    const std::size_t b = n - 1;
    const double lowest_after = *std::min_element(T_.begin() + static_cast<std::ptrdiff_t>(a), T_.end());
    std::size_t end = a;
    while (end < b && T_[end] > lowest_after + options_.hold_band_K) ++end;
    if (peak - lowest_after < options_.least_span_K) {
      r.cooling_note = "the record cools by " + fixed_number(peak - lowest_after, 1) + " K after its peak, less than " +
                       free_number(options_.least_span_K) + " K: no cooling analysed";
    } else {
      try {
        SegmentResult c = segment(a, end, false, std::nullopt, std::nullopt);
        for (std::size_t i = a + 1; i <= b; ++i) {
          double austenite = 0.0;
          if (i <= end && Ts_[i] >= c.from.window.low_C) {
            austenite = 1.0;
          } else if (i <= end && Ts_[i] > c.to.window.high_C) {
            austenite = 1.0 - share(c, i);
          }
          r.cooling_fraction.push_back({t_[i], T_[i], austenite, curve_.points[i].line});
        }
        r.cooling = c;
      } catch (const DilatometryError& e) {
        r.cooling_note = e.what();
      }
    }
  }
  return r;
}

std::string window_json(const Baseline& b) {
  return "{\"window_C\": [" + csv_number(b.window.low_C) + ", " + csv_number(b.window.high_C) +
         "], \"chosen\": " + (b.chosen ? "true" : "false") + ", \"points\": " + std::to_string(b.points) +
         ", \"lines\": [" + std::to_string(b.first_line) + ", " + std::to_string(b.last_line) +
         "], \"intercept\": " + csv_number(b.intercept) + ", \"expansion_per_K\": " + csv_number(b.slope) +
         ", \"rms\": " + csv_number(b.rms) + "}";
}

std::string mark_json(const CurveMark& m) {
  return "{\"temperature_C\": " + csv_number(m.temperature_C) + ", \"time_s\": " + csv_number(m.time_s) +
         ", \"line\": " + std::to_string(m.line) + "}";
}

std::string segment_json(const SegmentResult& s, const std::vector<long>& lines, const std::vector<double>& T) {
  const char* from = s.heating ? "low_baseline" : "austenite_baseline";
  const char* to = s.heating ? "high_baseline" : "product_baseline";
  const char* start = s.heating ? "Ac1" : "start";
  const char* finish = s.heating ? "Ac3" : "finish";
  return std::string("{\"lines\": [") + std::to_string(lines[s.first]) + ", " + std::to_string(lines[s.last]) +
         "], \"temperature_C\": [" + csv_number(T[s.first]) + ", " + csv_number(T[s.last]) + "], \"noise\": " +
         csv_number(s.noise) + ",\n  \"" + from + "\": " + window_json(s.from) + ",\n  \"" + to + "\": " +
         window_json(s.to) + ",\n  \"" + start + "\": " + mark_json(s.start) + ", \"" + finish + "\": " +
         mark_json(s.finish) + ",\n  \"transformation_strain\": " + csv_number(s.transformation_strain) +
         ", \"transformation_strain_at_C\": " + csv_number(s.strain_at_C) + "}";
}

}  // namespace

double strain_of(double change, LengthUnit unit, double length_mm) {
  switch (unit) {
    case LengthUnit::micrometre: return change / (length_mm * 1000.0);
    case LengthUnit::nanometre: return change / (length_mm * 1.0e6);
    case LengthUnit::millimetre: return change / length_mm;
    case LengthUnit::relative: return change;
    case LengthUnit::percent: return change / 100.0;
    case LengthUnit::per_million: return change / 1.0e6;
  }
  return change;
}

DilatometryResult analyse_dilatometry(const RawCurve& curve, const DilatometryOptions& options) {
  return Analysis(curve, options).run();
}

TemperatureWindow parse_window(const std::string& text, const std::string& option) {
  // LOW,HIGH as the programs' bounds are written; LOW:HIGH reads the same.
  std::size_t colon = text.find(',');
  if (colon == std::string::npos) colon = text.find(':');
  const auto number = [&](const std::string& part) -> double {
    std::size_t used = 0;
    double v = 0.0;
    try {
      v = std::stod(part, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != part.size() || !std::isfinite(v)) {
      throw std::invalid_argument(option + " '" + text + "': '" + part + "' is not a temperature in degC");
    }
    return v;
  };
  if (colon == std::string::npos) {
    throw std::invalid_argument(option + " '" + text + "': give the window as LOW,HIGH in degC (e.g. 200,600)");
  }
  const TemperatureWindow w{number(text.substr(0, colon)), number(text.substr(colon + 1))};
  if (!(w.low_C < w.high_C)) {
    throw std::invalid_argument(option + " '" + text + "': the low end must lie below the high end");
  }
  return w;
}

std::string fraction_csv(const std::vector<FractionPoint>& points) {
  std::string out = "time_s,temperature_C,austenite\n";
  for (const FractionPoint& p : points) {
    append_csv_number(out, p.time_s);
    out += ',';
    append_csv_number(out, p.temperature_C);
    out += ',';
    append_csv_number(out, p.austenite);
    out += '\n';
  }
  return out;
}

std::string dilatometry_json(const DilatometryResult& r) {
  std::string out = "{\"file\": " + json_string(r.name) + ", \"unit\": " + json_string(std::string(length_unit_name(r.unit))) +
                    ", \"length_mm\": " + (r.length_mm ? csv_number(*r.length_mm) : std::string("null")) +
                    ",\n \"columns\": {\"time\": " + json_string(r.time_column) + ", \"temperature\": " +
                    json_string(r.temperature_column) + ", \"change\": " + json_string(r.change_column) +
                    "}, \"points\": " + std::to_string(r.time_s.size()) + ", \"offset\": " + csv_number(r.offset) +
                    ", \"method\": " + json_string(r.method) + ",\n \"heating\": " +
                    segment_json(r.heating, r.line, r.temperature_C) + ",\n \"hold_last_line\": " +
                    std::to_string(r.line[r.hold_last]) + ",\n \"cooling\": " +
                    (r.cooling ? segment_json(*r.cooling, r.line, r.temperature_C) : std::string("null")) +
                    ",\n \"cooling_note\": " + (r.cooling_note.empty() ? std::string("null") : json_string(r.cooling_note)) +
                    "}\n";
  return out;
}

std::string dilatometry_plot_data(const DilatometryResult& r) {
  std::vector<double> ft, fa, ct, ca;
  for (const FractionPoint& p : r.fraction) {
    ft.push_back(p.temperature_C);
    fa.push_back(p.austenite);
  }
  for (const FractionPoint& p : r.cooling_fraction) {
    ct.push_back(p.temperature_C);
    ca.push_back(p.austenite);
  }
  std::string report = dilatometry_json(r);
  while (!report.empty() && (report.back() == '\n' || report.back() == '}')) {
    if (report.back() == '}') {
      report.pop_back();
      break;
    }
    report.pop_back();
  }
  return report + ",\n \"temperature\": " + json_list(r.temperature_C) + ",\n \"strain\": " + json_list(r.strain) +
         ",\n \"fraction_temperature\": " + json_list(ft) + ", \"fraction\": " + json_list(fa) +
         ",\n \"cooling_temperature\": " + json_list(ct) + ", \"cooling_fraction\": " + json_list(ca) + "}\n";
}

Curve fit_curve(const DilatometryResult& result, double step) {
  Curve curve;
  curve.name = result.name;
  const std::vector<FractionPoint>& f = result.fraction;
  if (f.empty()) return curve;
  const double span = f.back().time_s - f.front().time_s;
  const auto keep = [&](const FractionPoint& p) { curve.points.push_back({p.time_s, p.temperature_C, p.austenite, p.line}); };
  keep(f.front());
  for (std::size_t i = 1; i + 1 < f.size(); ++i) {
    const CurvePoint& last = curve.points.back();
    const double waited = f[i].time_s - last.time;
    if (waited < 0.001 * span) continue;
    if (std::abs(f[i].austenite - last.austenite) >= step || waited >= 0.01 * span) keep(f[i]);
  }
  if (f.size() > 1) keep(f.back());
  return curve;
}

std::string with_dilatometry_json(const std::string& report, const std::vector<DilatometryResult>& results) {
  const std::size_t close = report.rfind('}');
  if (close == std::string::npos || results.empty()) return report;
  std::string list = ", \"dilatometry\": [";
  for (std::size_t k = 0; k < results.size(); ++k) {
    std::string one = dilatometry_json(results[k]);
    while (!one.empty() && one.back() == '\n') one.pop_back();
    list += (k ? ",\n" : "\n") + one;
  }
  list += "]";
  return report.substr(0, close) + list + report.substr(close);
}

void write_segment(std::ostream& out, const DilatometryResult& r, const SegmentResult& s) {
  const char* from = s.heating ? "ferrite and pearlite" : "austenite";
  const char* to = s.heating ? "austenite" : "product";
  const char* start = s.heating ? "Ac1" : "start";
  const char* finish = s.heating ? "Ac3" : "finish";
  const auto line_text = [](const Baseline& b) {
    return significant(b.intercept, 5) + (b.slope < 0.0 ? " - " : " + ") + significant(std::abs(b.slope), 5) + " T";
  };
  out << (s.heating ? "Heating" : "Cooling") << ": lines " << r.line[s.first] << " to " << r.line[s.last] << " ("
      << fixed_number(r.temperature_C[s.first], 1) << " to " << fixed_number(r.temperature_C[s.last], 1)
      << " degC), noise " << significant(s.noise, 2) << " in strain per point\n";
  for (const auto& [name, b] : {std::pair{from, &s.from}, std::pair{to, &s.to}}) {
    out << "  " << name << ": " << (b->chosen ? "window chosen " : "window given ") << fixed_number(b->window.low_C, 1)
        << " to " << fixed_number(b->window.high_C, 1) << " degC (" << b->points << " points, lines " << b->first_line
        << " to " << b->last_line << "), strain = " << line_text(*b) << " (T in degC; rms " << significant(b->rms, 2)
        << "): expansion " << significant(b->slope, 4) << " per K\n";
  }
  for (const auto& [name, m] : {std::pair{start, &s.start}, std::pair{finish, &s.finish}}) {
    out << "  " << name << " " << fixed_number(m->temperature_C, 1) << " degC at " << significant(m->time_s, 6)
        << " s (line " << m->line << ")\n";
  }
  out << "  transformation strain " << significant(s.transformation_strain, 4) << " at " << fixed_number(s.strain_at_C, 1)
      << " degC\n";
}

CarbonAwareLengths steel_phase_lengths(const Steel& steel, const Expansion& expansion, const std::string& source) {
  check_expansion(expansion);
  const double carbon = steel.composition[0];
  const double pearlite = starting_state(steel).pearlite;
  CarbonAwareLengths p;
  p.source = source;
  p.length = [carbon, pearlite, expansion](double temperature_C, double austenite) {
    return structure_strain(heating_structure(carbon, pearlite, austenite, temperature_C), carbon, temperature_C,
                            expansion);
  };
  return p;
}

Expansion measured_expansion(const DilatometryResult& result) {
  Expansion e;
  e[ExpansionPhase::ferrite] = result.heating.from.slope;
  e[ExpansionPhase::pearlite] = result.heating.from.slope;
  return e;
}

DilatometryResult analyse_dilatometry(const RawCurve& curve, DilatometryOptions options, const Steel& steel,
                                      const Expansion& given, const std::string& source) {
  options.phases.reset();
  Expansion expansion = measured_expansion(analyse_dilatometry(curve, options));
  for (std::size_t k = 0; k < expansion_phase_count; ++k) {
    if (given.alpha[k]) expansion.alpha[k] = given.alpha[k];
  }
  // A measured slope no phase can have (a record whose lines fall): the
  // phase's default.
  for (std::optional<double>& alpha : expansion.alpha) {
    if (alpha && !(*alpha > 0.0 && *alpha <= largest_expansion_per_K)) alpha.reset();
  }
  options.phases = steel_phase_lengths(steel, expansion, source);
  return analyse_dilatometry(curve, options);
}

}  // namespace austenite
