/*
 * Tests the orientation helpers against independent references. sine_cosine is checked against
 * long double sin and cos and against exact values at quarter circles. camera_to_world is checked
 * against the product of elementary rotations, quaternion by rebuilding the matrix from it, and
 * world_to_image_frame by where a nadir camera looks. The local helpers multiply matrices, build
 * single-axis rotations and expand a quaternion back into a matrix.
 */
#include "export/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace photo2eo {
namespace {

// R from the three elementary rotations, multiplied here, not written out.
Matrix3 product(const Matrix3& a, const Matrix3& b) {
  // c must start at zero because the inner loop adds row i of a times column j of b into it.
  Matrix3 c{};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      for (std::size_t k = 0; k < 3; ++k) {
        c[3 * i + j] += a[3 * i + k] * b[3 * k + j];
      }
    }
  }
  return c;
}

// A rotation by `angle` radians about x, y or z (axis 0, 1, or anything else), built with the C
// library's sin and cos so that it shares nothing with sine_cosine.
Matrix3 elementary(int axis, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  switch (axis) {
    case 0:
      return {1, 0, 0, 0, c, -s, 0, s, c};
    case 1:
      return {c, 0, s, 0, 1, 0, -s, 0, c};
    default:
      return {c, -s, 0, s, c, 0, 0, 0, 1};
  }
}

// The rotation a unit quaternion (w first) stands for.
Matrix3 from_quaternion(const std::array<double, 4>& q) {
  const auto [w, x, y, z] = q;
  return {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),
          2 * (x * z + w * y),     2 * (x * y + w * z),
          1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
          2 * (x * z - w * y),     2 * (y * z + w * x),
          1 - 2 * (x * x + y * y)};
}

TEST(SineCosine, WithinAnUlpAndExactAtQuarters) {
  // Long double, where it has more digits than double, is the reference.
  constexpr long double k_pi = 3.141592653589793238462643383279502884L;
  // Where long double is no wider than double, the reference carries double's own rounding, so the
  // bound is wider.
  const double tolerance =
      sizeof(long double) > sizeof(double) ? 2.3e-16 : 5e-16;
  // A fixed seed means each run draws the same 20000 angles.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> degrees(-720, 720);
  for (int i = 0; i < 20000; ++i) {
    const double a = degrees(random);
    const auto [s, c] = sine_cosine(a, AngleUnit::deg);
    const long double exact = a * k_pi / 180;
    EXPECT_NEAR(s, static_cast<double>(std::sin(exact)), tolerance) << a;
    EXPECT_NEAR(c, static_cast<double>(std::cos(exact)), tolerance) << a;
    // The radian case gets the double nearest the exact angle, and its reference is computed from
    // that same double, so only sine_cosine's own error is measured.
    const auto radians = static_cast<double>(exact);
    const auto [sr, cr] = sine_cosine(radians, AngleUnit::rad);
    EXPECT_NEAR(
        sr, static_cast<double>(std::sin(static_cast<long double>(radians))),
        tolerance)
        << radians;
    EXPECT_NEAR(
        cr, static_cast<double>(std::cos(static_cast<long double>(radians))),
        tolerance)
        << radians;
    // Dividing by 0.9 turns degrees into gon, since 360 degrees are 400 gon; for example, 90
    // degrees becomes 100 gon.
    const double g = a / 0.9;
    const auto [sg, cg] = sine_cosine(g, AngleUnit::gon);
    const long double exact_gon = g * k_pi / 200;
    EXPECT_NEAR(sg, static_cast<double>(std::sin(exact_gon)), tolerance) << g;
    EXPECT_NEAR(cg, static_cast<double>(std::cos(exact_gon)), tolerance) << g;
  }
  struct Case {
    double angle;
    AngleUnit unit;
    double sin, cos;
  };
  // Quarter circles must come out exactly, with a true 0 rather than a tiny residue: 270 deg
  // reduces to 3 quarters and 0 left over, so the result is {-cos 0, sin 0} = {-1, 0}.
  for (const Case& q :
       {Case{90, AngleUnit::deg, 1, 0}, Case{-90, AngleUnit::deg, -1, 0},
        Case{180, AngleUnit::deg, 0, -1}, Case{270, AngleUnit::deg, -1, 0},
        Case{-360, AngleUnit::deg, 0, 1}, Case{100, AngleUnit::gon, 1, 0},
        Case{300, AngleUnit::gon, -1, 0}, Case{0, AngleUnit::rad, 0, 1}}) {
    const auto [s, c] = sine_cosine(q.angle, q.unit);
    EXPECT_EQ(s, q.sin) << q.angle;
    EXPECT_EQ(c, q.cos) << q.angle;
  }
}

