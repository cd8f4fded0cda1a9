#include "report/analysis/random_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace photo2eo {
namespace {

// Means of one component with one parameter, the same noise `within` each.
std::vector<MeanObservation> means(const std::vector<double>& y,
                                   double within) {
  std::vector<MeanObservation> observations;
  for (std::size_t i = 0; i < y.size(); ++i) {
    observations.push_back(
        {{1}, y[i], within, 0, 0, static_cast<std::uint32_t>(i)});
  }
  return observations;
}

// With equal noise the restricted likelihood has a closed form: tau^2 is
// the sample variance less the noise, never below zero; the estimate is
// the mean whatever tau^2.
TEST(RandomEffectsTest, EqualNoiseMatchesTheClosedForm) {
  const struct {
    std::vector<double> y;
    double within;
  } cases[] = {
      {{0.1, -0.2, 0.3, 0.05, -0.1}, 0.01},     // variance 0.0395: tau^2 0.0295
      {{0.01, -0.02, 0.03, 0.0, -0.01}, 0.01},  // less than the noise: 0
      {{5, 7}, 0.5},                            // two lines: 2 - 0.5
  };
  for (const auto& c : cases) {
    double mean = 0;
    for (const double v : c.y) {
      mean += v / static_cast<double>(c.y.size());
    }
    double variance = 0;
    for (const double v : c.y) {
      variance += (v - mean) * (v - mean) / static_cast<double>(c.y.size() - 1);
    }
    const RandomEffectsFit fit =
        fit_random_effects(means(c.y, c.within), 1, 1, 1, k_no_line);
    ASSERT_TRUE(fit.ok);
    EXPECT_NEAR(std::max(0.0, variance - c.within), fit.tau2[0], 1e-9);
    EXPECT_NEAR(mean, fit.estimate[0][0], 1e-12);
    const auto k = static_cast<double>(c.y.size());
    EXPECT_NEAR((c.within + fit.tau2[0]) / k, fit.inverse[0][0][0], 1e-12);
    EXPECT_NEAR(k - 1, fit.degrees[0], 1e-9);
  }
}

// Blocks keep parameters of their own and share tau^2; a line left out
// takes no part.
TEST(RandomEffectsTest, BlocksAndALineLeftOut) {
  std::vector<MeanObservation> o = means({1, 1.2, 0.8, 5, 5.2, 4.8}, 0.001);
  for (std::size_t i = 3; i < o.size(); ++i) {
    o[i].block = 1;
  }
  const RandomEffectsFit both = fit_random_effects(o, 1, 2, 1, k_no_line);
  ASSERT_TRUE(both.ok);
  EXPECT_NEAR(1, both.estimate[0][0], 1e-9);
  EXPECT_NEAR(5, both.estimate[1][0], 1e-9);
  // Each block's variance 0.04 less the noise, pooled.
  EXPECT_NEAR(0.039, both.tau2[0], 1e-9);
  const RandomEffectsFit without = fit_random_effects(o, 1, 2, 1, 1);
  ASSERT_TRUE(without.ok);
  EXPECT_NEAR(0.9, without.estimate[0][0], 1e-9);
  EXPECT_EQ(5U, without.observations[0]);
}

// Two components with their own tau^2: an intercept each, one noisy.
TEST(RandomEffectsTest, GroupsHaveTheirOwnSpread) {
  std::vector<MeanObservation> o = means({0.1, -0.1, 0.1, -0.1}, 0.0001);
  for (const double y : {0.01, -0.01, 0.01, -0.01}) {
    o.push_back(
        {{0, 1}, y, 0.0001, 1, 0, static_cast<std::uint32_t>(o.size())});
  }
  for (std::size_t i = 0; i < 4; ++i) {
    o[i].x = {1, 0};
  }
  const RandomEffectsFit fit = fit_random_effects(o, 2, 1, 2, k_no_line);
  ASSERT_TRUE(fit.ok);
  EXPECT_NEAR(0.04 / 3 - 0.0001, fit.tau2[0], 1e-9);
  EXPECT_NEAR(0.0004 / 3 - 0.0001, fit.tau2[1], 1e-9);
}

// A design that cannot tell its parameters apart, and means too large for
// a double, fit nothing.
TEST(RandomEffectsTest, NothingToFit) {
  std::vector<MeanObservation> o = means({1, 2, 3}, 0.1);
  EXPECT_FALSE(fit_random_effects(o, 2, 1, 1, k_no_line).ok);
  o[1].y = INFINITY;
  EXPECT_FALSE(fit_random_effects(o, 1, 1, 1, k_no_line).ok);
}

}  // namespace
}  // namespace photo2eo
