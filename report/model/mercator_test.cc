#include "report/model/mercator.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "report/model/coordinate_system.h"
#include "report/model/project_view.h"

namespace photo2eo {
namespace {

constexpr double k_degree = std::numbers::pi / 180;

// Longitude and latitude from pyproj 3.4.1 (PROJ 9.1.1), each system to its
// own geographic one:
//   Transformer.from_crs(crs, crs.geodetic_crs, always_xy=True).transform(e, n)
struct Case {
  const char* crs;
  double e, n;
  double lon, lat;
};
constexpr Case k_cases[] = {
    // Pseudo-Mercator: spherical formulae, latitude on WGS 84.
    {"EPSG:3857", 0, 0, 0, 0},
    {"EPSG:3857", 1113194.9079327357, 6621293.722740165, 10.0,
     50.999999999999986},
    {"EPSG:3857", -2000000, -11000000, -17.966305682390427, -69.78780486023321},
    {"EPSG:3857", 15000000, 15000000, 134.7472926179282, 79.12375483507435},
    // World Mercator, variant A on WGS 84.
    {"EPSG:3395", 1113194.9079327357, 6621293.722740165, 10.0,
     51.187959693265036},
    {"EPSG:3395", -2000000, -11000000, -17.966305682390427, -69.9121402869947},
    {"EPSG:3395", 15000000, 15000000, 134.7472926179282, 79.19476850729465},
    // Caspian Sea Mercator: variant B, standard parallel 42 N, central
    // meridian 51 E, Krassowsky 1940.
    {"EPSG:3388", 0, 0, 51.0, 0.0},
    {"EPSG:3388", 200000, 5000000, 53.41393866150744, 51.73039883569201},
    {"EPSG:3388", -300000, 4500000, 47.37909200773885, 47.825312668626836},
};

// The table's parameters through the settings the report takes, and the
// inverse with them, against PROJ: within 1e-9 degrees, 0.1 mm.
TEST(MercatorTest, InverseAgreesWithProj) {
  for (const Case& c : k_cases) {
    SCOPED_TRACE(std::string(c.crs) + " " + std::to_string(c.e) + " " +
                 std::to_string(c.n));
    std::string refusal;
    const auto system = find_coordinate_system(c.crs, refusal);
    ASSERT_TRUE(system.has_value()) << refusal;
    ViewSettings settings;
    take_coordinate_system(*system, settings);
    ASSERT_TRUE(settings.ellipsoidal && settings.ellipsoidal->mercator);
    EXPECT_EQ("m", settings.length_unit);
    EXPECT_FALSE(settings.grid_scale) << "Mercator lengths are on the ground";
    const Planar at =
        inverse_mercator(*settings.ellipsoidal->mercator, {c.e, c.n});
    EXPECT_NEAR(c.lon, at.e / k_degree, 1e-9);
    EXPECT_NEAR(c.lat, at.n / k_degree, 1e-9);
  }
}

// Positions in feet are taken to metres before the inverse.
TEST(MercatorTest, UnitOfThePositions) {
  MercatorProjection p;
  p.a = 6378137;
  p.spherical = true;
  const Planar in_metres = inverse_mercator(p, {1000, 5000000});
  p.unit = 0.3048;
  const Planar in_feet = inverse_mercator(p, {1000 / 0.3048, 5000000 / 0.3048});
  EXPECT_NEAR(in_metres.e, in_feet.e, 1e-15);
  EXPECT_NEAR(in_metres.n, in_feet.n, 1e-15);
}

}  // namespace
}  // namespace photo2eo
