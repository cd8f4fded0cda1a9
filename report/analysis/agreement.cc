#include "report/analysis/agreement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace photo2eo {
namespace {

// The probability that a normal distribution with deviations 1 and `b`
// (0 < b <= 1) falls within `r` of its centre: over x = r sin t, the
// density of x times the probability of |y| <= r cos t, by Simpson's rule.
double within(double r, double b) {
  constexpr int k_intervals = 100;
  const double h = std::numbers::pi / 2 / k_intervals;
  const auto f = [&](double t) {
    const double x = r * std::sin(t);
    const double c = r * std::cos(t);
    return std::exp(-x * x / 2) * std::erf(c / (b * std::numbers::sqrt2)) * c;
  };
  double sum = f(0) + f(std::numbers::pi / 2);
  for (int k = 1; k < k_intervals; ++k) {
    sum += (k % 2 == 1 ? 4 : 2) * f(k * h);
  }
  // Both halves of x; the density's 1 / sqrt(2 pi).
  return 2 * sum * h / 3 / std::sqrt(2 * std::numbers::pi);
}

}  // namespace

double circular_radius(double a, double b, double probability) {
  const double larger = std::max(a, b);
  if (!(larger > 0)) {
    return 0;
  }
  // In units of the larger deviation; a vanishing smaller one is a line.
  const double ratio = std::max(std::min(a, b) / larger, 1e-6);
  double low = 0;
  double high = 4;  // holds more than 99.99 % whatever the ratio
  for (int k = 0; k < 48; ++k) {
    const double mid = (low + high) / 2;
    (within(mid, ratio) < probability ? low : high) = mid;
  }
  return (low + high) / 2 * larger;
}

ErrorEllipse error_ellipse(double sd_e, double sd_n, double r,
                           double probability) {
  ErrorEllipse result;
  const double larger = std::max(sd_e, sd_n);
  if (!(larger > 0)) {
    return result;
  }
  // In units of the larger deviation, so that no variance overflows.
  const double e = sd_e / larger;
  const double n = sd_n / larger;
  const double ee = e * e;
  const double nn = n * n;
  const double en = r * e * n;
  const double major = (ee + nn) / 2 + std::hypot((ee - nn) / 2, en);
  // From the determinant: the difference of the two would cancel.
  const double minor = std::max(0.0, ee * nn * (1 - r * r)) / major;
  const double c = -2 * std::log1p(-probability);
  result.semi_major = std::sqrt(major * c) * larger;
  result.semi_minor = std::sqrt(minor * c) * larger;
  // The major axis at atan2(2 en, ee - nn) / 2 from east, counterclockwise.
  const double from_east = std::atan2(2 * en, ee - nn) / 2;
  result.azimuth = 90 - from_east * 180 / std::numbers::pi;
  if (result.azimuth >= 180) {
    result.azimuth -= 180;
  }
  result.oriented = std::abs(r) > k_ellipse_correlation;
  return result;
}

Agreement agreement(const ProjectStatistics& statistics, bool degrees_guessed,
                    bool northing_first) {
  Agreement result;
  const ComponentStatistics& x = statistics.components[d_x];
  if (x.n == 0) {
    return result;
  }
  result.horizontal = !degrees_guessed;
  result.rmse_x = x.rms;
  result.rmse_y = statistics.components[d_y].rms;
  result.rmse_r = std::hypot(result.rmse_x, result.rmse_y);
  const double smaller = std::min(result.rmse_x, result.rmse_y);
  const double larger = std::max(result.rmse_x, result.rmse_y);
  if (smaller >= k_circular_ratio * larger) {
    const double mean = result.rmse_x / 2 + result.rmse_y / 2;
    result.ce90 = k_ce90_factor * mean;
    result.ce95 = k_ce95_factor * mean;
  } else {
    result.rule = CircularRule::exact;
    result.ce90 = circular_radius(result.rmse_x, result.rmse_y, 0.90);
    result.ce95 = circular_radius(result.rmse_x, result.rmse_y, 0.95);
  }
  const ComponentStatistics& y = statistics.components[d_y];
  if (x.n > 1) {
    result.centre_x = x.mean;
    result.centre_y = y.mean;
    const double sd_e = northing_first ? y.std : x.std;
    const double sd_n = northing_first ? x.std : y.std;
    const double r = statistics.correlation_xy;
    result.correlation = r;
    result.ce90_ellipse = error_ellipse(sd_e, sd_n, r, 0.90);
    result.ce95_ellipse = error_ellipse(sd_e, sd_n, r, 0.95);
    result.ellipse = std::isfinite(result.ce95_ellipse.semi_major) &&
                     std::isfinite(x.mean) && std::isfinite(y.mean);
  }
  result.rmse_z = statistics.components[d_z].rms;
  result.le90 = k_le90_factor * result.rmse_z;
  result.le95 = k_le95_factor * result.rmse_z;
  // Differences near the largest double: no figure, rather than infinity.
  result.available = std::isfinite(result.ce95) && std::isfinite(result.le95) &&
                     std::isfinite(result.rmse_r);
  return result;
}

}  // namespace photo2eo
