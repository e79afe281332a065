#include "model/run_equilibrium.hpp"

#include "carbon/carbon.hpp"
#include "carbon/phase_diagram.hpp"
#include "model/constants.hpp"
#include "model/run_bytes.hpp"

#include <algorithm>
#include <bit>

namespace austenite {

std::shared_ptr<const EquilibriumTable> steel_diagram_of(const Steel& steel) {
  const double carbon = steel.composition[0];
  const double ac3 = steel_ac3(steel).value;
  // One entry per thread: no lock, and a batch's runs of one steel hit it.
  thread_local struct {
    std::uint64_t key[3] = {};
    std::shared_ptr<const EquilibriumTable> table;
  } last;
  const std::uint64_t key[3] = {std::bit_cast<std::uint64_t>(carbon), std::bit_cast<std::uint64_t>(steel.ac1),
                                std::bit_cast<std::uint64_t>(ac3)};
  if (!last.table || !std::equal(key, key + 3, last.key)) {
    last.table = std::make_shared<const EquilibriumTable>(steel_diagram_table(SteelDiagram(carbon, steel.ac1, ac3)));
    std::copy(key, key + 3, last.key);
  }
  return last.table;
}

RunEquilibrium::RunEquilibrium(const Steel& steel) : table_(steel.equilibrium) {
  if (!table_ && steel.diagram == Diagram::steel) {
    table_ = steel_diagram_of(steel);
    diagram_ = true;
  }
  if (table_) ferrite_ae3_ = andrews_ac3_at(steel.composition, ferrite_carbon);
}

RunEquilibrium& RunEquilibrium::operator=(const RunEquilibrium& other) {
  if (table_ != other.table_) table_ = other.table_;
  diagram_ = other.diagram_;
  ferrite_ae3_ = other.ferrite_ae3_;
  return *this;
}

double RunEquilibrium::looked_up(double tc) const {
  if (!diagram_) return tc;
  return std::clamp(tc, table_->lowest_temperature(), table_->highest_temperature());
}

double RunEquilibrium::cap(const std::array<double, 8>& comp, double temp, double ae1) const {
  if (!table_) return evaleqvaus(comp, temp, ae1);
  return temp < ae1 ? 0.0 : table_->austenite_fraction(looked_up(temp));
}

void RunEquilibrium::interface_carbon(double tempk, double& causcem, double& causfer, double& cferinf,
                                      double& caus) const {
  getcomp(tempk, causcem, causfer, cferinf);
  if (table_) table_->interface_carbon(looked_up(tempk - constants::zerokelvin), causcem, causfer, cferinf, caus);
}

std::uint64_t RunEquilibrium::fingerprint() const {
  if (!table_) return 0;
  ByteWriter w;
  const auto& c = table_->columns();
  for (const auto* column : {&c.temperature_C, &c.austenite_fraction, &c.c_gamma_alpha, &c.c_gamma_theta,
                             &c.c_alpha_gamma, &c.c_gamma_ferrite_front}) {
    w.u64(column->size());
    for (double x : *column) w.f64(x);
  }
  w.u8(diagram_);
  return fnv1a64(w.bytes()) | 1U;  // never 0, the built-in fits' mark
}

}  // namespace austenite
