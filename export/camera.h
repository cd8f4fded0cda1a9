#pragma once

#include <array>

#include "common/units.h"

// The orientation of a photograph as the programs that come next want it.
// omega, phi and kappa turn the camera frame into the world frame,
// R = Rx(omega) Ry(phi) Rz(kappa); the world frame is easting, northing, up
// and the camera frame x right, y towards the image's top, z backwards. Each
// reader then wants its own frame, its own direction, or both.

namespace photo2eo {

// A 3 by 3 matrix, row by row.
using Matrix3 = std::array<double, 9>;
using Vector3 = std::array<double, 3>;

// The sine and cosine of `angle` in `unit`, the same to the last bit on
// every platform (the C library's differ): whole quarter circles exactly, by
// reducing in the angle's own unit.
struct SineCosine {
  double sin;
  double cos;
};
SineCosine sine_cosine(double angle, AngleUnit unit);

// Camera to world from omega, phi and kappa in `unit`.
Matrix3 camera_to_world(double omega, double phi, double kappa, AngleUnit unit);

// World to camera in the frame of structure-from-motion programs (x right,
// y down, z forwards): the camera frame turned half a circle about x, then
// the rotation inverted.
Matrix3 world_to_image_frame(const Matrix3& camera_to_world);

// A rotation as a unit quaternion, w first, with w >= 0.
std::array<double, 4> quaternion(const Matrix3& rotation);

// m times v.
Vector3 times(const Matrix3& m, const Vector3& v);

}  // namespace photo2eo
