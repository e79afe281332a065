#include "model/dilatation.hpp"

#include "model/austenite_carbon.hpp"
#include "model/schedule.hpp"
#include "numtext/numtext.hpp"

#include <algorithm>
#include <cmath>

namespace austenite {
namespace {

constexpr std::array<std::string_view, expansion_phase_count> phase_names{"ferrite", "pearlite", "austenite", "bainite",
                                                                          "martensite"};

// g/mol
constexpr double iron_molar_mass = 55.845;
constexpr double carbon_molar_mass = 12.011;

// nm: pure alpha-iron at 20 degC.
constexpr double ferrite_a0 = 0.28664;
// nm: ferrite at 1000 K by Onink et al. (1993), 0.28863 (1 + 17.5e-6 (T/K - 800)).
constexpr double ferrite_at_1000K = 0.28863 * (1.0 + 17.5e-6 * (1000.0 - 800.0));
// nm: cementite at room temperature, Stuart and Ridley (1966).
constexpr double cementite_a = 0.45234;
constexpr double cementite_b = 0.50883;
constexpr double cementite_c = 0.67426;
// nm per wt.% C: martensite's axes, Roberts (1953).
constexpr double martensite_da = -0.0013;
constexpr double martensite_dc = 0.0116;

// Specific volume per unit mass of cementite over that of ferrite at 20 degC:
// a cell of 4 Fe3C against a cell of 2 Fe.
double cementite_volume_ratio() {
  const double cementite_cell_mass = 4.0 * (3.0 * iron_molar_mass + carbon_molar_mass);
  const double ferrite_cell_mass = 2.0 * iron_molar_mass;
  return (cementite_a * cementite_b * cementite_c / cementite_cell_mass) /
         (ferrite_a0 * ferrite_a0 * ferrite_a0 / ferrite_cell_mass);
}

// The strain per wt.% of carbon held as cementite in ferrite (of the whole mass).
double cementite_strain_per_carbon() {
  static const double per_carbon = (cementite_volume_ratio() - 1.0) / (3.0 * cementite_carbon);
  return per_carbon;
}

// A carbon content the lattice formulas can take: 0 to cementite's (a
// mass balance of odd fractions may give more or less).
double lattice_carbon(double carbon_wt) { return std::clamp(carbon_wt, 0.0, cementite_carbon); }

// The mass of the iron and carbon per unit mass of iron is 1 / (1 - C/100):
// the cube root of the specific volume's share that iron holds.
double iron_share_root(double carbon_wt) { return std::cbrt(1.0 - carbon_wt / 100.0); }

}  // namespace

std::string_view expansion_phase_name(ExpansionPhase phase) { return phase_names[static_cast<std::size_t>(phase)]; }

std::optional<ExpansionPhase> expansion_phase_named(std::string_view name) {
  for (std::size_t k = 0; k < phase_names.size(); ++k) {
    if (phase_names[k] == name) return static_cast<ExpansionPhase>(k);
  }
  return std::nullopt;
}

std::string expansion_phase_list() {
  std::string list;
  for (std::string_view name : phase_names) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

void check_expansion(const Expansion& expansion) {
  for (std::size_t k = 0; k < expansion_phase_count; ++k) {
    const std::optional<double>& alpha = expansion.alpha[k];
    if (!alpha) continue;
    if (!std::isfinite(*alpha) || !(*alpha > 0.0) || *alpha > largest_expansion_per_K) {
      throw std::invalid_argument("the expansion coefficient of " + std::string(phase_names[k]) + " is " +
                                  free_number(*alpha) + " per K: it must lie above 0 and at most 1e-4 per K (steels' phases expand by 1e-5 to 2.5e-5 per K)");
    }
  }
}

double carbon_atomic_percent(double carbon_wt) {
  const double carbon = carbon_wt / carbon_molar_mass;
  const double iron = (100.0 - carbon_wt) / iron_molar_mass;
  return 100.0 * carbon / (carbon + iron);
}

double ferrite_expansion_default() { return (ferrite_at_1000K / ferrite_a0 - 1.0) / (austenite_anchor_C - reference_temperature_C); }

double austenite_expansion_default(double carbon_wt) {
  const double x = carbon_atomic_percent(lattice_carbon(carbon_wt));
  return (24.92 - 0.51 * x) * 1.0e-6;
}

double expansion_of(const Expansion& expansion, ExpansionPhase phase, double carbon_wt) {
  if (const std::optional<double>& given = expansion[phase]) return *given;
  return phase == ExpansionPhase::austenite ? austenite_expansion_default(carbon_wt) : ferrite_expansion_default();
}

double ferrite_strain(double temperature_C, const Expansion& expansion) {
  return expansion_of(expansion, ExpansionPhase::ferrite, 0.0) * (temperature_C - reference_temperature_C);
}

double ferrite_cementite_strain(ExpansionPhase phase, double carbon_wt, double temperature_C, const Expansion& expansion) {
  return cementite_strain_per_carbon() * carbon_wt +
         expansion_of(expansion, phase, 0.0) * (temperature_C - reference_temperature_C);
}

double austenite_strain(double carbon_wt, double temperature_C, const Expansion& expansion) {
  const double c = lattice_carbon(carbon_wt);
  const double x = carbon_atomic_percent(c);
  // fcc holds 4 atoms per cell, bcc 2: per iron atom a^3/4 against a0^3/2.
  const double a = 0.363067 + 0.000783 * x;
  const double at_anchor = a / (std::cbrt(2.0) * ferrite_a0) * iron_share_root(c) - 1.0;
  return at_anchor + expansion_of(expansion, ExpansionPhase::austenite, c) * (temperature_C - austenite_anchor_C);
}

double martensite_strain(double carbon_wt, double temperature_C, const Expansion& expansion) {
  const double c = lattice_carbon(carbon_wt);
  const double a = ferrite_a0 + martensite_da * c;
  const double axis_c = ferrite_a0 + martensite_dc * c;
  const double at_20 = std::cbrt(a * a * axis_c / (ferrite_a0 * ferrite_a0 * ferrite_a0)) * iron_share_root(c) - 1.0;
  return at_20 + expansion_of(expansion, ExpansionPhase::martensite, c) * (temperature_C - reference_temperature_C);
}

double structure_strain(const State& s, double steel_carbon, double temperature_C, const Expansion& expansion) {
  const double t = temperature_C;
  double strain = (s.ferrite + s.cooling_ferrite) * ferrite_strain(t, expansion) +
                  s.pearlite * ferrite_cementite_strain(ExpansionPhase::pearlite, eutectoid_carbon, t, expansion);
  if (s.austenite > 0.0) strain += s.austenite * austenite_strain(s.austenite_carbon, t, expansion);
  if (s.martensite > 0.0) strain += s.martensite * martensite_strain(s.austenite_carbon, t, expansion);
  if (s.cooling_pearlite > 0.0 || s.bainite > 0.0) {
    // wt.% times fraction: what the austenite and martensite do not hold of
    // the carbon the heating left outside its pearlite.
    const double held = std::max(
        steel_carbon - eutectoid_carbon * s.pearlite - s.austenite_carbon * (s.austenite + s.martensite), 0.0);
    strain += s.cooling_pearlite * ferrite_cementite_strain(ExpansionPhase::pearlite, 0.0, t, expansion) +
              s.bainite * ferrite_cementite_strain(ExpansionPhase::bainite, 0.0, t, expansion) +
              cementite_strain_per_carbon() * held;
  }
  return strain;
}

State heating_structure(double steel_carbon, double pearlite, double austenite, double temperature_C) {
  State s;
  s.temperature = temperature_C;
  s.austenite = austenite;
  s.pearlite = std::max(pearlite - austenite, 0.0);
  s.ferrite = (1.0 - pearlite) - std::max(austenite - pearlite, 0.0);
  s.austenite_carbon = austenite_carbon(steel_carbon, s.austenite, s.pearlite);
  return s;
}

DilatationReference::DilatationReference(const Steel& steel, const Expansion& expansion)
    : expansion_(expansion), steel_carbon_(steel.composition[0]), start_(starting_state(steel)) {
  check_expansion(expansion_);
}

Dilatation DilatationReference::of(const State& state) const {
  const double t = state.temperature;
  const double strain = structure_strain(state, steel_carbon_, t, expansion_);
  const double start_now = structure_strain(start_, steel_carbon_, t, expansion_);
  const double start_then =
      start_temperature_ ? structure_strain(start_, steel_carbon_, *start_temperature_, expansion_) : start_now;
  return Dilatation{strain - start_then, strain - start_now};
}

void DilatationReference::fill(State& state) {
  if (!start_temperature_) start_temperature_ = state.temperature;
  const Dilatation d = of(state);
  state.dilatation = d.dilatation;
  state.transformation_strain = d.transformation_strain;
}

}  // namespace austenite
