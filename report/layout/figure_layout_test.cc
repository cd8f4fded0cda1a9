#include "report/layout/figure_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "report/analysis/areas.h"
#include "report/analysis/statistics.h"
#include "report/layout/figure_test_support.h"
#include "report/layout/round_numbers.h"
#include "report/layout/text_boxes.h"
#include "report/model/collector.h"
#include "report/outputs/page.h"
#include "report/report_test_support.h"

namespace photo2eo {
namespace {

// Five photographs like the example's: two strips 600 m apart.
Project example() {
  Project p;
  const double dz[] = {-1.9, -0.4, -2.7, 1.1, 0.6};
  for (int k = 0; k < 5; ++k) {
    p.add(std::to_string(3101 + k), 512030 + (k % 3) * 600,
          5661975 + row(k, 3) * 600, 1.8 - k * 0.7, 1.6 + k * 0.3, dz[k]);
  }
  return p;
}

// The least distance between two of `dots`, in pixels, by brute force.
double closest_pair(std::vector<Mark> dots) {
  std::sort(dots.begin(), dots.end(),
            [](const Mark& a, const Mark& b) { return a.x < b.x; });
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
double spread(const std::vector<Mark>& dots, const Panel& panel) {
  double min_x = HUGE_VAL;
  double max_x = -HUGE_VAL;
  double min_y = HUGE_VAL;
  double max_y = -HUGE_VAL;
  for (const Mark& d : dots) {
    min_x = std::min(min_x, d.x);
    max_x = std::max(max_x, d.x);
    min_y = std::min(min_y, d.y);
    max_y = std::max(max_y, d.y);
  }
  return std::max((max_x - min_x) / panel.width,
                  (max_y - min_y) / panel.height);
}

std::vector<std::string> identifiers(const Figure& f,
                                     const std::vector<Mark>& dots) {
  std::vector<std::string> ids;
  ids.reserve(dots.size());
  for (const Mark& d : dots) {
    ids.emplace_back(f.view[d.first].identifier);
  }
  return ids;
}

bool inside(const Mark& d, const Panel& p) { return p.holds(d.x, d.y); }

TEST(FigureTest, ABlunderIsPinnedAndTheOthersSpreadOut) {
  Project one = example();
  one.add("9999", 513000, 5662300, -513000, -5662300, -1850);
  const Figure f(one);
  ASSERT_EQ(1U, f.layout.panels.size());
  const Panel& panel = f.layout.panels[0];
  EXPECT_EQ(1U, panel.area);
  EXPECT_EQ(5U, panel.photographs);
  EXPECT_EQ(5U, dots(f.layout, false).size());
  EXPECT_GT(spread(dots(f.layout, false), panel), 0.85);
  const std::vector<Mark> marked = dots(f.layout, true);
  ASSERT_EQ(1U, marked.size());
  EXPECT_TRUE(marked[0].pinned);
  EXPECT_TRUE(inside(marked[0], panel));
  EXPECT_EQ(std::vector<std::string>{"9999"}, identifiers(f, marked));
  EXPECT_EQ(std::vector<std::size_t>{5}, f.layout.outside);
  // The blunder sets neither the colours nor the magnification.
  EXPECT_LE(f.layout.dz_range, 5);
  EXPECT_GE(panel.magnification, 10);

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
  EXPECT_EQ(3U, f3.layout.outside_count);
  for (const Mark& d : dots(f3.layout, true)) {
    EXPECT_TRUE(d.pinned);
    // South-west of the block: the lower left edge.
    EXPECT_GT(d.y, f3.layout.panels[0].y + f3.layout.panels[0].height / 2);
    EXPECT_LT(d.x, f3.layout.panels[0].x + f3.layout.panels[0].width / 2);
  }
}

// In each panel, the largest round factor that keeps the 95th percentile
// of what it draws within the spacing of its marks.
void expect_vectors_fit(const Figure& f) {
  for (std::size_t k = 0; k < f.layout.panels.size(); ++k) {
    const Panel& panel = f.layout.panels[k];
    std::vector<double> dxy;
    for (const Mark& d : f.layout.marks) {
      if (d.used && !d.marked && d.panel == k) {
        dxy.push_back(std::hypot(d.d[d_x], d.d[d_y]));
      }
    }
    if (panel.overview) {
      EXPECT_TRUE(dxy.empty());
      continue;
    }
    ASSERT_FALSE(dxy.empty());
    std::sort(dxy.begin(), dxy.end());
    const double p95 = dxy[static_cast<std::size_t>(std::ceil(
                               0.95 * static_cast<double>(dxy.size()))) -
                           1];
    const double drawn = p95 * panel.magnification * panel.scale;
    EXPECT_LE(drawn, panel.vector_pixels * (1 + 1e-12));
    EXPECT_GT(drawn * 2.5, panel.vector_pixels)
        << "the next round factor would not fit";
    EXPECT_GE(drawn, 3 / 2.5);
    EXPECT_GE(panel.vector_pixels, 3);
  }
}

// Two areas: an overview, then the area of larger rms dXY first.
TEST(FigureTest, TwoAreasFarApartGetAPanelEachAfterTheOverview) {
  std::mt19937 random(7);
  Project p;
  for (int area = 0; area < 2; ++area) {
    std::normal_distribution<double> noise(0, area == 0 ? 0.05 : 0.08);
    for (int k = 0; k < 300; ++k) {
      p.add(name(static_cast<char>('a' + area), k),
            500000 + area * 700000 + (k % 20) * 300, 5600000 + row(k, 20) * 400,
            noise(random), noise(random), noise(random));
    }
  }
  const Figure f(p);
  ASSERT_EQ(3U, f.layout.panels.size());
  EXPECT_TRUE(f.layout.panels[0].overview);
  EXPECT_EQ(600U, f.layout.panels[0].photographs);
  ASSERT_EQ(2U, f.layout.outlines.size());
  EXPECT_LT(f.layout.outlines[0].x + f.layout.outlines[0].width,
            f.layout.outlines[1].x);
  for (std::size_t k = 1; k < 3; ++k) {
    const Panel& panel = f.layout.panels[k];
    EXPECT_EQ(k == 1 ? 2U : 1U, panel.area) << "the larger rms dXY first";
    EXPECT_EQ(300U, panel.photographs);
    EXPECT_NEAR(panel.area == 1 ? 500000 : 1200000, panel.min_e, 1);
    EXPECT_GE(std::max(panel.width, panel.height), 300);
    EXPECT_GE(std::min(panel.width, panel.height), 60);
    // 20 by 15 photographs 300 by 400 apart: wider than tall.
    EXPECT_NEAR(panel.height / panel.width, 5600.0 / 5700, 0.01);
    std::vector<Mark> in_panel;
    for (const Mark& d : f.layout.marks) {
      if (d.panel == k && !d.marked) {
        in_panel.push_back(d);
        EXPECT_TRUE(inside(d, panel));
      }
    }
    EXPECT_EQ(300U, in_panel.size() +
                        f.analysis.areas.areas[panel.area - 1].outliers);
    EXPECT_EQ(Marks::dots, panel.marks);
    EXPECT_GE(closest_pair(in_panel), 8);
  }
  EXPECT_GT(f.layout.panels[2].x,
            f.layout.panels[1].x + f.layout.panels[1].width);
  expect_vectors_fit(f);
}

// Dots 5.6 px apart are merged: the marks stand apart, none is lost.
TEST(FigureTest, AGridOfTenThousandIsDrawnInMeans) {
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0, 0.05);
  Project p;
  for (int k = 0; k < 10000; ++k) {
    p.add(std::to_string(k), 500000 + (k % 100) * 100.0,
          5600000 + row(k, 100) * 100, noise(random), noise(random),
          noise(random));
  }
  const Figure f(p);
  ASSERT_EQ(1U, f.layout.panels.size());
  EXPECT_EQ(10000U, f.layout.panels[0].photographs);
  EXPECT_NE(Marks::dots, f.layout.panels[0].marks);
  const std::vector<Mark> marks = dots(f.layout, false);
  EXPECT_GE(closest_pair(marks), 8);
  EXPECT_LE(marks.size(), k_map_marks);  // the charts take the rest
  std::size_t photographs = dots(f.layout, true).size();
  for (const Mark& m : marks) {
    photographs += m.count;
  }
  EXPECT_EQ(10000U, photographs);
  expect_vectors_fit(f);
}

// Lines far apart, photographs close along them: one mark every 12 to 16
// px a line, the mean of its photographs without the outlier.
TEST(FigureTest, CloseDotsMergeAlongTheirLine) {
  Project p;
  for (int line = 0; line < 4; ++line) {
    for (int k = 0; k < 400; ++k) {
      const double along = line % 2 == 0 ? 0.3 : -0.3;
      p.add(name('L', line * 1000 + k), 500000 + k * 10.0,
            5600000 + line * 150.0, along + 0.01 * (k % 3), 0.01 * (k % 2),
            0.1 * line);
    }
  }
  // A 40 m blunder inside the block.
  p.add("blunder", 502000, 5600225, 40, 0, 0);
  const Figure f(p);
  ASSERT_EQ(1U, f.layout.panels.size());
  const Panel& panel = f.layout.panels[0];
  EXPECT_EQ(Marks::line_means, panel.marks);
  std::vector<std::vector<Mark>> by_line(5);
  for (const Mark& m : dots(f.layout, false)) {
    ASSERT_GE(m.line, 1U);
    ASSERT_LE(m.line, 4U);
    by_line[m.line].push_back(m);
    // The line's own along-track difference, whatever the blunder.
    EXPECT_NEAR(m.line % 2 == 1 ? 0.3 : -0.3, m.d[d_x], 0.02);
    EXPECT_NEAR(0.1 * (m.line - 1), m.d[d_z], 1e-9);
  }
  for (std::size_t line = 1; line <= 4; ++line) {
    const std::vector<Mark>& marks = by_line[line];
    ASSERT_GT(marks.size(), 10U);
    for (std::size_t k = 1; k + 1 < marks.size(); ++k) {
      const double step =
          std::hypot(marks[k].x - marks[k - 1].x, marks[k].y - marks[k - 1].y);
      EXPECT_GE(step, 12);
      EXPECT_LE(step, 16);
      EXPECT_EQ(marks[k - 1].last + 1, marks[k].first);
    }
  }
  const std::vector<Mark> marked = dots(f.layout, true);
  ASSERT_EQ(1U, marked.size());
  EXPECT_EQ("blunder", identifiers(f, marked)[0]);
  EXPECT_EQ(0U, f.layout.outside_count);
}

TEST(FigureTest, DegreesGetNumbersThatShow) {
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0, 1e-7);
  Project p;
  for (int k = 0; k < 200; ++k) {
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
  far.add("a", 1e308, -1e308, 0, 0, 0);
  far.add("b", -1e308, 1e308, 1e-300, 0, 0);
  far.add("c", 1, 2, 0.1, 0.1, 0.1);
  Project zero;
  zero.add("z", 0, 0, 0, 0, 0);
  zero.add("y", 0, 0, 0, 0, 0);
  for (const Project* p : {&one_point, &single, &far, &zero}) {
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
    for (const Mark& d : f.layout.marks) {
      EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y));
    }
    const std::string page = f.page();
    for (const char* word : {"inf", "nan", "NaN"}) {
      EXPECT_EQ(std::string::npos, page.find(word)) << word;
    }
  }
}

