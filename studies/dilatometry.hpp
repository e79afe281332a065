#pragma once
// The austenite fraction and the critical temperatures from a measured
// length-change curve (a dilatometer's record of heating, and where it goes on,
// of the hold and the cooling). See docs/dilatometry.md.
//
// The strain. The change in length becomes a strain, relative to the sample's
// length L0 (needed for a change in um, nm or mm); its zero is the file's.
//
// The segments. The heating runs from the last point at the lowest temperature
// before the peak (an initial hold passed over) to the first point within
// `hold_band_K` of the peak temperature; the hold lasts to the last point
// within that band; the cooling is what follows, analysed when it falls
// at least `least_span_K` below the peak.
//
// Smoothing. The noise of a record is estimated from the second differences of
// the strain (a robust scale of them, which a smooth curve hardly feeds), per
// point. Where the analysis needs the curve's value at a point (the fraction,
// the offset crossings), strain and temperature are fitted by straight lines
// against time over the points within `smoothing_K` of heating or cooling on
// either side, and read at the point's time: the noise falls with the root of
// the number of points, and the temperature's own noise does not enter the
// strain's.
//
// The baselines. Each is a straight line, strain = intercept + slope * T,
// fitted by least squares over a window of temperature (linear: the mean
// expansion coefficients of the phases over a few hundred kelvin are constant
// to within what a dilatometer resolves). Unless given, a window is chosen:
// the low window starts `start_margin_K` above the start of the heating, at
// a width of 15 % of the heating's span (30 K at least), and grows upwards by
// steps of 5 K while each next step's points lie, on average, within a
// tolerance of the line fitted so far: 4 standard errors of that mean, and
// never less than a quarter of the offset, and ends a step short of the step
// that failed (which may hold the first hint of the transformation). The high
// window starts 3 K below
// the peak, 15 K wide, and grows downwards the same way. On cooling the same
// holds with the austenite's window at the top and the product's at the
// bottom.
//
// The critical temperatures, by the offset method (as ASTM A1033 practises it):
// the transformation starts where the smoothed curve has left the line of the
// phase it leaves by `offset` in strain (5e-5 unless set: 0.5 um on a 10 mm
// sample, some 2 to 4 % of the transformation of a medium-carbon steel, and
// at least three times the smoothed noise, which the analysis requires), and
// ends where it last lies that far from the line of the phase it becomes: Ac1
// and Ac3 on heating, the start and the finish of the transformation on
// cooling. The crossing is the first point past which the offset holds for the
// points of the smoothing window, interpolated linearly in temperature and time
// with the point before it.
//
// The fraction. The lever rule between the two lines: at temperature T the
// share of the way from the low line to the high line that the smoothed strain
// has gone, clipped to 0..1, and 0 (1) at the points of the heating below the
// top of the low window (above the bottom of the high window): the windows
// are where the phases are taken to be whole. The hold is read against the
// heating's lines. On cooling, the austenite is one less the product's share.
// Given the steel's phase lengths (CarbonAwareLengths), the fraction on heating
// is instead the one at which the steel's own length, between those of its
// starting structure and of its austenite, has gone that share of the way: the
// first austenite, grown from pearlite, holds the eutectoid carbon and is
// larger than the lever rule supposes.
//
// Faults are DilatometryErrors naming the file and where: a record too short
// (fewer than `least_points` points or `least_span_K` of heating), too noisy
// (the smoothed noise above a third of the offset), a curve that never leaves
// its low line or never reaches its high one, a window that holds too few
// points.

#include "datafiles/measurement_files.hpp"
#include "datafiles/raw_curve.hpp"
#include "model/dilatation.hpp"
#include "numtext/error.hpp"

#include <functional>
#include <ostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace austenite {

struct TemperatureWindow {
  double low_C = 0.0;
  double high_C = 0.0;
};

// The relative length of the steel at temperature_C with `austenite` formed
// on heating (from its pearlite first, then its ferrite). Its zero does not
// matter.
using StateLength = std::function<double(double temperature_C, double austenite)>;

struct CarbonAwareLengths {
  StateLength length;
  std::string source;  // how the report names it (the steel's file)
};

struct DilatometryOptions {
  std::optional<double> length_mm;  // the sample's length L0, for a change in a length
  std::optional<TemperatureWindow> low;   // the heating's low (ferrite and pearlite) window
  std::optional<TemperatureWindow> high;  // the heating's high (austenite) window
  double offset = 5.0e-5;           // strain of the offset method
  double smoothing_K = 1.5;         // half-width of the smoothing, in K of heating or cooling
  double hold_band_K = 2.0;
  double start_margin_K = 10.0;
  double least_span_K = 100.0;
  std::size_t least_points = 30;
  std::optional<CarbonAwareLengths> phases;  // the carbon-aware fraction on heating
};

struct Baseline {
  TemperatureWindow window;
  bool chosen = true;       // by the analysis (false: given)
  std::size_t points = 0;   // fitted
  long first_line = 0;      // of the file, the fitted points' first and last
  long last_line = 0;
  double intercept = 0.0;   // strain at 0 degC
  double slope = 0.0;       // 1/K: the phase's mean linear expansion coefficient (relative to L0)
  double rms = 0.0;         // of the residuals, strain
  double at(double temperature_C) const { return intercept + slope * temperature_C; }
};

