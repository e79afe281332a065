#include "driver.hpp"

#include "carbon.hpp"
#include "clip.hpp"
#include "fields.hpp"
#include "freeform.hpp"
#include "getdat.hpp"
#include "io_error.hpp"
#include "micro.hpp"
#include "model_state.hpp"
#include "outdat2.hpp"

#include <cmath>
#include <fstream>
#include <optional>
#include <string>

namespace austenite {
namespace {

// Fixed numbers of the walk and the stages.
constexpr int substeps_per_interval = 1000;  // tfactor
constexpr double carbon_of_ferrite_front = 0.0361;  // caus, mole fraction
constexpr double starting_front = 1.0e-08;     // m, rint1 and rint2 at the start of their stages
constexpr double pearlite_consumed = 1.0e-04;  // vper below which the second stage ends
constexpr double slowest_colony_front = 1.0e-08;  // m/s, smallest vave with a carry-over time
constexpr double cm2_per_m2 = 10000.0;

enum class Phase { heating, first_stage, second_stage, third_stage, completed, end_of_run };

class Driver {
 public:
  Driver(const std::filesystem::path& dir, std::ostream& console) : ctx_{dir, console} {}

  void run() {
    start_up();
    Phase phase = Phase::heating;
    while (phase != Phase::end_of_run) {
      switch (phase) {
        case Phase::heating: phase = heating(); break;
        case Phase::first_stage: phase = first_stage(); break;
        case Phase::second_stage: phase = second_stage(); break;
        case Phase::third_stage: phase = third_stage(); break;
        case Phase::completed: phase = completed(); break;
        case Phase::end_of_run: break;
      }
    }
    end_of_run();
  }

 private:
  void say(const std::string& text) { console_line(ctx_.console, text); }

  void start_up() {
    ModelState& s = s_;
    s.iniout = 0;
    s.ctrl = 0;
    s.time = 0.0;
    s.temp = -s.zerokelvin;
    s.rint1 = s.rint2 = s.rint3 = 0.0;
    s.tfactor = substeps_per_interval;
    s.extratime = 0.0;
    s.caus = carbon_of_ferrite_front;
    s.j = 0;

    say(" ...and opens output file ...");
    getdat(s.comp, s.lalpha, s.lhypo, s.leut, s.lpearl, s.lcol, s.ae1, s.izero, s.q, ctx_);

    s.vaus = 0.0;
    s.vper = s.lpearl / s.lhypo;
    s.vffr = s.lalpha / s.lhypo;
    s.vpfr = 0.0;
    s.vpcm = 0.0;
    for (int k = 0; k < 8; ++k) s.c[k] = s.comp[k];
    s.c[3] = s.comp[4];  // nickel
    s.c[4] = s.comp[5];  // molybdenum
    s.c[5] = s.comp[3];  // chromium
    reject_carbon_free_steel();

    say("...Opening files ...");
    outdat2(s.time, s.temp, s.vaus, s.vper, s.vffr, s.vpfr, s.vpcm, s.iniout, table_, ctx_);
    s.iniout = 1;
    const double start_kelvin = s.temp + s.zerokelvin;
    call_volfrac(start_kelvin);
    s.ctrl = 1;

    say("... Heating to reaction temperature  ...");
    schedule_file_ = open_input(ctx_.file(schedule_name), schedule_name);
    schedule_.emplace(schedule_file_, schedule_name);
    vek_steel_omega(s.c, s.wdiff, s.xbar, s.t10, s.t20, s.j);
    read_point();
  }

  // A carbon mole fraction below 1e-4 truncates to xbar = 0, for which the
  // diffusivity comes out negative and the fronts would move backwards: such a
  // steel lies outside the model. Checked before the results table is touched.
  void reject_carbon_free_steel() const {
    std::array<double, 10> c = s_.c;
    double wdiff = 0.0, xbar = 0.0, t10 = 0.0, t20 = 0.0;
    vek_steel_omega(c, wdiff, xbar, t10, t20, s_.j);
    if (!(xbar > 0.0)) {
      throw IoError(inputfile_name, "carbon content " + free_number(s_.comp[0]) +
                                        " wt.% gives a carbon mole fraction of " + free_number(c[0]) +
                                        ", which truncates to 0 at four decimals: the model needs at least "
                                        "0.0001 (about 0.0022 wt.% carbon)");
    }
  }

  void call_volfrac(const double& tempk) {
    ModelState& s = s_;
    volfrac(s.comp, s.lalpha, s.lhypo, s.leut, s.lpearl, s.lcol, s.rint1, s.rint2, s.rint3, s.vaus, s.vper, s.vffr,
            s.ctrl, s.izero, s.q, tempk, volfrac_memory_, network_, ctx_);
  }

