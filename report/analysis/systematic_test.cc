#include "report/analysis/systematic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>

#include "report/analysis/agreement.h"
#include "report/analysis/student_t.h"
#include "report/report_test_support.h"

namespace photo2eo {
namespace {

// Lines east and west in turn, their means given; each of `photographs`.
FlightLines lines_with_means(const std::vector<Planar>& means, double dz) {
  FlightLines lines;
  for (std::size_t l = 0; l < means.size(); ++l) {
    FlightLine line;
    line.u_e = l % 2 == 0 ? 1 : -1;
    line.u_n = 0;
    line.used = 10;
    line.mean_de = means[l].e;
    line.mean_dn = means[l].n;
    line.mean_dz = dz;
    lines.lines.push_back(line);
  }
  return lines;
}

TEST(SystematicTest, AZeroErrorIsAFindingUnlessTheEstimateIsZero) {
  // Every line the same: the shift has no error, the other terms are zero.
  const Systematic s = fit_systematic(
      lines_with_means({{0.3, 0}, {0.3, 0}, {0.3, 0}}, 0.1), false);
  ASSERT_TRUE(s.shift_e.available);
  EXPECT_EQ(0, s.shift_e.p);
  EXPECT_TRUE(s.shift_e.finding);
  EXPECT_TRUE(s.shift_z.finding);
  for (const Estimate* e : {&s.shift_n, &s.along, &s.cross}) {
    EXPECT_EQ(1, e->p);
    EXPECT_FALSE(e->finding);
  }
  // Lines along one axis: along and across fit apart, on L - 2 each.
  EXPECT_EQ(1, s.horizontal_degrees);
  EXPECT_EQ(2, s.height_degrees);
}

// Too few lines for any term: nothing judges a line, so none is off model
// or set apart (a p of 0 from no component once named every such line).
TEST(SystematicTest, LinesNothingJudgesStandInLine) {
  for (const std::size_t count : {1U, 2U}) {
    SCOPED_TRACE(count);
    const Systematic s = fit_systematic(
        lines_with_means(std::vector<Planar>(count, {0.3, 0.1}), 0.1), false);
    EXPECT_FALSE(s.shift_e.available);
    EXPECT_EQ(0U, s.off_model());
    EXPECT_TRUE(s.set_apart.empty());
    EXPECT_EQ(0U, s.would_set_apart);
    for (const LineVerdict& v : s.verdicts) {
      EXPECT_EQ(1, v.p);
    }
  }
}

// Findings per term (shift E, shift N, shift Z, along, cross) over noise
// alone: the projects where the term was available, and its findings.
struct FindingCounts {
  std::array<int, 5> available{};
  std::array<int, 5> found{};

