#include "tools/fit.hpp"

#include "datafiles/csv.hpp"
#include "datafiles/freeform.hpp"
#include "datafiles/io_error.hpp"
#include "numtext/numtext.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>

namespace austenite::tools {
namespace {

constexpr std::size_t network_inputs = Network::inputs;
constexpr std::size_t network_hidden = Network::hidden_units;

// The header's names, as the file has them.
std::string expected_of(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ",") + name;
  return text;
}

std::string expected_header() {
  std::string text;
  for (const char* name : table_columns) {
    if (!text.empty()) text += ',';
    text += name;
  }
  return text;
}

// Makes text from the file fit for a one-line message: control and non-ASCII bytes become '?', and
// anything past 40 bytes is cut and marked with dots.
std::string shown(std::string_view cell) {
  constexpr std::size_t longest = 40;
  std::string text(cell.substr(0, longest));
  for (char& ch : text)
    if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7f) ch = '?';
  return "'" + text + (cell.size() > longest ? "...'" : "'");
}

}  // namespace

DrivingForceTable read_driving_force_table(const std::filesystem::path& path) {
  DrivingForceTable table;
  table.name = path.string();
  std::ifstream in = open_input(path, table.name);
  CsvReader csv(in, table.name);  // an empty file is an IoError ("is empty: ...")
  const auto& names = csv.header();
  // The sizes are compared first, so the loop cannot index past the end of table_columns.
  bool same = names.size() == table_columns.size();
  for (std::size_t k = 0; same && k < names.size(); ++k) same = same_column_name(names[k], table_columns[k]);
  if (!same) csv.fail("the header must name the columns " + expected_header() + ", found " + shown(expected_of(names)));
  while (csv.next()) {
    std::array<double, network_quantities> row{};
    for (std::size_t k = 0; k < row.size(); ++k) row[k] = csv.number(static_cast<int>(k));
    table.rows.push_back(row);
    // Kept in step with rows. Blank lines make the row index a poor guide to the line in the file,
    // so messages use this number.
    table.lines.push_back(csv.line_number());
  }
  const long line_no = table.lines.empty() ? 1 : table.lines.back();
  if (table.rows.size() < 2)
    throw IoError(table.name, "ends at line " + std::to_string(line_no) + " with " + std::to_string(table.rows.size()) +
                                  " row" + (table.rows.size() == 1 ? "" : "s") + "; a fit needs at least 2");
  for (std::size_t k = 0; k < network_quantities; ++k) {
    const double first = table.rows.front()[k];
    // Exact equality is meant: one differing value is enough for a range above zero. The row count
    // is checked earlier because front() needs a row.
    const bool constant = std::all_of(table.rows.begin(), table.rows.end(), [&](const auto& r) { return r[k] == first; });
    if (constant)
      throw IoError(table.name, "lines " + std::to_string(table.lines.front()) + "-" + std::to_string(table.lines.back()) +
                                    ": column " + table_columns[k] + " holds " + free_number(first) +
                                    " in every row; its range is zero, so the network cannot normalise it");
  }
  return table;
}

FitError network_error(const Network& net, const DrivingForceTable& table) {
  constexpr std::size_t out = network_inputs;
  const double range = net.range[out];
  FitError error;
  double sum_squares = 0.0;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    NetworkInputs x{};
    std::copy_n(table.rows[r].begin(), network_inputs, x.begin());
    const double relative = (network_driving_force(net, x) - table.rows[r][out]) / range;
    sum_squares += relative * relative;
    // Row 0 is always taken, so largest_row is set even when every error is zero. Later ties keep
    // the earlier row.
    if (std::abs(relative) > error.largest || r == 0) {
      error.largest = std::abs(relative);
      error.largest_row = r;
    }
  }
  // Needs at least one row; an empty table would give 0/0 here.
  error.rms = std::sqrt(sum_squares / static_cast<double>(table.rows.size()));
  return error;
}