  void write_row() {
    ModelState& s = s_;
    outdat2(s.time, s.temp, s.vaus, s.vper, s.vffr, s.vpfr, s.vpcm, s.iniout, table_, ctx_);
  }

  // Reads the next schedule point; the caller tests for a terminating point.
  void read_point() {
    try {
      schedule_->read(s_.nexttime, s_.nexttemp);
    } catch (const EndOfData&) {
      const long line = schedule_->line_number();
      throw IoError(schedule_name, (line == 0 ? std::string("is empty: it has") : "ends after line " +
                                                                                     std::to_string(line) +
                                                                                     " with") +
                                       " no terminating point (a point with a negative time)");
    }
  }
  bool at_terminating_point() const { return s_.nexttime < 0.0; }

  void advance_to_next_point() {
    s_.time = s_.nexttime;
    s_.temp = s_.nexttemp;
    read_point();
  }

  void record_without_growth() {
    const double tempk = s_.temp + s_.zerokelvin;
    call_volfrac(tempk);
    write_row();
    advance_to_next_point();
  }

  void finish_after_growth() {
    write_row();
    advance_to_next_point();
  }

  // Clips the interval at hand at ae1: sets inctemp and inctime and the
  // temperature at which the processed part starts; false when nothing of it
  // lies above ae1.
  bool clip(bool absolute_duration = false) {
    ModelState& s = s_;
    const ProcessedPart part = clip_interval(s.time, s.temp, s.nexttime, s.nexttemp, s.ae1, absolute_duration);
    if (part.kind == ClipCase::none) return false;
    s.inctemp = part.inctemp;
    s.inctime = part.inctime;
    part_start_ = part.start;
    return true;
  }

  void divide_into_substeps() {
    s_.inctime = s_.inctime / static_cast<double>(s_.tfactor);
    s_.inctemp = s_.inctemp / static_cast<double>(s_.tfactor);
  }

  // The 1000 sub-steps of a processed part: growth, then the fractions at the
  // sub-step temperature. Every pass is made, even past the front's limit.
  template <class Growth>
  void substep(Growth grow) {
    ModelState& s = s_;
    for (s.i = 1; s.i <= s.tfactor; ++s.i) {
      s.tempk = (part_start_ + s.i * s.inctemp) + s.zerokelvin;
      grow();
      call_volfrac(s.tempk);
    }
  }

  // Interface carbon and the diffusivity in m^2/s at the sub-step temperature.
  // Both depend on tempk alone during a run, so the values of the last
  // temperature are reused: an isothermal interval asks for them at the same
  // temperature a thousand times.
  void interface_diffusion() {
    ModelState& s = s_;
    if (!diffusion_known_ || diffusion_tempk_ != s.tempk) {
      getcomp(s.tempk, s.causcem, s.causfer, s.cferinf);
      vek_steel_diffus(s.diffcm, s.xbar, s.tempk, s.wdiff, s.r, s.boltz, s.hh);
      diffusion_known_ = true;
      diffusion_tempk_ = s.tempk;
      known_causcem_ = s.causcem;
      known_causfer_ = s.causfer;
      known_cferinf_ = s.cferinf;
      known_diffcm_ = s.diffcm;
    } else {
      s.causcem = known_causcem_;
      s.causfer = known_causfer_;
      s.cferinf = known_cferinf_;
      s.diffcm = known_diffcm_;
    }
    s.diffm = s.diffcm / cm2_per_m2;
  }

  Phase heating() {
    for (;;) {
      if (at_terminating_point()) return Phase::end_of_run;
      if (s_.nexttemp > s_.ae1) return Phase::first_stage;
      record_without_growth();
    }
  }

  // Austenite grows in the pearlite lamellae, front rint1 up to leut.
  Phase first_stage() {
    ModelState& s = s_;
    say("...The austenitisation of pearlite begins...");
    s.bigr = s.leut;
    s.rint1 = starting_front;
    for (;;) {
      if (!clip()) return Phase::heating;
      if (s.rint1 >= s.bigr) return Phase::second_stage;
      divide_into_substeps();
      substep([&] {
        interface_diffusion();
        s.vint = (s.diffm / s.rint1) * std::fabs((s.causcem - s.causfer) / (s.causfer - s.cferinf));
        s.rint1 = s.rint1 + s.vint * s.inctime;
      });
      if (s.rint1 >= s.bigr) {
        s.extratime = std::fabs((s.rint1 - s.vint * s.inctime - s.bigr) / s.vint);
        s.rint1 = s.bigr;
      }
      finish_after_growth();
      if (at_terminating_point()) return Phase::end_of_run;
    }
  }

