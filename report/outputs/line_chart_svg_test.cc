#include "report/outputs/line_chart_svg.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "report/layout/text_boxes.h"

namespace photo2eo {
namespace {

// Every text of the line chart stays within its SVG, as text_width measures
// it: axis values of differences far below or above a unit, and line
// numbers of six digits at the right end.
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
      p.along = c.along * k;
      p.cross = -c.along * k;
      p.along_error = p.cross_error = c.along / 10;
      chart.points.push_back(p);
    }
    std::ostringstream svg;
    {
      TextSink out(svg);
      write_line_chart(out, chart, Systematic{}, "m");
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
      EXPECT_LE(left + width, 960) << (*m)[0];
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
    p.along = p.cross = 0.1;
    p.along_error = p.cross_error = 0.01;
    chart.points.push_back(p);
  }
  std::ostringstream svg;
  {
    TextSink out(svg);
    write_line_chart(out, chart, Systematic{}, "m");
  }
  const std::string text = svg.str();
  EXPECT_NE(std::string::npos, text.find("flown towards 0\xc2\xb0"));
  EXPECT_NE(std::string::npos, text.find("flown towards 180\xc2\xb0"));
  EXPECT_EQ(std::string::npos, text.find("360\xc2\xb0"));
}

}  // namespace
}  // namespace photo2eo
