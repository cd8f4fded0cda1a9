#include "report/outputs/line_chart_svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/layout/round_numbers.h"
#include "report/layout/text_boxes.h"
#include "report/outputs/svg.h"

namespace photo2eo {
namespace {

// Every text of the line chart, of both views, stays within its SVG, as
// text_width measures it: axis values of differences far below or above a
// unit, and line numbers of six digits at the right end.
TEST(LineChartSvgTest, LineChartTextsStayInTheFigure) {
  const struct {
    const char* name;
    double along;
    std::uint32_t lines;
  } cases[] = {{"tiny", 3e-10, 4},
               {"huge", 8e13, 4},
               {"ordinary", 0.3, 4},
               {"six-digit lines", 0.3, 110000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineChart chart;
    chart.lines = c.lines;
    for (std::uint32_t k = 1; k <= 4; ++k) {
      ChartPoint p;
      p.first_line = p.last_line = k * c.lines / 4;
      p.lines = p.photographs = 1;
      p.mean = {c.along * k, -c.along * k, 2 * c.along * k};
      p.error.fill(c.along / 10);
      p.fitted = {c.along, -c.along, 2 * c.along};
      p.set_apart = k == 2 ? 1 : 0;
      chart.points.push_back(p);
    }
    chart.band.fill(c.along / 5);
    Systematic fit;
    fit.along = fit.cross = fit.shift_z = {true, c.along};
    std::ostringstream svg;
    {
      TextSink out(svg);
      write_line_chart(out, chart, fit, "m", "ft");
    }
    const std::string text = svg.str();
    const std::regex label(
        "<text x='([-0-9.]+)' y='[-0-9.]+'(?: text-anchor='(\\w+)')?"
        "[^>]*>([^<]*)</text>");
    std::size_t labels = 0;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), label);
         m != std::sregex_iterator(); ++m, ++labels) {
      const double x = std::stod((*m)[1]);
      const std::string anchor = (*m)[2];
      const double width = text_width((*m)[3].str(), 12);
      const double left = anchor == "end"      ? x - width
                          : anchor == "middle" ? x - width / 2
                                               : x;
      EXPECT_GE(left, 0) << (*m)[0];
      EXPECT_LE(left + width, k_chart_width) << (*m)[0];
    }
    EXPECT_GT(labels, 10U);
  }
}

// Directions are named in whole degrees from 0 to 359: a line flown at
// 359.7 degrees is flown towards 0, and the other way towards 180.
TEST(LineChartSvgTest, DirectionsInWholeDegrees) {
  LineChart chart;
  chart.first_azimuth = 359.7;
  chart.lines = 2;
  for (std::uint32_t k = 1; k <= 2; ++k) {
    ChartPoint p;
    p.first_line = p.last_line = k;
    p.direction = k - 1;
    p.lines = p.photographs = 1;
    p.mean.fill(0.1);
    p.error.fill(0.01);
    p.fitted.fill(std::numeric_limits<double>::quiet_NaN());
    chart.points.push_back(p);
  }
  std::ostringstream svg;
  {
    TextSink out(svg);
    write_line_chart(out, chart, Systematic{}, "m", "m");
  }
  const std::string text = svg.str();
  EXPECT_NE(std::string::npos, text.find("flown towards 0\xc2\xb0"));
  EXPECT_NE(std::string::npos, text.find("flown towards 180\xc2\xb0"));
  EXPECT_EQ(std::string::npos, text.find("360\xc2\xb0"));
  // Nothing fitted: no band, no fitted line, no residuals.
  EXPECT_EQ(std::string::npos, text.find("class='band'"));
  EXPECT_EQ(std::string::npos, text.find("class='fitted"));
  EXPECT_EQ(std::string::npos, text.find("<details"));
}

