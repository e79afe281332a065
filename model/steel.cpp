// The checks of a steel before a run, and the cap of its capped stages.

#include "model/engine.hpp"

#include "carbon/carbon.hpp"
#include "carbon/phase_diagram.hpp"
#include "model/run_equilibrium.hpp"
#include "numtext/numtext.hpp"

#include <cmath>
#include <string>

namespace austenite {
namespace {

// Lamella discs per colony are counted in a 32-bit integer: 2n + 1 fits as long
// as (lcol / 2) / leut stays below 2^30.
constexpr double most_lamellae_quotient = 1073741824.0;

void require_positive(double value, const char* name, const char* meaning) {
  if (!(value > 0.0)) {
    throw SteelError(std::string(name) + " (" + meaning + ") = " + free_number(value) +
                     " m; every length of line 2 must be positive");
  }
}

}  // namespace

void check_steel(const Steel& steel) {
  require_positive(steel.lalpha, "lalpha", "ferrite half-thickness");
  require_positive(steel.lhypo, "lhypo", "ferrite-plus-pearlite half-thickness");
  require_positive(steel.leut, "leut", "pearlite interlamellar spacing");
  require_positive(steel.lpearl, "lpearl", "pearlite half-thickness");
  require_positive(steel.lcol, "lcol", "pearlite colony diameter");
  // The fronts of the first two stages start at 10 nm; a spacing at or below
  // that leaves the colony front no room (its speed goes with
  // log(spacing / seed)): no austenite would ever form.
  if (!(steel.leut > front_seed)) {
    throw SteelError("leut (pearlite interlamellar spacing) = " + free_number(steel.leut) +
                     " m is not above the " + free_number(front_seed) +
                     " m at which the austenite fronts start: the pearlite would never transform");
  }
  // Starting fractions the model divides out of the lengths must be numbers:
  // a repeat-unit half-thickness of 1e-320 m makes them infinite.
  const double pearlite = steel.lpearl / steel.lhypo;
  const double ferrite = steel.lalpha / steel.lhypo;
  if (!std::isfinite(pearlite) || !std::isfinite(ferrite)) {
    throw SteelError("lhypo (ferrite-plus-pearlite half-thickness) = " + free_number(steel.lhypo) +
                     " m makes the starting fractions pearlite " + free_number(pearlite) + " and ferrite " +
                     free_number(ferrite) + ": not finite numbers");
  }
  if (!(steel.izero >= 0.0) || !std::isfinite(steel.izero)) {
    throw SteelError("izero (nucleation site term) = " + free_number(steel.izero) +
                     ": it must be a finite number of 0 or more");
  }
  if (!(steel.q >= 0.0) || !std::isfinite(steel.q)) {
    throw SteelError("q (nucleation barrier term) = " + free_number(steel.q) +
                     ": it must be a finite number of 0 or more");
  }
  const double lamellae = (steel.lcol / 2.0) / steel.leut;
  if (!(lamellae < most_lamellae_quotient)) {
    throw SteelError("colony diameter lcol = " + free_number(steel.lcol) + " m and spacing leut = " +
                     free_number(steel.leut) + " m give " + free_number(2.0 * std::trunc(lamellae) + 1.0) +
                     " lamellae per colony, more than a 32-bit count holds");
  }
  if (const std::string problem = carbon_problem(steel.composition); !problem.empty()) throw SteelError(problem);
  // The diagram maps Ac1 and Ac3 onto the two fitted lines: they must be two
  // temperatures in the right order. A table brings its own Ac3.
  if (steel.ac3 || (steel.diagram == Diagram::steel && !steel.equilibrium)) {
    const SteelAc3 ac3 = steel_ac3(steel);
    if (!std::isfinite(ac3.value) || !(ac3.value > steel.ac1)) {
      throw SteelError("Ac3 = " + free_number(ac3.value) + " degC " + ac3_source_text(ac3.source) +
                       " is not above Ac1 = " + free_number(steel.ac1) +
                       " degC: a hypoeutectoid steel turns wholly to austenite above its Ac1");
    }
  }
}

SteelAc3 steel_ac3(const Steel& steel) {
  if (steel.ac3) return {*steel.ac3, Ac3Source::given};
  if (steel.equilibrium) {
    const auto& c = steel.equilibrium->columns();
    // Fractions are at most 1, so the interpolation first reaches 1 at a row.
    for (std::size_t k = 0; k < c.temperature_C.size(); ++k) {
      if (c.austenite_fraction[k] >= 1.0) return {c.temperature_C[k], Ac3Source::table};
    }
  }
  return {andrews_ac3(steel.composition), Ac3Source::andrews};
}

std::string ac3_source_text(Ac3Source source) {
  switch (source) {
    case Ac3Source::given: return "as given";
    case Ac3Source::table: return "from the equilibrium table";
    case Ac3Source::andrews: break;
  }
  return "by Andrews' formula (910 - 203 sqrt(C) - 15.2 Ni + 44.7 Si + 104 V + 31.5 Mo + 13.1 W, wt.%)";
}

std::string carbon_problem(const std::array<double, 7>& composition) {
  // A carbon mole fraction below 1e-4 truncates to xbar = 0, for which the
  // diffusivity comes out negative and the fronts would move backwards.
  std::array<double, 10> c{};
  for (int k = 0; k < 7; ++k) c[k] = composition[k];
  c[3] = composition[4];  // nickel
  c[4] = composition[5];  // molybdenum
  c[5] = composition[3];  // chromium
  double wdiff = 0.0, xbar = 0.0, t10 = 0.0, t20 = 0.0;
  const int weight_percent = 0;
  vek_steel_omega(c, wdiff, xbar, t10, t20, weight_percent);
  if (xbar > 0.0) return {};
  return "carbon content " + free_number(composition[0]) + " wt.% gives a carbon mole fraction of " + free_number(c[0]) +
         ", which truncates to 0 at four decimals: the model needs at least 0.0001 (about 0.0022 wt.% carbon)";
}

double equilibrium_cap(const Steel& steel, double temp) {
  std::array<double, 8> comp{};
  for (int k = 0; k < 7; ++k) comp[k] = steel.composition[k];
  return RunEquilibrium(steel).cap(comp, temp, steel.ac1);
}

}  // namespace austenite
