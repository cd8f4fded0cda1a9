#include "report/model/crs_checks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>

namespace photo2eo {
namespace {

// The furthest distance as the figures write it: short fixed notation, a
// wild one in a few digits (not cut off mid-number), and none that overflowed.
TEST(CrsChecksTest, TheAreaWarningWritesItsDistanceReadably) {
  CoordinateSystem system;
  system.name = "EPSG:2263";
  const struct {
    std::size_t photographs;
    double furthest;
    const char* unit;
    const char* ending;
  } cases[] = {
      {12, 917348.66, "US survey foot",
       "12 photographs lie outside the area of use of EPSG:2263, the "
       "furthest 917348.7 ftUS beyond it"},
      {1, 0.52, "degree",
       "1 photograph lies outside the area of use of EPSG:2263, the furthest "
       "0.5200 deg beyond it"},
      {2, 1.4142135623730951e308, "metre",
       "2 photographs lie outside the area of use of EPSG:2263, the furthest "
       "1.41421e+308 m beyond it"},
      {2, std::numeric_limits<double>::infinity(), "metre",
       "2 photographs lie outside the area of use of EPSG:2263, the furthest "
       "too far away to write as a number"},
  };
  for (const auto& c : cases) {
    OutsideArea outside;
    outside.photographs = c.photographs;
    outside.furthest = c.furthest;
    outside.unit = c.unit;
    const std::string text = outside_area_warning(outside, system);
    EXPECT_EQ(c.ending, text.substr(text.find_first_of("0123456789")));
  }
}

}  // namespace
}  // namespace photo2eo