// Many areas: an overview and six panels, the areas with outliers first;
// the others are outlined on the overview, nothing of them pinned.
TEST(FigureTest, ManyAreasGetSixReadablePanels) {
  Project p;
  for (int area = 0; area < 90; ++area) {
    for (int k = 0; k < 4; ++k) {
      // Two outliers in area 40, one in area 70, within their frames.
      const bool blunder =
          (area == 39 && (k == 1 || k == 2)) || (area == 69 && k == 1);
      p.add(name('a', area * 4 + k), 1000.0 * (area % 10) + 10 * k,
            1000.0 * std::floor(area / 10.0) + 5 * k, 0.01 * (k + 1), 0.01,
            blunder ? 3 : 0.01);
    }
  }
  const Figure f(p);
  ASSERT_EQ(90U, f.analysis.areas.areas.size());
  ASSERT_EQ(7U, f.layout.panels.size());
  EXPECT_TRUE(f.layout.panels[0].overview);
  EXPECT_EQ(40U, f.layout.panels[1].area);
  EXPECT_EQ(70U, f.layout.panels[2].area);
  EXPECT_EQ(90U, f.layout.outlines.size());
  for (const Panel& panel : f.layout.panels) {
    EXPECT_GE(std::max(panel.width, panel.height), 300);
    EXPECT_GE(std::min(panel.width, panel.height), 60);
    EXPECT_GT(panel.scale, 0);
    // Beside the legend (its 520 px) a panel stays left of it; below, a
    // row runs to the figure's edge.
    EXPECT_LE(panel.x + panel.width,
              panel.y < 520 ? f.layout.legend_x : f.layout.width);
    EXPECT_LE(panel.y + panel.height, f.layout.height);
  }
  for (const Mark& d : f.layout.marks) {
    EXPECT_TRUE(inside(d, f.layout.panels[d.panel]));
    EXPECT_FALSE(d.pinned);
  }
  EXPECT_EQ(0U, f.layout.outside_count);
  // The three outliers, each in its panel and on the overview.
  std::vector<std::size_t> rings(f.layout.panels.size(), 0);
  for (const Mark& m : dots(f.layout, true)) {
    ++rings[m.panel];
  }
  EXPECT_EQ((std::vector<std::size_t>{3, 2, 1, 0, 0, 0, 0}), rings);
}

