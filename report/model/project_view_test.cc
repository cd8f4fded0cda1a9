#include "report/model/project_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

#include "report/report_test_support.h"

namespace photo2eo {
namespace {

constexpr double k_a = 6378137;
constexpr double k_f = 1 / 298.257223563;
constexpr double k_e2 = k_f * (2 - k_f);
constexpr double k_degree = std::numbers::pi / 180;
constexpr double k_grad = std::numbers::pi / 200;

ViewSettings geographic(double radians, bool northing_first = false) {
  ViewSettings settings;
  settings.northing_first = northing_first;
  settings.crs = true;
  settings.ellipsoidal = Ellipsoidal{radians, k_a, k_f};
  return settings;
}

// One photograph: GIVEN at (`x`, `y`), EO moved by (`dx`, `dy`), in the
// order of values 1 and 2.
std::string photograph(double x, double y, double dx, double dy) {
  std::ostringstream block;
  block.precision(17);
  block << "begin photo_parameters p\n GIVEN_parameters " << x << ' ' << y
        << " 100 0 0 0\n EO_parameters " << x + dx << ' ' << y + dy
        << " 100 0 0 0\nend photo_parameters\n";
  return block.str();
}

// On the equator the radii are a (east) and a (1 - e^2) (north).
TEST(ProjectViewTest, DifferencesOfAnglesInMetres) {
  const double east = k_a;
  const double north = k_a * (1 - k_e2);
  const struct {
    const char* what;
    double radians;
    bool northing_first;
    double x, y, dx, dy;
    double expected_dx, expected_dy;  // metres, in the order of the values
  } cases[] = {
      {"degrees", k_degree, false, 10, 0, 1e-5, 2e-5, 1e-5 * k_degree * east,
       2e-5 * k_degree * north},
      {"grads", k_grad, false, 10, 0, 1e-5, 2e-5, 1e-5 * k_grad * east,
       2e-5 * k_grad * north},
      {"latitude first", k_degree, true, 0, 10, 2e-5, 1e-5,
       2e-5 * k_degree * north, 1e-5 * k_degree * east},
      {"across the antimeridian", k_degree, false, 179.99999, 0, -359.99998, 0,
       2e-5 * k_degree * east, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Analysed a(photograph(c.x, c.y, c.dx, c.dy),
                     geographic(c.radians, c.northing_first));
    const std::optional<Differences> d = a.view.differences(0);
    ASSERT_TRUE(d);
    EXPECT_NEAR(c.expected_dx, (*d)[d_x], 1e-9);
    EXPECT_NEAR(c.expected_dy, (*d)[d_y], 1e-9);
    EXPECT_NEAR(std::hypot(c.expected_dx, c.expected_dy), (*d)[d_xy], 1e-9);
    EXPECT_EQ(0, (*d)[d_z]);
    const auto shifts = a.view.used_shifts(0);
    ASSERT_TRUE(shifts);
    const Planar h = a.view.planar(*d);
    EXPECT_EQ(h.e, (*shifts)[0]);
    EXPECT_EQ(h.n, (*shifts)[1]);
  }
}

// A square of 200 m on the ground at 60 N is a square on the map, though
// it spans twice as many degrees of longitude as of latitude.
TEST(ProjectViewTest, MapOfAnglesIsNotStretched) {
  const double phi = 60 * k_degree;
  const double w = 1 - k_e2 * std::sin(phi) * std::sin(phi);
  const double n = k_a / std::sqrt(w);
  const double m = n * (1 - k_e2) / w;
  const double half_e = 100 / (n * std::cos(phi)) / k_degree;
  const double half_n = 100 / m / k_degree;
  std::string photo;
  for (const double x : {17 - half_e, 17 + half_e}) {
    for (const double y : {60 - half_n, 60 + half_n}) {
      photo += photograph(x, y, 0, 0);
    }
  }
  const Analysed a(photo, geographic(k_degree));
  const std::optional<Planar> low = a.view.map_position(0);
  const std::optional<Planar> high = a.view.map_position(3);
  ASSERT_TRUE(low && high);
  EXPECT_NEAR(200, high->e - low->e, 0.01);
  EXPECT_NEAR(200, high->n - low->n, 0.01);
  // Without an ellipsoid the map is in the values themselves.
  const Analysed plain(photo);
  EXPECT_NEAR(2 * half_e,
              plain.view.map_position(3)->e - plain.view.map_position(0)->e,
              1e-12);
}

// A photograph far from the others is listed where it stands, in degrees,
// not where the map's metres put it.
TEST(ProjectViewTest, OutsideTheMapInDegrees) {
  std::string photo;
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 6; ++column) {
      photo += photograph(19 + 1e-3 * column, 50 + 1e-3 * row, 1e-6, 1e-6);
    }
  }
  photo += photograph(18.5, 50.5, 1e-6, 1e-6);
  const Analysed a(photo, geographic(k_degree));
  const std::string page = a.page();
  EXPECT_NE(std::string::npos,
            page.find("<th>longitude</th><th>latitude</th>"));
  EXPECT_NE(std::string::npos,
            page.find("</td><td>18.500001000</td><td>50.500001000</td>"))
      << "the EO position, as the map takes it";
}

// Degrees are guessed from the positions' range and the differences'
// sizes, never from the range alone.
TEST(ProjectViewTest, DegreesGuessedFromRangeAndDifferences) {
  const struct {
    const char* what;
    double e0, n0, spacing;  // a 3 x 3 grid
    double dxy, dz;
    bool crs;
    bool expected;
  } cases[] = {
      {"a site grid of 100 units", 20, 10, 50, 0.05, 0.05, false, false},
      {"degrees close together", 17, 51, 1e-3, 1e-7, 0.1, false, true},
      {"degrees far apart, metres of height", 10, 40, 2, 1e-6, 0.1, false,
       true},
      {"the same, a --crs named", 10, 40, 2, 1e-6, 0.1, true, false},
      {"beyond 90 north", 17, 95, 1e-3, 1e-7, 0.1, false, false},
      {"close together, equal differences", 17, 51, 1e-3, 0.05, 0.05, false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FlownProject p;
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        p.add(c.e0 + c.spacing * column, c.n0 + c.spacing * row, 0, c.dxy, 0,
              c.dz);
      }
    }
    ViewSettings settings;
    settings.crs = c.crs;
    const Analysed a(p.text(), settings);
    EXPECT_EQ(c.expected, looks_like_degrees(a.view));
    EXPECT_EQ(c.expected, a.analysis.degrees_guessed);
  }
}

}  // namespace
}  // namespace photo2eo