struct CurveMark {
  double temperature_C = 0.0;
  double time_s = 0.0;
  long line = 0;  // the first point past the crossing
};

struct SegmentResult {
  bool heating = true;
  std::size_t first = 0;  // points of the record (indices, inclusive)
  std::size_t last = 0;
  Baseline from;          // heating: ferrite and pearlite; cooling: austenite
  Baseline to;            // heating: austenite; cooling: the product
  CurveMark start;        // Ac1; on cooling the start of the transformation
  CurveMark finish;       // Ac3; on cooling its finish
  // to minus from at the temperature midway between start and finish.
  double transformation_strain = 0.0;
  double strain_at_C = 0.0;
  double noise = 0.0;     // strain per point
};

struct FractionPoint {
  double time_s = 0.0;
  double temperature_C = 0.0;
  double austenite = 0.0;
  long line = 0;
};

struct DilatometryResult {
  std::string name;
  LengthUnit unit = LengthUnit::relative;
  std::optional<double> length_mm;
  std::string time_column, temperature_column, change_column;
  double offset = 0.0;
  std::string method;  // "lever rule" or "carbon-aware (SOURCE)"
  std::vector<double> time_s, temperature_C, strain;  // every point of the record
  std::vector<long> line;
  SegmentResult heating;
  std::size_t hold_last = 0;  // the last point of the hold (== heating.last without a hold)
  // Heating and hold: every point up to the end of the hold.
  std::vector<FractionPoint> fraction;
  std::optional<SegmentResult> cooling;
  std::vector<FractionPoint> cooling_fraction;
  // Why the cooling was not analysed, where the record cools; empty otherwise.
  std::string cooling_note;
};

class DilatometryError : public std::runtime_error, public Error {
 public:
  explicit DilatometryError(const std::string& what) : std::runtime_error(what), Error(ErrorKind::refused) {}
};

// The strain of a change in `unit` on a sample of `length_mm` (unused for a
// relative unit).
double strain_of(double change, LengthUnit unit, double length_mm);

DilatometryResult analyse_dilatometry(const RawCurve& curve, const DilatometryOptions& options);

// "LOW,HIGH" (or "LOW:HIGH") in degC; std::invalid_argument with the reason otherwise.
TemperatureWindow parse_window(const std::string& text, const std::string& option);

// The fraction file: time_s,temperature_C,austenite, a row per point.
std::string fraction_csv(const std::vector<FractionPoint>& points);

// The report as JSON: the file, the columns, the baselines, the temperatures,
// the expansion coefficients and transformation strains of both segments.
std::string dilatometry_json(const DilatometryResult& result);

// What tools/plot_dilatometry.py draws: the report with the points' strain and
// fraction.
std::string dilatometry_plot_data(const DilatometryResult& result);

// The steel's own lengths on heating (model/dilatation.hpp: its phases'
// lattices, the austenite's by its carbon, which the austenite from pearlite
// holds at the eutectoid's) with `expansion`'s coefficients, as the
// carbon-aware fraction reads them; `source` names the steel in the report.
// std::invalid_argument for coefficients check_expansion refuses.
CarbonAwareLengths steel_phase_lengths(const Steel& steel, const Expansion& expansion, const std::string& source);

// The coefficients a record's heating measures for the carbon-aware reading:
// its low line's slope for the ferrite and the pearlite. The austenite keeps
// its default, which depends on its carbon: its high line measures it at the
// steel's carbon only, and one coefficient for the austenite of every carbon
// would shift the eutectoid austenite's length against the steel's by some
// 1e-6 per K away from the lattice fit's anchor (a share of 0.01 in the
// fraction 30 K from it).
Expansion measured_expansion(const DilatometryResult& result);

// The record read with the steel's phase lengths: a first reading by the
// lever rule places the baselines, whose slopes are the expansion
// coefficients of the second unless `given` sets a phase's (the rest
// measured), and the second reads the fraction carbon-aware.
DilatometryResult analyse_dilatometry(const RawCurve& curve, DilatometryOptions options, const Steel& steel,
                                      const Expansion& given, const std::string& source);

// The heating's (and hold's) fraction as a curve for the fit (fit.hpp),
// named as the record: the first and last points, and between them a point
// wherever the fraction has moved by `step` since the last point kept or a
// hundredth of the record's time has passed (and never two within a
// thousandth): some hundreds of points where a record has thousands, dense
// where the austenite forms, so that each model run of the fit stays short.
Curve fit_curve(const DilatometryResult& result, double step = 0.01);

// `report` (a JSON object, as fit_report_json writes it) with "dilatometry":
// the reports of the records (dilatometry_json) in a list, as its last member.
std::string with_dilatometry_json(const std::string& report, const std::vector<DilatometryResult>& results);

// For a console report (morvane-dilatometry, morvane-fit): the segment's
// lines, baselines, temperatures and transformation strain.
void write_segment(std::ostream& out, const DilatometryResult& result, const SegmentResult& segment);

}  // namespace austenite
