#pragma once
// The length of a sample (or of an FE node's material) as its structure and
// temperature change: the relative length change a dilatometer measures.
//
// As heat-treatment codes compute it, every phase p has a linear strain
// against a reference phase, ferrite at 20 degC, that is a transformation
// strain of its own (depending on its carbon for austenite, martensite and
// the ferrite-cementite mixtures) plus its thermal expansion alpha_p about an
// anchor temperature, and the structure's strain is the mixture of its
// phases' strains by their fractions:
//
//   eps_p(T, C) = eps_p(anchor_p, C) + alpha_p (T - anchor_p)
//   eps(state, T) = sum_p f_p eps_p(T, C_p)
//
// The fractions are the model's volume fractions taken as mass fractions (one
// density for every phase, as the carbon balance of model/austenite_carbon.hpp
// takes them); each phase's strain is that of its specific volume per unit
// mass, so that a phase change at constant mass gives its length change.
//
// The phases' volumes come from their lattice parameters:
//   ferrite     pure alpha-iron at 20 degC, a0 = 0.28664 nm; and at 1000 K
//               0.28863 (1 + 17.5e-6 (T/K - 800)) nm, Onink et al., Scripta Metall.
//               Mater. 29 (1993) 1011 (fitted from 800 to 1200 K). The default alpha is the
//               mean of the two: (a(1000 K) / a0 - 1) / (1000 K - 20 degC),
//               1.48e-5 per K.
//   austenite   (0.363067 + 0.000783 x) (1 + (24.92 - 0.51 x) 1e-6 (T/K - 1000)) nm,
//               x its carbon in at.%, Onink et al. (1993), fitted from 1000 to
//               1250 K; its strain at 1000 K (726.85 degC) is the fit's against
//               a0 and its default alpha the fit's own, (24.92 - 0.51 x) 1e-6
//               per K, so that with the defaults austenite and ferrite at
//               1000 K stand as the fit has them. Below Ac1 (retained austenite) it is an extrapolation:
//               at 20 degC about 0.2 % shorter than room-temperature
//               measurements.
//   cementite   a, b, c = 0.45234, 0.50883, 0.67426 nm at room temperature,
//               Stuart and Ridley, J. Iron Steel Inst. 204 (1966) 711: per unit
//               mass 2.5 % more volume than ferrite. Pearlite and bainite are
//               ferrite plus cementite: their strain is linear in the
//               cementite's mass fraction (C / 6.69 wt.%), as a mixture of
//               specific volumes is (the cube root of it differs by less than
//               1e-6 at the eutectoid's 11.5 % cementite); their default
//               alpha the ferrite's.
//   martensite  body-centred tetragonal, a = a0 - 0.0013 C, c = a0 + 0.0116 C
//               nm (C wt.%), Roberts, Trans. AIME 197 (1953) 203, at 20 degC;
//               its default alpha the ferrite's.
// Alloying elements are not counted in the lattices. Temperatures deg C
// (the lattice fits in kelvin, T/K = T + 273.15), carbon wt.%, strains and
// alpha dimensionless and per K.
//
// A run's dilatation is the relative length change against its starting
// structure (the steel's ferrite and pearlite) at the temperature of the
// first point of its schedule; its transformation strain is the part of it
// that the change of structure makes: the strain of the state against that of
// the starting structure at the state's temperature. A heating that forms no
// austenite has a transformation strain of 0 and the starting structure's
// thermal expansion as its dilatation.

#include "model/engine.hpp"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace austenite {

// The phases that have an expansion coefficient of their own. The ferrite and
// pearlite formed on cooling expand as the ferrite and the pearlite; the
// retained austenite as the austenite.
enum class ExpansionPhase { ferrite, pearlite, austenite, bainite, martensite };
inline constexpr std::size_t expansion_phase_count = 5;

// "ferrite", "pearlite", "austenite", "bainite", "martensite": the names of
// `--expansion PHASE=ALPHA` and of the Python and C arguments.
std::string_view expansion_phase_name(ExpansionPhase phase);
// The phase of a name (exact, lower case); none for another name.
std::optional<ExpansionPhase> expansion_phase_named(std::string_view name);
// The names joined for a message: "ferrite, pearlite, austenite, bainite, martensite".
std::string expansion_phase_list();

