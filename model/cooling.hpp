#pragma once
// The cooling half of the cycle: what the austenite of the heating becomes
// once the temperature falls after the peak.
//
// Diffusional products (ferrite, pearlite, bainite) follow Li, Niebuhr,
// Meekisho and Atteridge (1998), model/cooling_kinetics.hpp and one file per
// product (model/cooling_ferrite.hpp, model/cooling_pearlite.hpp,
// model/cooling_bainite.hpp), each row of the table `cooling_products` below.
// Each product has an additivity sum, the integral of its rate k(T) over the
// cooling from where the temperature first falls below its start temperature
// (Ae3, Ae1, Bs); its normalised fraction is X = S^-1(sum). How the products
// share the austenite:
//
//   ferrite   at most the equilibrium ferrite of the steel at T (below Ae1 its
//             value at Ae1), less the ferrite the heating left; the volume is X
//             times that room. The ferrite is carbon-free: the carbon it leaves
//             stays in the austenite (the mass balance of model/austenite_carbon.hpp).
//             Where ferrite survived the heating the new ferrite grows on it
//             without incubation: its sum starts at S(cooling_start_level),
//             the time to its start counted as passed.
//   pearlite  below Ae1, X times its room: the austenite there is when it
//             starts (reaches X = cooling_start_level), less the ferrite still
//             due by the lever rule at Ae1, which grows on beside it. The
//             pearlite takes the austenite's carbon.
//   bainite   below Bs, X times the austenite there is at its start, which
//             ends the growth of the ferrite and the pearlite.
//   martensite below Ms (van Bohemen's, or Andrews', at the carbon of the
//             austenite at that moment), Koistinen-Marburger from the austenite
//             there is at Ms; it ends the diffusional products.
//   retained  what is left of the austenite.
//
// Products grow only while their sums grow: a cooling that stops, or heats
// again, keeps what formed (no austenite forms again once the cooling began).
//
// Temperatures deg C (converted with 273.15 inside the Li kinetics, as fitted),
// times s, composition wt.%, fractions of the whole volume.

#include "model/martensite.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace austenite {

// The normalised fraction at which a product counts as started.
inline constexpr double cooling_start_level = 0.01;

// Ferrite left by the heating below which the new ferrite is taken to need
// its incubation (no surface to grow on); above it the ferrite's sum starts
// at S(cooling_start_level).
inline constexpr double cooling_surviving_ferrite = 1.0e-4;

// ASTM grain size number of the austenite unless one is given.
inline constexpr double default_grain_astm = 8.0;

// Andrews (1965), the short linear formula of Ac3, deg C, composition wt.%:
//   910 - 203 sqrt(C) - 15.2 Ni + 44.7 Si + 104 V + 31.5 Mo
// (the W term of the formula has no element in the steels here). The slow
// heating Ac3 of the kind Li et al. fitted their ferrite with, where the steel
// carries none of its own.
double ac3_andrews(const std::array<double, 7>& composition);

// What the cooling of one steel needs, fixed for a run.
struct CoolingSteel {
  std::array<double, 7> composition{};  // wt.%: C, Si, Mn, Cr, Ni, Mo, V
  double grain_astm = default_grain_astm;
  double ae1_C = 0.0;  // the steel's Ac1
  double ae3_C = 0.0;  // the steel's Ac3; above ae1_C
  MsFormula ms_formula = MsFormula::van_bohemen;
  // The equilibrium ferrite fraction of the steel at T (deg C), from 0 to 1.
  // Empty: the lever rule with carbon-free ferrite against an austenite whose
  // carbon runs linearly from the steel's at Ae3 to the eutectoid's at Ae1.
  std::function<double(double)> equilibrium_ferrite;
  // HV: of the ferrite and pearlite the heating left (unset: the
  // ferrite-pearlite formula at the normalising rate) and of the retained austenite.
  std::optional<double> prior_HV;
  double retained_HV = 250.0;
  // K: the largest temperature step of the cooling's sub-steps.
  double step_K = 1.0;
};

// std::invalid_argument naming the value for: a grain size, Ae1, Ae3 or step
// that is not finite, Ae3 not above Ae1, a step not above 0, a prior or
// retained hardness not positive.
void check_cooling_steel(const CoolingSteel& steel);

// The lever-rule ferrite of CoolingSteel::equilibrium_ferrite's default.
double lever_rule_ferrite(double steel_carbon, double ae1_C, double ae3_C, double temperature_C);

// A diffusional product: a row of the table.
struct CoolingProduct {
  std::string_view name;
  double n1;
  double n2;
  double (*f)(const std::array<double, 7>& composition);  // s
  double (*start_C)(const CoolingSteel& steel);            // deg C: where its undercooling is 0
};

enum CoolingProductIndex { cooling_ferrite, cooling_pearlite, cooling_bainite, cooling_product_count };
extern const std::array<CoolingProduct, cooling_product_count> cooling_products;

// The rate k(T) of a product of the table for a steel, 1/s (0 at and above its start).
double product_rate(const CoolingProduct& product, const CoolingSteel& steel, double temperature_C);

