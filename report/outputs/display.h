#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "report/analysis/agreement.h"
#include "report/analysis/outliers.h"
#include "report/analysis/statistics.h"
#include "report/analysis/systematic.h"
#include "report/model/differences.h"
#include "report/model/project_view.h"

// How the writers show what the analysis computed: names, decimals and
// sentences shared by the statistics and the page.

namespace photo2eo {

inline constexpr std::array<std::string_view, k_components> k_component_names =
    {"dX", "dY", "dZ", "dXY", "dXYZ", "domega", "dphi", "dkappa"};

// The decimals of a statistics value as the statistics and the page show it:
// four, six for angles in radians.
int statistic_decimals(Component component, AngleUnit unit);
// A horizontal length (dX, dY, dXY, dXYZ): n/a in the component table when
// the positions look like degrees, which would show it as 0.0000.
inline bool horizontal_length(Component component) {
  return component == d_x || component == d_y || component == d_xy ||
         component == d_xyz;
}
std::string format_statistic(double value, Component component, AngleUnit unit);
// A length as the tables show it: four decimals.
std::string format_length(double value);

// The azimuth of a direction: clockwise from grid north in `unit`, in
// [0, full circle) once rounded to `decimals`.
double azimuth(double u_e, double u_n, AngleUnit unit, int decimals);

// "grid lengths; grid scale 0.9588-1.0430 over this CRS's area of use", the
// range rounded outward, `dash` between its ends; empty when the lengths
// are not grid lengths that stray.
std::string grid_scale_text(const ViewSettings& settings,
                            std::string_view dash);

// The height system: "ellipsoidal", a vertical datum, or "as given".
std::string height_system_text(const ViewSettings& settings);

// Where photograph `i`, drawn at `on_map`, stands as the page lists it:
// easting and northing with 3 decimals; longitude and latitude as given,
// with 9, rather than the map's metres.
std::array<std::string, 2> position_texts(const ProjectView& view,
                                          std::size_t i, Planar on_map);

// A probability with two significant digits ("0.31", "4.2e-07"); below
// 1e-15, "<1e-15".
std::string format_p(double p);
// "p = 0.31", "p < 1e-15".
std::string p_equation(double p);

// The counts of a project, in the order the statistics and the page show them.
struct CountRow {
  std::string_view label;
  std::size_t count;
};
inline constexpr std::size_t k_count_rows = 9;
std::array<CountRow, k_count_rows> count_rows(
    const ProjectStatistics& statistics);

// The line under each table whose figures leave the outliers out: how many,
// and the RMS dXY (n/a for positions that look like degrees) and dZ with
// them kept.
std::string outliers_left_out(const ProjectStatistics& statistics,
                              bool degrees_guessed);

// An agreement figure as the statistics and the page list it.
struct AgreementFigure {
  std::string_view label;
  double value;
  bool horizontal;
};
inline constexpr std::size_t k_agreement_figures = 8;
std::array<AgreementFigure, k_agreement_figures> agreement_figures(
    const Agreement& agreement);
// A figure as a length, or "n/a" (not given, or too large for a double), or
// "-" when no photograph is `used`.
std::string agreement_text(const Agreement& agreement,
                           const AgreementFigure& figure, bool used);

// The block of the 2023 standard's figures as the summary and the page list
// it: RMSE_H, RMSE_V, RMSE_3D, the mean of easting, northing and height
// with its standard error, the figures with the GIVEN accuracy folded in
// (--given-accuracy) and n. `text` is a length with its unit ("0.0412 m"),
// "n/a", or "-" when nothing is used; a mean reads "+0.0012 m, std.error
// 0.0040", with " (s/sqrt(n))" where fewer than two lines told it.
struct AccuracyRow {
  std::string_view label;
  std::string text;
  bool folded = false;  // with the GIVEN accuracy folded in
};
std::vector<AccuracyRow> accuracy_rows(const Agreement& agreement,
                                       const ViewSettings& settings);
// The ASPRS 2023 standard asks for this many checkpoints before a product
// accuracy statement.
inline constexpr std::size_t k_standard_checkpoints = 30;
// What the agreement is and is not, in one sentence.
inline constexpr std::string_view k_agreement_meaning =
    "agreement of adjusted (EO) and measured (GIVEN) camera positions, not a "
    "product accuracy test: an adjustment that used the GIVEN positions as "
    "observations makes it look better than it is";
// Where heights meet lengths in other units: "dXYZ and RMSE_3D take heights
// in m: 1 ftUS = 0.3048006 m"; empty where the units are the same or not
// known.
std::string conversion_sentence(const ViewSettings& settings);
// What the folded rows are: "with the GIVEN accuracy folded in,
// sqrt(RMSE^2 + GIVEN^2) with the GIVEN positions' own RMSE_H 0.0500 m and
// RMSE_V 0.0800 m (--given-accuracy): not the EO's accuracy".
std::string folded_sentence(const ViewSettings& settings);
// Why a mean's standard error is s / sqrt(n).
inline constexpr std::string_view k_mean_fallback =
    "s/sqrt(n): fewer than two flight lines; too small where a line's "
    "photographs share an offset";

// An error ellipse as the statistics and the page list it: `major` the
// semi-major axis ("-" and "n/a" as agreement_text), `rest` the semi-minor
// axis, the azimuth or why it is not given, and the centre:
// "by 0.0429, azimuth 45.0 deg, centre dX 0.0012 dY -0.0004"; empty where
// `major` is not a length.
struct EllipseText {
  std::string major;
  std::string rest;
};
struct EllipseRow {
  std::string_view label;
  const ErrorEllipse& ellipse;
  double probability;
};
std::array<EllipseRow, 2> ellipse_rows(const Agreement& agreement);
EllipseText ellipse_text(const Agreement& agreement,
                         const ErrorEllipse& ellipse, bool used);

// The findings of `fit` in one sentence, two significant digits and the
// unit for each (`height_unit` for shift Z, `unit` for the others):
// "along-track 0.30 m, p < 1e-15; no other term"; "no term is a finding";
// "no term can be fitted" where every one reads n/a.
// Terms fitted but not all: "; not fitted: shift E, shift N" is added.
std::string findings_sentence(const Systematic& fit, std::string_view unit,
                              std::string_view height_unit);
// How sure a finding is: "the same on every line", "p < 1e-15" or
// "p = 0.0012".
std::string significance_text(const Estimate& e);
// The terms that could not be fitted, "shift E, shift N"; empty when all or
// none were.
std::string unfitted_terms(const Systematic& fit);

// The terms of `fit` that are findings, "shift Z, along-track", or "none".
std::string findings_list(const Systematic& fit);
// The family the terms were tested in: "Holm over 5 terms, family-wise
// 0.005".
std::string family_text(const Systematic& fit);
// A length with its sign: "+0.1500", "-0.1500".
std::string signed_length(double value);
// What the spread between lines says, when some component's is said first:
// "flight-line means scatter more than the noise within lines explains
// (height: tau 0.1500): offsets per line, or drift along the lines - the
// file cannot tell which"; empty otherwise. `plain`: ASCII for stdout.
std::string spread_sentence(const Systematic& fit, bool plain);
// "furthest out in height: line 3 +0.1520, line 4 -0.1490", in line order.
std::string furthest_sentence(const Systematic& fit, LineComponent c);
// A line set apart: "line 4 (along +0.0012, cross -0.0021, height +1.0012,
// p 2.2e-16)", its offsets from the terms fitted without it.
std::string set_apart_text(const Systematic& fit, std::size_t line);

// How line `line` (from 0) stands against the terms: "set apart", "off
// model" or empty; the page's, the CSV's and the GeoJSON's line status.
std::string_view line_status(const Systematic& fit, std::size_t line);

// The outlier test's words for a photograph used: the stage that judged it
// ("project", "line", "terms"), the measure beyond its limit
// ("horizontal", "height", "both"; empty for none) and what explains it
// (empty for nothing named). Empty for a photograph not used.
std::string_view stage_name(OutlierStage stage);
std::string_view failed_measure(const std::array<float, 2>& scores);
std::string_view pattern_name(OutlierPattern pattern);
// The larger of a photograph's two scores: beyond 1, an outlier.
inline double outlier_score(const ProjectView& view, std::size_t i) {
  if (view.stage(i) == OutlierStage::none) {
    return NAN;
  }
  const std::array<float, 2> s = view.scores(i);
  return std::isnan(s[0]) || std::isnan(s[1]) ? NAN : std::max(s[0], s[1]);
}
// After a camera event's first and last identifier: "(19 photographs):
// each EO fits the GIVEN of the photograph before it".
std::string event_text(const CameraEvent& event);

// Why the horizontal figures read n/a when positions look like degrees.
inline constexpr std::string_view k_degrees_guessed =
    "the positions look like degrees (all within 180 east or west and 90 "
    "north or south, and close together or with horizontal differences a "
    "thousandth of the heights' or less), and no --crs says what they are: "
    "--crs EPSG:4326 (or the project's own system) measures them in metres";

// Why a term reads n/a: `height` for shift Z, else the horizontal terms.
std::string_view unavailable_text(Unavailable reason, bool height);

}  // namespace photo2eo
