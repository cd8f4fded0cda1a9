#include "report/analysis/areas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "report/layout/figure_layout.h"
#include "report/layout/figure_test_support.h"
#include "report/report_test_support.h"

namespace photo2eo {
namespace {

// Areas from every photograph, whatever their share of the project: a
// reflight of 20 photographs 20 km from a block of 2,400 is an area.
TEST(AreasTest, AReflightIsAnAreaOfItsOwn) {
  Project p;
  for (int k = 0; k < 2400; ++k) {
    p.add(name('b', k), 500000 + (k % 60) * 100.0, 5600000 + row(k, 60) * 300,
          0.01, 0.02, 0.03);
  }
  for (int k = 0; k < 20; ++k) {
    p.add(name('r', k), 526000 + k * 100.0, 5600000, 0.05, 0.02, 0.03);
  }
  const Figure f(p);
  const ProjectAreas& areas = f.analysis.areas;
  ASSERT_EQ(2U, areas.areas.size());
  EXPECT_EQ(2400U, areas.areas[0].photographs);
  EXPECT_EQ(20U, areas.areas[1].photographs);
  EXPECT_EQ(0U, areas.in_none);
  for (std::size_t i = 0; i < f.view.size(); ++i) {
    ASSERT_EQ(i < 2400 ? 1U : 2U, areas.area_of[i]) << i;
  }
  EXPECT_EQ(0U, dots(f.layout, true).size()) << "nothing ringed";
  ASSERT_EQ(3U, f.layout.panels.size());
  EXPECT_EQ(2U, f.layout.panels[1].area) << "the larger rms dXY first";
}

}  // namespace
}  // namespace photo2eo
