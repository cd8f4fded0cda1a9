/*
 * Tests the figure layout on synthetic projects. Each project is written as text in
 * photo_parameters blocks, analysed through Analysed and laid out by lay_out_figure. Helpers
 * select dots by their marked flag, measure how closely and how widely they stand, and map dots
 * back to photograph identifiers through Dot::index. The tests cover a blunder pinned at the edge,
 * two distant areas, a large grid, degree coordinates, degenerate positions, the neighbour and
 * grouping routines against brute force, and many small areas.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "report/areas.h"
#include "report/collector.h"
#include "report/figure_layout.h"
#include "report/page.h"
#include "report/report_test_support.h"
#include "report/round_numbers.h"
#include "report/statistics.h"

namespace photo2eo {
namespace {

// The row of the k-th photograph of a block `columns` wide.
double row(int k, int columns) {
  // Integer division: with columns 3, k = 4 gives row 1. The result is returned as a double so
  // callers can multiply it by a spacing in metres.
  const int whole_rows = k / columns;
  return whole_rows;
}

// For example, prefix 'a' and k 12 give "a12".
std::string name(char prefix, int k) {
  std::string text(1, prefix);
  text += std::to_string(k);
  return text;
}

// Collects the input text; the order of the add calls is the file order of the photographs.
struct Project {
  std::string text;
  // The GIVEN position is (e, n, 1500) with zero angles, and the EO position is offset by de, dn
  // and dz. The differences are therefore (de, dn, dz) up to rounding; 17 significant digits let
  // each double be printed without loss.
  void add(const std::string& id, double e, double n, double de, double dn,
           double dz) {
    std::ostringstream block;
    block.precision(17);
    block << "begin photo_parameters " << id << "\n GIVEN_parameters " << e
          << ' ' << n << " 1500 0 0 0\n EO_parameters " << e + de << ' '
          << n + dn << ' ' << 1500 + dz << " 0 0 0\nend photo_parameters\n";
    text += block.str();
  }
  // Writes an EO set with no GIVEN set, so the photograph has a position but no differences.
  void add_eo(const std::string& id, double e, double n) {
    std::ostringstream block;
    block.precision(17);
    block << "begin photo_parameters " << id << "\n EO_parameters " << e << ' '
          << n << " 1500 0 0 0\nend photo_parameters\n";
    text += block.str();
  }
};

// Five photographs like the example's: two strips 600 m apart.
Project example() {
  Project p;
  const double dz[] = {-1.9, -0.4, -2.7, 1.1, 0.6};
  // Three columns: k = 3 starts the second strip at e 512030, n 5662575. dE falls from 1.8 to -1.0
  // and dN rises from 1.6 to 2.8.
  for (int k = 0; k < 5; ++k) {
    p.add(std::to_string(3101 + k), 512030 + (k % 3) * 600,
          5661975 + row(k, 3) * 600, 1.8 - k * 0.7, 1.6 + k * 0.3, dz[k]);
  }
  return p;
}

// A project analysed and its figure laid out.
struct Figure : Analysed {
  // The layout is initialised after the Analysed base, so view, the outliers and the geographic
  // flag are already computed when lay_out_figure reads them.
  explicit Figure(const Project& project, AngleUnit unit = AngleUnit::deg)
      : Analysed(project.text, {unit}),
        layout(lay_out_figure(view, analysis.summary.outliers,
                              analysis.geographic)) {}
  FigureLayout layout;
};

std::vector<Dot> dots(const FigureLayout& layout, bool marked) {
  std::vector<Dot> found;
  std::copy_if(layout.dots.begin(), layout.dots.end(),
               std::back_inserter(found),
               [&](const Dot& d) { return d.marked == marked; });
  return found;
}

// The least distance between two of `dots`, in pixels, by brute force.
double closest_pair(std::vector<Dot> dots) {
  std::sort(dots.begin(), dots.end(),
            [](const Dot& a, const Dot& b) { return a.x < b.x; });
  double best = HUGE_VAL;
  for (std::size_t i = 0; i < dots.size(); ++i) {
    for (std::size_t j = i + 1; j < dots.size() && dots[j].x - dots[i].x < best;
         ++j) {
      best = std::min(best,
                      std::hypot(dots[j].x - dots[i].x, dots[j].y - dots[i].y));
    }
  }
  return best;
}

// How much of its panel the dots span, as a fraction of its size.
double spread(const std::vector<Dot>& dots, const Panel& panel) {
  double min_x = HUGE_VAL;
  double max_x = -HUGE_VAL;
  double min_y = HUGE_VAL;
  double max_y = -HUGE_VAL;
  for (const Dot& d : dots) {
    min_x = std::min(min_x, d.x);
    max_x = std::max(max_x, d.x);
    min_y = std::min(min_y, d.y);
    max_y = std::max(max_y, d.y);
  }
  return std::max(max_x - min_x, max_y - min_y) / panel.size;
}

std::vector<std::string> identifiers(const Figure& f,
                                     const std::vector<Dot>& dots) {
  std::vector<std::string> ids;
  ids.reserve(dots.size());
  for (const Dot& d : dots) {
    ids.emplace_back(f.photographs[d.index].identifier);
  }
  return ids;
}

// Points on the panel's edges count as inside.
bool inside(const Dot& d, const Panel& p) {
  return d.x >= p.x && d.x <= p.x + p.size && d.y >= p.y && d.y <= p.y + p.size;
}

TEST(FigureTest, ABlunderIsPinnedAndTheOthersSpreadOut) {
  Project one = example();
  // The EO of 9999 lands at 0, 0 and height -350, a horizontal difference of about 5.7 million
  // metres, which makes it the outlier.
  one.add("9999", 513000, 5662300, -513000, -5662300, -1850);
  const Figure f(one);
  ASSERT_EQ(1U, f.layout.panels.size());
  const Panel& panel = f.layout.panels[0];
  EXPECT_TRUE(panel.is_area);
  EXPECT_EQ(5U, panel.photographs);
  EXPECT_EQ(5U, dots(f.layout, false).size());
  EXPECT_GT(spread(dots(f.layout, false), panel), 0.85);
  const std::vector<Dot> marked = dots(f.layout, true);
  ASSERT_EQ(1U, marked.size());
  EXPECT_TRUE(marked[0].pinned);
  EXPECT_TRUE(inside(marked[0], panel));
  EXPECT_EQ(std::vector<std::string>{"9999"}, identifiers(f, marked));
  // Index 5 is 9999, the sixth photograph in file order.
  EXPECT_EQ(std::vector<std::size_t>{5}, f.layout.outside);
  // The blunder sets neither the colours nor the magnification.
  EXPECT_LE(f.layout.dz_range, 5);
  EXPECT_GE(f.layout.magnification, 10);

  // Two zero EO sets and an EO-only photograph at 0,0: three at one point
  // make no area, and neither hides the other.
  Project three = example();
  three.add("9998", 513000, 5662300, -513000, -5662300, -1850);
  three.add("9999", 513600, 5662300, -513600, -5662300, -1850);
  three.add_eo("eo_only", 0, 0);
  const Figure f3(three);
  ASSERT_EQ(1U, f3.layout.panels.size());
  EXPECT_EQ(5U, dots(f3.layout, false).size());
  EXPECT_GT(spread(dots(f3.layout, false), f3.layout.panels[0]), 0.85);
  EXPECT_EQ((std::vector<std::string>{"9998", "9999", "eo_only"}),
            identifiers(f3, dots(f3.layout, true)));
  // All three photographs at 0, 0 are counted as outside.
  EXPECT_EQ(3U, f3.layout.outside_count);
  for (const Dot& d : dots(f3.layout, true)) {
    EXPECT_TRUE(d.pinned);
    // South-west of the block: the lower left edge.
    EXPECT_GT(d.y, f3.layout.panels[0].y + f3.layout.panels[0].size / 2);
    EXPECT_LT(d.x, f3.layout.panels[0].x + f3.layout.panels[0].size / 2);
  }
}

// The largest round factor that keeps the 95th percentile vector within
// the spacing of the dots where they stand closest.
void expect_vectors_fit(const Figure& f) {
  std::vector<double> dxy;
  for (const Dot& d : f.layout.dots) {
    if (d.used && !d.marked) {
      dxy.push_back((*differences(f.photographs[d.index], 180))[d_xy]);
    }
  }
  std::sort(dxy.begin(), dxy.end());
  // Nearest-rank percentile: with 600 values, ceil(570) - 1 selects index 569.
  const double p95 = dxy[static_cast<std::size_t>(std::ceil(
                             0.95 * static_cast<double>(dxy.size()))) -
                         1];
  double spacing = HUGE_VAL;
  double scale = 0;
  // Finds the panel whose dots stand closest, and keeps its scale to convert metres into pixels.
  for (const Panel& p : f.layout.panels) {
    if (p.spacing < spacing) {
      spacing = p.spacing;
      scale = p.scale;
    }
  }
  // The length of the 95th percentile vector in pixels: metres times magnification times pixels
  // per unit.
  const double drawn = p95 * f.layout.magnification * scale;
  // The small tolerance absorbs rounding when the vector exactly fills the spacing.
  EXPECT_LE(drawn, spacing * (1 + 1e-12));
  // Assumes consecutive round factors differ by at most 2.5 times. If 2.5 times the drawn length
  // still falls short of the spacing, a larger factor would have fitted.
  EXPECT_GT(drawn * 2.5, spacing) << "the next round factor would not fit";
  EXPECT_GE(drawn, 3);
}

TEST(FigureTest, TwoAreasFarApartGetAPanelEach) {
  // A fixed seed makes the noise, and so the layout, the same on every run.
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0, 0.05);
  Project p;
  for (int area = 0; area < 2; ++area) {
    for (int k = 0; k < 300; ++k) {
      // The two areas lie 700 km apart in E. Each is 20 columns 300 m apart by 15 rows 400 m
      // apart.
      p.add(name(static_cast<char>('a' + area), k),
            500000 + area * 700000 + (k % 20) * 300, 5600000 + row(k, 20) * 400,
            noise(random), noise(random), noise(random));
    }
  }
  const Figure f(p);
  ASSERT_EQ(2U, f.layout.panels.size());
  for (std::size_t a = 0; a < 2; ++a) {
    const Panel& panel = f.layout.panels[a];
    EXPECT_EQ(300U, panel.photographs);
    // Panels follow the file order of their photographs, so the first area gets panel 0.
    EXPECT_NEAR(a == 0 ? 500000 : 1200000, panel.min_e, 1) << "in file order";
    std::vector<Dot> in_panel;
    for (const Dot& d : f.layout.dots) {
      if (d.panel == a && !d.marked) {
        in_panel.push_back(d);
        EXPECT_TRUE(inside(d, panel));
      }
    }
    EXPECT_GE(closest_pair(in_panel), 6);
  }
  // The second panel lies wholly to the right of the first.
  EXPECT_GT(f.layout.panels[1].x,
            f.layout.panels[0].x + f.layout.panels[0].size);
  expect_vectors_fit(f);
}

TEST(FigureTest, AGridOfTenThousandStaysOnePanel) {
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0, 0.05);
  Project p;
  for (int k = 0; k < 10000; ++k) {
    // A 100 by 100 grid at 100 m spacing.
    p.add(std::to_string(k), 500000 + (k % 100) * 100.0,
          5600000 + row(k, 100) * 100, noise(random), noise(random),
          noise(random));
  }
  const Figure f(p);
  ASSERT_EQ(1U, f.layout.panels.size());
  EXPECT_EQ(10000U, f.layout.panels[0].photographs);
  EXPECT_GE(closest_pair(dots(f.layout, false)), 5);
  expect_vectors_fit(f);
}

TEST(FigureTest, DegreesGetNumbersThatShow) {
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0, 1e-7);
  Project p;
  for (int k = 0; k < 200; ++k) {
    // Positions in degrees, 1e-4 apart, with noise of 1e-7 and dZ growing by 0.01 per photograph.
    // The extents are tiny, so naive rounding could print 0 or make both axis ends read the same.
    p.add(name('g', k), 17.03 + (k % 20) * 1e-4, 51.10 + row(k, 20) * 1e-4,
          noise(random), noise(random), 0.01 * k);
  }
  const Figure f(p);
  ASSERT_EQ(1U, f.layout.panels.size());
  EXPECT_TRUE(f.layout.geographic);
  const Panel& panel = f.layout.panels[0];
  EXPECT_NE("0", round_text(panel.reference));
  EXPECT_GT(panel.reference, 0);
  EXPECT_LT(panel.reference, 1e-5);
  EXPECT_NE("0", round_text(panel.scale_bar));
  const auto [left, right] = axis_end_texts(panel.left_e(), panel.right_e());
  EXPECT_NE(left, right);
  const auto [bottom, top] = axis_end_texts(panel.bottom_n(), panel.top_n());
  EXPECT_NE(bottom, top);

  const std::string page = f.page();
  // The page must note that the coordinates look geographic and must show no zero-length scale bar
  // or zero dXY label.
  EXPECT_NE(std::string::npos, page.find("look geographic"));
  EXPECT_EQ(std::string::npos, page.find(">0 units<"));
  EXPECT_EQ(std::string::npos, page.find("dXY 0 ("));
}

// Every number the page shows is finite, whatever the positions.
TEST(FigureTest, DegenerateProjectsGiveFiniteNumbers) {
  Project one_point;
  for (int k = 0; k < 10; ++k) {
    one_point.add(name('p', k), 500000, 5600000, 0.01, 0.02, 0.03);
  }
  Project single;
  single.add("only", 500000, 5600000, 0.01, 0.02, 0.03);
  Project far;
  // Positions at plus and minus 1e308 make extents of about 2e308, beyond the largest double.
  far.add("a", 1e308, -1e308, 0, 0, 0);
  far.add("b", -1e308, 1e308, 1e-300, 0, 0);
  far.add("c", 1, 2, 0.1, 0.1, 0.1);
  Project zero;
  zero.add("z", 0, 0, 0, 0, 0);
  zero.add("y", 0, 0, 0, 0, 0);
  for (const Project* p : {&one_point, &single, &far, &zero}) {
    // Names the failing project by the start of its text.
    SCOPED_TRACE(p->text.substr(0, 60));
    const Figure f(*p);
    ASSERT_EQ(1U, f.layout.panels.size());
    for (const Panel& panel : f.layout.panels) {
      for (const double v : {panel.scale, panel.centre_e, panel.centre_n,
                             panel.scale_bar, panel.left_e(), panel.top_n()}) {
        EXPECT_TRUE(std::isfinite(v));
      }
      EXPECT_GT(panel.scale_bar, 0);
    }
    for (const Dot& d : f.layout.dots) {
      EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y));
    }
    const std::string page = f.page();
    // Non-finite values would print as these words, so none may appear on the page.
    for (const char* word : {"inf", "nan", "NaN"}) {
      EXPECT_EQ(std::string::npos, page.find(word)) << word;
    }
  }
}

// The k-d tree and the grid against brute force on clustered points.
TEST(FigureTest, NeighboursAndAreasAgreeWithBruteForce) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> spot(0, 100);
  std::vector<MapPoint> points;
  for (int cluster = 0; cluster < 6; ++cluster) {
    // Each cluster's corner falls within 5000 units in E and N; its points spread 100 units in E
    // and 25 in N.
    const double e = spot(random) * 50;
    const double n = spot(random) * 50;
    for (int k = 0; k < 80; ++k) {
      points.push_back({e + spot(random), n + spot(random) / 4});
    }
    // The duplicate gives both copies a nearest-neighbour distance of 0.
    points.push_back(points.back());  // a repeated position
  }
  const std::vector<double> nearest = nearest_neighbour_distances(points);
  for (std::size_t i = 0; i < points.size(); ++i) {
    double best = HUGE_VAL;
    for (std::size_t j = 0; j < points.size(); ++j) {
      if (j != i) {
        best = std::min(best, std::hypot(points[i].e - points[j].e,
                                         points[i].n - points[j].n));
      }
    }
    // Exact equality is expected, since both sides compute the same hypot of the same differences.
    ASSERT_DOUBLE_EQ(best, nearest[i]) << i;
  }
  // The gaps range from linking few points to merging whole clusters.
  for (const double gap : {3.0, 12.0, 40.0, 400.0}) {
    SCOPED_TRACE(gap);
    const std::vector<std::uint32_t> groups = link_groups(points, gap);
    // Two points share a group exactly when a chain of short steps joins
    // them: grow each group from its first point.
    std::vector<int> reached(points.size(), -1);
    int next = 0;
    // Groups are numbered in the order of their first point, so the comparison below requires
    // link_groups to number them the same way.
    for (std::size_t start = 0; start < points.size(); ++start) {
      if (reached[start] >= 0) {
        continue;
      }
      std::vector<std::size_t> todo{start};
      reached[start] = next;
      while (!todo.empty()) {
        const std::size_t i = todo.back();
        todo.pop_back();
        for (std::size_t j = 0; j < points.size(); ++j) {
          // A step exactly equal to the gap joins the two points.
          if (reached[j] < 0 && std::hypot(points[i].e - points[j].e,
                                           points[i].n - points[j].n) <= gap) {
            reached[j] = next;
            todo.push_back(j);
          }
        }
      }
      ++next;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
      ASSERT_EQ(static_cast<std::uint32_t>(reached[i]), groups[i]) << i;
    }
  }
}

// Many areas: the figure grows downward; no panel shrinks to nothing.
TEST(FigureTest, ManyAreasKeepReadablePanels) {
  Project p;
  for (int area = 0; area < 90; ++area) {
    for (int k = 0; k < 3; ++k) {
      // 90 areas 1000 m apart, each with three photographs 10 m apart in E and 5 m in N.
      p.add(name('a', area * 3 + k), 1000.0 * area + 10 * k, 5 * k, 0.01, 0.01,
            0.01);
    }
  }
  const Figure f(p);
  ASSERT_EQ(90U, f.layout.panels.size());
  for (const Panel& panel : f.layout.panels) {
    // Each panel keeps at least 150 px, stays within a 720 px width and fits inside the layout's
    // height, which grows to hold the rows.
    EXPECT_GE(panel.size, 150);
    EXPECT_GT(panel.scale, 0);
    EXPECT_LE(panel.x + panel.size, 720);
    EXPECT_LE(panel.y + panel.size, f.layout.height);
  }
  for (const Dot& d : f.layout.dots) {
    // Every dot lies within the panel it is assigned to.
    EXPECT_TRUE(inside(d, f.layout.panels[d.panel]));
  }
}

}  // namespace
}  // namespace photo2eo