// Which areas get a panel, in a table of standings: a finding, the
// strongest first, before lines set apart, before outliers beyond chance,
// before the largest rms dXY; equals keep the order of the file.
TEST(FigureTest, PanelsGoFirstToWhatAReviewerMustSee) {
  struct Case {
    const char* what;
    std::vector<AreaStanding> standings;
    std::vector<double> rms;
    std::vector<std::uint32_t> order;
  };
  const AreaStanding none;
  AreaStanding strong;
  strong.finding = 40;
  AreaStanding weak;
  weak.finding = 5;
  AreaStanding apart;
  apart.set_apart = 2;
  AreaStanding one_apart;
  one_apart.set_apart = 1;
  AreaStanding beyond;
  beyond.outlier_p = 1e-9;
  beyond.outliers_beyond_chance = true;
  AreaStanding far_beyond = beyond;
  far_beyond.outlier_p = 1e-30;
  // Many outliers, yet as chance gives them at its size.
  AreaStanding by_chance;
  by_chance.outlier_p = 1e-4;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"findings, the strongest first",
       {none, weak, none, strong},
       {9, 1, 1, 1},
       {4, 2, 1, 3}},
      {"a finding before lines set apart",
       {one_apart, apart, weak},
       {1, 1, 1},
       {3, 2, 1}},
      {"lines set apart before outliers beyond chance",
       {far_beyond, one_apart, none},
       {9, 1, 1},
       {2, 1, 3}},
      {"outliers beyond chance, the least likely first, before rms",
       {none, beyond, far_beyond, by_chance},
       {9, 1, 1, 8},
       {3, 2, 1, 4}},
      {"the worst rms last, an rms too large for a double worst",
       {none, none, none, none},
       {1, 3, nan, 3},
       {3, 2, 4, 1}},
  };
  for (const Case& c : cases) {
    ProjectAreas areas;
    for (const double rms : c.rms) {
      Area a;
      a.rms_dxy = rms;
      areas.areas.push_back(a);
    }
    EXPECT_EQ(c.order, order_by_standing(c.standings, areas)) << c.what;
  }
}

