#pragma once
// After the quench: the martensite, the retained austenite and the hardness of
// the state a run reaches, and the critical cooling rate of a fully
// martensitic structure.
//
// The quench assumes a cooling fast enough that the austenite forms no
// ferrite, pearlite or bainite on the way down: all of it that does not turn
// into martensite by the quench temperature is retained. The ferrite and the
// pearlite left untransformed by the heating stay as they were. The
// martensite's carbon is the austenite's mean carbon (model/austenite_carbon.hpp):
// far above the steel's where only the pearlite has transformed. Not
// modelled: tempering and self-tempering, transformation on a slow cooling,
// carbon gradients within the austenite, residual stress.
//
// Composition arguments are wt.%; temperatures deg C; rates K/h, as the
// formulas were fitted (quench_rate_K_per_h converts from K/s).

#include "model/engine.hpp"
#include "model/hardness.hpp"
#include "model/martensite.hpp"

#include <optional>
#include <string>
#include <utility>

namespace austenite {

// The austenitising parameter of Maynier, Jungmann and Dollet (1978), a
// Hollomon-Jaffe form in the degrees Celsius their equations take it in (as
// compiled by Trzaska, Arch. Mater. Sci. Eng. 2013):
//   Pa = (1/T - (R / dH) ln(t / 1 h))^-1 - 273.15   (deg C)
// with T the austenitising temperature in K (deg C + 273.15), t its time (h),
// R = 8.314 J/(mol K) and dH = 460 kJ/mol. Domain: t > 0 and
// 1/T > (R/dH) ln t; Pa equals the temperature at t = 1 h.
inline constexpr double mjd_activation_J_per_mol = 460.0e3;
inline constexpr double mjd_gas_constant = 8.314;  // J/(mol K)
double austenitising_parameter(double temperature_C, double time_h);

// Maynier, Jungmann and Dollet (1978): the critical cooling rate at 700 deg C
// for a fully martensitic structure,
//   log10 V1 = 9.81 - (4.62 C + 1.05 Mn + 0.54 Ni + 0.50 Cr + 0.66 Mo + 0.00183 Pa)
// V1 in K/h, Pa in deg C. Fitted to low-alloy steels (C 0.1 to 0.5, Mn to 2,
// Ni to 4, Cr to 3, Mo to 1 wt.%). Only where the cooling is not simulated: a
// simulated cooling forms what it forms, whatever V1.
double critical_rate_v1(double c, double mn, double ni, double cr, double mo, double pa_C);

inline constexpr double seconds_per_hour = 3600.0;
inline double quench_rate_K_per_h(double rate_K_per_s) { return rate_K_per_s * seconds_per_hour; }

// The cooling rates at 700 deg C the hardness formulas are taken at, K/s: from
// 1e-4 K/s (0.36 K/h, slower than any furnace cool) to 1e6 K/s (faster than
// the self-quench of laser hardening). The formulas go with log10 of the rate,
// so a rate beyond gives hardnesses no steel has (1e300 K/s: 6,940 HV;
// 1e-300 K/s: below 0).
inline constexpr double slowest_quench_K_per_s = 1e-4;
inline constexpr double fastest_quench_K_per_s = 1e6;
// deg C: no quench goes below absolute zero.
inline constexpr double coldest_quench_C = -273.15;

struct QuenchSettings {
  double temperature_C = 20.0;  // Tq, to which the part is quenched
  // K/h, the cooling rate at 700 deg C of the hardness formulas: 300 K/s, a
  // water quench of a section a few millimetres thick.
  double rate_K_per_h = quench_rate_K_per_h(300.0);
  // HV counted for the retained austenite: that of a soft, carbon-rich
  // austenite, as hardening models take it.
  double retained_austenite_HV = retained_austenite_hv;
  // Ms and the rate of the martensite: van Bohemen's unless Andrews' is asked for.
  MsFormula ms_formula = MsFormula::van_bohemen;
  // HV of the ferrite and pearlite the heating left: the prior structure's;
  // unless given, the ferrite-pearlite formula at the normalising rate (1 K/s).
  std::optional<double> prior_HV;
};

// HV of the prior ferrite-pearlite structure of the steel: `given` where set,
// else the ferrite-pearlite formula at the steel's carbon and 1 K/s.
double prior_hardness(const Steel& steel, std::optional<double> given = std::nullopt);

struct QuenchResult {
  double austenite_carbon = 0.0;  // wt.%, that of the austenite before the quench
  double ms_C = 0.0;              // deg C, at that carbon and the steel's alloying
  double martensite = 0.0;        // volume fractions after the quench
  double retained_austenite = 0.0;
  double ferrite = 0.0;
  double pearlite = 0.0;
  double hardness_HV = 0.0;  // the rule of mixtures of the phases' hardnesses
  // Whether the martensite's hardness took the carbon capped at
  // hardness_carbon_cap (the austenite held more).
  bool carbon_capped = false;
};

// The settings a quench takes: std::invalid_argument naming the value for a
// quench temperature below absolute zero or not finite, a rate outside
// slowest_quench_K_per_s to fastest_quench_K_per_s, or a retained austenite's
// hardness that is not a finite number of 0 or more. Every door's message.
void check_quench_settings(const QuenchSettings& settings);

// The quench of `state` (fractions and austenite carbon as a run reports them)
// of `steel`, with no ferrite, pearlite or bainite forming on the way down:
// Koistinen-Marburger from the austenite; the martensite's hardness at the
// austenite's carbon capped at hardness_carbon_cap; the ferrite and pearlite
// the heating left at the prior hardness. std::invalid_argument for settings
// check_quench_settings refuses (a prior hardness not positive and finite
// too), and for a state that no run reports: a fraction outside 0 to 1 (by
// more than the 1e-3 a steel's lengths may miss adding up) or an austenite
// carbon that is not a finite number of 0 or
// more.
QuenchResult quench(const Steel& steel, const State& state, const QuenchSettings& settings = {});

// The file of `morvane --quench-csv`: the columns of quench_columns() (columns.hpp).
std::string quench_csv_header();
std::string quench_csv_row(const QuenchResult& result);

// The quench CSV's row of a state whose cooling was followed (Run::set_cooling):
// the austenite's carbon and Ms of the austenite left (at Ms where the
// martensite began), its martensite and retained austenite, all its ferrite
// and pearlite (of the heating and of the cooling; its bainite is in no column
// of this row), and its hardness.
QuenchResult cooled_quench_result(const Steel& steel, const State& state, const CoolingOptions& options);

// V1 of the steel (K/h) austenitised at `peak_C` for `time_above_ac1_s` (the
// time at the austenitising temperature, as the schedule gives it: its time
// above Ac1); the time is taken as at least one second (the parameter needs t > 0).
double critical_rate_for(const Steel& steel, double peak_C, double time_above_ac1_s);

// What the quench needs of a schedule, fed its points in order: the peak
// temperature, the time spent above Ac1 (linear between points) and the
// cooling rate at 700 deg C after the peak, where the schedule cools through
// it (the first interval after the peak that starts above 700 deg C and ends
// at or below it).
class ThermalSummary {
 public:
  explicit ThermalSummary(double ac1_C) : ac1_(ac1_C) {}
  void see(double time_s, double temperature_C);

  double peak_C() const { return peak_; }
  double time_above_ac1_s() const { return above_; }
  std::optional<double> cooling_at_700_K_per_s() const { return cooling_; }

 private:
  double ac1_;
  std::optional<std::pair<double, double>> last_;
  double peak_ = -273.0;
  double above_ = 0.0;
  std::optional<double> cooling_;
};

inline constexpr double mjd_rate_temperature_C = 700.0;  // where V1 and Vr are taken

}  // namespace austenite
