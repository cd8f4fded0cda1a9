#include "export/camera.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace photo2eo {

namespace {

// The classic minimax polynomials on [-pi/4, pi/4], good to within an ulp.
double kernel_sin(double x) {
  constexpr double s1 = -1.66666666666666324348e-01;
  constexpr double s2 = 8.33333333332248946124e-03;
  constexpr double s3 = -1.98412698298579493134e-04;
  constexpr double s4 = 2.75573137070700676789e-06;
  constexpr double s5 = -2.50507602534068634195e-08;
  constexpr double s6 = 1.58969099521155010221e-10;
  const double z = x * x;
  const double v = z * x;
  const double r = s2 + z * (s3 + z * (s4 + z * (s5 + z * s6)));
  return x + v * (s1 + z * r);
}

double kernel_cos(double x) {
  constexpr double c1 = 4.16666666666666019037e-02;
  constexpr double c2 = -1.38888888888741095749e-03;
  constexpr double c3 = 2.48015872894767294178e-05;
  constexpr double c4 = -2.75573143513906633035e-07;
  constexpr double c5 = 2.08757232129817482790e-09;
  constexpr double c6 = -1.13596475577881948265e-11;
  const double z = x * x;
  const double r =
      z * (c1 + z * (c2 + z * (c3 + z * (c4 + z * (c5 + z * c6)))));
  const auto high = static_cast<std::uint32_t>(
      std::bit_cast<std::uint64_t>(std::abs(x)) >> 32);
  if (high < 0x3FD33333) {  // |x| < 0.3
    return 1 - (0.5 * z - z * r);
  }
  // 1 - z/2 split so that its larger part is exact.
  const double qx =
      high > 0x3FE90000
          ? 0.28125
          : std::bit_cast<double>(std::uint64_t{high - 0x00200000} << 32);
  const double hz = 0.5 * z - qx;
  const double a = 1 - qx;
  return a - (hz - z * r);
}

}  // namespace

SineCosine sine_cosine(double angle, AngleUnit unit) {
  double reduced = 0;  // in radians, within a quarter circle's half
  double quarters = 0;
  if (unit == AngleUnit::rad) {
    // pi/2 in two parts: the first with the low bits zero, so that
    // quarters times it is exact for any quarter count up to 2^20.
    constexpr double half_pi_high = 1.57079632673412561417e+00;
    constexpr double half_pi_low = 6.07710050650619224932e-11;
    quarters = std::nearbyint(angle * (2 / std::numbers::pi));
    if (!(std::abs(quarters) < 0x1p20)) {
      // No photograph turns a million times: whole turns of the double
      // nearest 2 pi come off exactly, the same on every platform.
      return sine_cosine(std::fmod(angle, 2 * std::numbers::pi), unit);
    }
    reduced = (angle - quarters * half_pi_high) - quarters * half_pi_low;
  } else {
    // Whole circles and quarters come off exactly in the angle's unit.
    const double full = 2 * half_circle(unit);
    const double quarter = full / 4;
    const double within = std::fmod(angle, full);
    quarters = std::nearbyint(within / quarter);
    reduced =
        (within - quarters * quarter) * (std::numbers::pi / (2 * quarter));
  }
  const double s = kernel_sin(reduced);
  const double c = kernel_cos(reduced);
  switch (static_cast<long long>(std::fmod(quarters, 4)) & 3) {
    case 1:
      return {c, -s};
    case 2:
      return {-s, -c};
    case 3:
      return {-c, s};
    default:
      return {s, c};
  }
}

Matrix3 camera_to_world(double omega, double phi, double kappa,
                        AngleUnit unit) {
  const auto [sw, cw] = sine_cosine(omega, unit);
  const auto [sp, cp] = sine_cosine(phi, unit);
  const auto [sk, ck] = sine_cosine(kappa, unit);
  // Rx(omega) Ry(phi) Rz(kappa) multiplied out.
  return {cp * ck,
          -cp * sk,
          sp,
          cw * sk + sw * sp * ck,
          cw * ck - sw * sp * sk,
          -sw * cp,
          sw * sk - cw * sp * ck,
          sw * ck + cw * sp * sk,
          cw * cp};
}

Matrix3 world_to_image_frame(const Matrix3& camera_to_world) {
  const Matrix3& r = camera_to_world;
  // diag(1, -1, -1) times the transpose: rows 2 and 3 of R^T change sign.
  return {r[0], r[3], r[6], -r[1], -r[4], -r[7], -r[2], -r[5], -r[8]};
}

std::array<double, 4> quaternion(const Matrix3& rotation) {
  const Matrix3& m = rotation;
  // Taken from the largest of w, x, y and z, where no division is by a
  // number near zero.
  const double trace = m[0] + m[4] + m[8];
  double w = 0;
  double x = 0;
  double y = 0;
  double z = 0;
  if (trace > 0) {
    const double s = 2 * std::sqrt(trace + 1);
    w = s / 4;
    x = (m[7] - m[5]) / s;
    y = (m[2] - m[6]) / s;
    z = (m[3] - m[1]) / s;
  } else if (m[0] > m[4] && m[0] > m[8]) {
    const double s = 2 * std::sqrt(1 + m[0] - m[4] - m[8]);
    w = (m[7] - m[5]) / s;
    x = s / 4;
    y = (m[1] + m[3]) / s;
    z = (m[2] + m[6]) / s;
  } else if (m[4] > m[8]) {
    const double s = 2 * std::sqrt(1 + m[4] - m[0] - m[8]);
    w = (m[2] - m[6]) / s;
    x = (m[1] + m[3]) / s;
    y = s / 4;
    z = (m[5] + m[7]) / s;
  } else {
    const double s = 2 * std::sqrt(1 + m[8] - m[0] - m[4]);
    w = (m[3] - m[1]) / s;
    x = (m[2] + m[6]) / s;
    y = (m[5] + m[7]) / s;
    z = s / 4;
  }
  const double norm = std::sqrt(w * w + x * x + y * y + z * z);
  const double sign = w < 0 ? -1 : 1;
  return {sign * w / norm, sign * x / norm, sign * y / norm, sign * z / norm};
}

Vector3 times(const Matrix3& m, const Vector3& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2],
          m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

}  // namespace photo2eo
