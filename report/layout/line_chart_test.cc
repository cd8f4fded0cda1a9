#include "report/layout/line_chart.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "report/report_test_support.h"

namespace photo2eo {
namespace {

// Lines flown east and west in turn, with a shift along the axis: two ways,
// the way of the first line 0, and each line's errors its own, which allow
// for drift, not the scatter of its photographs alone.
TEST(LineChartTest, LinesAlongOneAxisAreTwoWays) {
  Truth truth;
  truth.shift_e = 0.2;
  truth.shift_z = -0.4;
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
    const FlightLine& line = a.analysis.lines.lines[k];
    EXPECT_EQ(k + 1, point.first_line);
    EXPECT_EQ(k % 2, point.direction);
    EXPECT_EQ(line.error_along, point.error[along_track]);
    EXPECT_EQ(line.error_cross, point.error[cross_track]);
    EXPECT_EQ(line.error_z, point.error[height]);
    // East: along = dE, cross (to the right, south) = -dN; west: both turn.
    const double u = k % 2 == 0 ? 1 : -1;
    double dz = 0;
    for (std::size_t i = 20 * k; i < 20 * (k + 1); ++i) {
      dz += p.photographs[i].dz / 20;
    }
    EXPECT_NEAR(dz, point.mean[height], 1e-9);
    // The shift adds along the east lines and takes away along the west.
    const std::array<double, k_line_components> truths = {
        truth.along + u * truth.shift_e, truth.cross, truth.shift_z};
    for (std::size_t c = 0; c < k_line_components; ++c) {
      EXPECT_NEAR(truths[c], point.mean[c], 4 * point.error[c]);
      // Without a fit, nothing fitted and nothing set apart.
      EXPECT_TRUE(std::isnan(point.fitted[c]));
    }
    EXPECT_EQ(0U, point.set_apart);
  }
  for (const double band : chart.band) {
    EXPECT_TRUE(std::isnan(band));
  }
}

// Fitted values by hand for lines flown east, north, west and north-east:
// along = shift E u_E + shift N u_N + along, across = shift E u_N - shift N
// u_E + cross, in height shift Z; the residual the mean minus them. With
// the horizontal terms n/a only height is fitted.
TEST(LineChartTest, ResidualsAreMeansMinusTheFit) {
  const double r = std::sqrt(0.5);
  const struct {
    double u_e, u_n, along, cross, dz;
    double fitted_along, fitted_cross;  // by hand
  } ways[] = {
      {1, 0, 0.5, 0.2, 1.0, 0.1 + 0.3, -(-0.2) + 0.05},
      {0, 1, 0.0, 0.0, 0.9, -0.2 + 0.3, 0.1 + 0.05},
      {-1, 0, 0.3, 0.4, 1.2, -0.1 + 0.3, -0.2 + 0.05},
      {r, r, 1.0, -1.0, 2.0, r * (0.1 - 0.2) + 0.3, r * (0.1 + 0.2) + 0.05},
  };
  FlightLines lines;
  for (const auto& way : ways) {
    FlightLine line;
    line.u_e = way.u_e;
    line.u_n = way.u_n;
    line.used = 10;
    line.mean_de = way.along * way.u_e + way.cross * way.u_n;
    line.mean_dn = way.along * way.u_n - way.cross * way.u_e;
    line.mean_along = way.along;
    line.mean_cross = way.cross;
    line.mean_dz = way.dz;
    lines.lines.push_back(line);
  }
  Systematic fit;
  fit.shift_e = {true, 0.1};
  fit.shift_n = {true, -0.2};
  fit.shift_z = {true, 1.1};
  fit.along = {true, 0.3};
  fit.cross = {true, 0.05};
  fit.spread[along_track].available = fit.spread[height].available = true;
  fit.spread[along_track].tau = 0.02;
  fit.spread[height].tau = 0.25;
  fit.verdicts.resize(4);
  fit.verdicts[3].set_apart = true;
  const LineChart chart = line_chart(lines, fit);
  ASSERT_EQ(4U, chart.points.size());
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const ChartPoint& point = chart.points[k];
    EXPECT_NEAR(ways[k].fitted_along, point.fitted[along_track], 1e-12);
    EXPECT_NEAR(ways[k].fitted_cross, point.fitted[cross_track], 1e-12);
    EXPECT_NEAR(1.1, point.fitted[height], 1e-12);
    EXPECT_NEAR(ways[k].along - ways[k].fitted_along,
                point.residual(along_track), 1e-12);
    EXPECT_NEAR(ways[k].cross - ways[k].fitted_cross,
                point.residual(cross_track), 1e-12);
    EXPECT_NEAR(ways[k].dz - 1.1, point.residual(height), 1e-12);
    EXPECT_EQ(k == 3 ? 1U : 0U, point.set_apart);
  }
  // The band's half-width: twice tau where its spread is known.
  EXPECT_DOUBLE_EQ(0.04, chart.band[along_track]);
  EXPECT_TRUE(std::isnan(chart.band[cross_track]));
  EXPECT_DOUBLE_EQ(0.5, chart.band[height]);

