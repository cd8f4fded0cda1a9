#include "report/analysis/area_terms.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "report/outputs/page.h"
#include "report/outputs/summary.h"
#include "report/report_test_support.h"

namespace photo2eo {
namespace {

// Two areas flown with shifts of +0.15 and -0.15 east: each area's own
// term is found, the project's is not; a third area flown one way only
// gets no fit.
TEST(AreaTermsTest, EachAreaGetsItsOwnShift) {
  std::mt19937 random(17);
  std::normal_distribution<double> noise(0, 0.02);
  std::ostringstream photo;
  photo.precision(12);
  // The photograph `k` of line `line` of the block named `block`.
  const auto add = [&](const char* block, int line, int k, double e, double n,
                       double de) {
    photo << "begin photo_parameters " << block << line << '_' << k
          << "\n GIVEN_parameters " << e << ' ' << n
          << " 1000 0 0 0\n EO_parameters " << e + de + noise(random) << ' '
          << n + noise(random) << ' ' << 1000 + noise(random)
          << " 0 0 0\nend photo_parameters\n";
  };
  for (int area = 0; area < 2; ++area) {
    for (int line = 0; line < 6; ++line) {
      for (int k = 0; k < 20; ++k) {
        const int along = line % 2 == 0 ? k : 19 - k;
        add(area == 0 ? "a" : "b", line, k,
            500000 + 60000.0 * area + 100 * along, 5600000 + 300 * line,
            area == 0 ? 0.15 : -0.15);
      }
    }
  }
  for (int line = 0; line < 3; ++line) {
    for (int k = 0; k < 20; ++k) {
      add("east", line, k, 700000 + 100 * k, 5600000 + 300 * line, 0);
    }
  }
  const Analysed project(photo.str());
  const Analysis& analysis = project.analysis;
  ASSERT_EQ(3U, analysis.areas.areas.size());
  EXPECT_FALSE(analysis.systematic.shift_e.finding);
  EXPECT_TRUE(analysis.areas_differ.differ);
  const std::vector<AreaSystematic>& fits = analysis.area_systematics;
  ASSERT_EQ(2U, fits.size()) << "the area flown one way has no fit";
  for (const AreaSystematic& f : fits) {
    SCOPED_TRACE(f.area);
    EXPECT_NEAR(f.area == 1 ? 0.15 : -0.15, f.fit.shift_e.value, 0.02);
    EXPECT_TRUE(f.finding[0]);
    EXPECT_FALSE(f.finding[1]);
  }
  const std::string text = project.summary();
  const std::size_t first = text.find("\narea 1 systematic\nshift E ");
  const std::size_t second = text.find("\narea 2 systematic\nshift E ");
  EXPECT_NE(std::string::npos, first) << text;
  EXPECT_LT(first, second);
  EXPECT_NE(std::string::npos, second) << text;
  EXPECT_EQ(std::string::npos, text.find("area 3 systematic"));
  const std::string page = project.page();
  EXPECT_NE(std::string::npos,
            page.find("<h2>Systematic differences by area</h2>"));
  EXPECT_NE(std::string::npos,
            page.find("<tr><td>2</td><td>6</td><td><b>-0.1"));
}

// Two areas with the same shift: the project's term is the finding; the
// areas do not differ, so no area's own term is tested.
TEST(AreaTermsTest, AreasThatAgreeAreNotTestedApart) {
  std::mt19937 random(19);
  std::normal_distribution<double> noise(0, 0.02);
  std::ostringstream photo;
  photo.precision(12);
  for (int area = 0; area < 2; ++area) {
    for (int line = 0; line < 6; ++line) {
      for (int k = 0; k < 20; ++k) {
        const double e =
            500000 + 60000.0 * area + 100.0 * (line % 2 == 0 ? k : 19 - k);
        const double n = 5600000 + 300.0 * line;
        photo << "begin photo_parameters a" << area << '_' << line << '_' << k
              << "\n GIVEN_parameters " << e << ' ' << n
              << " 1000 0 0 0\n EO_parameters " << e + 0.15 + noise(random)
              << ' ' << n + noise(random) << ' ' << 1000 + noise(random)
              << " 0 0 0\nend photo_parameters\n";
      }
    }
  }
  const Analysed project(photo.str());
  const Analysis& analysis = project.analysis;
  ASSERT_EQ(2U, analysis.areas.areas.size());
  EXPECT_TRUE(analysis.systematic.shift_e.finding);
  ASSERT_TRUE(analysis.areas_differ.tested);
  EXPECT_FALSE(analysis.areas_differ.differ);
  EXPECT_GT(analysis.areas_differ.p, 0.005);
  EXPECT_EQ(5, analysis.areas_differ.numerator);
  for (const AreaSystematic& f : analysis.area_systematics) {
    EXPECT_NEAR(0.15, f.fit.shift_e.value, 0.02);
    EXPECT_FALSE(f.any_finding()) << "area " << f.area;
  }
  EXPECT_NE(std::string::npos, project.summary().find("\nareas differ: F "));
}

// One area: the project's fit is the area's, no table of areas.
TEST(AreaTermsTest, OneAreaHasNoTermsOfItsOwn) {
  std::ostringstream photo;
  for (int line = 0; line < 4; ++line) {
    for (int k = 0; k < 10; ++k) {
      const int along = line % 2 == 0 ? k : 9 - k;
      photo << "begin photo_parameters p" << line << '_' << k
            << "\n GIVEN_parameters " << 500000 + 100 * along << ' '
            << 5600000 + 300 * line << " 1000 0 0 0\n EO_parameters "
            << 500000.2 + 100 * along + 0.01 * (k % 3) << ' '
            << 5600000 + 300 * line << " 1000 0 0 0\n";
    }
  }
  const Analysed project(photo.str());
  ASSERT_EQ(1U, project.analysis.areas.areas.size());
  EXPECT_TRUE(project.analysis.area_systematics.empty());
}

}  // namespace
}  // namespace photo2eo