TEST(CameraToWorld, IsRxRyRzAndKappa90TurnsTheTopWest) {
  const double omega = 12.5;
  const double phi = -7.25;
  const double kappa = 131;
  const double r = std::numbers::pi / 180;
  const Matrix3 expected =
      product(product(elementary(0, omega * r), elementary(1, phi * r)),
              elementary(2, kappa * r));
  // The expected matrix multiplies Rx, Ry and Rz in that order, which fixes the convention
  // camera_to_world must follow.
  const Matrix3 m = camera_to_world(omega, phi, kappa, AngleUnit::deg);
  for (std::size_t k = 0; k < 9; ++k) {
    EXPECT_NEAR(m[k], expected[k], 1e-15) << k;
  }
  // The image's top, camera +y, points west; its right, camera +x, north.
  const Matrix3 turned = camera_to_world(0, 0, 90, AngleUnit::deg);
  EXPECT_EQ(times(turned, {0, 1, 0}), (Vector3{-1, 0, 0}));
  EXPECT_EQ(times(turned, {1, 0, 0}), (Vector3{0, 1, 0}));
  // 100 gon is the same quarter turn, so the two matrices must be identical, not just close.
  EXPECT_EQ(camera_to_world(0, 0, 100, AngleUnit::gon), turned);
}

TEST(Quaternion, GivesBackTheRotationOnEveryBranch) {
  // Near the identity, and half turns about each axis, where the trace is
  // -1 and the largest component is x, y or z in turn.
  const std::array<std::array<double, 3>, 7> angles = {{{0.1, -0.2, 3},
                                                        {180, 0, 0},
                                                        {0, 180, 0},
                                                        {0, 0, 180},
                                                        {179, 2, 91},
                                                        {-45, 60, 270},
                                                        {10, 20, 200}}};
  // For each case, the quaternion of the world-to-image matrix must have w >= 0 and unit length,
  // and must rebuild that matrix to within 1e-15.
  for (const auto& a : angles) {
    const Matrix3 w2c =
        world_to_image_frame(camera_to_world(a[0], a[1], a[2], AngleUnit::deg));
    const auto q = quaternion(w2c);
    EXPECT_GE(q[0], 0);
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1,
                1e-15);
    const Matrix3 back = from_quaternion(q);
    for (std::size_t k = 0; k < 9; ++k) {
      EXPECT_NEAR(back[k], w2c[k], 1e-15) << a[0] << ' ' << a[1] << ' ' << a[2];
    }
  }
}

TEST(WorldToImageFrame, LooksForwardAlongTheViewingDirection) {
  // A nadir camera looks down: in the frame of structure from motion the
  // point below it is straight ahead (+z), the image's top is -y.
  const Matrix3 w2c =
      world_to_image_frame(camera_to_world(0, 0, 0, AngleUnit::deg));
  // With the identity orientation the matrix is diag(1,-1,-1), so world down (0,0,-1) becomes +z
  // and north becomes -y.
  EXPECT_EQ(times(w2c, {0, 0, -1}), (Vector3{0, 0, 1}));
  EXPECT_EQ(times(w2c, {0, 1, 0}), (Vector3{0, -1, 0}));
}

}  // namespace
}  // namespace photo2eo
