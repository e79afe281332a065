#pragma once
// What the walk keeps so as not to form a value twice: the interface carbon
// and diffusivity of the last sub-step temperature, the inputs of the last
// front velocity and the fronts and fractions a sub-step found. None changes
// a bit of a result; tests hold the walk to that. Inside the model library
// only.

#include "carbon/equilibrium.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

namespace austenite {

inline bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The carbon-content ratios that drive the fronts, from the interface carbon
// contents (mole fractions): of the austenite/cementite interface, which
// drives the lamella and colony fronts, |(causcem - causfer) / (causfer -
// cferinf)|; and of the front into ferrite, with caus, the carbon of the
// austenite that grows into the ferrite, |(caus - causfer) / (causfer -
// cferinf)|.
inline double cementite_drive(double causcem, double causfer, double cferinf) {
  return std::fabs((causcem - causfer) / (causfer - cferinf));
}
inline double ferrite_drive(double caus, double causfer, double cferinf) {
  return std::fabs((caus - causfer) / (causfer - cferinf));
}

// Interface carbon and the diffusivity in m^2/s at the sub-step temperature,
// with the two drives. All depend on tempk alone during a run, so the values
// of the last temperature are reused: an isothermal interval asks for them at
// the same temperature at every sub-step.
struct InterfaceDiffusion {
  double tempk = 0.0;  // K, the temperature they were formed at
  double causcem = 0.0, causfer = 0.0, cferinf = 0.0, diffcm = 0.0;
  double caus = 0.0;   // the austenite growing into ferrite, mole fraction
  double diffm = 0.0;  // m^2/s
  double cementite_drive = 0.0;
  double ferrite_drive = 0.0;
};

// What a front velocity was formed from within one interval (with what stays
// fixed over the interval: the cap and, for the colony front, rint1): the same
// bits give the same velocity and the same interface carbon in the state.
struct VelocityInputs {
  bool known = false;
  double inputs[3] = {};
  bool same(double tempk, double vaus, double front = 0.0) const {
    return known && same_bits(inputs[0], tempk) && same_bits(inputs[1], vaus) && same_bits(inputs[2], front);
  }
  void keep(double tempk, double vaus, double front = 0.0) {
    known = true;
    inputs[0] = tempk;
    inputs[1] = vaus;
    inputs[2] = front;
  }
};

// What a sub-step can change of the fronts and fractions.
struct Fronts {
  double values[6] = {};
  bool same(const Fronts& other) const {
    for (int k = 0; k < 6; ++k)
      if (!same_bits(values[k], other.values[k])) return false;
    return true;
  }
};

}  // namespace austenite