  fit.shift_e.available = fit.shift_n.available = false;
  fit.along.available = fit.cross.available = false;
  for (const ChartPoint& point : line_chart(lines, fit).points) {
    EXPECT_TRUE(std::isnan(point.residual(along_track)));
    EXPECT_TRUE(std::isnan(point.residual(cross_track)));
    EXPECT_FALSE(std::isnan(point.residual(height)));
  }
}

// Eight lines of 40 flown both ways, one of them 1 m off in height: the fit
// sets it apart, and the chart rings it, its residual the offset from the
// terms fitted without it; the others' residuals stay near zero.
TEST(LineChartTest, ALineOffInHeightStandsOutOfTheResiduals) {
  Truth truth;
  truth.shift_e = 0.1;
  truth.along = 0.2;
  FlownProject p = serpentine(8, 40, truth);
  // Line 4: photographs 120 to 159.
  for (std::size_t i = 120; i < 160; ++i) {
    p.photographs[i].dz += 1;
  }
  const Analysed a(p.text());
  const Systematic& fit = a.analysis.systematic;
  ASSERT_EQ(std::vector<std::size_t>{3}, fit.set_apart);
  const LineChart chart = line_chart(a.analysis.lines, fit);
  ASSERT_EQ(8U, chart.points.size());
  for (std::size_t k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const ChartPoint& point = chart.points[k];
    EXPECT_EQ(k == 3 ? 1U : 0U, point.set_apart);
    // The others' verdicts are from fits without each in turn: only the
    // line set apart has its offset from the terms drawn.
    for (std::size_t c = 0; k == 3 && c < k_line_components; ++c) {
      EXPECT_NEAR(fit.verdicts[k].offset[c], point.residual(c), 1e-9);
    }
    if (k == 3) {
      EXPECT_NEAR(1, point.residual(height), 6 * point.error[height]);
    } else {
      EXPECT_LT(std::abs(point.residual(height)), 6 * point.error[height]);
    }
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
// directions' bands stay where they are; no line lost. A merged point is
// the mean of its lines' means and fitted values, its error that of the
// mean of the means of its lines with an error, sqrt(sum e^2) / k, not the
// scatter of the means; it counts its lines set apart. A few lines set
// apart stand alone; many are merged like the rest.
TEST(LineChartTest, ManyLinesMergeOnlyWithinADirection) {
  const struct {
    const char* name;
    std::size_t ways;  // directions flown in turn, evenly round the circle
    std::size_t lines;
    std::size_t apart_every;  // a line set apart in so many
  } cases[] = {{"two ways", 2, 1201, 11},
               {"four ways", 4, 3000, 11},
               {"a few set apart", 2, 1201, 101}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlightLines lines;
    Systematic fit;
    fit.shift_e = {true, 0.3};
    fit.shift_n = {true, 0.1};
    fit.along = {true, 0.2};
    fit.cross = {true, -0.1};
    fit.verdicts.resize(c.lines);
    for (std::size_t k = 0; k < c.lines; ++k) {
      const std::size_t way = k % c.ways;
      const double angle = 2 * 3.141592653589793 * static_cast<double>(way) /
                           static_cast<double>(c.ways);
      FlightLine line;
      line.u_e = std::sin(angle);
      line.u_n = std::cos(angle);
      line.used = 10;
      // Each direction its own band, a little apart within it.
      line.mean_along =
          static_cast<double>(way) + 0.001 * static_cast<double>(k % 5);
      line.mean_cross =
          -static_cast<double>(way) + 0.002 * static_cast<double>(k % 3);
      line.mean_dz = 0.01 * static_cast<double>(k % 4);
      line.error_along = 0.01 * static_cast<double>(1 + k % 3);
      line.error_cross = 0.01 * static_cast<double>(1 + k % 4);
      line.error_z = 0.02;
      // Every seventh line of one photograph: a mean without an error.
      if (k % 7 == 0) {
        line.used = 1;
        line.error_along = line.error_cross = line.error_z =
            std::numeric_limits<double>::quiet_NaN();
      }
      fit.verdicts[k].set_apart = k % c.apart_every == 0;
      lines.lines.push_back(line);
    }
    const LineChart chart = line_chart(lines, fit);
    EXPECT_LE(chart.points.size(), k_max_chart_points);
    EXPECT_GT(chart.per_point, 1U);
    std::size_t counted = 0;
    std::size_t photographs = 0;
    std::size_t merged = 0;
    std::size_t alone = 0;
    for (const ChartPoint& point : chart.points) {
      SCOPED_TRACE(point.first_line);
      counted += point.lines;
      photographs += point.photographs;
      merged += point.lines > 1 ? 1 : 0;
      // Its lines: one direction's, from the first to the last; merged
      // across directions, the count would not agree.
      std::vector<std::size_t> own;
      for (std::size_t k = point.first_line - 1; k < point.last_line;
           k += c.ways) {
        own.push_back(k);
      }
      ASSERT_EQ(own.size(), point.lines);
      std::array<double, k_line_components> mean{};
      std::array<double, k_line_components> squares{};
      std::array<double, k_line_components> known{};
      double fitted_along = 0;
      std::size_t set_apart = 0;
      for (const std::size_t k : own) {
        const FlightLine& line = lines.lines[k];
        const std::array<double, k_line_components> means = {
            line.mean_along, line.mean_cross, line.mean_dz};
        const std::array<double, k_line_components> errors = {
            line.error_along, line.error_cross, line.error_z};
        for (std::size_t m = 0; m < k_line_components; ++m) {
          mean[m] += means[m] / static_cast<double>(own.size());
          if (!std::isnan(errors[m])) {
            squares[m] += errors[m] * errors[m];
            ++known[m];
          }
        }
        fitted_along += (0.3 * line.u_e + 0.1 * line.u_n + 0.2) /
                        static_cast<double>(own.size());
        set_apart += k % c.apart_every == 0 ? 1 : 0;
      }
      for (std::size_t m = 0; m < k_line_components; ++m) {
        EXPECT_NEAR(mean[m], point.mean[m], 1e-12);
        if (known[m] == 0) {
          EXPECT_TRUE(std::isnan(point.error[m]));
        } else {
          EXPECT_NEAR(std::sqrt(squares[m]) / known[m], point.error[m], 1e-12);
        }
      }
      EXPECT_NEAR(fitted_along, point.fitted[along_track], 1e-12);
      EXPECT_EQ(set_apart, point.set_apart);
      const bool few = c.lines / c.apart_every < k_max_alone;
      if (few && set_apart > 0) {
        EXPECT_EQ(1U, point.lines) << "a line set apart merged";
        ++alone;
      }
    }
    EXPECT_EQ(c.apart_every == 101 ? 12U : 0U, alone);
    EXPECT_EQ(c.lines, counted);
    EXPECT_GT(merged, chart.points.size() / 2);
    EXPECT_EQ(10 * c.lines - 9 * ((c.lines + 6) / 7), photographs);
  }
}

}  // namespace
}  // namespace photo2eo
