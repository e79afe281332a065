#pragma once
// The physical constants of the walk and its growth stages, with the values
// and units the model takes them in. They are fixed for every run, so they
// are no part of a run's state (nor of its saved bytes).

namespace austenite::constants {

inline constexpr double r = 8.314;         // gas constant, J/(mol K)
inline constexpr double boltz = 1.38e-23;  // Boltzmann constant, J/K
inline constexpr double hh = 6.624e-34;    // Planck constant, J s
// K, added to a temperature in deg C to give kelvin: 273.0, not 273.15, so
// that tempk - 273.0 gives the schedule's Celsius back to the bit.
inline constexpr double zerokelvin = 273.0;

}  // namespace austenite::constants
