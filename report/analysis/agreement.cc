#include "report/analysis/agreement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "report/analysis/random_effects.h"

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

double root_sum_square(double a, double b) {
  const double squares = a * a + b * b;
  return std::isfinite(squares) ? std::sqrt(squares) : std::hypot(a, b);
}

Agreement agreement(const ProjectStatistics& statistics, bool degrees_guessed,
                    bool northing_first, double height_scale) {
  Agreement result;
  // NSSDA's x is the easting.
  const ComponentStatistics& x =
      statistics.components[northing_first ? d_y : d_x];
  const ComponentStatistics& y =
      statistics.components[northing_first ? d_x : d_y];
  if (x.n == 0) {
    return result;
  }
  result.n = x.n;
  result.northing_first = northing_first;
  result.horizontal = !degrees_guessed;
  result.rmse_x = x.rms;
  result.rmse_y = y.rms;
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
  if (x.n > 1) {
    result.centre_x = x.mean;
    result.centre_y = y.mean;
    const double r = statistics.correlation_xy;
    result.correlation = r;
    result.ce90_ellipse = error_ellipse(x.std, y.std, r, 0.90);
    result.ce95_ellipse = error_ellipse(x.std, y.std, r, 0.95);
    result.ellipse = std::isfinite(result.ce95_ellipse.semi_major) &&
                     std::isfinite(x.mean) && std::isfinite(y.mean);
  }
  result.rmse_z = statistics.components[d_z].rms;
  result.le90 = k_le90_factor * result.rmse_z;
  result.le95 = k_le95_factor * result.rmse_z;
  result.rmse_3d = root_sum_square(result.rmse_r, result.rmse_z * height_scale);
  // Differences near the largest double: no figure, rather than infinity.
  result.available = std::isfinite(result.ce95) && std::isfinite(result.le95) &&
                     std::isfinite(result.rmse_r) &&
                     std::isfinite(result.rmse_3d);
  return result;
}

std::array<MeanError, k_mean_components> mean_errors(
    const FlightLines& lines, const ProjectStatistics& statistics,
    bool degrees_guessed, bool northing_first) {
  std::array<MeanError, k_mean_components> result;
  // The noise of one photograph, pooled within the lines.
  std::array<double, k_mean_components> sigma2{};
  double within_degrees = 0;
  std::vector<const FlightLine*> used;
  for (const FlightLine& line : lines.lines) {
    if (line.used > 0) {
      used.push_back(&line);
      sigma2[0] += line.spread_e;
      sigma2[1] += std::max(0.0, line.spread - line.spread_e);
      sigma2[2] += line.spread_z;
      within_degrees += static_cast<double>(line.used - 1);
    }
  }
  for (double& s : sigma2) {
    s = within_degrees > 0 ? s / within_degrees : 0;
  }
  const std::array<Component, k_mean_components> of_input = {
      northing_first ? d_y : d_x, northing_first ? d_x : d_y, d_z};
  std::vector<MeanObservation> observations;
  observations.reserve(used.size());
  for (std::size_t c = 0; c < k_mean_components; ++c) {
    if (c < 2 && degrees_guessed) {
      continue;
    }
    MeanError& m = result[c];
    if (used.size() >= 2) {
      observations.clear();
      for (const FlightLine* line : used) {
        const double mean = c == 0   ? line->mean_de
                            : c == 1 ? line->mean_dn
                                     : line->mean_dz;
        observations.push_back(
            {{1, 0, 0, 0, 0},
             mean,
             sigma2[c] / static_cast<double>(line->used),
             0,
             0,
             static_cast<std::uint32_t>(observations.size())});
      }
      const RandomEffectsFit fit =
          fit_random_effects(observations, 1, 1, 1, k_no_line);
      if (fit.ok && fit.degrees[0] >= 0.5) {
        m.value = fit.estimate[0][0];
        // The residuals' scale, but never below 1: with few lines it can
        // fall far below and claim more than the noise within lines allows.
        m.error =
            std::sqrt(std::max(1.0, fit.weighted_squares[0] / fit.degrees[0]) *
                      fit.inverse[0][0][0]);
        m.line_model = true;
        m.degrees = fit.degrees[0];
        m.available = std::isfinite(m.value) && std::isfinite(m.error);
        if (m.available) {
          continue;
        }
      }
      m = MeanError{};
    }
    const ComponentStatistics& s = statistics.components[of_input[c]];
    if (s.n == 0 || !std::isfinite(s.mean)) {
      continue;
    }
    m.available = true;
    m.value = s.mean;
    m.error = s.n < 2 ? std::numeric_limits<double>::quiet_NaN()
                      : s.std / std::sqrt(static_cast<double>(s.n));
  }
  return result;
}

}  // namespace photo2eo
