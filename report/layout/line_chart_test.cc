#include "report/layout/line_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "report/report_test_support.h"

namespace photo2eo {
namespace {

// The sample standard error of the mean of `values`.
double error_of_mean(const std::vector<double>& values) {
  double mean = 0;
  for (const double v : values) {
    mean += v / static_cast<double>(values.size());
  }
  double squares = 0;
  for (const double v : values) {
    squares += (v - mean) * (v - mean);
  }
  const auto n = static_cast<double>(values.size());
  return std::sqrt(squares / (n - 1) / n);
}

// Lines flown east and west in turn, with a shift along the axis: two ways,
// the way of the first line 0, and each line's errors those of its own
// photographs' along and across differences.
TEST(LineChartTest, LinesAlongOneAxisAreTwoWays) {
  Truth truth;
  truth.shift_e = 0.2;
  truth.along = 0.3;
  truth.cross = 0.1;
  const FlownProject p = serpentine(6, 20, truth);
  const Analysed a(p.text());
  const LineChart chart = line_chart(a.analysis.lines);
  EXPECT_EQ(DirectionScale::two_ways, chart.scale);
  EXPECT_NEAR(90, chart.first_azimuth, 1e-9);
  ASSERT_EQ(6U, chart.points.size());
  for (std::size_t k = 0; k < chart.points.size(); ++k) {
    SCOPED_TRACE(k);
    const ChartPoint& point = chart.points[k];
    EXPECT_EQ(k + 1, point.first_line);
    EXPECT_EQ(k % 2, point.direction);
    // East: along = dE, cross (to the right, south) = -dN; west: both turn.
    const double u = k % 2 == 0 ? 1 : -1;
    std::vector<double> along;
    std::vector<double> cross;
    for (std::size_t i = 20 * k; i < 20 * (k + 1); ++i) {
      along.push_back(u * p.photographs[i].de);
      cross.push_back(-u * p.photographs[i].dn);
    }
    EXPECT_NEAR(error_of_mean(along), point.along_error, 1e-9);
    EXPECT_NEAR(error_of_mean(cross), point.cross_error, 1e-9);
    // The shift adds along the east lines and takes away along the west.
    EXPECT_NEAR(truth.along + u * truth.shift_e, point.along,
                4 * point.along_error);
    EXPECT_NEAR(truth.cross, point.cross, 4 * point.cross_error);
  }
}

// Lines flown east, north, west and south: told apart by azimuth.
TEST(LineChartTest, CrossingLinesAreToldApartByAzimuth) {
  FlownProject p;
  const struct { double u_e, u_n; } ways[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (std::size_t l = 0; l < 4; ++l) {
    for (int k = 0; k < 10; ++k) {
      const double along = 100.0 * k + 10000.0 * static_cast<double>(l);
      p.add(500000 + ways[l].u_e * along, 5600000 + ways[l].u_n * along, 0,
            0.01 * (k % 3), 0.01 * (k % 2), 0);
    }
  }
  const LineChart chart = line_chart(Analysed(p.text()).analysis.lines);
  EXPECT_EQ(DirectionScale::cyclic, chart.scale);
  ASSERT_EQ(4U, chart.points.size());
  const double azimuths[] = {90, 0, 270, 180};
  for (std::size_t l = 0; l < 4; ++l) {
    EXPECT_NEAR(azimuths[l], chart.points[l].azimuth, 1e-6);
    EXPECT_EQ(static_cast<std::size_t>(azimuths[l] / k_sector_degrees),
              chart.points[l].direction);
  }
}

// Many lines: runs merged within a direction, never across it, so that the
// directions' bands stay where they are; no line lost.
TEST(LineChartTest, ManyLinesMergeOnlyWithinADirection) {
  const struct {
    const char* name;
    std::size_t ways;  // directions flown in turn, evenly round the circle
    std::size_t lines;
  } cases[] = {{"two ways", 2, 1201}, {"four ways", 4, 3000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlightLines lines;
    for (std::size_t k = 0; k < c.lines; ++k) {
      const std::size_t way = k % c.ways;
      const double angle = 2 * 3.141592653589793 * static_cast<double>(way) /
                           static_cast<double>(c.ways);
      FlightLine line;
      line.u_e = std::sin(angle);
      line.u_n = std::cos(angle);
      line.used = 10;
      // Each direction its own band.
      line.mean_along = static_cast<double>(way) + 1;
      line.mean_cross = -static_cast<double>(way);
      line.spread_along = line.spread_cross = 9 * 0.01;
      // Every seventh line of one photograph: a mean without an error.
      if (k % 7 == 0) {
        line.used = 1;
        line.spread_along = line.spread_cross = 0;
      }
      lines.lines.push_back(line);
    }
    const LineChart chart = line_chart(lines);
    EXPECT_LE(chart.points.size(), k_max_chart_points);
    EXPECT_GT(chart.per_point, 1U);
    std::size_t counted = 0;
    std::size_t photographs = 0;
    for (const ChartPoint& point : chart.points) {
      counted += point.lines;
      photographs += point.photographs;
      const double band = point.along - 1;
      EXPECT_EQ(std::round(band), band) << "merged across directions";
      EXPECT_DOUBLE_EQ(-band, point.cross);
      if (std::isnan(point.along_error)) {
        EXPECT_EQ(1U, point.photographs) << "only a line of one has none";
        continue;
      }
      // Each line's error 0.1 / sqrt(10), those of the k of a run with one
      // propagated: 0.1 / sqrt(10 k), k all but about a seventh of the run.
      const double known = 0.01 / (10 * point.along_error * point.along_error);
      EXPECT_NEAR(std::round(known), known, 1e-6);
      EXPECT_LE(known, static_cast<double>(point.lines) + 1e-6);
      EXPECT_GE(known, static_cast<double>(point.lines) * 6 / 7 - 1);
    }
    EXPECT_EQ(c.lines, counted);
    EXPECT_EQ(10 * c.lines - 9 * ((c.lines + 6) / 7), photographs);
  }
}

}  // namespace
}  // namespace photo2eo