// The chance of at least k outliers among n photographs, against the sum
// of the binomial's terms; and the rate the manual gives at factor 3.
TEST(FigureTest, OutliersBeyondChanceByTheBinomial) {
  EXPECT_NEAR(0.0027 + 0.000123, chance_outlier_rate(3), 0.00001);
  struct Case {
    std::size_t outliers, judged;
    double rate;
  };
  for (const Case& c :
       {Case{1, 10, 0.0028}, Case{3, 200, 0.0028}, Case{12, 5000, 0.0028},
        Case{40, 5000, 0.0028}, Case{5, 5, 0.5}, Case{2, 1000, 0.01}}) {
    double tail = 0;
    for (std::size_t k = c.outliers; k <= c.judged; ++k) {
      const auto n = static_cast<double>(c.judged);
      const auto x = static_cast<double>(k);
      tail += std::exp(std::lgamma(n + 1) - std::lgamma(x + 1) -
                       std::lgamma(n - x + 1) + x * std::log(c.rate) +
                       (n - x) * std::log1p(-c.rate));
    }
    EXPECT_NEAR(1, outliers_by_chance_p(c.outliers, c.judged, c.rate) / tail,
                1e-6)
        << c.outliers << " of " << c.judged;
  }
  EXPECT_EQ(1, outliers_by_chance_p(0, 100, 0.0028));
  EXPECT_EQ(0, outliers_by_chance_p(101, 100, 0.0028));
}

