#include "report/outputs/figure_svg.h"

#include <gtest/gtest.h>

namespace photo2eo {
namespace {

TEST(FigureSvgTest, DzColoursRunFromBlueThroughWhiteToRed) {
  EXPECT_EQ("#f7f7f7", dz_colour(0, 1));
  EXPECT_EQ("#b2182b", dz_colour(1, 1));
  EXPECT_EQ("#b2182b", dz_colour(30, 1)) << "beyond the range: the end";
  EXPECT_EQ("#2166ac", dz_colour(-0.5, 0.5));
  EXPECT_EQ("#8cafd2", dz_colour(-0.5, 1)) << "half way to blue";
}

}  // namespace
}  // namespace photo2eo
