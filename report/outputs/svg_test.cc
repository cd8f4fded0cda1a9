#include "report/outputs/svg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace photo2eo {
namespace {

template <class Value>
std::string written(const Value& value) {
  std::ostringstream text;
  {
    TextSink out(text);
    out << value;
  }
  return text.str();
}

// Both roundings of a coordinate: to one decimal, no negative zero, held
// within the drawing range; they part only where adding a half rounds up
// in binary.
TEST(SvgTest, CoordinatesInTenths) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double value;
    const char* half_up;
    const char* lround;
  } cases[] = {
      {12.34, "12.3", "12.3"},
      {0.25, "0.3", "0.3"},
      {-0.25, "-0.3", "-0.3"},
      {-0.04, "0.0", "0.0"},
      {1e9, "1000000.0", "1000000.0"},
      {-1e9, "-1000000.0", "-1000000.0"},
      {nan, "0.0", "0.0"},
      {0.049999999999999996, "0.1", "0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.half_up, written(px(c.value)));
    EXPECT_EQ(c.lround, written(px_lround(c.value)));
  }
  EXPECT_EQ("-3", written(WholePixels{-2.5}));
  EXPECT_EQ("0", written(WholePixels{-0.4}));
}

// The palette's channels read back as the hex they were given, and the two
// ways to a hex colour agree within the channels' range; only the charts'
// holds channels beyond it.
TEST(SvgTest, Colours) {
  EXPECT_EQ("#2166ac", hex_half_up(k_dz_negative).view());
  EXPECT_EQ("#807dba", hex_half_up(k_area_high).view());
  EXPECT_EQ("#00ff80", hex_half_up({0, 255, 127.5}).view());
  EXPECT_EQ("#00ff80", hex_clamped({0, 255, 127.5}).view());
  EXPECT_EQ("#00ff0a", hex_clamped({-5, 300, 9.6}).view());
}

}  // namespace
}  // namespace photo2eo
