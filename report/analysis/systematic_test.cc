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

// Lines of `counts[l]` photographs flown east and west in turn (or north
// and south where `north_south[l]`), each difference normal noise `sigma`
// in E, N and Z plus the line's own offset (dE, dN, dZ); their means and
// spreads as measure_lines leaves them.
struct LinePlan {
  std::size_t count;
  Planar offset{};
  double offset_z = 0;
  bool north_south = false;
};
FlightLines simulated_lines(const std::vector<LinePlan>& plan, double sigma,
                            std::mt19937& random) {
  // A normal of no deviation is undefined: noise of one, weighed by 0.
  std::normal_distribution<double> normal(0, 1);
  const auto noise = [&](std::mt19937& r) { return sigma * normal(r); };
  FlightLines lines;
  for (std::size_t l = 0; l < plan.size(); ++l) {
    FlightLine line;
    const double way = l % 2 == 0 ? 1 : -1;
    line.u_e = plan[l].north_south ? 0 : way;
    line.u_n = plan[l].north_south ? way : 0;
    std::array<double, 3> sum{};
    std::vector<std::array<double, 3>> d(plan[l].count);
    for (auto& v : d) {
      v = {plan[l].offset.e + noise(random), plan[l].offset.n + noise(random),
           plan[l].offset_z + noise(random)};
      for (std::size_t c = 0; c < 3; ++c) {
        sum[c] += v[c];
      }
    }
    const auto n = static_cast<double>(d.size());
    line.used = d.size();
    line.mean_de = sum[0] / n;
    line.mean_dn = sum[1] / n;
    line.mean_dz = sum[2] / n;
    for (const auto& v : d) {
      const double e = v[0] - line.mean_de;
      const double north = v[1] - line.mean_dn;
      line.spread += e * e + north * north;
      line.spread_along += line.along(e, north) * line.along(e, north);
      line.spread_cross += line.cross(e, north) * line.cross(e, north);
      line.spread_z += (v[2] - line.mean_dz) * (v[2] - line.mean_dz);
    }
    line.mean_along = line.along(line.mean_de, line.mean_dn);
    line.mean_cross = line.cross(line.mean_de, line.mean_dn);
    lines.lines.push_back(line);
  }
  return lines;
}

std::vector<LinePlan> equal_lines(std::size_t lines, std::size_t count) {
  return std::vector<LinePlan>(lines, LinePlan{count});
}

