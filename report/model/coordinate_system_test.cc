#include "report/model/coordinate_system.h"

#include <gtest/gtest.h>

#include <numbers>
#include <optional>
#include <string>

namespace photo2eo {
namespace {

constexpr double k_degree = std::numbers::pi / 180;

std::optional<CoordinateSystem> find(std::string_view crs) {
  std::string refusal;
  std::optional<CoordinateSystem> system = find_coordinate_system(crs, refusal);
  EXPECT_TRUE(system.has_value()) << crs << ' ' << refusal;
  return system;
}

// The lookup is a binary search: each row is found by its name, or refused
// as unusable, which needs the rows in its order.
TEST(CoordinateSystemTest, EachRowIsFoundByItsName) {
  const auto rows = crs_table::rows();
  ASSERT_GT(rows.size(), 10000U);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string name = crs_row_name(i);
    std::string refusal;
    const std::optional<CoordinateSystem> system =
        find_coordinate_system(name, refusal);
    if (system) {
      ASSERT_EQ(name, system->name);
      ASSERT_EQ(rows[i].kind, system->kind) << name;
    } else {
      ASSERT_TRUE(refusal.starts_with("cannot be used: ")) << name << refusal;
    }
  }
}

TEST(CoordinateSystemTest, FindsKindAndUnits) {
  const struct {
    std::string_view crs;
    std::string_view name;
    CrsKind kind;
    std::string_view unit;
    double factor;
    std::string_view vertical_unit;  // empty for none
  } cases[] = {
      {"EPSG:2180", "EPSG:2180", CrsKind::projected, "metre", 1, ""},
      {"epsg:2180", "EPSG:2180", CrsKind::projected, "metre", 1, ""},
      {"Epsg:2227", "EPSG:2227", CrsKind::projected, "US survey foot",
       1200.0 / 3937, ""},
      {"EPSG:2222", "EPSG:2222", CrsKind::projected, "foot", 0.3048, ""},
      {"EPSG:4326", "EPSG:4326", CrsKind::geographic_2d, "degree", k_degree,
       ""},
      {"EPSG:4807", "EPSG:4807", CrsKind::geographic_2d, "grad",
       std::numbers::pi / 200, ""},
      {"EPSG:4979", "EPSG:4979", CrsKind::geographic_3d, "degree", k_degree,
       "metre"},
      {"EPSG:7407", "EPSG:7407", CrsKind::compound, "US survey foot",
       1200.0 / 3937, "US survey foot"},
      {"IGNF:LAMB93", "IGNF:LAMB93", CrsKind::projected, "metre", 1, ""},
      {"ignf:RGF93G", "IGNF:RGF93G", CrsKind::geographic_2d, "degree", k_degree,
       ""},
      {"ESRI:9712", "ESRI:9712", CrsKind::projected, "metre", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crs);
    const std::optional<CoordinateSystem> system = find(c.crs);
    ASSERT_TRUE(system);
    EXPECT_EQ(c.name, system->name);
    EXPECT_EQ(c.kind, system->kind);
    ASSERT_TRUE(system->unit);
    EXPECT_EQ(c.unit, system->unit->name);
    EXPECT_NEAR(c.factor, system->unit->factor, c.factor * 1e-12);
    EXPECT_EQ(c.vertical_unit,
              system->vertical_unit ? system->vertical_unit->name : "");
  }
}

TEST(CoordinateSystemTest, RefusesWithTheReason) {
  const struct {
    std::string_view crs;
    std::string_view refusal;  // the beginning
  } cases[] = {
      {"EPSG", "is not AUTHORITY:CODE"},
      {":2180", "is not AUTHORITY:CODE"},
      {"EPSG:", "is not AUTHORITY:CODE"},
      {"EPSG::2180", "is not AUTHORITY:CODE"},
      {"EPSG:21.80", "is not AUTHORITY:CODE"},
      {"EPSG:2180 ", "is not AUTHORITY:CODE"},
      {"E1:2180", "is not AUTHORITY:CODE"},
      {"IGNF:ATIGBONNE.BOURD", "is not AUTHORITY:CODE"},
      {"EPSG:999999", "is not a coordinate reference system known here"},
      {"EPSG:02180", "is not a coordinate reference system known here"},
      {"EPSG:2180x", "is not a coordinate reference system known here"},
      {"IGNF:lamb93", "is not a coordinate reference system known here"},
      {"OGC:CRS84", "is not a coordinate reference system known here"},
      {"XYZ:1", "is not a coordinate reference system known here"},
      {"ESRI:53001",
       "cannot be used: PROJ's database holds it only as a definition in "
       "text"},
      {"EPSG:4226",
       "cannot be used: PROJ's database gives its unit, degree minute second "
       "hemisphere, no conversion factor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crs);
    std::string refusal;
    EXPECT_FALSE(find_coordinate_system(c.crs, refusal));
    EXPECT_TRUE(refusal.starts_with(c.refusal)) << refusal;
  }
}

TEST(CoordinateSystemTest, NeedsAHorizontalPosition) {
  const struct {
    std::string_view crs;
    std::optional<std::string_view> refusal;
  } cases[] = {
      {"EPSG:4978",
       "is geocentric: the report needs a horizontal position "
       "(a projected, geographic or compound system)"},
      {"EPSG:5703",
       "is vertical only: the report needs a horizontal position "
       "(a projected, geographic or compound system)"},
      {"EPSG:2180", std::nullopt},
      {"EPSG:4979", std::nullopt},
      {"EPSG:5498", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crs);
    const std::optional<CoordinateSystem> system = find(c.crs);
    ASSERT_TRUE(system);
    EXPECT_EQ(c.refusal, without_horizontal_position(*system));
  }
}

// Converted by the ellipsoid's own unit; 1/f from a and b where the
// database gives b.
TEST(CoordinateSystemTest, Ellipsoids) {
  const struct {
    std::string_view crs;
    double semi_major_axis;
    double inverse_flattening;
  } cases[] = {
      {"EPSG:4326", 6378137, 298.257223563},
      {"EPSG:2180", 6378137, 298.257222101},
      {"EPSG:4267", 6378206.4, 6378206.4 / (6378206.4 - 6356583.8)},
      // Clarke 1858, in Clarke's feet.
      {"EPSG:4157", 20926348 * 0.3047972654,
       20926348.0 / (20926348 - 20855233)},
      {"EPSG:5498", 6378137, 298.257222101},
      {"ESRI:104199", 6378137, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crs);
    const std::optional<CoordinateSystem> system = find(c.crs);
    ASSERT_TRUE(system && system->ellipsoid);
    EXPECT_NEAR(c.semi_major_axis, system->ellipsoid->semi_major_axis, 1e-6);
    EXPECT_NEAR(c.inverse_flattening, system->ellipsoid->inverse_flattening,
                1e-9);
  }
  EXPECT_FALSE(find("EPSG:5703")->ellipsoid) << "a vertical system has none";
}

TEST(CoordinateSystemTest, DeprecationAndDescription) {
  const struct {
    std::string_view crs;
    bool deprecated;
    std::string_view warning;
    std::string_view description;
  } cases[] = {
      {"EPSG:2180", false,
       "EPSG:2180 is deprecated; PROJ's database names no "
       "replacement",
       "projected, metre"},
      {"EPSG:2156", true,
       "EPSG:2156 is deprecated; its replacement is "
       "EPSG:2195",
       "projected, metre"},
      {"EPSG:2191", true,
       "EPSG:2191 is deprecated; its replacements are "
       "EPSG:2942 and EPSG:2943",
       "projected, metre"},
      {"EPSG:4001", true,
       "EPSG:4001 is deprecated; PROJ's database names no "
       "replacement",
       "geographic 2D, degree"},
      {"ESRI:104199", true,
       "ESRI:104199 is deprecated; its replacement is "
       "EPSG:4055",
       "geographic 2D, degree"},
      {"EPSG:4979", false, "", "geographic 3D, degree, heights in metre"},
      {"EPSG:5498", false, "",
       "compound: EPSG:4269 (geographic 2D, degree), heights in metre"},
      {"EPSG:7407", false, "",
       "compound: EPSG:32037 (projected, US survey foot), heights in US "
       "survey foot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crs);
    const std::optional<CoordinateSystem> system = find(c.crs);
    ASSERT_TRUE(system);
    EXPECT_EQ(c.deprecated, system->deprecated);
    if (!c.warning.empty()) {
      EXPECT_EQ(c.warning, deprecation_warning(*system));
    }
    EXPECT_EQ(c.description, describe(*system));
  }
}

}  // namespace
}  // namespace photo2eo
