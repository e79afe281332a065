#pragma once
// What a run takes its equilibrium from, made once from its steel: the
// built-in fits of carbon alone, the steel's own diagram on its Ac1 and Ac3
// (carbon/phase_diagram.hpp), or the steel's table. The growth stages ask it
// for the cap of the second and third stages and for the interface carbon of
// every front; the third stage asks it where the ferrite becomes unstable.
//
// An immutable value once made; copies share the table.

#include "carbon/equilibrium.hpp"
#include "model/engine.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace austenite {

class RunEquilibrium {
 public:
  RunEquilibrium() = default;  // the built-in fits
  explicit RunEquilibrium(const Steel& steel);
  RunEquilibrium(const RunEquilibrium&) = default;
  // Assigns the table only when it is another one: copies of a run on many
  // threads then do not contend for its count (as EvgvolMemory's handles).
  RunEquilibrium& operator=(const RunEquilibrium& other);

  // The equilibrium austenite fraction at temp (deg C) for a steel of
  // composition comp and lower critical temperature ae1 (deg C): evaleqvaus,
  // or the table's (the diagram's) at and above ae1, 0 below.
  double cap(const std::array<double, 8>& comp, double temp, double ae1) const;

  // The interface carbon at tempk (K), mole fractions: getcomp's fits, then
  // those the table (the diagram) has columns for, caus (the austenite growing
  // into ferrite) included; caus keeps the caller's value under the fits.
  void interface_carbon(double tempk, double& causcem, double& causfer, double& cferinf, double& caus) const;

  // deg C, the Ae3 of the ferrite's own composition (Andrews' Ac3 at 0.02 wt.%
  // carbon with the steel's alloying), above which the ferrite left turns to
  // austenite without diffusion: under the steel's diagram or a table; none
  // under the built-in fits, whose runs stay as they are.
  std::optional<double> ferrite_ae3() const { return ferrite_ae3_; }

  // What identifies it in a saved run: 0 for the built-in fits.
  std::uint64_t fingerprint() const;

  bool steel_diagram() const { return diagram_; }
  const EquilibriumTable* table() const { return table_.get(); }

 private:
  // tc (deg C) as the table is asked: the diagram holds its end rows beyond
  // its range; a file's table refuses what it does not cover.
  double looked_up(double tc) const;

  std::shared_ptr<const EquilibriumTable> table_;  // null: the built-in fits
  bool diagram_ = false;
  std::optional<double> ferrite_ae3_;
};

// The steel's own diagram as a table (steel_diagram_table at its defaults),
// for a steel that runs under it. The last one made on a thread is kept, so
// that the runs of one steel in a batch share it.
std::shared_ptr<const EquilibriumTable> steel_diagram_of(const Steel& steel);

}  // namespace austenite
