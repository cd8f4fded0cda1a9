#include "report/model/differences.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "report/report_test_support.h"

namespace photo2eo {
namespace {

TEST(DifferencesTest, AngleDifferencesWrapAtHalfACircle) {
  const struct {
    AngleUnit unit;
    double eo, given, expected;
  } cases[] = {
      {AngleUnit::deg, 0.1, 359.9, 0.2},
      {AngleUnit::deg, 359.9, 0.1, -0.2},
      {AngleUnit::deg, 180, 0, -180},  // [-half, half)
      {AngleUnit::deg, 0, 180, -180},
      {AngleUnit::deg, 10, -710, 0},
      {AngleUnit::gon, 0.1, 399.9, 0.2},
      {AngleUnit::gon, 200, 0, -200},
      {AngleUnit::gon, 150, -50, -200},
      {AngleUnit::rad, 0.1, 2 * std::numbers::pi - 0.1, 0.2},
      {AngleUnit::rad, std::numbers::pi, 0, -std::numbers::pi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.eo) + " - " + std::to_string(c.given));
    const double half = half_circle(c.unit);
    const double d = wrap_angle(c.eo - c.given, half);
    EXPECT_NEAR(c.expected, d, 1e-9);
    EXPECT_GE(d, -half);
    EXPECT_LT(d, half);
  }
}

// Differences too large for a double, or whose squares are, count as
// unreadable: named in the list and left out of every statistic.
TEST(DifferencesTest, DifferencesThatOverflowAreUnreadable) {
  const std::string photo =
      "begin photo_parameters big\n"
      " GIVEN_parameters 1e308 -1e308 1e308 0 0 0\n"
      " EO_parameters -1e308 1e308 -1e308 0 0 0\n"
      "begin photo_parameters squares\n"
      " GIVEN_parameters 0 0 0 0 0 0\n"
      " EO_parameters 1e200 0 0 0 0 0\n"
      "begin photo_parameters angle\n"
      " GIVEN_parameters 0 0 0 0 0 1e308\n"
      " EO_parameters 0 0 0 0 0 -1e308\n" +
      photograph_block("fine", 0.1, 0.2, 0.3);
  const Analysed a(photo);
  const ProjectStatistics& s = a.analysis.statistics;
  EXPECT_EQ(4U, s.both);
  EXPECT_EQ(1U, s.used);
  EXPECT_EQ(3U, s.unreadable);
  EXPECT_NEAR(0.1, s.components[d_x].rms, 1e-12);

  const std::string csv = a.csv();
  const std::string page = a.page();
  for (const std::string& text : {a.summary(), csv, page}) {
    for (const char* word : {"inf", "nan"}) {
      EXPECT_EQ(std::string::npos, text.find(word)) << word << " in\n" << text;
    }
  }
  EXPECT_NE(std::string::npos,
            page.find("<tr><td>big</td><td>dX, dY, dZ, dXY, dXYZ "
                      "overflow</td></tr>"));
  EXPECT_NE(std::string::npos,
            page.find("<tr><td>squares</td><td>dX, dXY, dXYZ "
                      "overflow</td></tr>"));
  EXPECT_NE(std::string::npos,
            page.find("<tr><td>angle</td><td>dkappa overflow</td>"));
  // Values that overflow are left empty; the others are written.
  EXPECT_NE(std::string::npos,
            csv.find("\nbig,-100000000000000001097906362944"));
  EXPECT_NE(std::string::npos, csv.find(".000000,,,,0.00000000,0.00000000,"
                                        "0.00000000,,,,0,0,,,,\nsquares,"));
  EXPECT_NE(std::string::npos,
            csv.find("\nangle,0.000000,0.000000,0.000000,0.000000,"
                     "0.000000,0.000000,0.00000000,0.00000000,,,,,0,0,,,,\n"));
}

}  // namespace
}  // namespace photo2eo