// Linear thermal expansion coefficients, 1/K, where given; unset: the
// default above.
struct Expansion {
  std::array<std::optional<double>, expansion_phase_count> alpha{};

  std::optional<double>& operator[](ExpansionPhase p) { return alpha[static_cast<std::size_t>(p)]; }
  const std::optional<double>& operator[](ExpansionPhase p) const { return alpha[static_cast<std::size_t>(p)]; }
};

// 1/K: the largest coefficient taken (steels' phases expand by 1e-5 to 2.5e-5
// per K; a value above this is a unit slip, 15 meant as 15e-6).
inline constexpr double largest_expansion_per_K = 1.0e-4;

// A coefficient that is not finite, not above 0 or above
// largest_expansion_per_K: std::invalid_argument naming the phase and the value.
void check_expansion(const Expansion& expansion);

// deg C: where the reference phase, ferrite, has a strain of 0, and where the
// austenite's lattice fit is anchored (1000 K).
inline constexpr double reference_temperature_C = 20.0;
inline constexpr double austenite_anchor_C = 1000.0 - 273.15;

// wt.%, the carbon of cementite, Fe3C.
inline constexpr double cementite_carbon = 6.69;

// at.% of a carbon content in wt.% (iron and carbon alone).
double carbon_atomic_percent(double carbon_wt);

// The default coefficients, 1/K: the ferrite's (also of pearlite, bainite and
// martensite), and the austenite's at its carbon (wt.%).
double ferrite_expansion_default();
double austenite_expansion_default(double carbon_wt);
// The coefficient a phase expands with: the one given, else its default
// (`carbon_wt` is the austenite's, for its default).
double expansion_of(const Expansion& expansion, ExpansionPhase phase, double carbon_wt);

// Linear strain of each phase at `temperature_C` against ferrite at 20 degC:
double ferrite_strain(double temperature_C, const Expansion& expansion = {});
// ferrite plus cementite holding `carbon_wt` (0.77 for pearlite); `phase` is
// pearlite or bainite (whose coefficient it takes)
double ferrite_cementite_strain(ExpansionPhase phase, double carbon_wt, double temperature_C,
                                const Expansion& expansion = {});
double austenite_strain(double carbon_wt, double temperature_C, const Expansion& expansion = {});
double martensite_strain(double carbon_wt, double temperature_C, const Expansion& expansion = {});

// The strain of a state's structure at `temperature_C`: every fraction of the
// state with its phase's strain. Carbon: the pearlite the heating left holds
// the eutectoid carbon, the austenite (and the retained austenite) has the
// state's austenite_carbon, and so has the martensite (the cooling forms
// nothing else once martensite began); the pearlite and bainite formed on
// cooling hold what the steel's carbon (`steel_carbon`, wt.%) leaves them.
double structure_strain(const State& state, double steel_carbon, double temperature_C,
                        const Expansion& expansion = {});

// A heating's structure with `austenite` formed (0 to 1) from a starting
// structure of `pearlite` (and the rest ferrite): the austenite takes the
// pearlite first, then the ferrite; its carbon by the balance of
// model/austenite_carbon.hpp. At `temperature_C`. For reading a measured
// length change as an austenite fraction with the steel's phase volumes.
State heating_structure(double steel_carbon, double pearlite, double austenite, double temperature_C);

struct Dilatation {
  double dilatation = 0.0;             // relative length change against the start
  double transformation_strain = 0.0;  // its part made by the change of structure
};

// The dilatation of every state of one run: the starting structure is the
// steel's (starting_state), and the start temperature that of the first state
// filled, unless given.
class DilatationReference {
 public:
  // check_expansion.
  DilatationReference(const Steel& steel, const Expansion& expansion);

  // The state's dilatation and transformation strain.
  Dilatation of(const State& state) const;
  // Sets them in `state`; the first state filled sets the start temperature
  // where none is set.
  void fill(State& state);

  // deg C; none before the first state.
  const std::optional<double>& start_temperature() const { return start_temperature_; }
  void set_start_temperature(double temperature_C) { start_temperature_ = temperature_C; }
  const Expansion& expansion() const { return expansion_; }

 private:
  Expansion expansion_;
  double steel_carbon_ = 0.0;
  State start_;
  std::optional<double> start_temperature_;
};

}  // namespace austenite
