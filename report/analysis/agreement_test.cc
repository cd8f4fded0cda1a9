#include "report/analysis/agreement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "report/report_test_support.h"

namespace photo2eo {
namespace {

// -2 ln(1 - p) for p = 0.90 and 0.95.
constexpr double k_c90 = 4.605170185988091;
constexpr double k_c95 = 5.991464547107979;

TEST(AgreementTest, EllipseAxesAndAzimuth) {
  const struct {
    const char* name;
    double sd_e, sd_n, r, probability;
    double major, minor, azimuth;
    bool oriented;
  } cases[] = {
      {"circular", 1, 1, 0, 0.90, std::sqrt(k_c90), std::sqrt(k_c90), 90,
       false},
      // Eigenvalues 1.8 and 0.2 along the diagonals.
      {"correlated", 1, 1, 0.8, 0.95, std::sqrt(1.8 * k_c95),
       std::sqrt(0.2 * k_c95), 45, true},
      {"anticorrelated", 1, 1, -0.8, 0.90, std::sqrt(1.8 * k_c90),
       std::sqrt(0.2 * k_c90), 135, true},
      // Covariance 4, 1.2, 1: eigenvalues 2.5 +- sqrt(2.25 + 1.44), the major
      // axis at atan(0.8) / 2 = 19.33 degrees from east.
      {"unequal", 2, 1, 0.6, 0.90, std::sqrt((2.5 + std::sqrt(3.69)) * k_c90),
       std::sqrt((2.5 - std::sqrt(3.69)) * k_c90), 70.6701, true},
      {"weakly correlated", 1, 1, 0.3, 0.90, std::sqrt(1.3 * k_c90),
       std::sqrt(0.7 * k_c90), 45, false},
      // A line along (1, 2): all the variance, 5, on it.
      {"on a line", 1, 2, 1, 0.90, std::sqrt(5 * k_c90), 0, 26.5651, true},
      {"east only", 2, 0, 0, 0.90, 2 * std::sqrt(k_c90), 0, 90, false},
      {"north only", 0, 3, 0, 0.95, 3 * std::sqrt(k_c95), 0, 0, false},
      {"no spread", 0, 0, 0, 0.95, 0, 0, 0, false},
      // Variances that would overflow.
      {"huge", 1e200, 1e200, 0.5, 0.90, 1e200 * std::sqrt(1.5 * k_c90),
       1e200 * std::sqrt(0.5 * k_c90), 45, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ErrorEllipse e = error_ellipse(c.sd_e, c.sd_n, c.r, c.probability);
    EXPECT_NEAR(c.major, e.semi_major, 1e-12 * c.major);
    EXPECT_NEAR(c.minor, e.semi_minor, 1e-9 * c.major);
    EXPECT_NEAR(c.azimuth, e.azimuth, 1e-4);
    EXPECT_EQ(c.oriented, e.oriented);
  }
}

// dX as the northing: the azimuth is taken from dY, and NSSDA's x (RMSEx,
// the centre's first value) is the easting, dY.
TEST(AgreementTest, EllipseFollowsTheAxisOrder) {
  ProjectStatistics statistics;
  statistics.components[d_x] = {.n = 5, .rms = 2, .mean = 0.5, .std = 2};
  statistics.components[d_y] = {.n = 5, .rms = 1, .mean = -0.25, .std = 1};
  statistics.correlation_xy = 0.6;
  const Agreement en = agreement(statistics, false);
  const Agreement ne = agreement(statistics, false, true);
  ASSERT_TRUE(en.ellipse);
  ASSERT_TRUE(ne.ellipse);
  EXPECT_NEAR(70.6701, en.ce90_ellipse.azimuth, 1e-4);
  EXPECT_NEAR(19.3299, ne.ce90_ellipse.azimuth, 1e-4);
  EXPECT_DOUBLE_EQ(en.ce95_ellipse.semi_major, ne.ce95_ellipse.semi_major);
  EXPECT_EQ(0.5, en.centre_x);
  EXPECT_EQ(-0.25, en.centre_y);
  EXPECT_EQ(-0.25, ne.centre_x);
  EXPECT_EQ(0.5, ne.centre_y);
  EXPECT_EQ(2, en.rmse_x);
  EXPECT_EQ(1, en.rmse_y);
  EXPECT_EQ(1, ne.rmse_x);
  EXPECT_EQ(2, ne.rmse_y);
  EXPECT_DOUBLE_EQ(en.rmse_r, ne.rmse_r);
  statistics.components[d_x].n = 1;
  EXPECT_FALSE(agreement(statistics, false).ellipse) << "no covariance of one";
}

// Noise along diagonal lines: RMSEx = RMSEy, and the circles of NSSDA hold
// too few photographs; the ellipses hold their share.
TEST(AgreementTest, EllipsesHoldTheirShareOnDiagonalLines) {
  std::mt19937 random(30);
  std::normal_distribution<double> along(0, 0.10);
  std::normal_distribution<double> across(0, 0.01);
  const double h = std::numbers::sqrt2 / 2;
  FlownProject p;
  constexpr int k_lines = 40;
  constexpr int k_photographs = 500;
  for (int l = 0; l < k_lines; ++l) {
    // Towards azimuth 45 and back at 225, 300 apart across.
    const double u = l % 2 == 0 ? h : -h;
    for (int k = 0; k < k_photographs; ++k) {
      const double s = 100.0 * (u > 0 ? k : k_photographs - 1 - k);
      const double t = 300.0 * l;
      const double a = along(random);
      const double c = across(random);
      // u = (u, u), r = (u, -u)
      p.add(500000 + h * (s + t), 5600000 + h * (s - t), u > 0 ? 45 : 225,
            u * (a + c), u * (a - c), 0);
    }
  }
  const Analysed result(p.text());
  const Agreement& a = result.analysis.agreement;
  ASSERT_TRUE(a.ellipse);
  EXPECT_NEAR(45, a.ce90_ellipse.azimuth, 1);
  EXPECT_TRUE(a.ce90_ellipse.oriented);

  const auto share = [&](const ErrorEllipse& e) {
    const double az = e.azimuth * std::numbers::pi / 180;
    std::size_t counted = 0;
    std::size_t within = 0;
    for (std::size_t i = 0; i < result.view.size(); ++i) {
      if (!result.view.counted(i)) {
        continue;
      }
      const Differences d = *result.view.differences(i);
      const double x = d[d_x] - a.centre_x;
      const double y = d[d_y] - a.centre_y;
      const double major = (x * std::sin(az) + y * std::cos(az)) / e.semi_major;
      const double minor = (x * std::cos(az) - y * std::sin(az)) / e.semi_minor;
      ++counted;
      within += major * major + minor * minor <= 1 ? 1 : 0;
    }
    EXPECT_GT(counted, 19900U);
    return 100.0 * static_cast<double>(within) / static_cast<double>(counted);
  };
  // NSSDA's circle about zero, of the same photographs.
  std::size_t counted = 0;
  std::size_t in_circle = 0;
  for (std::size_t i = 0; i < result.view.size(); ++i) {
    if (result.view.counted(i)) {
      const Differences d = *result.view.differences(i);
      ++counted;
      in_circle += std::hypot(d[d_x], d[d_y]) <= a.ce90 ? 1 : 0;
    }
  }
  EXPECT_EQ(CircularRule::approximation, a.rule);
  const double circle =
      100.0 * static_cast<double>(in_circle) / static_cast<double>(counted);
  EXPECT_LT(circle, 89) << "the circle the ellipse is for";

  const double ce90 = share(a.ce90_ellipse);
  const double ce95 = share(a.ce95_ellipse);
  EXPECT_GE(ce90, 89.4);
  EXPECT_LE(ce90, 90.6);
  EXPECT_GE(ce95, 94.4);
  EXPECT_LE(ce95, 95.6);
  RecordProperty("ce90_percent", std::to_string(ce90));
  RecordProperty("ce95_percent", std::to_string(ce95));
  RecordProperty("circle_ce90_percent", std::to_string(circle));
}

// Lines whose means scatter by more than their noise: the mean's error is
// that of the line means (sd of the means over sqrt(L) with lines alike),
// several times s / sqrt(n) of the photographs. One line: the photographs'
// mean and s / sqrt(n), said so. Degrees: only the height's.
TEST(AgreementTest, MeansTakeTheirErrorFromTheLines) {
  FlightLines lines;
  const double offsets[] = {0.1, -0.1, 0.1, -0.1};
  for (const double offset : offsets) {
    FlightLine line;
    line.used = 10;
    line.mean_de = 0.05 + offset / 10;
    line.mean_dn = -0.02;
    line.mean_dz = offset;
    line.spread_e = 9 * 1e-4;  // sd 0.01 within the line
    line.spread = line.spread_e + 9 * 1e-4;
    line.spread_z = 9 * 1e-4;
    lines.lines.push_back(line);
  }
  FlightLine empty;  // no photograph used: no part in the fit
  empty.mean_dz = 5;
  lines.lines.push_back(empty);
  ProjectStatistics statistics;
  statistics.components[d_x] = {
      .n = 40, .rms = 0.05, .mean = 0.05, .std = 0.02};
  statistics.components[d_y] = {
      .n = 40, .rms = 0.02, .mean = -0.02, .std = 0.01};
  statistics.components[d_z] = {.n = 40, .rms = 0.1, .mean = 0, .std = 0.1};

  const auto means = mean_errors(lines, statistics, false, false);
  for (const MeanError& m : means) {
    EXPECT_TRUE(m.available);
    EXPECT_TRUE(m.line_model);
  }
  EXPECT_NEAR(0.05, means[0].value, 1e-12);
  EXPECT_NEAR(-0.02, means[1].value, 1e-12);
  EXPECT_NEAR(0, means[2].value, 1e-12);
  // The means' sd, sqrt(4 * 0.01 / 3), over sqrt(4); s / sqrt(n) would be
  // 0.1 / sqrt(40) = 0.0158.
  EXPECT_NEAR(std::sqrt(0.04 / 3) / 2, means[2].error, 1e-9);
  EXPECT_NEAR(std::sqrt(0.0004 / 3) / 2, means[0].error, 1e-9);
  // Line means that agree better than their noise (dN, alike in every line)
  // leave the error of that noise, sd 0.01 over sqrt(40), not zero.
  EXPECT_NEAR(0.01 / std::sqrt(40.0), means[1].error, 1e-9);
  // Four lines, one mean: three degrees of freedom for the page's t.
  EXPECT_NEAR(3, means[2].degrees, 1e-9);

  const auto degrees = mean_errors(lines, statistics, true, false);
  EXPECT_FALSE(degrees[0].available);
  EXPECT_FALSE(degrees[1].available);
  EXPECT_TRUE(degrees[2].available);

  lines.lines.resize(1);
  const auto one = mean_errors(lines, statistics, false, true);
  for (const MeanError& m : one) {
    EXPECT_TRUE(m.available);
    EXPECT_FALSE(m.line_model);
  }
  // Northing first: the easting is the table's dY.
  EXPECT_EQ(-0.02, one[0].value);
  EXPECT_NEAR(0.01 / std::sqrt(40.0), one[0].error, 1e-15);
  EXPECT_EQ(0.05, one[1].value);
  EXPECT_NEAR(0.1 / std::sqrt(40.0), one[2].error, 1e-15);
}

// RMSE_3D takes RMSE_V into the unit of lengths first.
TEST(AgreementTest, Rmse3dInTheUnitOfLengths) {
  ProjectStatistics statistics;
  statistics.components[d_x] = {.n = 5, .rms = 0.6, .mean = 0, .std = 0.6};
  statistics.components[d_y] = {.n = 5, .rms = 0.8, .mean = 0, .std = 0.8};
  statistics.components[d_z] = {.n = 5, .rms = 2, .mean = 0, .std = 2};
  EXPECT_DOUBLE_EQ(std::sqrt(5.0), agreement(statistics, false).rmse_3d);
  EXPECT_DOUBLE_EQ(std::sqrt(1 + 0.25),
                   agreement(statistics, false, false, 0.25).rmse_3d);
  EXPECT_EQ(5U, agreement(statistics, false).n);
}

}  // namespace
}  // namespace photo2eo