// A blunder in each of the first `blunders` of 60 areas, each larger than
// the last, and an outlier just beyond the limit in each of the others: the
// overview rings the 50 furthest of those 10 times beyond their limit or
// more, and counts the others; each panel rings its own.
TEST(FigureTest, TheOverviewRingsOnlyTheFurthestBeyondTheLimit) {
  struct Case {
    int blunders;
    int ringed_from;  // the overview rings the blunders of areas from here
  };
  for (const Case c : {Case{60, 10}, Case{20, 0}}) {
    Project p;
    for (int area = 0; area < 60; ++area) {
      const double off = area < c.blunders ? 1 + 0.1 * area : 0.1;
      for (int k = 0; k < 10; ++k) {
        p.add(name('a', area * 10 + k), 1000.0 * (area % 10) + 10 * k,
              1000.0 * std::floor(area / 10.0) + 5 * (k % 2), 0.01 * (k % 3),
              0.01 * (k % 2), k == 4 ? off : 0.01 * (k % 3));
      }
    }
    const Figure f(p);
    ASSERT_EQ(60U, f.analysis.areas.areas.size());
    ASSERT_EQ(60U, f.analysis.statistics.outliers);
    ASSERT_TRUE(f.layout.has_overview());
    std::vector<std::string> on_overview;
    std::vector<std::size_t> in_panels(f.layout.panels.size(), 0);
    for (const Mark& m : dots(f.layout, true)) {
      if (m.panel == 0) {
        on_overview.emplace_back(f.view[m.first].identifier);
      } else {
        ++in_panels[m.panel];
        EXPECT_TRUE(inside(m, f.layout.panels[m.panel]));
      }
    }
    std::vector<std::string> furthest;
    for (int area = c.ringed_from; area < c.blunders; ++area) {
      furthest.push_back(name('a', area * 10 + 4));
    }
    std::ranges::sort(on_overview);
    std::ranges::sort(furthest);
    EXPECT_EQ(furthest, on_overview) << c.blunders << " blunders";
    EXPECT_EQ(furthest.size(), f.layout.overview_rings);
    EXPECT_EQ(60U, f.layout.marked_count);
    for (std::size_t k = 1; k < in_panels.size(); ++k) {
      EXPECT_EQ(1U, in_panels[k]) << "panel " << k;
    }
  }
}