// What the cooling has made, fractions of the whole volume.
struct CooledFractions {
  double ferrite = 0.0;     // formed on cooling (beside the ferrite the heating left)
  double pearlite = 0.0;    // formed on cooling
  double bainite = 0.0;
  double martensite = 0.0;
  double austenite = 0.0;   // left; once below Ms, the retained austenite
  double austenite_carbon = 0.0;  // wt.%, of the austenite left
};

// The state of one cooling: copied with its run, saved with it.
struct CoolingMemory {
  bool started = false;
  double start_time = 0.0;         // s, where the cooling took over
  double start_temperature = 0.0;  // deg C
  double prior_ferrite = 0.0;      // left by the heating
  double prior_pearlite = 0.0;
  double start_austenite = 0.0;
  double start_carbon = 0.0;       // wt.%, of the austenite at the start
  double carbon = 0.0;             // wt.% times fraction: the carbon in the austenite left
  std::array<double, cooling_product_count> sum{};    // additivity sums
  std::array<double, cooling_product_count> formed{}; // volume fractions
  std::array<double, cooling_product_count> room{};   // frozen rooms (pearlite, bainite)
  std::array<bool, cooling_product_count> begun{};    // reached the start level
  std::array<bool, cooling_product_count> closed{};   // stopped by the next product
  double bainite_carbon = 0.0;     // wt.% times fraction: the carbon the bainite took
  bool martensite_begun = false;
  double ms_C = 0.0;               // at the moment the austenite reached it
  double km_alpha = 0.0;           // per K
  double martensite_room = 0.0;    // the austenite at Ms
  double martensite_carbon = 0.0;  // wt.%, its carbon
  double martensite = 0.0;
  double austenite = 0.0;
  // The rate of the first cooling interval through 700 deg C, K/s (0: none yet).
  double rate_at_700 = 0.0;
  double last_time = 0.0;
  double last_temperature = 0.0;
};

// Each field of CoolingMemory in order, for the saved run (model/engine.cpp).
template <class Io, class M>
void visit_cooling_memory(Io& io, M& m) {
  io.flag(m.started), io.f64(m.start_time), io.f64(m.start_temperature), io.f64(m.prior_ferrite);
  io.f64(m.prior_pearlite), io.f64(m.start_austenite), io.f64(m.start_carbon), io.f64(m.carbon);
  for (auto& x : m.sum) io.f64(x);
  for (auto& x : m.formed) io.f64(x);
  for (auto& x : m.room) io.f64(x);
  for (auto& x : m.begun) io.flag(x);
  for (auto& x : m.closed) io.flag(x);
  io.f64(m.bainite_carbon), io.flag(m.martensite_begun), io.f64(m.ms_C), io.f64(m.km_alpha);
  io.f64(m.martensite_room), io.f64(m.martensite_carbon), io.f64(m.martensite), io.f64(m.austenite);
  io.f64(m.rate_at_700), io.f64(m.last_time), io.f64(m.last_temperature);
}

// The hardness of a cooled state and how it was formed.
struct CooledHardness {
  double hv = 0.0;                // the rule of mixtures, HV
  double rate_K_per_h = 0.0;      // Vr of the formulas
  bool carbon_capped = false;     // a product's carbon was above hardness_carbon_cap
  double highest_carbon = 0.0;    // wt.%, the highest carbon a formula was given before the cap
};

// deg C: where the hardness formulas take the cooling rate.
inline constexpr double hardness_rate_temperature_C = 700.0;

class Cooling {
 public:
  explicit Cooling(CoolingSteel steel);  // check_cooling_steel

  // The cooling takes over at (time, temperature) from the heating's fractions:
  // austenite of `austenite_carbon` wt.%, and the pearlite and ferrite left.
  void start(double time, double temperature_C, double austenite, double pearlite, double ferrite,
             double austenite_carbon);
  bool started() const { return memory_.started; }

  // The interval from the last point to (time, temperature), temperature
  // linear in time, in sub-steps of at most step_K and of at most a fiftieth
  // of S(1) in any sum. A time before the last point's is std::logic_error.
  void advance(double time, double temperature_C);

  CooledFractions fractions() const;

  // The hardness now, the austenite left counted as retained. Vr: the cooling
  // rate through 700 deg C where the cooling passed it, else its mean rate
  // since it took over; NaN hardness where it needs a rate and has none.
  CooledHardness hardness() const;

  // Ms of the austenite left now (deg C): the one of its moment where reached.
  double ms_now() const;

  const CoolingMemory& memory() const { return memory_; }
  CoolingMemory& memory() { return memory_; }
  const CoolingSteel& steel() const { return steel_; }

 private:
  void substep(double dt, double temperature_C);
  double equilibrium_ferrite(double temperature_C) const;
  double ferrite_room(double temperature_C) const;
  double unclaimed_room(int product) const;

  CoolingSteel steel_;
  CoolingMemory memory_;
};

}  // namespace austenite
