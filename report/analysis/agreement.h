#pragma once

#include "report/analysis/statistics.h"

namespace photo2eo {

// Which rule gave the circular figures.
enum class CircularRule {
  // The smaller of RMSE_X and RMSE_Y at least 0.6 times the larger: 2.1460
  // and 2.4477 times their mean.
  approximation,
  // Below that: the radius that holds 90 and 95 % of the elliptical normal
  // distribution with those two RMSEs, integrated numerically.
  exact,
};

// Agreement figures over the photographs counted (used, no outlier).
struct Agreement {
  bool available = false;  // false when nothing is counted
  // False when the positions look like degrees: then only the height's
  // figures are given.
  bool horizontal = false;
  double rmse_x = 0, rmse_y = 0, rmse_r = 0, ce90 = 0, ce95 = 0;
  double rmse_z = 0, le90 = 0, le95 = 0;
  CircularRule rule = CircularRule::approximation;
};
Agreement agreement(const Summary& summary, bool degrees_guessed);

// The radius of the circle about the centre that holds `probability` of a
// normal distribution with standard deviations `a` and `b` along two
// perpendicular axes.
double circular_radius(double a, double b, double probability);

}  // namespace photo2eo