// The text of the panel of `component` in `svg`, and where its axis puts a
// value: y = top + value * scale, from its first and last labelled grid
// lines.
struct Panel {
  std::string text;
  double top = 0, scale = 0;
  double y_of(double value) const { return top + value * scale; }
};
Panel panel_of(const std::string& svg, std::string_view component) {
  const std::string open = "<g class='panel " + std::string(component) + "'>";
  const std::size_t begin = svg.find(open);
  EXPECT_NE(std::string::npos, begin) << component;
  if (begin == std::string::npos) {
    return {};
  }
  // To the next panel or the end of its SVG: a panel holds groups.
  const std::size_t end = std::min(svg.find("<g class='panel", begin + 1),
                                   svg.find("</svg>", begin));
  Panel panel{svg.substr(begin, end - begin)};
  const std::regex grid(
      "<line x1='[-0-9.]+' y1='([-0-9.]+)' x2='[-0-9.]+' y2='[-0-9.]+' "
      "stroke='#[0-9a-f]+'/>\n<text[^>]*>([^<]*)</text>");
  std::vector<std::pair<double, double>> labels;  // value, y
  for (auto m =
           std::sregex_iterator(panel.text.begin(), panel.text.end(), grid);
       m != std::sregex_iterator(); ++m) {
    labels.emplace_back(std::stod((*m)[2]), std::stod((*m)[1]));
  }
  EXPECT_GE(labels.size(), 2U) << component;
  if (labels.size() >= 2) {
    const auto [v0, y0] = labels.front();
    const auto [v1, y1] = labels.back();
    panel.scale = (y1 - y0) / (v1 - v0);
    panel.top = y0 - v0 * panel.scale;
  }
  return panel;
}

std::vector<double> numbers_of(const std::string& text) {
  std::vector<double> numbers;
  const std::regex number("-?[0-9]+(?:\\.[0-9]+)?");
  for (auto m = std::sregex_iterator(text.begin(), text.end(), number);
       m != std::sregex_iterator(); ++m) {
    numbers.push_back(std::stod(m->str()));
  }
  return numbers;
}

