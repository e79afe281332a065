// The step of one integration point from a state of plain doubles.

#include "studies/point_model.hpp"

#include "model/run_bytes.hpp"
#include "model/schedule.hpp"
#include "numtext/numtext.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <utility>

namespace austenite {
namespace {

[[noreturn]] void refuse(ErrorKind kind, const std::string& what) {
  throw KindError<std::invalid_argument>(kind, what);
}

void check_latent(const LatentHeatData& d) {
  for (const auto& [value, name] : {std::pair{d.pearlite, "pearlite"}, std::pair{d.ferrite, "ferrite"},
                                    std::pair{d.bainite, "bainite"}, std::pair{d.martensite, "martensite"}}) {
    if (!(value > 0.0 && std::isfinite(value))) {
      refuse(ErrorKind::invalid, std::string("the ") + name + " enthalpy " + free_number(value) +
                                     " J/kg must be positive and finite");
    }
  }
  if (!(d.density > 0.0 && std::isfinite(d.density))) {
    refuse(ErrorKind::invalid, "the density " + free_number(d.density) + " kg/m^3 must be positive and finite");
  }
}

std::uint64_t network_fingerprint(const Network& network, std::uint64_t hash) {
  ByteWriter w;
  for (const auto& row : network.weights)
    for (double x : row) w.f64(x);
  for (double x : network.bias) w.f64(x);
  for (double x : network.huweights) w.f64(x);
  w.f64(network.hubias);
  for (double x : network.minimum) w.f64(x);
  for (double x : network.range) w.f64(x);
  return fnv1a64(w.bytes(), hash);
}

// A fingerprint in two doubles that hold it exactly.
double high_half(std::uint64_t v) { return static_cast<double>(v >> 32); }
double low_half(std::uint64_t v) { return static_cast<double>(v & 0xffffffffULL); }

void write_header(std::span<double> out, const PointModel& model, long points, const State& s,
                  const ModelState& m) {
  out[point_version] = point_state_version;
  out[point_size] = static_cast<double>(model.state_size());
  out[point_model_high] = high_half(model.fingerprint());
  out[point_model_low] = low_half(model.fingerprint());
  out[point_points] = static_cast<double>(points);
  out[point_time] = s.time;
  out[point_temperature] = s.temperature;
  out[point_austenite] = s.austenite;
  out[point_pearlite] = s.pearlite;
  out[point_ferrite] = s.ferrite;
  out[point_stage] = static_cast<double>(static_cast<int>(s.stage));
  out[point_austenite_carbon] = s.austenite_carbon;
  out[point_ferrite_massive] = s.ferrite_massive ? 1.0 : 0.0;
  out[point_cooling_ferrite] = s.cooling_ferrite;
  out[point_cooling_pearlite] = s.cooling_pearlite;
  out[point_bainite] = s.bainite;
  out[point_martensite] = s.martensite;
  out[point_retained_austenite] = s.retained_austenite;
  out[point_hardness] = s.hardness_HV ? *s.hardness_HV : std::numeric_limits<double>::quiet_NaN();
  out[point_hardness_capped] = s.hardness_carbon_capped ? 1.0 : 0.0;
  out[point_front_lamellae] = m.rint1;
  out[point_front_colony] = m.rint3;
  out[point_front_ferrite] = m.rint2;
}

// The fractions of a state out of [0, 1], or their sum off the steel's.
bool fractions_off(const State& s, double expected_sum) {
  double sum = 0.0;
  for (const double f : {s.austenite, s.pearlite, s.ferrite, s.cooling_ferrite, s.cooling_pearlite, s.bainite,
                         s.martensite}) {
    if (!(f >= -result_fraction_slack && f <= 1.0 + result_fraction_slack)) return true;
    sum += f;
  }
  return !(std::fabs(sum - expected_sum) <= result_sum_tolerance);
}

constexpr std::uint32_t bit(FindingCode code) { return 1u << static_cast<unsigned>(code); }
static_assert(static_cast<unsigned>(FindingCode::values_unread) < 32, "a finding's flag is a bit of 32");

}  // namespace

double latent_heat_between(const State& a, const State& b, const LatentHeatData& d) {
  return d.density * (d.pearlite * (a.pearlite - b.pearlite) + d.ferrite * (a.ferrite - b.ferrite) -
                      d.ferrite * (b.cooling_ferrite - a.cooling_ferrite) -
                      d.pearlite * (b.cooling_pearlite - a.cooling_pearlite) - d.bainite * (b.bainite - a.bainite) -
                      d.martensite * (b.martensite - a.martensite));
}

PointModel::PointModel(Steel steel, std::shared_ptr<const Network> network, PointOptions options)
    : steel_(std::move(steel)), network_(std::move(network)), options_(std::move(options)) {
  if (!network_) refuse(ErrorKind::invalid, "a point model needs a network");
  if (options_.resolution) check_resolution(*options_.resolution);
  if (options_.cooling) check_cooling_options(*options_.cooling);
  check_latent(options_.latent);
  if (!(options_.derivative_step_K >= 0.0 && options_.derivative_step_K <= 10.0)) {
    refuse(ErrorKind::invalid, "the derivative's temperature step " + free_number(options_.derivative_step_K) +
                                   " K must lie between 0 (none) and 10 K");
  }
  kelvin_range_ = trained_range(*network_, 7);
  std::unique_ptr<Point> point = make_point();  // the steel's checks (SteelError)
  const std::vector<std::byte> fresh = point->resolved ? point->resolved->save() : point->plain->save();
  std::uint64_t hash = fnv1a64(fresh);
  hash = network_fingerprint(*network_, hash);
  const std::uint32_t version = point_state_version;
  hash = fnv1a64(std::as_bytes(std::span(&version, 1)), hash);
  fingerprint_ = hash;
  size_ = point_run + (point->resolved ? point->resolved->flat_size() : point->plain->flat_size());
  if (size_ > point_state_max) {
    throw std::logic_error("a point state of " + std::to_string(size_) + " values, above point_state_max");
  }
  pool_.push_back(std::move(point));
}

PointModel::~PointModel() = default;

std::unique_ptr<PointModel::Point> PointModel::make_point() const {
  auto point = std::make_unique<Point>();
  if (options_.resolution) {
    point->resolved.emplace(steel_, NetworkSource(network_), *options_.resolution);
    if (options_.cooling) point->resolved->set_cooling(*options_.cooling);
  } else {
    point->plain.emplace(steel_, NetworkSource(network_));
    if (options_.cooling) point->plain->set_cooling(*options_.cooling);
  }
  point->last = starting_state(steel_);
  return point;
}

void PointModel::save_point(const Point& point, std::span<double> out) const {
  if (out.size() < size_) {
    refuse(ErrorKind::invalid, "a point state needs " + std::to_string(size_) + " values, not " +
                                   std::to_string(out.size()));
  }
  write_header(out, *this, point.points, point.last, point.model_state());
  const std::span<double> run = out.subspan(point_run, size_ - point_run);
  if (point.resolved) {
    point.resolved->save_flat(run);
  } else {
    point.plain->save_flat(run);
  }
}

void PointModel::check_state(std::span<const double> in) const {
  const auto damaged = [](const std::string& what) { throw RunBytesError("point state: " + what); };
  if (in.size() < size_) {
    damaged(std::to_string(in.size()) + " values, this model's states have " + std::to_string(size_));
  }
  if (in[point_version] != point_state_version) {
    damaged("layout version " + free_number(in[point_version]) + ", not " + std::to_string(point_state_version) +
            " (not a state, or one of another version)");
  }
  if (in[point_size] != static_cast<double>(size_) || in[point_model_high] != high_half(fingerprint_) ||
      in[point_model_low] != low_half(fingerprint_)) {
    damaged("a state of another model (another steel, network, diagram or options)");
  }
  const double points = in[point_points];
  if (!(points >= 0.0 && points <= 9007199254740992.0 && points == std::floor(points))) {
    damaged("a count of points that is not one (the values are damaged)");
  }
  if (!is_stage_index(static_cast<long long>(in[point_stage])) || in[point_stage] != std::floor(in[point_stage])) {
    damaged("a stage that is not one (the values are damaged)");
  }
}

State PointModel::state_of(std::span<const double> in) const {
  check_state(in);
  State s;
  s.time = in[point_time];
  s.temperature = in[point_temperature];
  s.austenite = in[point_austenite];
  s.pearlite = in[point_pearlite];
  s.ferrite = in[point_ferrite];
  s.stage = static_cast<Stage>(static_cast<int>(in[point_stage]));
  s.austenite_carbon = in[point_austenite_carbon];
  s.ferrite_massive = in[point_ferrite_massive] != 0.0;
  s.cooling_ferrite = in[point_cooling_ferrite];
  s.cooling_pearlite = in[point_cooling_pearlite];
  s.bainite = in[point_bainite];
  s.martensite = in[point_martensite];
  s.retained_austenite = in[point_retained_austenite];
  if (!std::isnan(in[point_hardness])) s.hardness_HV = in[point_hardness];
  s.hardness_carbon_capped = in[point_hardness_capped] != 0.0;
  return s;
}

void PointModel::load_point(Point& point, std::span<const double> in) const {
  const State last = state_of(in);
  const std::span<const double> run = in.subspan(point_run, size_ - point_run);
  if (point.resolved) {
    point.resolved->load_flat(run);
  } else {
    point.plain->load_flat(run);
  }
  point.points = static_cast<long>(in[point_points]);
  point.last = last;
}

void PointModel::initial_state(std::span<double> out) const {
  std::unique_ptr<Point> fresh = make_point();
  save_point(*fresh, out);
}

std::unique_ptr<PointModel::Point> PointModel::acquire() const {
  {
    const std::lock_guard<std::mutex> lock(pool_mutex_);
    if (!pool_.empty()) {
      std::unique_ptr<Point> point = std::move(pool_.back());
      pool_.pop_back();
      return point;
    }
  }
  return make_point();
}

void PointModel::release(std::unique_ptr<Point> point) const {
  const std::lock_guard<std::mutex> lock(pool_mutex_);
  pool_.push_back(std::move(point));  // the pool grows to the threads that step at once, then stays
}

// The state `in` loaded into `point` and fed to (t1, T1): (t0, T0) first when
// the state stands at its start. The stage's report before the step's last
// interval into `before`.
State PointModel::advance(Point& point, std::span<const double> in, double t0, double T0, double t1, double T1,
                          State* from, StageReport* before) const {
  load_point(point, in);
  if (point.points == 0) point.feed(t0, T0);
  *from = point.last;
  if (before != nullptr) *before = point.stage_report();
  return point.feed(t1, T1);
}

PointStep PointModel::step(double t0, double T0, double t1, double T1, std::span<const double> in,
                           std::span<double> out) const {
  const auto out_of_order = [](const std::string& what) {
    throw KindError<std::invalid_argument>(ErrorKind::out_of_order, what);
  };
  for (const auto& [value, name] : {std::pair{t0, "t0"}, std::pair{t1, "t1"}}) {
    if (!std::isfinite(value) || value < 0.0) {
      refuse(ErrorKind::invalid, std::string(name) + " = " + free_number(value) + " s: a time must be finite and not negative");
    }
  }
  for (const auto& [value, name] : {std::pair{T0, "T0"}, std::pair{T1, "T1"}}) {
    if (!std::isfinite(value) || value < absolute_zero_C || value > hottest_schedule_C) {
      refuse(ErrorKind::invalid, std::string(name) + " = " + free_number(value) + " degC: a temperature must be finite, from " +
                                     free_number(absolute_zero_C) + " to " + free_number(hottest_schedule_C) + " degC");
    }
  }
  if (t1 < t0) {
    out_of_order("t1 = " + free_number(t1) + " s is before t0 = " + free_number(t0) +
                 " s: a step goes forward in time; after a cut-back step again from the state of the step's start");
  }
  if (out.size() < size_) {
    refuse(ErrorKind::invalid, "the state out holds " + std::to_string(out.size()) + " values, this model's states have " +
                                   std::to_string(size_));
  }
  const State start = state_of(in);
  const bool at_start = in[point_points] == 0.0;
  if (!at_start && (start.time != t0 || start.temperature != T0)) {
    if (start.time > t0) {
      out_of_order("t0 = " + free_number(t0) + " s is before the state's time, " + free_number(start.time) +
                   " s: the state has been stepped past the step's start; after a cut-back step from the state "
                   "kept at the start of the increment");
    }
    refuse(ErrorKind::invalid, "the step starts at (" + free_number(t0) + " s, " + free_number(T0) +
                                   " degC) but the state stands at (" + free_number(start.time) + " s, " +
                                   free_number(start.temperature) + " degC): step from the state of the step's start");
  }
  if (t1 == t0 && T1 != T0) {
    out_of_order("a step of no time (t0 = t1 = " + free_number(t0) + " s) cannot change the temperature (from " +
                 free_number(T0) + " to " + free_number(T1) + " degC)");
  }
  PointStep result;
  if (t1 == t0 && !at_start) {
    result.state = start;
    if (out.data() != in.data()) std::copy(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(size_), out.begin());
    return result;
  }

  std::unique_ptr<Point> point = acquire();
  struct Back {
    const PointModel& model;
    std::unique_ptr<Point>& point;
    ~Back() { model.release(std::move(point)); }
  } back{*this, point};

  // The evaluations at T1 + h and T1 - h first, so that the point ends at T1
  // (and `out`, which may be `in`, is written last).
  const double h = options_.derivative_step_K;
  double heat_up = 0.0, heat_down = 0.0;
  if (h > 0.0) {
    State from_h;
    const State up = advance(*point, in, t0, T0, t1, T1 + h, &from_h, nullptr);
    heat_up = latent_heat_between(from_h, up, options_.latent);
    const State down = advance(*point, in, t0, T0, t1, T1 - h, &from_h, nullptr);
    heat_down = latent_heat_between(from_h, down, options_.latent);
  }
  // The state the step starts from: the state's, or that of its first point.
  State from;
  StageReport before;
  const State reached = advance(*point, in, t0, T0, t1, T1, &from, &before);
  const StageReport after = point->stage_report();
  save_point(*point, out);

  result.state = reached;
  result.latent_heat = latent_heat_between(from, reached, options_.latent);
  result.latent_heat_rate = t1 > t0 ? result.latent_heat / (t1 - t0) : 0.0;
  if (h > 0.0) result.latent_heat_dT1 = (heat_up - heat_down) / (2.0 * h);

  // Where the resolution would have cut: each criterion's share of the
  // tolerance at this step's rates.
  const double tol = options_.resolution ? options_.resolution->tolerance : default_resolution().tolerance;
  const double seconds = t1 - t0;
  double worst = 0.0;
  for (const auto& [a, b] : {std::pair{from.austenite, reached.austenite}, std::pair{from.pearlite, reached.pearlite},
                             std::pair{from.ferrite, reached.ferrite}, std::pair{from.martensite, reached.martensite},
                             std::pair{from.bainite, reached.bainite},
                             std::pair{from.cooling_ferrite, reached.cooling_ferrite},
                             std::pair{from.cooling_pearlite, reached.cooling_pearlite}}) {
    worst = std::max(worst, std::fabs(b - a) / tol);
  }
  if (after.law != GrowthLaw::none && after.stage == before.stage && before.front > 0.0) {
    worst = std::max(worst, (after.front - before.front) / (tol * before.front));
  }
  if (worst > 0.0 && seconds > 0.0) result.suggested_step_s = seconds * std::min(2.0, 1.0 / worst);

  // The step's findings, as the programs check a point and an interval.
  std::uint32_t flags = 0;
  if (T1 > iron_melting_point_C) {
    flags |= bit(FindingCode::temperature_above_melting);
  } else if (T1 > steel_.ac1 && kelvin_range_ && !kelvin_range_->contains(T1 + constants::zerokelvin)) {
    flags |= bit(FindingCode::temperature_off_network);
  }
  if (!options_.resolution && from.stage != Stage::complete && std::max(from.temperature, T1) > steel_.ac1) {
    // The part of the interval above Ac1, as the model clips it.
    const double low = std::min(from.temperature, T1);
    const double span = std::fabs(T1 - from.temperature);
    const double above = std::max(from.temperature, T1) - std::max(low, steel_.ac1);
    const double dt = span > 0.0 ? seconds * (above / span) : seconds;
    if (std::max(above / coarse_interval_K, dt / coarse_interval_s) > 1.0) flags |= bit(FindingCode::coarse_intervals);
  }
  if (fractions_off(reached, start_sum(steel_))) flags |= bit(FindingCode::result_fraction_off);
  result.warnings = flags;
  return result;
}

}  // namespace austenite
