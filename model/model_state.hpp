#pragma once
// The one record of the model's state: fixed numbers of the run, the mode flag,
// schedule position, steel data, alloy parameters, fronts, velocities, interface
// carbon contents and phase fractions. The driver owns the only instance of a
// run and hands routines individual fields by reference. The physical constants
// are model/constants.hpp's: the same for every run, they are not state.
//
// Units: lengths m, times s, schedule temperatures and ae1 deg C, sub-step
// temperatures K, interface carbon contents and xbar mole fractions, composition
// wt.%. Arrays are 0-based here: comp[0] is carbon.

#include <array>

namespace austenite {

struct ModelState {
  // Fixed numbers of the run.
  int tfactor = 0;    // sub-steps of every processed interval
  double caus = 0.0;  // carbon in austenite growing into ferrite, mole fraction
  int j = 0;          // composition flag of vek_steel_omega: 0 = weight percent

  // Mode flag.
  int ctrl = 0;  // volfrac: 0 set-up, 1 fractions

  // Position on the schedule.
  double time = 0.0;       // s, current schedule point
  double temp = 0.0;       // deg C, current schedule point
  double nexttime = 0.0;   // s, next schedule point
  double nexttemp = 0.0;   // deg C, next schedule point
  double inctime = 0.0;    // s, processed part of the interval, then one sub-step
  double inctemp = 0.0;    // K, change over the processed part, then per sub-step
  double tempk = 0.0;      // K, temperature of the current sub-step
  int i = 0;               // sub-step counter, 1..tfactor
  double extratime = 0.0;  // s, carried over to the first interval of the third stage

  // Steel data from "inputfile3".
  std::array<double, 8> comp{};  // wt.%: C, Si, Mn, Cr, Ni, Mo, V; comp[7] stays 0
  double lalpha = 0.0;           // m, ferrite half-thickness
  double lhypo = 0.0;            // m, ferrite-plus-pearlite half-thickness
  double leut = 0.0;             // m, pearlite interlamellar spacing
  double lpearl = 0.0;           // m, pearlite half-thickness
  double lcol = 0.0;             // m, pearlite colony diameter
  double ae1 = 0.0;              // deg C, lower critical temperature Ac1
  double izero = 0.0;            // nucleation fitting parameter (site term)
  double q = 0.0;                // nucleation fitting parameter (barrier)

  // Alloy parameters.
  std::array<double, 10> c{};  // composition as C, Si, Mn, Ni, Mo, Cr, V, Fe; mole fractions after the call
  double xbar = 0.0;           // carbon mole fraction cut to four decimals
  double wdiff = 0.0;          // J/mol, carbon-carbon interaction energy in austenite
  double t10 = 0.0;
  double t20 = 0.0;

  // Fronts and velocities.
  double rint1 = 0.0;  // m, austenite in pearlite lamellae (first stage)
  double rint3 = 0.0;  // m, austenite across a pearlite colony (second stage)
  double rint2 = 0.0;  // m, austenite into ferrite (third stage)
  double bigr = 0.0;   // m, limit of the front of the current stage
  double vint = 0.0;   // m/s, front velocity of the first and third stages
  float vave = 0.0f;   // m/s, colony-front velocity of the second stage, single precision
  double diffcm = 0.0;   // cm^2/s, carbon diffusivity in austenite
  double diffm = 0.0;    // m^2/s
  double causcem = 0.0;  // austenite/cementite interface carbon, mole fraction
  double causfer = 0.0;  // austenite/ferrite interface carbon, mole fraction
  double cferinf = 0.0;  // ferrite/austenite interface carbon, mole fraction
  double eqvaus = 0.0;   // equilibrium austenite fraction

  // Phase volume fractions.
  double vaus = 0.0;
  double vper = 0.0;
  double vffr = 0.0;
};

}  // namespace austenite
