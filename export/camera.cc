#include "export/camera.h"

#include <cmath>

namespace photo2eo {

Matrix3 camera_to_world(double omega, double phi, double kappa) {
  const double sw = std::sin(omega);
  const double cw = std::cos(omega);
  const double sp = std::sin(phi);
  const double cp = std::cos(phi);
  const double sk = std::sin(kappa);
  const double ck = std::cos(kappa);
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

Matrix3 world_to_image_frame(const Matrix3& r) {
  // diag(1, -1, -1) times the transpose: rows 2 and 3 of R^T change sign.
  return {r[0], r[3], r[6], -r[1], -r[4], -r[7], -r[2], -r[5], -r[8]};
}

std::array<double, 4> quaternion(const Matrix3& m) {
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