// The labels the layout chooses: each flight line drawn through a run of
// its own marks, numbered at its first; names that would pile up as one
// label with their number; a long name cut.
TEST(FigureTest, LinesAndNamesAreLabelledOnce) {
  Project p;
  for (int line = 0; line < 4; ++line) {
    for (int k = 0; k < 400; ++k) {
      p.add(name('L', line * 1000 + k), 500000 + k * 10.0,
            5600000 + line * 150.0, 0.01 * (k % 3), 0.01 * (k % 2), 0);
    }
  }
  // At one place whatever the panel's scale: apart in height only.
  p.add("twin_a", 502000, 5600225, 0, 0, 40);
  p.add("twin_b", 502000, 5600225, 0, 0, -40);
  p.add("a_blunder_of_a_very_long_name", 503000, 5600075, -40, 0, 0);
  const Figure f(p);
  const FigureLayout& layout = f.layout;
  ASSERT_EQ(4U, layout.line_runs.size());
  std::size_t covered = 0;
  for (std::size_t r = 0; r < layout.line_runs.size(); ++r) {
    const LineRun& run = layout.line_runs[r];
    EXPECT_EQ(covered, run.first) << "runs follow each other";
    ASSERT_LT(run.first, run.end);
    for (std::size_t k = run.first; k < run.end; ++k) {
      EXPECT_EQ(r + 1, layout.marks[k].line);
    }
    covered = run.end;
  }
  EXPECT_EQ(dots(layout, false).size(), covered);
  EXPECT_EQ(1U, layout.line_step) << "lines 150 m apart leave room";
  ASSERT_EQ(4U, layout.line_numbers.size());
  for (std::size_t r = 0; r < 4; ++r) {
    const Mark& first = layout.marks[layout.line_runs[r].first];
    EXPECT_EQ(first.line, layout.line_numbers[r].line);
    EXPECT_EQ(first.x - 6, layout.line_numbers[r].x);
    EXPECT_EQ(first.y - 6, layout.line_numbers[r].y);
  }

  std::vector<std::string> labels;
  for (const MarkLabel& label : layout.mark_labels) {
    EXPECT_TRUE(layout.marks[label.mark].marked);
    labels.push_back(label.text);
  }
  EXPECT_EQ((std::vector<std::string>{"2 photographs",
                                      "a_blunder_of_a_very_long\xe2\x80\xa6"}),
            labels);
}

// Lines too close for every number: every k-th, k round, and nine in ten of
// those clear of each other. 60 lines of 60 dots, the lines 9.7 px apart.
TEST(FigureTest, CloseLinesAreNumberedInRoundSteps) {
  Project p;
  for (int line = 1; line <= 60; ++line) {
    for (int k = 0; k < 60; ++k) {
      p.add(name('L', line * 100 + k), 500000 + 10.0 * k, 5600000 + 6.0 * line,
            0.01 * (k % 3), 0.01 * (k % 2), 0);
    }
  }
  const Figure f(p);
  const FigureLayout& layout = f.layout;
  ASSERT_EQ(Marks::dots, layout.panels[0].marks);
  ASSERT_EQ(60U, layout.line_runs.size());
  EXPECT_GT(layout.line_step, 1U);
  std::size_t expected = 0;
  for (const LineRun& run : layout.line_runs) {
    expected += layout.marks[run.first].line % layout.line_step == 0 ? 1 : 0;
  }
  EXPECT_EQ(expected, layout.line_numbers.size());
  TextBoxes alone(layout.width, layout.height);
  std::size_t clear = 0;
  for (const LineNumber& n : layout.line_numbers) {
    EXPECT_EQ(0U, n.line % layout.line_step);
    const TextBox b = text_box(n.x, n.y, std::to_string(n.line),
                               k_line_number_size, Anchor::end);
    if (alone.free(b)) {
      ++clear;
      alone.take(b);
    }
  }
  EXPECT_GE(clear * 10, layout.line_numbers.size() * 9);
}

}  // namespace
}  // namespace photo2eo
