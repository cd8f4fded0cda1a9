#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "report/analysis/flight_lines.h"

namespace photo2eo {

// The flight lines as the chart of their mean differences along and across
// the track draws them: one point a line, or a run of lines flown in one
// direction where there are too many to tell apart.

// How directions are told apart: two ways along one axis, or by azimuth.
enum class DirectionScale { two_ways, cyclic };

// Directions of a cyclic scale are merged within sectors of this many
// degrees, never across them.
inline constexpr double k_sector_degrees = 30;
// Beyond this many lines with a mean, runs of lines are merged.
inline constexpr std::size_t k_max_chart_points = 500;

struct ChartPoint {
  std::uint32_t first_line = 0;  // the numbers of the lines merged
  std::uint32_t last_line = 0;
  std::size_t lines = 0;
  std::size_t photographs = 0;  // used, outliers left out
  // Two ways: 0 for the way the first line was flown, 1 for the other.
  // Cyclic: the sector of the azimuth.
  std::size_t direction = 0;
  double azimuth = 0;  // degrees, clockwise from grid north, in [0, 360)
  double along = 0, cross = 0;  // the mean of the lines' means, alike
  // Their standard errors, from the lines of two photographs or more; not a
  // number where there is none.
  double along_error = 0, cross_error = 0;
};

struct LineChart {
  DirectionScale scale = DirectionScale::two_ways;
  double first_azimuth = 0;        // two ways: direction 0's, degrees
  std::size_t lines = 0;           // lines with a mean
  std::size_t per_point = 1;       // the most lines merged into a point
  std::vector<ChartPoint> points;  // by their first line
};

// The chart of `lines`, whose means are measured. Lines all within
// k_turn_degrees of one axis are two ways; else the azimuth tells them
// apart. Beyond k_max_chart_points lines, runs of lines of one direction
// (two ways) or one sector (cyclic) are merged, each line alike.
LineChart line_chart(const FlightLines& lines);

}  // namespace photo2eo