  void add(const Systematic& s) {
    const Estimate* terms[] = {&s.shift_e, &s.shift_n, &s.shift_z, &s.along,
                               &s.cross};
    for (std::size_t t = 0; t < 5; ++t) {
      available[t] += terms[t]->available ? 1 : 0;
      found[t] += terms[t]->available && terms[t]->p < k_finding_level ? 1 : 0;
    }
  }
  // Each term's p below 0.0027 within four binomial standard deviations of
  // that share, in nearly every run.
  void expect_level(int runs) const {
    const char* names[] = {"shift E", "shift N", "shift Z", "along", "cross"};
    for (std::size_t t = 0; t < 5; ++t) {
      const double n = available[t];
      const double expected = n * k_finding_level;
      const double deviation = std::sqrt(expected * (1 - k_finding_level));
      SCOPED_TRACE(names[t]);
      EXPECT_GT(n, runs * 0.9);
      EXPECT_GE(found[t], expected - 4 * deviation);
      EXPECT_LE(found[t], expected + 4 * deviation);
      std::printf("%-8s %d findings in %d projects (%.3f %%)\n", names[t],
                  found[t], available[t], 100.0 * found[t] / n);
    }
  }
};

// Projects of pure noise, 2 to 20 lines of 10 photographs flown east and
// west in turn, as the fit sees them: each line's mean differences are
// normal with the noise over sqrt(10). Each term is a finding in about
// 0.27 % of them, as its level says (three standard errors gave a fifth or
// a third with few lines).
TEST(SystematicTest, NoiseAloneFindsAsOftenAsTheLevelSays) {
  std::mt19937 random(2026);
  std::uniform_int_distribution<int> line_count(2, 20);
  constexpr double k_noise = 0.02;
  constexpr int k_photographs = 10;
  std::normal_distribution<double> mean(0, k_noise / std::sqrt(k_photographs));
  constexpr int k_runs = 20000;
  FindingCounts counts;
  for (int run = 0; run < k_runs; ++run) {
    FlightLines lines;
    lines.lines.resize(static_cast<std::size_t>(line_count(random)));
    for (std::size_t l = 0; l < lines.lines.size(); ++l) {
      FlightLine& line = lines.lines[l];
      line.u_e = l % 2 == 0 ? 1 : -1;
      line.u_n = 0;
      line.used = k_photographs;
      line.mean_de = mean(random);
      line.mean_dn = mean(random);
      line.mean_dz = mean(random);
      line.spread = 2 * (k_photographs - 1) * k_noise * k_noise;
      line.spread_along = line.spread_cross = line.spread_z =
          (k_photographs - 1) * k_noise * k_noise;
    }
    counts.add(fit_systematic(lines, false));
  }
  counts.expect_level(k_runs);
}

// A project of `lines` lines of `per_line` photographs flown east and west
// in turn, every difference noise alone.
Photographs noise_only(int lines, int per_line, std::mt19937& random) {
  std::normal_distribution<double> noise(0, 0.02);
  Photographs photographs;
  for (int l = 0; l < lines; ++l) {
    for (int k = 0; k < per_line; ++k) {
      Photograph& p = photographs.add();
      const double e = 100.0 * (l % 2 == 0 ? k : per_line - 1 - k);
      p.given.value = {500000 + e, 5600000 + 300.0 * l,      1000, 0,
                       0,          l % 2 == 0 ? 90.0 : 270.0};
      p.eo = p.given;
      for (std::size_t v = 0; v < 3; ++v) {
        p.eo.value[v] += noise(random);
      }
      p.eo_lines = p.given_lines = 1;
      photographs.note_decimals(p.eo);
    }
  }
  return photographs;
}

// The same through the whole analysis, photograph by photograph (fewer
// runs: the bounds are wider).
TEST(SystematicTest, NoiseOnlyProjectsFindAsOftenThroughTheAnalysis) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> line_count(2, 20);
  constexpr int k_runs = 600;
  FindingCounts counts;
  for (int run = 0; run < k_runs; ++run) {
    const Photographs photographs = noise_only(line_count(random), 6, random);
    ProjectView view(photographs, {});
    counts.add(analyse(view).systematic);
  }
  counts.expect_level(k_runs);
}

TEST(SystematicTest, CircularFiguresFollowTheRatioOfTheRmses) {
  // Equal deviations: the closed forms 2.1460 and 2.4477; one vanishing:
  // the normal's 1.6449 and 1.9600.
  EXPECT_NEAR(2.1460, circular_radius(1, 1, 0.90), 1e-4);
  EXPECT_NEAR(2.4477, circular_radius(1, 1, 0.95), 1e-4);
  EXPECT_NEAR(1.6449 * 3, circular_radius(3, 0, 0.90), 1e-3);
  EXPECT_NEAR(1.9600 * 3, circular_radius(0, 3, 0.95), 1e-3);
  EXPECT_EQ(0, circular_radius(0, 0, 0.9));
  // Between them, growing with the smaller deviation.
  EXPECT_GT(circular_radius(1, 0.5, 0.9), circular_radius(1, 0.3, 0.9));
  EXPECT_LT(circular_radius(1, 0.5, 0.9), 2.1460);

  const struct {
    double x, y;
    CircularRule rule;
    double ce90, ce95;
  } cases[] = {
      {1, 1, CircularRule::approximation, 2.1460, 2.4477},
      {0.6, 1, CircularRule::approximation, 2.1460 * 0.8, 2.4477 * 0.8},
      {2, 0.5, CircularRule::exact, circular_radius(2, 0.5, 0.9),
       circular_radius(2, 0.5, 0.95)},
  };
  for (const auto& c : cases) {
    ProjectStatistics statistics;
    statistics.components[d_x] = {.n = 5, .rms = c.x};
    statistics.components[d_y] = {.n = 5, .rms = c.y};
    statistics.components[d_z] = {.n = 5, .rms = 1};
    const Agreement a = agreement(statistics, false);
    SCOPED_TRACE(c.x);
    ASSERT_TRUE(a.available);
    EXPECT_EQ(c.rule, a.rule);
    EXPECT_NEAR(c.ce90, a.ce90, 1e-9);
    EXPECT_NEAR(c.ce95, a.ce95, 1e-9);
    EXPECT_DOUBLE_EQ(c.x, a.rmse_x);
    EXPECT_DOUBLE_EQ(c.y, a.rmse_y);
    EXPECT_DOUBLE_EQ(1.6449, a.le90);
  }
}

}  // namespace
}  // namespace photo2eo
