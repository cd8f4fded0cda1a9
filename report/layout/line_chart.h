#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "report/analysis/flight_lines.h"
#include "report/analysis/systematic.h"

namespace photo2eo {

// The flight lines as the chart of their mean differences along the track,
// across it and in height draws them: one point a line, or a run of lines
// flown in one direction where there are too many to tell apart.

// How directions are told apart: two ways along one axis, or by azimuth.
enum class DirectionScale { two_ways, cyclic };

// Directions of a cyclic scale are merged within sectors of this many
// degrees, never across them.
inline constexpr double k_sector_degrees = 30;
// Beyond this many lines with a mean, runs of lines are merged: the chart
// draws each point six times (three panels, two views) within the page's
// budget of marks.
inline constexpr std::size_t k_max_chart_points = 160;
// Up to this many lines set apart each make a point of their own, never
// merged.
inline constexpr std::size_t k_max_alone = 20;

struct ChartPoint {
  std::uint32_t first_line = 0;  // the numbers of the lines merged
  std::uint32_t last_line = 0;
  std::size_t lines = 0;
  std::size_t photographs = 0;  // used, outliers left out
  // Two ways: 0 for the way the first line was flown, 1 for the other.
  // Cyclic: the sector of the azimuth.
  std::size_t direction = 0;
  double azimuth = 0;  // degrees, clockwise from grid north, in [0, 360)
  // The mean of the lines' unit directions, each line alike: the fitted
  // terms are linear in them.
  double u_e = 0, u_n = 0;
  // By LineComponent: the mean of the lines' means, each line alike; its
  // standard error from the lines' own (allowing for drift), NaN where no
  // line has one; the mean of the lines' fitted values, NaN where the terms
  // read n/a.
  std::array<double, k_line_components> mean{};
  std::array<double, k_line_components> error{};
  std::array<double, k_line_components> fitted{};
  std::size_t set_apart = 0;  // of its lines
  double residual(std::size_t component) const {
    return mean[component] - fitted[component];
  }
};

struct LineChart {
  DirectionScale scale = DirectionScale::two_ways;
  double first_azimuth = 0;        // two ways: direction 0's, degrees
  std::size_t lines = 0;           // lines with a mean
  std::size_t per_point = 1;       // the most lines merged into a point
  std::vector<ChartPoint> points;  // by their first line
  // By LineComponent: twice the spread between lines beyond their noise
  // (tau), the half-width of the band about the fit; NaN where not known.
  std::array<double, k_line_components> band{};
};

// The chart of `lines`, whose means are measured, and the terms `fit`
// fitted to them (without one, nothing is fitted and no line set apart).
// Lines all within k_turn_degrees of one axis are two ways; else the
// azimuth tells them apart. Beyond k_max_chart_points lines, runs of lines
// of one direction (two ways) or one sector (cyclic) are merged, each line
// alike; up to k_max_alone lines set apart stay out of the runs.
LineChart line_chart(const FlightLines& lines,
                     const Systematic& fit = Systematic{});

}  // namespace photo2eo
