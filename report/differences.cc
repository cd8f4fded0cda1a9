#include "report/differences.h"

#include <cmath>
#include <numbers>

namespace photo2eo {

double half_circle(AngleUnit unit) {
  switch (unit) {
    case AngleUnit::gon:
      return 200;
    case AngleUnit::rad:
      return std::numbers::pi;
    case AngleUnit::deg:
      break;
  }
  return 180;
}

double wrap_angle(double difference, double half) {
  // Mostly there already; returned as it is, with no rounding on the way.
  if (difference >= -half && difference < half) {
    return difference;
  }
  const double circle = 2 * half;
  double wrapped = std::fmod(difference + half, circle);
  if (wrapped < 0) {
    wrapped += circle;
  }
  // fmod is exact, but adding half first may round up to a whole circle.
  if (wrapped >= circle) {
    wrapped -= circle;
  }
  return wrapped - half;
}

bool all_readable(const Photograph& photograph) {
  // All twelve looked at, without a branch each.
  bool unreadable = false;
  for (std::size_t v = 0; v < 6; ++v) {
    unreadable |= std::isnan(photograph.eo.value[v]);
    unreadable |= std::isnan(photograph.given.value[v]);
  }
  return !unreadable;
}

std::optional<Differences> differences(const Photograph& photograph,
                                       double half) {
  if (!photograph.has_eo() || !photograph.has_given()) {
    return std::nullopt;
  }
  const auto& eo = photograph.eo.value;
  const auto& given = photograph.given.value;
  Differences d{};
  for (std::size_t i = 0; i < 3; ++i) {
    d[d_x + i] = eo[i] - given[i];
    d[d_omega + i] = wrap_angle(eo[3 + i] - given[3 + i], half);
  }
  // hypot only where the squares overflow: it is several times slower.
  const double xy = d[d_x] * d[d_x] + d[d_y] * d[d_y];
  const double xyz = xy + d[d_z] * d[d_z];
  d[d_xy] = std::isfinite(xy) ? std::sqrt(xy) : std::hypot(d[d_x], d[d_y]);
  d[d_xyz] =
      std::isfinite(xyz) ? std::sqrt(xyz) : std::hypot(d[d_x], d[d_y], d[d_z]);
  return d;
}

unsigned overflowing(const Differences& d) {
  unsigned bits = 0;
  for (std::size_t c = 0; c < k_components; ++c) {
    if (!std::isfinite(d[c] * d[c])) {
      bits |= 1U << c;
    }
  }
  return bits;
}

std::optional<Differences> complete_differences(const Photograph& photograph,
                                                double half) {
  if (!photograph.has_eo() || !photograph.has_given() ||
      !all_readable(photograph)) {
    return std::nullopt;
  }
  const Differences d = *differences(photograph, half);
  // The square of dXYZ is the sum of the others' squares but the angles'.
  if (std::isfinite(d[d_xyz] * d[d_xyz]) && std::isfinite(d[d_omega]) &&
      std::isfinite(d[d_phi]) && std::isfinite(d[d_kappa])) {
    return d;
  }
  return std::nullopt;
}

}  // namespace photo2eo
