#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "report/model/project_view.h"

namespace photo2eo {

// A run of photographs flown along one direction.
struct FlightLine {
  std::size_t first = 0;  // the first and last photograph of its steps
  std::size_t last = 0;
  std::size_t photographs = 0;  // outliers included
  double u_e = 0;               // unit direction from first to last, grid
  double u_n = 1;
  // The circular mean of the flown kappa, in the unit; known when some
  // photograph's is readable.
  bool kappa_known = false;
  double mean_kappa = 0;
  // Of its used photographs that are not outliers:
  std::size_t used = 0;
  double mean_de = 0, mean_dn = 0, mean_dz = 0;
  double mean_along = 0, mean_cross = 0;
  double mean_domega = 0, mean_dphi = 0, mean_dkappa = 0;
  double rms_dxy = 0;
  double spread = 0;    // sum of |d - mean| squared over easting and northing
  double spread_e = 0;  // its easting's share
  double spread_z = 0;  // sum of (dZ - mean) squared
  double spread_along = 0, spread_cross = 0;  // the same along and across
  // The standard errors of its mean along, across and in height, allowing
  // for differences that drift (serial correlation between neighbours);
  // NaN below two photographs.
  double error_along = 0, error_cross = 0, error_z = 0;

  // EO minus GIVEN along the line and across it, to its right.
  double along(double de, double dn) const { return de * u_e + dn * u_n; }
  double cross(double de, double dn) const { return de * u_n - dn * u_e; }
};

struct FlightLines {
  std::vector<FlightLine> lines;  // line k is lines[k - 1]
  double median_step = 0;
  // Two lines flown within 90 degrees of each other with kappa about half a
  // circle apart: the file may not be in flight order.
  bool out_of_order = false;

  const FlightLine* line(const ProjectView& view, std::size_t i) const {
    const std::uint32_t k = view.line(i);
    return k == 0 ? nullptr : &lines[k - 1];
  }
};

// A step may be this many times the median step.
inline constexpr double k_step_factor = 3;
// A step may turn this many degrees from the line's first step.
inline constexpr double k_turn_degrees = 30;

// Flight lines from the flown positions of every photograph, in file order,
// before any outlier test; marks each photograph's line in `view`. The
// lines' means are left to measure_lines. With `group_of` (a group per
// photograph), a line ends where the group changes.
FlightLines find_flight_lines(ProjectView& view,
                              std::span<const std::uint16_t> group_of = {});

// The standard error of the mean of `n` values whose sum of squares about
// their mean is `spread` and whose sum of products of neighbours about it
// is `neighbours`: from 10 values on, the lag-1 autocorrelation, corrected
// for its bias in short runs and kept within [0, 0.99], widens the error as
// a first-order autoregression would; below, s / sqrt(n).
double drifting_mean_error(double spread, double neighbours, std::size_t n);

// Each line's means over its photographs counted (used, no outlier), their
// standard errors, the mean flown kappa of each, and the flight-order
// check.
void measure_lines(const ProjectView& view, FlightLines& lines);

// The numbers (from 0) of the lines a table of at most `limit` shows, in
// the order shown: every line in file order when they fit, else the
// `limit` worst by rms dXY, lines with a photograph used first.
std::vector<std::size_t> lines_shown(const FlightLines& lines,
                                     std::size_t limit);

}  // namespace photo2eo
