#pragma once

#include <array>
#include <cstddef>

#include "report/analysis/flight_lines.h"
#include "report/analysis/statistics.h"

namespace photo2eo {

// The factors of the NSSDA formulas, which the page quotes with four
// decimals: CE90 and CE95 of the mean of RMSE_X and RMSE_Y, LE90 and LE95
// of RMSE_Z.
inline constexpr double k_ce90_factor = 2.1460;
inline constexpr double k_ce95_factor = 2.4477;
inline constexpr double k_le90_factor = 1.6449;
inline constexpr double k_le95_factor = 1.9600;
// The circular approximation needs the smaller of RMSE_X and RMSE_Y to be
// at least this times the larger (one decimal on the page).
inline constexpr double k_circular_ratio = 0.6;

// Which rule gave the circular figures.
enum class CircularRule {
  // The smaller of RMSE_X and RMSE_Y at least k_circular_ratio times the
  // larger: k_ce90_factor and k_ce95_factor times their mean.
  approximation,
  // Below that: the radius that holds 90 and 95 % of the elliptical normal
  // distribution with those two RMSEs, integrated numerically.
  exact,
};

// The ellipse about the mean of dE and dN that holds a given probability of
// the bivariate normal with their covariance.
struct ErrorEllipse {
  double semi_major = 0, semi_minor = 0;
  // Of the major axis, in degrees clockwise from north, in [0, 180).
  double azimuth = 0;
  // |r| above k_ellipse_correlation: the axes turned far enough from east and
  // north for the azimuth to say something.
  bool oriented = false;
};
// Below this |r| the azimuth is not given.
inline constexpr double k_ellipse_correlation = 0.3;

// The ellipse of `probability` for standard deviations `sd_e` and `sd_n`
// with correlation `r`: semi-axes sqrt(lambda c) with lambda the
// covariance's eigenvalues and c = -2 ln(1 - probability), the chi-square
// quantile of two degrees of freedom.
ErrorEllipse error_ellipse(double sd_e, double sd_n, double r,
                           double probability);

// The mean of one component, easting, northing or height, with its
// standard error.
struct MeanError {
  bool available = false;
  double value = 0;
  double error = 0;  // NaN where nothing tells it: one photograph
  // True: from the lines' means, each the mean plus an offset of its line
  // (its component's own tau^2) plus its noise; the error Hartung-Knapp
  // scaled. False: fewer than two lines, the photographs' mean and
  // s / sqrt(n), which photographs of one line sharing an offset make too
  // small.
  bool line_model = false;
  // What the error rests on with the line model: about the lines less one.
  // Few lines that differ make the normal's 1.96 far too narrow.
  double degrees = 0;
};
inline constexpr std::size_t k_mean_components = 3;  // east, north, height

// Agreement figures over the photographs counted (used, no outlier).
// RMSEx and RMSEy are of easting and northing, whatever the order of the
// values; RMSEr is RMSE_H, RMSEz RMSE_V.
struct Agreement {
  bool available = false;  // false when nothing is counted
  // False when the positions look like degrees: then only the height's
  // figures are given.
  bool horizontal = false;
  std::size_t n = 0;  // the photographs counted
  double rmse_x = 0, rmse_y = 0, rmse_r = 0, ce90 = 0, ce95 = 0;
  double rmse_z = 0, le90 = 0, le95 = 0;
  // sqrt(RMSE_H^2 + RMSE_V^2), RMSE_V first taken into the unit of lengths.
  double rmse_3d = 0;
  std::array<MeanError, k_mean_components> means{};
  CircularRule rule = CircularRule::approximation;
  // The error ellipses beside CE90 and CE95: given with the horizontal
  // figures once two photographs are counted.
  bool ellipse = false;
  double centre_x = 0, centre_y = 0;  // the mean easting and northing
  bool northing_first = false;        // dX of the tables is the northing
  double correlation = 0;             // of dX and dY
  ErrorEllipse ce90_ellipse, ce95_ellipse;
};
// `northing_first`: dX is the northing. `height_scale`: the unit of
// lengths in one unit of heights, where heights meet lengths (RMSE_3D).
Agreement agreement(const ProjectStatistics& statistics, bool degrees_guessed,
                    bool northing_first = false, double height_scale = 1);

// The means of easting, northing and height (`lines` measured; in input
// order for the fallback from `statistics`); n/a horizontally when
// `degrees_guessed`.
std::array<MeanError, k_mean_components> mean_errors(
    const FlightLines& lines, const ProjectStatistics& statistics,
    bool degrees_guessed, bool northing_first);

// sqrt(a^2 + b^2): a figure with the GIVEN positions' own accuracy folded
// in, or RMSE_3D of RMSE_H and RMSE_V.
double root_sum_square(double a, double b);

// The radius of the circle about the centre that holds `probability` of a
// normal distribution with standard deviations `a` and `b` along two
// perpendicular axes.
double circular_radius(double a, double b, double probability);

}  // namespace photo2eo
