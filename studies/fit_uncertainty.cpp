// The uncertainty of the fitted parameters: the range of each over which the
// misfit stays within the tolerance of its minimum.
#include "studies/fit_parts.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace austenite::fit_parts {
namespace {

// The edge, on one side, of the range of coordinate i over which the
// objective stays at or below `limit`, along the line x* + t * direction
// (direction[i] = 1; the other coordinates kept within their bounds): stepping
// out from x* towards the bound of coordinate i by doubling steps, the first
// 1/64 of the way, then bisecting the last step 7 times.
struct Side {
  double edge = 0.0;
  bool at_bound = false;
};

constexpr double profile_first_share = 1.0 / 64.0;
constexpr int profile_bisections = 7;

Side profile_side(Objective& objective, const std::vector<double>& best, const std::vector<double>& direction,
                  std::size_t i, double bound, const Box& box, double limit) {
  const double range = bound - best[i];
  if (range == 0.0) return {bound, true};
  auto point = [&](double t) {
    std::vector<double> x(best.size());
    for (std::size_t j = 0; j < x.size(); ++j) x[j] = std::clamp(best[j] + t * direction[j], box.low[j], box.high[j]);
    x[i] = best[i] + t == bound ? bound : std::clamp(best[i] + t, box.low[i], box.high[i]);
    return x;
  };
  double inside = 0.0;
  double step = range * profile_first_share;
  double outside = 0.0;
  for (;;) {
    const double trial = std::fabs(inside + step) >= std::fabs(range) ? range : inside + step;
    if (objective(point(trial)) > limit) {
      outside = trial;
      break;
    }
    inside = trial;
    if (trial == range) return {bound, true};
    step *= 2.0;
  }
  for (int k = 0; k < profile_bisections; ++k) {
    const double mid = 0.5 * (inside + outside);
    if (objective(point(mid)) > limit) {
      outside = mid;
    } else {
      inside = mid;
    }
  }
  return {best[i] + inside, false};
}

// The direction of the valley of the misfit through x* along coordinate i:
// how the other coordinates move with it where the misfit is least, from a
// quadratic model of the squared misfit. Its diagonal comes from the widths of
// the ranges along each axis (the squared misfit rises by limit^2 - min^2 at
// their edges), the cross terms from four points around x* at half those
// widths. Coordinates whose axis range spans all of their bounds, or a model
// that is not positive definite in the others, keep the others fixed.
std::vector<std::vector<double>> valley_directions(Objective& objective, const std::vector<double>& best,
                                                   double rms_min, double limit,
                                                   const std::vector<double>& half_width,
                                                   const std::vector<bool>& usable, const Box& box) {
  const std::size_t n = best.size();  // at most the three parameters
  std::vector<std::vector<double>> directions;
  directions.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double> axis(n, 0.0);
    axis[i] = 1.0;
    directions.push_back(std::move(axis));
  }
  const double rise = limit * limit - rms_min * rms_min;
  if (n < 2 || n > 3 || !(rise > 0.0)) return directions;
  std::array<std::array<double, 3>, 3> h{};
  for (std::size_t i = 0; i < n; ++i) {
    if (usable[i]) h[i][i] = rise / (half_width[i] * half_width[i]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (!usable[i] || !usable[j]) continue;
      const double ai = 0.5 * half_width[i];
      const double aj = 0.5 * half_width[j];
      double corner[4];
      bool inside_box = true;
      const double signs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
      for (int c = 0; c < 4; ++c) {
        std::vector<double> x = best;
        x[i] += signs[c][0] * ai;
        x[j] += signs[c][1] * aj;
        inside_box = inside_box && x[i] >= box.low[i] && x[i] <= box.high[i] && x[j] >= box.low[j] &&
                     x[j] <= box.high[j];
        if (!inside_box) break;
        const double f = objective(x);
        corner[c] = f * f;
      }
      if (!inside_box) continue;
      h[i][j] = h[j][i] = (corner[0] - corner[1] - corner[2] + corner[3]) / (4.0 * ai * aj);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!usable[i]) continue;
    // Solve H_oo d = -H_oi over the usable others o (at most two).
    std::vector<std::size_t> others;
    for (std::size_t j = 0; j < n; ++j) {
      if (j != i && usable[j]) others.push_back(j);
    }
    if (others.size() == 1) {
      const std::size_t o = others[0];
      directions[i][o] = -h[o][i] / h[o][o];
    } else if (others.size() == 2) {
      const std::size_t o = others[0];
      const std::size_t p = others[1];
      const double det = h[o][o] * h[p][p] - h[o][p] * h[p][o];
      if (!(det > 0.0)) continue;
      directions[i][o] = (-h[o][i] * h[p][p] + h[p][i] * h[o][p]) / det;
      directions[i][p] = (-h[p][i] * h[o][o] + h[o][i] * h[p][o]) / det;
    }
  }
  return directions;
}

}  // namespace

void uncertainty_ranges(Objective& objective, const Search& best, const Box& box, const FitOptions& options,
                        std::vector<ParameterResult>& parameters) {
  const std::size_t n = options.parameters.size();
  const double limit = best.rms * (1.0 + options.tolerance);
  // The ranges along each axis first, the others at their fitted values; then,
  // with more than one parameter, along the valley of the misfit, where the
  // others follow: the range of a parameter is the wider of the two.
  std::vector<double> half_width(n);
  std::vector<bool> usable(n);
  std::vector<Side> below(n);
  std::vector<Side> above(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double> axis(n, 0.0);
    axis[i] = 1.0;
    below[i] = profile_side(objective, best.x, axis, i, box.low[i], box, limit);
    above[i] = profile_side(objective, best.x, axis, i, box.high[i], box, limit);
    half_width[i] = 0.5 * (above[i].edge - below[i].edge);
    usable[i] = !(below[i].at_bound && above[i].at_bound) && half_width[i] > 0.0;
  }
  const std::vector<std::vector<double>> valleys =
      valley_directions(objective, best.x, best.rms, limit, half_width, usable, box);
  for (std::size_t i = 0; i < n; ++i) {
    bool follows = false;
    for (std::size_t j = 0; j < n; ++j) follows = follows || (j != i && valleys[i][j] != 0.0);
    if (!follows) continue;
    const Side valley_below = profile_side(objective, best.x, valleys[i], i, box.low[i], box, limit);
    const Side valley_above = profile_side(objective, best.x, valleys[i], i, box.high[i], box, limit);
    if (valley_below.edge < below[i].edge) below[i] = valley_below;
    if (valley_above.edge > above[i].edge) above[i] = valley_above;
  }
  for (std::size_t i = 0; i < n; ++i) {
    ParameterResult& r = parameters[i];
    r.value = from_x(r.parameter, best.x[i]);
    r.low = below[i].at_bound ? r.bounds.low : from_x(r.parameter, below[i].edge);
    r.high = above[i].at_bound ? r.bounds.high : from_x(r.parameter, above[i].edge);
    r.low_at_bound = below[i].at_bound;
    r.high_at_bound = above[i].at_bound;
    r.identifiable = !(below[i].at_bound && above[i].at_bound);
  }
}

}  // namespace austenite::fit_parts
