#include "report/analysis/areas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "report/layout/figure_layout.h"
#include "report/report_test_support.h"

namespace photo2eo {
namespace {

// The row of the k-th photograph of a block `columns` wide.
double row(int k, int columns) {
  const int whole_rows = k / columns;
  return whole_rows;
}

std::string name(char prefix, int k) {
  std::string text(1, prefix);
  text += std::to_string(k);
  return text;
}

struct Project {
  std::string text;
  void add(const std::string& id, double e, double n, double de, double dn,
           double dz) {
    std::ostringstream block;
    block.precision(17);
    block << "begin photo_parameters " << id << "\n GIVEN_parameters " << e
          << ' ' << n << " 1500 0 0 0\n EO_parameters " << e + de << ' '
          << n + dn << ' ' << 1500 + dz << " 0 0 0\nend photo_parameters\n";
    text += block.str();
  }
};

// A project analysed and its figure laid out.
struct Figure : Analysed {
  explicit Figure(const Project& project, AngleUnit unit = AngleUnit::deg)
      : Analysed(project.text, {unit}),
        layout(lay_out_figure(view, analysis)) {}
  FigureLayout layout;
};

std::vector<Mark> dots(const FigureLayout& layout, bool marked) {
  std::vector<Mark> found;
  std::copy_if(layout.marks.begin(), layout.marks.end(),
               std::back_inserter(found),
               [&](const Mark& d) { return d.marked == marked; });
  return found;
}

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