namespace {

constexpr std::size_t np = Network::weight_count;
// With 13 hidden units and 8 inputs this is 13 * 9 = 117, and the output weights follow at 118 to
// 130.
constexpr std::size_t output_bias_index = network_hidden * (1 + network_inputs);

// splitmix64: a fixed, portable sequence (the standard library's distributions
// are not the same on every library).
struct SplitMix64 {
  // The seed is the whole state. symmetric() keeps the top 53 bits of a draw, which a double holds
  // exactly; scaled by 2^-52 they span 0 to just under 2, then 1 is taken off.
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [-1, 1).
  double symmetric() { return static_cast<double>(next() >> 11) * 0x1.0p-52 - 1.0; }
};

// One table row, normalised once before the iterations, since only the weights change during the
// fit.
struct Sample {
  NetworkInputs xnn;
  double target;  // normalised output
};

double squared_error(const Network& net, const std::vector<Sample>& samples) {
  double sse = 0.0;
  for (const Sample& s : samples) {
    const double e = network_normalised_output(net, s.xnn) - s.target;
    sse += e * e;
  }
  return sse;
}

// Gauss-Newton matrix J^T J (lower triangle, row-major n x n) and gradient
// J^T e of the normalised residuals.
void normal_equations(const Network& net, const std::vector<Sample>& samples, std::vector<double>& jtj,
                      std::vector<double>& jte) {
  // The sums below add onto the buffers, which are reused for each accepted step, so they must
  // start from zero.
  std::fill(jtj.begin(), jtj.end(), 0.0);
  std::fill(jte.begin(), jte.end(), 0.0);
  NetworkUnits hidden{};
  std::array<double, np> jac{};
  for (const Sample& s : samples) {
    // The same forward pass gives the residual and leaves each unit's tanh value in hidden for the
    // derivatives.
    const double e = network_normalised_output(net, s.xnn, &hidden) - s.target;
    for (std::size_t i = 0; i < network_hidden; ++i) {
      // The derivative of tanh is 1 - tanh^2. With an output weight of 0.5 and a hidden value of
      // 0.6 the slope is 0.5 * 0.64 = 0.32. It is the derivative for the unit's bias; an input
      // weight multiplies it by its input.
      const double slope = net.huweights[i] * (1.0 - hidden[i] * hidden[i]);
      const std::size_t base = i * (1 + network_inputs);
      jac[base] = slope;
      for (std::size_t j = 0; j < network_inputs; ++j) jac[base + 1 + j] = slope * s.xnn[j];
      jac[output_bias_index + 1 + i] = hidden[i];
    }
    jac[output_bias_index] = 1.0;
    for (std::size_t a = 0; a < np; ++a) {
      jte[a] += jac[a] * e;
      double* row = &jtj[a * np];
      const double ja = jac[a];
      // Only b <= a is filled, the half that cholesky_solve reads.
      for (std::size_t b = 0; b <= a; ++b) row[b] += ja * jac[b];
    }
  }
}

// Solves A x = b for symmetric positive definite A given by its lower triangle
// (destroyed); false when A is not positive definite.
bool cholesky_solve(std::vector<double>& a, std::vector<double>& b) {
  // Factors A into L L^T in place, column by column; each column needs the finished ones to its
  // left.
  for (std::size_t j = 0; j < np; ++j) {
    double d = a[j * np + j];
    for (std::size_t k = 0; k < j; ++k) d -= a[j * np + k] * a[j * np + k];
    // Written as a negation so that NaN is refused too. b is still untouched at this point.
    if (!(d > 0.0)) return false;
    d = std::sqrt(d);
    a[j * np + j] = d;
    for (std::size_t i = j + 1; i < np; ++i) {
      double s = a[i * np + j];
      for (std::size_t k = 0; k < j; ++k) s -= a[i * np + k] * a[j * np + k];
      a[i * np + j] = s / d;
    }
  }
  // Forward substitution with L, then back substitution with its transpose, which is why the
  // second loop reads a[k * np + i]. The solution replaces b.
  for (std::size_t i = 0; i < np; ++i) {
    double s = b[i];
    for (std::size_t k = 0; k < i; ++k) s -= a[i * np + k] * b[k];
    b[i] = s / a[i * np + i];
  }
  for (std::size_t i = np; i-- > 0;) {
    double s = b[i];
    for (std::size_t k = i + 1; k < np; ++k) s -= a[k * np + i] * b[k];
    b[i] = s / a[i * np + i];
  }
  return true;
}

}  // namespace

