// The diagrams on cooling: the isothermal times against Li et al.'s formulas
// (S(X) from an independent 30-digit quadrature) at every hold, the starts on
// continuous cooling against the additivity sums integrated apart, the
// fractions of every row, a row against a run with the cooling fed the same
// schedule, the partly austenitised steel, and the options refused.

#include "datafiles/network_choice.hpp"
#include "model/schedule.hpp"
#include "studies/cct.hpp"
#include "studies/steel_words.hpp"
#include "studies/ttt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace austenite::testing {
namespace {

// The grades of the table: ferrite half-thickness 5 um, spacing 0.2 um, colony
// 10 um; datasheet Ac1 and Ac3 (C45E 735/780, 42CrMo4 745/790 degC).
Steel grade_steel(const char* name) {
  SteelInWords words;
  words.grade = &builtin_grade(name);
  words.composition = words.grade->composition;
  words.lalpha = 5e-6;
  words.leut = 2e-7;
  words.lcol = 1e-5;
  Steel steel = steel_from_words(words).steel;
  steel.diagram = Diagram::steel;
  return steel;
}

// S(0.01) and S(0.99), mpmath quad at 30 digits.
constexpr double s_start = 0.10434035495645358;
constexpr double s_finish = 1.9474236452522651;
constexpr double integrated = 1e-9;  // relative: the model's S(X) is a quadrature

// Li et al.'s rate k(T) = 2^(n1 G) dT^n2 exp(-Q/(R T)) / F, 1/s, as published:
// composition C, Si, Mn, Cr, Ni, Mo, V in wt.%, T in K = degC + 273.15.
enum Product { ferrite, pearlite, bainite };
double published_rate(Product p, const std::array<double, 7>& w, double grain, double ae3, double ae1,
                      double t_C) {
  const double c = w[0], si = w[1], mn = w[2], cr = w[3], ni = w[4], mo = w[5];
  double f = 0.0, n1 = 0.0, n2 = 0.0, dT = 0.0;
  switch (p) {
    case ferrite:
      f = std::exp(1.0 + 6.31 * c + 1.78 * mn + 0.31 * si + 1.12 * ni + 2.70 * cr + 4.06 * mo);
      n1 = 0.41, n2 = 3.0, dT = ae3 - t_C;
      break;
    case pearlite:
      f = std::exp(-4.25 + 4.12 * c + 4.36 * mn + 0.44 * si + 1.71 * ni + 3.33 * cr + 5.19 * std::sqrt(mo));
      n1 = 0.32, n2 = 3.0, dT = ae1 - t_C;
      break;
    case bainite:
      f = std::exp(-10.23 + 10.18 * c + 0.85 * mn + 0.55 * ni + 0.90 * cr + 0.36 * mo);
      n1 = 0.29, n2 = 2.0, dT = (637.0 - 58.0 * c - 35.0 * mn - 15.0 * ni - 34.0 * cr - 41.0 * mo) - t_C;
      break;
  }
  if (dT <= 0.0) return 0.0;
  return std::pow(2.0, n1 * grain) * std::pow(dT, n2) * std::exp(-27500.0 / (1.987 * (t_C + 273.15))) / f;
}

double sum_of(const TttRow& r) { return r.ferrite + r.pearlite + r.bainite + r.martensite + r.austenite; }
double sum_of(const CctRow& r) { return r.ferrite + r.pearlite + r.bainite + r.martensite + r.retained_austenite; }

TEST(TttDiagram, TimesAreTheFormulasAtEveryHold) {
  for (const auto& [grade, datasheet_ac3] : {std::pair{"C45E", 780.0}, std::pair{"42CrMo4", 790.0}}) {
    for (const double grain : {8.0, 5.0}) {
      const Steel steel = grade_steel(grade);
      TttOptions options;
      for (double t = 250.0; t <= 800.0; t += 10.0) options.holds.push_back(t);
      options.cooling.grain_astm = grain;
      const TttDiagram d = ttt_diagram(steel, options);
      ASSERT_EQ(d.ae3_C, datasheet_ac3) << grade << ": the cooling's Ae3 is the steel's Ac3";
      int compared = 0;
      for (const TttRow& row : d.rows) {
        const std::string where = std::string(grade) + " G " + std::to_string(grain) + " at " +
                                  std::to_string(row.hold_C) + " degC";
        const std::optional<double>* times[3][2] = {{&row.ferrite_start_s, &row.ferrite_finish_s},
                                                    {&row.pearlite_start_s, &row.pearlite_finish_s},
                                                    {&row.bainite_start_s, &row.bainite_finish_s}};
        for (const Product p : {ferrite, pearlite, bainite}) {
          const double k = published_rate(p, steel.composition, grain, datasheet_ac3, steel.ac1, row.hold_C);
          for (int level = 0; level < 2; ++level) {
            const std::optional<double>& t = *times[p][level];
            // Nothing forms at or above a product's start, nor below Ms (the
            // quench's martensite ends the diffusional products).
            if (k == 0.0 || row.hold_C < d.ms_C) {
              EXPECT_FALSE(t) << where << " product " << p;
              continue;
            }
            if (!t) continue;
            const double want = (level == 0 ? s_start : s_finish) / k;
            EXPECT_NEAR(*t, want, integrated * want) << where << " product " << p << " level " << level;
            ++compared;
          }
        }
        EXPECT_NEAR(sum_of(row), 1.0, 1e-12) << where;
        // Between Ae1 and Ae3 the ferrite alone: it finishes at its share of
        // the diagram (but right under Ae3, beyond the longest hold).
        if (row.hold_C > steel.ac1 && row.hold_C < d.ae3_C - 20.0) {
          EXPECT_TRUE(row.ferrite_finish_s) << where;
          EXPECT_FALSE(row.pearlite_start_s || row.bainite_start_s) << where;
        }
      }
      // Every product's start and finish lie somewhere on the diagram.
      EXPECT_GT(compared, 60) << grade;
      for (const auto& level : {&TttRow::ferrite_finish_s, &TttRow::pearlite_finish_s, &TttRow::bainite_finish_s}) {
        bool any = false;
        for (const TttRow& row : d.rows) any = any || (row.*level).has_value();
        EXPECT_TRUE(any) << grade;
      }
    }
  }
}

TEST(TttDiagram, BainiteEndsTheFerriteAndPearliteAndAboveAe3NothingForms) {
  const Steel steel = grade_steel("42CrMo4");
  TttOptions options;
  options.holds = {450.0, 800.0, 300.0};
  const TttDiagram d = ttt_diagram(steel, options);
  // 450 degC: the bainite starts within seconds; the ferrite and pearlite,
  // minutes away, never do.
  EXPECT_TRUE(d.rows[0].bainite_start_s && d.rows[0].bainite_finish_s);
  EXPECT_FALSE(d.rows[0].ferrite_start_s || d.rows[0].pearlite_start_s);
  EXPECT_GT(d.rows[0].bainite, 0.99);
  for (const TttRow* row : {&d.rows[1], &d.rows[2]}) {
    EXPECT_FALSE(row->ferrite_start_s || row->pearlite_start_s || row->bainite_start_s) << row->hold_C;
  }
  EXPECT_EQ(d.rows[1].austenite, 1.0);
  // 300 degC lies below Ms: the quench's martensite.
  EXPECT_GT(d.rows[2].martensite, 0.3);
}

// The temperature at which a product's additivity sum, integrated apart from
// the model in steps of 1 mK from its start temperature (or the
// austenitising one, where lower), reaches S(0.01).
double additivity_start(Product p, const Steel& steel, double ae3, double from_C, double rate, double grain) {
  const double step = 1e-3;
  double sum = 0.0;
  for (double t = from_C; t > 20.0; t -= step) {
    const double k = published_rate(p, steel.composition, grain, ae3, steel.ac1, t - 0.5 * step);
    const double next = sum + k * step / rate;
    if (next >= s_start) return t - step * (s_start - sum) / (next - sum);
    sum = next;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

TEST(CctDiagram, StartsAreTheAdditivitySumsAndFractionsSumToOne) {
  for (const char* grade : {"C45E", "42CrMo4"}) {
    const Steel steel = grade_steel(grade);
    CctOptions options;
    options.rates = {0.1, 1.0, 3.0, 10.0, 30.0, 100.0};
    const CctDiagram d = cct_diagram(steel, default_network(), options);
    ASSERT_NEAR(d.austenitised.austenite, 1.0, 1e-9) << grade << ": Ac3 + 50 K for 300 s austenitises fully";
    int compared = 0;
    for (const CctRow& row : d.rows) {
      const std::string where = std::string(grade) + " at " + std::to_string(row.rate_K_per_s) + " K/s";
      EXPECT_NEAR(sum_of(row), 1.0, 1e-12) << where;
      const std::optional<double>* starts[] = {&row.ferrite_start_C, &row.pearlite_start_C, &row.bainite_start_C};
      for (const Product p : {ferrite, pearlite, bainite}) {
        if (!*starts[p]) continue;
        const double want = additivity_start(p, steel, d.ae3_C, d.from_C, row.rate_K_per_s, 8.0);
        // The model sums at its points 0.1 K apart (mid-point rates) and
        // reads the start between them: within a thousandth of a kelvin.
        EXPECT_NEAR(**starts[p], want, 1e-3) << where << " product " << p;
        ++compared;
      }
      ASSERT_TRUE(row.hardness_HV) << where;
    }
    EXPECT_GE(compared, 6) << grade;
    // Slow: ferrite and pearlite near the lever rule's shares; fast: martensite,
    // started 1 % below the steel's Ms, and hard.
    EXPECT_NEAR(d.rows[0].ferrite, 1.0 - steel.composition[0] / 0.77, 0.02) << grade;
    EXPECT_LT(d.rows[0].martensite, 1e-9) << grade;
    ASSERT_TRUE(d.rows.back().martensite_start_C) << grade;
    EXPECT_NEAR(*d.rows.back().martensite_start_C, d.ms_C, 2.0) << grade;
    EXPECT_LT(*d.rows.back().martensite_start_C, d.ms_C) << grade;
    EXPECT_GT(*d.rows.back().hardness_HV, *d.rows[0].hardness_HV + 200.0) << grade;
  }
}

TEST(CctDiagram, RowIsARunWithTheCoolingFedTheSameSchedule) {
  const Steel steel = grade_steel("C45E");
  CctOptions options;
  options.rates = {10.0, 0.3, 300.0};
  options.cooling.grain_astm = 6.0;
  options.threads = 1;
  const CctDiagram d = cct_diagram(steel, default_network(), options);
  options.threads = 3;
  const CctDiagram again = cct_diagram(steel, default_network(), options);
  for (std::size_t k = 0; k < options.rates.size(); ++k) {
    ScheduleOptions run;
    run.resolution = options.resolution;
    run.cooling = options.cooling;
    run.keep_points = false;
    const ScheduleOutcome out = walk_schedule(steel, NetworkSource(default_network()), run,
                                              cct_schedule(d.from_C, d.hold_s, options.rates[k]));
    const CctRow& row = d.rows[k];
    const State& s = out.final;
    EXPECT_EQ(row.ferrite, s.ferrite + s.cooling_ferrite) << k;
    EXPECT_EQ(row.pearlite, s.pearlite + s.cooling_pearlite) << k;
    EXPECT_EQ(row.bainite, s.bainite) << k;
    EXPECT_EQ(row.martensite, s.martensite) << k;
    EXPECT_EQ(row.retained_austenite, s.austenite) << k;
    EXPECT_EQ(row.hardness_HV, s.hardness_HV) << k;
    // Whatever the threads.
    EXPECT_EQ(cct_csv_row(row), cct_csv_row(again.rows[k])) << k;
  }
}

TEST(CctDiagram, PartlyAustenitisedSteelGrowsItsFerriteAtOnce) {
  const Steel steel = grade_steel("C45E");
  CctOptions options;
  options.rates = {1.0, 100.0};
  options.from_C = 760.0;  // between Ac1 735 and Ac3 780 degC
  const CctDiagram d = cct_diagram(steel, default_network(), options);
  EXPECT_GT(d.austenitised.ferrite, 0.05);
  EXPECT_LT(d.austenitised.austenite, 0.95);
  for (const CctRow& row : d.rows) {
    EXPECT_NEAR(sum_of(row), 1.0, 1e-12);
    EXPECT_GE(row.ferrite, d.austenitised.ferrite);
  }
  // No incubation on the surviving ferrite: it starts where the cooling does.
  ASSERT_TRUE(d.rows[0].ferrite_start_C);
  EXPECT_EQ(*d.rows[0].ferrite_start_C, 760.0);
}

TEST(CoolingDiagramOptions, RefusedNamingTheValue) {
  const Steel steel = grade_steel("C45E");
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* named;
  };
  const auto cct_with = [&](auto change) {
    return [&steel, change] {
      CctOptions o;
      o.rates = {1.0};
      change(o);
      cct_diagram(steel, default_network(), o);
    };
  };
  const auto ttt_with = [&](auto change) {
    return [&steel, change] {
      TttOptions o;
      o.holds = {500.0};
      change(o);
      ttt_diagram(steel, o);
    };
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"no rate", cct_with([](CctOptions& o) { o.rates.clear(); }), "at least one cooling rate"},
      {"rate 0", cct_with([](CctOptions& o) { o.rates = {0.0}; }), "cooling rate 0"},
      {"rate NaN", cct_with([nan](CctOptions& o) { o.rates = {nan}; }), "cooling rate NaN"},
      {"rate too slow", cct_with([](CctOptions& o) { o.rates = {1e-4}; }), "0.001"},
      {"rate too fast", cct_with([](CctOptions& o) { o.rates = {1e6}; }), "1e+06"},
      {"from below Ac1", cct_with([](CctOptions& o) { o.from_C = 700.0; }), "Ac1 (735"},
      {"from NaN", cct_with([nan](CctOptions& o) { o.from_C = nan; }), "austenitising temperature NaN"},
      {"hold negative", cct_with([](CctOptions& o) { o.hold_s = -1.0; }), "hold -1"},
      {"grain NaN", cct_with([nan](CctOptions& o) { o.cooling.grain_astm = nan; }), "grain size"},
      {"no hold temperature", ttt_with([](TttOptions& o) { o.holds.clear(); }), "at least one hold"},
      {"hold NaN", ttt_with([nan](TttOptions& o) { o.holds = {nan}; }), "hold temperature NaN"},
      {"hold below absolute zero", ttt_with([](TttOptions& o) { o.holds = {-300.0}; }), "hold temperature -300"},
      {"longest hold 0", ttt_with([](TttOptions& o) { o.longest_hold_s = 0.0; }), "longest hold 0"},
  };
  for (const Case& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace austenite::testing
