#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/photographs.h"
#include "report/statistics.h"

namespace photo2eo {

// A run of photographs flown along one direction.
struct FlightLine {
  std::size_t first = 0;  // the first and last photograph of its steps
  std::size_t last = 0;
  std::size_t photographs = 0;  // outliers included
  double u_e = 0;               // unit direction from first to last, grid
  double u_n = 1;
  double mean_kappa = 0;  // circular mean of the flown kappa, in the unit
  // Of its used photographs that are not outliers:
  std::size_t used = 0;
  double mean_de = 0, mean_dn = 0, mean_dz = 0;
  double mean_along = 0, mean_cross = 0;
  double mean_domega = 0, mean_dphi = 0, mean_dkappa = 0;
  double rms_dxy = 0;
  double spread = 0;  // sum of |d - mean| squared over easting and northing

  // EO minus GIVEN along the line and across it, to its right.
  double along(double de, double dn) const { return de * u_e + dn * u_n; }
  double cross(double de, double dn) const { return de * u_n - dn * u_e; }
};

struct FlightLines {
  std::vector<std::uint32_t> line_of;  // per photograph: 1, 2, ..., or 0
  std::vector<FlightLine> lines;       // line k is lines[k - 1]
  double median_step = 0;
  // Two lines flown within 90 degrees of each other with kappa about half a
  // circle apart: the file may not be in flight order.
  bool out_of_order = false;

  const FlightLine* line(std::size_t photograph) const {
    const std::uint32_t k = line_of[photograph];
    return k == 0 ? nullptr : &lines[k - 1];
  }
};

// A step may be this many times the median step.
inline constexpr double k_step_factor = 3;
// A step may turn this many degrees from the line's first step.
inline constexpr double k_turn_degrees = 30;

// Every position of both sets within +-180 and +-90: degrees, most likely.
bool looks_geographic(const Photographs& photographs, bool northing_first);

// Flight lines from the flown positions (GIVEN where readable, else EO) in
// file order; outliers take no part in the steps and join the line of the
// photograph before them.
FlightLines find_flight_lines(const Photographs& photographs,
                              const Summary& summary, AngleUnit unit,
                              bool northing_first);

// An estimate and its standard error; `available` false reads "n/a".
struct Estimate {
  bool available = false;
  double value = 0;
  double error = 0;
};

// Line means fitted with a shift, an along-track and a cross-track term.
struct Systematic {
  std::size_t lines = 0;  // lines with a used photograph that is no outlier
  Estimate shift_e, shift_n, shift_z, along, cross;
  Estimate residual_rms;          // no error
  std::string horizontal_reason;  // why the horizontal terms are n/a
  std::string height_reason;      // why shift Z is n/a
};
Systematic fit_systematic(const FlightLines& lines, bool geographic);

// NSSDA agreement figures over every photograph used, outliers included.
struct Agreement {
  bool available = false;  // false when nothing is used or coordinates are
                           // geographic
  double rmse_x = 0, rmse_y = 0, rmse_r = 0, ce90 = 0, ce95 = 0;
  double rmse_z = 0, le90 = 0, le95 = 0;
  // The smaller of RMSE_X and RMSE_Y under 0.6 times the larger: the
  // circular figures are approximate.
  bool circular_approximate = false;
};
Agreement agreement(const Summary& summary, bool geographic);

// What the report says about why positions differ.
struct FlightAnalysis {
  bool geographic = false;
  FlightLines lines;
  Systematic systematic;
  Agreement agreement;
};
FlightAnalysis analyse_flight(const Photographs& photographs,
                              const Summary& summary, AngleUnit unit,
                              bool northing_first);

// The azimuth of a direction: clockwise from grid north in `unit`, in
// [0, full circle) once rounded to `decimals`.
double azimuth(double u_e, double u_n, AngleUnit unit, int decimals);

}  // namespace photo2eo
