#include "tools/driving_force_table.hpp"

#include "numtext/numtext.hpp"

#include <cmath>
#include <cstdint>

namespace austenite::tools {

double andrews_ac1(double si, double mn, double cr, double ni) {
  return 723.0 - 10.7 * mn - 16.9 * ni + 29.1 * si + 16.9 * cr;
}

double first_order_driving_force(double tk, double ae1k, double dh) { return dh * (tk - ae1k) / ae1k; }

// For index 6 in base 2 the digits 0, 1, 1 come out lowest first and add 0, 0.25 and 0.125, giving
// 0.375. The base must be at least 2; with 1 the loop would not end.
double radical_inverse(std::size_t index, unsigned base) {
  double result = 0.0;
  double scale = 1.0;
  while (index > 0) {
    scale /= base;
    result += scale * static_cast<double>(index % base);
    index /= base;
  }
  return result;
}

namespace {

// One row from a point u in [0, 1]^7 of the box. Every value goes through an
// integer count of its last decimal, so its text is short and exact.
std::string table_row(const double (&u)[7], double dh) {
  std::int64_t ppm[6];  // C Si Mn Cr Ni Mo, weight fraction in units of 1e-6
  for (int k = 0; k < 6; ++k) {
    const double wt = default_box.lo[k] + u[k] * (default_box.hi[k] - default_box.lo[k]);
    ppm[k] = static_cast<std::int64_t>(std::llround(wt * 1.0e4));
  }
  const auto centi_kelvin =
      static_cast<std::int64_t>(std::llround((default_box.lo[6] + u[6] * (default_box.hi[6] - default_box.lo[6])) * 100.0));
  const double tk = static_cast<double>(centi_kelvin) / 100.0;
  const auto wt = [&](int k) { return static_cast<double>(ppm[k]) / 1.0e4; };

  const double ae1k = andrews_ac1(wt(1), wt(2), wt(3), wt(4)) + celsius_zero;
  const double dg = std::round(first_order_driving_force(tk, ae1k, dh) * 1000.0) / 1000.0;

  // Iron takes the remainder in whole millionths, so the counts add up to exactly 1000000.
  std::int64_t fe = 1000000;
  for (const std::int64_t v : ppm) fe -= v;
  std::string row = free_number(static_cast<double>(fe) / 1.0e6);
  const auto append = [&row](double value) {
    row += ',';
    row += free_number(value);
  };
  for (const std::int64_t v : ppm) append(static_cast<double>(v) / 1.0e6);
  append(tk);
  append(dg);
  row += '\n';
  return row;
}

}  // namespace

std::string make_driving_force_table(std::size_t points, double dh) {
  static constexpr unsigned bases[7] = {2, 3, 5, 7, 11, 13, 17};
  std::string text = "fe,c,si,mn,cr,ni,mo,t_k,dg_j_per_kg\n";
  for (unsigned corner = 0; corner < (1u << 7); ++corner) {
    double u[7];
    // Bit k selects the upper end of column k: corner 1 raises only carbon.
    for (int k = 0; k < 7; ++k) u[k] = ((corner >> k) & 1u) ? 1.0 : 0.0;
    text += table_row(u, dh);
  }
  // Index 0 would give all zeros and repeat the first corner.
  for (std::size_t index = 1; index <= points; ++index) {
    double u[7];
    for (int k = 0; k < 7; ++k) u[k] = radical_inverse(index, bases[k]);
    text += table_row(u, dh);
  }
  return text;
}

}  // namespace austenite::tools