// Holm's method: the smallest p against level / m, the next against
// level / (m - 1), ..., stopping at the first that fails; terms n/a are
// not in the family.
TEST(SystematicTest, HolmStopsAtTheFirstTermThatFails) {
  const struct {
    std::array<double, 5> p;
    std::array<int, 5> available;  // 1 or 0
    std::array<int, 5> finding;
  } cases[] = {
      {{0.0009, 0.5, 0.5, 0.5, 0.5}, {1, 1, 1, 1, 1}, {1, 0, 0, 0, 0}},
      {{0.0011, 0.5, 0.5, 0.5, 0.5}, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
      // 0.0011 passes 0.005 / 4 once 0.0001 has passed 0.005 / 5.
      {{0.0011, 0.0001, 0.5, 0.5, 0.5}, {1, 1, 1, 1, 1}, {1, 1, 0, 0, 0}},
      // The last at the full level only when all before it passed.
      {{0.0009, 0.0012, 0.0016, 0.0024, 0.0049},
       {1, 1, 1, 1, 1},
       {1, 1, 1, 1, 1}},
      {{0.0009, 0.0012, 0.0017, 0.0024, 0.0049},
       {1, 1, 1, 1, 1},
       {1, 1, 0, 0, 0}},
      // Shift Z alone: tested at the full level.
      {{0.5, 0.5, 0.0049, 0.5, 0.5}, {0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    std::array<Estimate, 5> e{};
    std::array<Estimate*, 5> family{};
    for (std::size_t t = 0; t < 5; ++t) {
      e[t].available = c.available[t] != 0;
      e[t].p = c.p[t];
      family[t] = &e[t];
    }
    holm(family, k_family_level);
    for (std::size_t t = 0; t < 5; ++t) {
      EXPECT_EQ(c.finding[t] != 0, e[t].finding)
          << "term " << t << ", p " << c.p[t];
    }
  }
}

// A line far from the rest is set apart and named with its offset; the
// terms are fitted without it and no other line is off model.
TEST(SystematicTest, ALineThatDiffersIsSetApart) {
  const struct {
    Planar offset;
    double offset_z;
    LineComponent shows_in;
    double shown;
  } cases[] = {
      {{0, 0}, 1.0, height, 1.0},
      {{1.0, 0}, 0, along_track, -1.0},  // a line flown west: along is -dE
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(k_line_component_names[c.shows_in]);
    std::mt19937 random(29);
    std::vector<LinePlan> plan = equal_lines(8, 40);
    plan[3].offset = c.offset;
    plan[3].offset_z = c.offset_z;
    const Systematic s =
        fit_systematic(simulated_lines(plan, 0.03, random), false);
    ASSERT_EQ(std::vector<std::size_t>{3}, s.set_apart);
    EXPECT_NEAR(c.shown, s.verdicts[3].offset[c.shows_in], 0.03);
    EXPECT_TRUE(s.verdicts[3].set_apart);
    EXPECT_EQ(0U, s.off_model());
    EXPECT_EQ(7U, s.lines);
    for (const SystematicTerm& term : k_systematic_terms) {
      const Estimate& e = s.*term.estimate;
      ASSERT_TRUE(e.available);
      EXPECT_LT(std::abs(e.value), 3 * e.error) << term.name;
      EXPECT_FALSE(e.finding) << term.name;
    }
    // With it, the line pulled its term an eighth of its offset.
    const Estimate& with = c.offset_z != 0 ? s.with_them[2] : s.with_them[0];
    EXPECT_NEAR(1.0 / 8, std::abs(with.value), 0.02);
    EXPECT_FALSE(s.any_said_first());
  }
}

// Lines set apart one after another: a line 5 off hides one 3 off, which
// hides one 1 off; each is set apart once the others are, within the
// allowance of one line in four. Among lines that agree exactly, any line
// off is set apart.
TEST(SystematicTest, LinesAreSetApartUntilNoneStandsApart) {
  std::mt19937 random(43);
  std::vector<LinePlan> plan = equal_lines(12, 40);
  plan[1].offset_z = 3;
  plan[4].offset_z = -5;
  plan[7].offset_z = 1;
  const Systematic s =
      fit_systematic(simulated_lines(plan, 0.03, random), false);
  EXPECT_EQ((std::vector<std::size_t>{1, 4, 7}), s.set_apart);
  EXPECT_LT(std::abs(s.shift_z.value), 3 * s.shift_z.error);
  EXPECT_NEAR(-5, s.verdicts[4].offset[height], 0.05);
  EXPECT_EQ(9U, s.lines);
  // With a fourth line off, the spread answers.
  plan[10].offset_z = 2;
  const Systematic many =
      fit_systematic(simulated_lines(plan, 0.03, random), false);
  EXPECT_TRUE(many.set_apart.empty());
  EXPECT_TRUE(many.spread[height].said_first);

  std::vector<LinePlan> exact = equal_lines(6, 20);
  exact[2].offset_z = 1;
  const Systematic one =
      fit_systematic(simulated_lines(exact, 0, random), false);
  EXPECT_EQ(std::vector<std::size_t>{2}, one.set_apart);
  EXPECT_EQ(0, one.shift_z.value);
}

// Two campaigns flown in turn at +0.15 and -0.15 in height: no line is set
// apart (half of them would be); the spread between lines is said first,
// with the lines furthest out alternating in sign.
TEST(SystematicTest, InterleavedCampaignsAreSpreadNotLines) {
  std::mt19937 random(31);
  std::vector<LinePlan> plan = equal_lines(10, 30);
  for (std::size_t l = 0; l < plan.size(); ++l) {
    plan[l].offset_z = l % 2 == 0 ? 0.15 : -0.15;
  }
  const Systematic s =
      fit_systematic(simulated_lines(plan, 0.03, random), false);
  EXPECT_TRUE(s.set_apart.empty());
  const Spread& h = s.spread[height];
  EXPECT_TRUE(h.said_first);
  EXPECT_NEAR(0.15, h.tau, 0.03);
  EXPECT_LT(h.tau_low, h.tau);
  EXPECT_GT(h.tau_high, h.tau);
  EXPECT_LT(h.q_p, 1e-6);
  EXPECT_NEAR(0.03, h.sigma, 0.005);
  ASSERT_EQ(k_furthest_lines, h.furthest.size());
  for (const LineOffset& o : h.furthest) {
    EXPECT_NEAR(o.line % 2 == 0 ? 0.15 : -0.15, o.offset, 0.03) << o.line;
  }
  EXPECT_FALSE(s.spread[along_track].said_first);
  EXPECT_FALSE(s.spread[cross_track].said_first);
  EXPECT_FALSE(s.shift_z.finding);
}

// Two lines of 5 and four of 60, all of one noise: a mean of 5 knows a
// twelfth of one of 60, and weighs so (each line alike gave the short
// lines a third of the say).
TEST(SystematicTest, ShortLinesWeighByWhatTheyKnow) {
  FlightLines lines;
  for (const int count : {5, 5, 60, 60, 60, 60}) {
    const auto n = static_cast<std::size_t>(count);
    FlightLine line;
    line.u_e = lines.lines.size() % 2 == 0 ? 1 : -1;
    line.u_n = 0;
    line.used = n;
    line.mean_dz = n == 5 ? 0.05 : 0;
    // sigma 0.05 within every line.
    line.spread_along = line.spread_cross = line.spread_z =
        static_cast<double>(n - 1) * 0.05 * 0.05;
    line.spread = 2 * line.spread_z;
    lines.lines.push_back(line);
  }
  const Systematic s = fit_systematic(lines, false);
  EXPECT_EQ(0, s.spread[height].tau);
  EXPECT_NEAR(0.05 * 10 / 250, s.shift_z.value, 1e-9);
}

// Each component's residuals carry its own tau^2: the terms' errors scale
// by each and take the degrees of the one with fewer (its lines less its
// share of the fit), L - 2 along one axis and about that with cross strips,
// not the 2L - 4 of one shared scale, which found too often with them.
TEST(SystematicTest, EachComponentScalesItsShare) {
  std::mt19937 random(37);
  std::vector<LinePlan> plan = equal_lines(6, 40);
  const Systematic apart =
      fit_systematic(simulated_lines(plan, 0.03, random), false);
  EXPECT_EQ(4, apart.horizontal_degrees);
  plan.push_back({5, {}, 0, true});
  plan.push_back({5, {}, 0, true});
  const Systematic joint =
      fit_systematic(simulated_lines(plan, 0.03, random), false);
  EXPECT_GE(joint.horizontal_degrees, 5);
  EXPECT_LE(joint.horizontal_degrees, 6);
  EXPECT_EQ(7, joint.height_degrees);
}

// Beyond the lines refitted one by one, each is judged with the spread of
// the fit of all: a line 0.2 off among 400 is still set apart, alone.
TEST(SystematicTest, ManyLinesAreJudgedToo) {
  std::mt19937 random(41);
  std::vector<LinePlan> plan = equal_lines(400, 20);
  plan[123].offset_z = 0.2;
  const Systematic s =
      fit_systematic(simulated_lines(plan, 0.03, random), false);
  EXPECT_EQ(std::vector<std::size_t>{123}, s.set_apart);
  EXPECT_NEAR(0.2, s.verdicts[123].offset[height], 0.03);
  // Chance alone leaves about 0.27 % of lines off model.
  EXPECT_LE(s.off_model(), 8U);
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