  // Austenite spreads across the pearlite colonies, front rint3 up to lcol.
  Phase second_stage() {
    ModelState& s = s_;
    for (;;) {  // each pass is an entry, afresh after a wait below ae1
      say("...Steady growth of austenite in pearlite colonies...");
      s.bigr = s.lcol;
      s.rint3 = s.rint1;
      for (;;) {
        if (!clip()) {
          if (const auto next = wait_below_ae1()) return *next;
          break;  // re-enter
        }
        if (s.vper < pearlite_consumed) return Phase::third_stage;
        divide_into_substeps();
        substep([&] {
          s.eqvaus = evaleqvaus(s.comp, s.temp, s.ae1);
          if (s.vaus >= s.eqvaus) {
            s.vave = 0.0f;
          } else {
            interface_diffusion();
            s.vave = static_cast<float>((s.diffm / s.rint1) * (std::log(s.rint1) - std::log(starting_front)) *
                                        std::fabs((s.causcem - s.causfer) / (s.causfer - s.cferinf)));
          }
          s.rint3 = s.rint3 + static_cast<double>(s.vave) * s.inctime;
        });
        if (s.rint3 >= s.bigr) {
          const double vave = s.vave;
          if (vave >= slowest_colony_front) {
            s.extratime = std::fabs((s.rint3 - vave * s.inctime - s.bigr) / vave);
            s.rint3 = s.bigr;
          } else {
            s.extratime = 0.0;
          }
        }
        finish_after_growth();
        if (at_terminating_point()) return Phase::end_of_run;
      }
    }
  }

  // The second stage's wait at or below ae1: empty to re-enter the stage.
  std::optional<Phase> wait_below_ae1() {
    for (;;) {
      if (at_terminating_point()) return Phase::end_of_run;
      if (s_.nexttemp > s_.ae1) return std::nullopt;
      record_without_growth();
    }
  }

  // Austenite consumes the ferrite, front rint2 up to lalpha. Entered once, with
  // the increments of its first interval already formed by the second stage.
  Phase third_stage() {
    ModelState& s = s_;
    say("... Austenitisation of ferrite ...");
    s.bigr = s.lalpha;
    s.rint2 = starting_front;
    for (bool first_interval = true;; first_interval = false) {
      if (!first_interval && !clip(true)) {
        record_without_growth();
        if (at_terminating_point()) return Phase::end_of_run;
        continue;
      }
      if (s.rint2 >= s.bigr) return Phase::completed;
      s.inctime = s.inctime + s.extratime;
      divide_into_substeps();
      s.extratime = 0.0;
      substep([&] {
        s.eqvaus = evaleqvaus(s.comp, s.temp, s.ae1);
        if (s.vaus >= s.eqvaus) {
          s.vint = 0.0;
        } else {
          interface_diffusion();
          s.vint = (s.diffm / s.rint2) * std::fabs((s.caus - s.causfer) / (s.causfer - s.cferinf));
        }
        s.rint2 = s.rint2 + s.vint * s.inctime;
      });
      if (s.rint2 >= s.bigr) {
        s.rint2 = s.bigr;
        const double tempk = s.temp + s.zerokelvin;
        call_volfrac(tempk);
      }
      finish_after_growth();
      if (at_terminating_point()) return Phase::end_of_run;
    }
  }

  Phase completed() {
    say("Austenitisation of ferrite completed");
    for (;;) {
      if (at_terminating_point()) return Phase::end_of_run;
      record_without_growth();
    }
  }

  void end_of_run() {
    ModelState& s = s_;
    say("End of Time - Temperature data");
    const double tempk = s.temp + s.zerokelvin;
    call_volfrac(tempk);
    write_row();
    say(".......Final Vaus=  " + free_number(s.vaus));
    s.iniout = 2;
    outdat2(s.time, s.temp, s.vaus, s.vper, s.vffr, s.vpfr, s.vpcm, s.iniout, table_, ctx_);
    schedule_file_.close();
  }

  RunContext ctx_;
  ModelState s_;
  Outdat2Memory table_;
  VolfracMemory volfrac_memory_;
  EvgvolMemory network_;
  std::ifstream schedule_file_;
  std::optional<FreeFormReader> schedule_;
  double part_start_ = 0.0;  // deg C, where the processed part of the interval starts
  bool diffusion_known_ = false;
  double diffusion_tempk_ = 0.0;
  double known_causcem_ = 0.0, known_causfer_ = 0.0, known_cferinf_ = 0.0, known_diffcm_ = 0.0;
};

}  // namespace

void run_model(const std::filesystem::path& dir, std::ostream& console) {
  Driver driver(dir, console);
  driver.run();
}

}  // namespace austenite
