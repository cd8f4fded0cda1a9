#include "report/model/differences.h"

#include <cmath>

namespace photo2eo {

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
  take_lengths(d);
  return d;
}

void take_lengths(Differences& d, double height_scale) {
  // hypot only where the squares overflow: it is several times slower.
  const double z = d[d_z] * height_scale;
  const double xy = d[d_x] * d[d_x] + d[d_y] * d[d_y];
  const double xyz = xy + z * z;
  d[d_xy] = std::isfinite(xy) ? std::sqrt(xy) : std::hypot(d[d_x], d[d_y]);
  d[d_xyz] =
      std::isfinite(xyz) ? std::sqrt(xyz) : std::hypot(d[d_x], d[d_y], z);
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

bool complete(const Photograph& photograph) {
  if (!photograph.has_eo() || !photograph.has_given() ||
      !all_readable(photograph)) {
    return false;
  }
  const auto& eo = photograph.eo.value;
  const auto& given = photograph.given.value;
  // dXYZ as differences() takes it, squared; the angles' differences are
  // finite exactly when they are once wrapped.
  const double x = eo[0] - given[0];
  const double y = eo[1] - given[1];
  const double z = eo[2] - given[2];
  const double squares = x * x + y * y + z * z;
  const double xyz =
      std::isfinite(squares) ? std::sqrt(squares) : std::hypot(x, y, z);
  return std::isfinite(xyz * xyz) && std::isfinite(eo[3] - given[3]) &&
         std::isfinite(eo[4] - given[4]) && std::isfinite(eo[5] - given[5]);
}

}  // namespace photo2eo