// Accepts a step only if it lowers the squared error, so the result is never worse than the
// starting weights on the normalised table. Rejected steps use up iterations too.
NetworkValues fit_driving_force_network(const DrivingForceTable& table, const FitOptions& options,
                                        int* steps_taken) {
  NetworkValues values;
  for (std::size_t k = 0; k < network_quantities; ++k) {
    auto& [minimum, maximum] = values.minmax[k];
    minimum = table.rows.front()[k];
    maximum = table.rows.front()[k];
    for (const auto& row : table.rows) {
      minimum = std::min(minimum, row[k]);
      maximum = std::max(maximum, row[k]);
    }
  }

  // The ranges alone (the weights still zero) normalise the table.
  Network net(values.weights, values.minmax);
  std::vector<Sample> samples(table.rows.size());
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    for (std::size_t j = 0; j < network_inputs; ++j) {
      samples[r].xnn[j] = network_normalise(net, static_cast<int>(j), table.rows[r][j]);
    }
    samples[r].target = network_normalise(net, Network::inputs, table.rows[r][network_inputs]);
  }

  // Start: input weights and biases uniform in -1..1 (the inputs lie in
  // -0.5..0.5, so every unit starts in the bend of its tanh), small output
  // weights, output bias zero.
  SplitMix64 random{options.seed};
  std::array<double, np> p{};
  for (std::size_t i = 0; i < network_hidden; ++i)
    for (std::size_t k = 0; k <= network_inputs; ++k) p[i * (1 + network_inputs) + k] = random.symmetric();
  // The order of the draws is part of the result: drawing these before the input weights would
  // give another fit for the same seed.
  for (std::size_t i = 0; i < network_hidden; ++i) p[output_bias_index + 1 + i] = 0.1 * random.symmetric();
  net = Network(p, values.minmax);

  std::vector<double> jtj(np * np), jte(np), a(np * np), step(np);
  double sse = squared_error(net, samples);
  normal_equations(net, samples, jtj, jte);
  double lambda = 1.0e-3;
  int taken = 0;
  constexpr double largest_lambda = 1.0e12;  // damping beyond which no step can help
  for (int iteration = 0; iteration < options.iterations && lambda < largest_lambda; ++iteration) {
    // A copy, because the solver destroys its matrix and a rejected step is tried again from the
    // same jtj with more damping.
    a = jtj;
    // A small lambda gives nearly the Gauss-Newton step, a large one a short step down the
    // gradient. The 1e-9 lifts even a zero diagonal entry above zero.
    for (std::size_t d = 0; d < np; ++d) a[d * np + d] += lambda * (jtj[d * np + d] + 1.0e-9);
    for (std::size_t d = 0; d < np; ++d) step[d] = -jte[d];
    if (!cholesky_solve(a, step)) {
      lambda *= 10.0;
      continue;
    }
    std::array<double, np> trial = p;
    for (std::size_t d = 0; d < np; ++d) trial[d] += step[d];
    const Network candidate(trial, values.minmax);
    const double trial_sse = squared_error(candidate, samples);
    // A NaN error fails this comparison as well, so a step that breaks down numerically is
    // rejected.
    if (trial_sse < sse) {
      p = trial;
      net = candidate;
      sse = trial_sse;
      ++taken;
      // From 1e-3 an accepted step lowers lambda to 3e-4 and a rejected one raises it to 1e-2. The
      // floor keeps it from shrinking to nothing, where multiplying by 10 would recover too
      // slowly.
      lambda = std::max(lambda * 0.3, 1.0e-12);
      // Recomputed only here, after net has become the candidate; a rejected step leaves the
      // weights and hence these sums unchanged.
      normal_equations(net, samples, jtj, jte);
    } else {
      lambda *= 10.0;
    }
  }
  // Counts accepted steps, not iterations; a null pointer skips the report.
  if (steps_taken != nullptr) *steps_taken = taken;
  values.weights = p;
  return values;
}

}  // namespace austenite::tools