// Two lines flown each way with hand-made means, errors and fitted values:
// the height panel draws shift Z where its axis puts it, in a band of
// +-2 tau; along the track each direction's band is 2 tau either side of
// its fitted values; the residuals, folded away, sit at the mean minus the
// fit; a line without an error has no bar; the line set apart is ringed in
// both views and its title says why.
TEST(LineChartSvgTest, PanelsBandsAndResiduals) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  LineChart chart;
  chart.first_azimuth = 90;
  chart.lines = 4;
  chart.band = {0.04, nan, 0.5};
  const struct {
    double along, cross, dz, error, fitted_along;
  } lines[] = {{0.45, 0.2, 1.0, 0.01, 0.4},
               {0.15, 0.1, 1.3, 0.02, 0.2},
               {0.38, 0.3, 2.3, nan, 0.4},
               {0.22, 0.1, 0.9, 0.015, 0.2}};
  for (std::uint32_t k = 1; k <= 4; ++k) {
    const auto& line = lines[k - 1];
    ChartPoint p;
    p.first_line = p.last_line = k;
    p.direction = (k - 1) % 2;
    p.azimuth = p.direction == 0 ? 90 : 270;
    p.lines = 1;
    p.photographs = 20;
    p.mean = {line.along, line.cross, line.dz};
    p.error.fill(line.error);
    p.fitted = {line.fitted_along, 0.15, 1.1};
    p.set_apart = k == 3 ? 1 : 0;
    chart.points.push_back(p);
  }
  Systematic fit;
  fit.shift_e = {true, 0.1};
  fit.shift_n = {true, -0.1};
  fit.along = {true, 0.3};
  fit.cross = {true, 0.05};
  fit.shift_z = {true, 1.1};
  std::ostringstream svg;
  {
    TextSink out(svg);
    write_line_chart(out, chart, fit, "m", "ft");
  }
  const std::string text = svg.str();
  const std::size_t fold = text.find("<details class='residuals'>");
  ASSERT_NE(std::string::npos, fold);
  const std::string means = text.substr(0, fold);
  const std::string residuals = text.substr(fold);

  const Panel height = panel_of(means, "height");
  EXPECT_NE(std::string::npos, height.text.find("height mean difference, ft"));
  const std::smatch line = [&] {
    std::smatch m;
    std::regex_search(height.text, m,
                      std::regex("<line class='fitted' x1='[-0-9.]+' "
                                 "y1='([-0-9.]+)'[^>]*><title>fitted shift "
                                 "Z: 1.1000</title>"));
    return m;
  }();
  ASSERT_FALSE(line.empty()) << height.text;
  EXPECT_NEAR(height.y_of(1.1), std::stod(line[1]), 0.15);
  std::smatch band;
  ASSERT_TRUE(std::regex_search(
      height.text, band,
      std::regex("<rect class='band' x='[-0-9.]+' y='([-0-9.]+)' "
                 "width='[-0-9.]+' height='([-0-9.]+)'")));
  EXPECT_NEAR(height.y_of(1.1 + 0.5), std::stod(band[1]), 0.15);
  EXPECT_NEAR(std::abs(height.scale) * 2 * 0.5, std::stod(band[2]), 0.2);
  EXPECT_NE(std::string::npos, height.text.find("\xc2\xb1 2\xcf\x84 = "
                                                "\xc2\xb1 0.5000 ft"));

  // Along: each direction's band polygon, its upper edge out and its lower
  // back, twice the half-width (4 tau) apart at every vertex.
  const Panel along = panel_of(means, "along");
  std::size_t polygons = 0;
  const std::regex polygon("<polygon class='band' points='([^']*)'");
  for (auto m =
           std::sregex_iterator(along.text.begin(), along.text.end(), polygon);
       m != std::sregex_iterator(); ++m, ++polygons) {
    const std::vector<double> xy = numbers_of((*m)[1]);
    ASSERT_EQ(0U, xy.size() % 4);
    const std::size_t n = xy.size() / 4;  // vertices of an edge
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t back = 2 * (2 * n - 1 - k);
      EXPECT_DOUBLE_EQ(xy[2 * k], xy[back]);
      EXPECT_NEAR(std::abs(along.scale) * 2 * 0.04,
                  xy[back + 1] - xy[2 * k + 1], 0.2);
    }
  }
  EXPECT_EQ(2U, polygons);
  // No spread known across the track: no band there.
  EXPECT_EQ(std::string::npos,
            panel_of(means, "cross").text.find("class='band'"));

  // The residuals: at the mean minus the fit, where the axis puts them.
  const Panel residual = panel_of(residuals, "height");
  EXPECT_NE(std::string::npos,
            residual.text.find("height mean minus fitted, ft"));
  const std::regex mark(
      "<path class='height residual' d='([^']*)'[^>]* data-residual='([^']*)' "
      "data-bar='([^']*)'[^>]*><title>([^<]*)</title>");
  std::size_t marks = 0;
  for (auto m = std::sregex_iterator(residual.text.begin(), residual.text.end(),
                                     mark);
       m != std::sregex_iterator(); ++m, ++marks) {
    SCOPED_TRACE(marks);
    const double expected = lines[marks].dz - 1.1;
    EXPECT_NEAR(expected, std::stod((*m)[2]), 5e-5);
    // The tick: M x-5 y h10, after the bar where there is one.
    const std::string d = (*m)[1];
    const std::vector<double> at = numbers_of(d.substr(0, d.find("h10")));
    EXPECT_NEAR(residual.y_of(expected), at.back(), 0.15) << d;
    const bool apart = marks == 2;
    EXPECT_EQ(apart ? "n/a" : fixed_text(2 * lines[marks].error, 4),
              (*m)[3].str());
    EXPECT_EQ(apart, d.find('V') == std::string::npos) << d;
    EXPECT_EQ(apart, d.find('a') != std::string::npos) << d;
    EXPECT_EQ(apart, (*m)[4].str().find("set apart: it takes no part in the "
                                        "fit") != std::string::npos);
  }
  EXPECT_EQ(4U, marks);
  // Ringed in each panel of both views; the captions say why.
  for (const std::string* view : {&means, &residuals}) {
    const std::regex ringed("data-set-apart='1'");
    EXPECT_EQ(3, std::distance(
                     std::sregex_iterator(view->begin(), view->end(), ringed),
                     std::sregex_iterator()));
    EXPECT_NE(std::string::npos,
              view->find("set apart: it takes no part in the fit"));
  }
}

}  // namespace
}  // namespace photo2eo
