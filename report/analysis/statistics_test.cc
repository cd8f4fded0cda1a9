#include "report/analysis/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "report/report_test_support.h"

namespace photo2eo {
namespace {

TEST(StatisticsTest, CountsSplitThePhotographs) {
  const std::string photo =
      photograph_block("a", 1, 0, 0) + photograph_block("a", 1, 0, 0) +
      "begin photo_parameters eo\n EO_parameters 1 2 3 4 5 6\n"
      "begin photo_parameters given\n GIVEN_parameters 1 2 3 4 5 6\n"
      "begin photo_parameters none\n"
      "begin photo_parameters bad\n EO_parameters 1 2 3 4 5 6\n"
      " GIVEN_parameters 1 2 3 4 5\n";
  const Analysed a(photo);
  const ProjectStatistics& s = a.analysis.statistics;
  EXPECT_EQ(6U, s.photographs);
  EXPECT_EQ(3U, s.both);
  EXPECT_EQ(1U, s.eo_only);
  EXPECT_EQ(1U, s.given_only);
  EXPECT_EQ(1U, s.neither);
  EXPECT_EQ(2U, s.used);
  EXPECT_EQ(1U, s.unreadable);
  ASSERT_EQ(1U, s.repeated_identifiers.size());
  EXPECT_EQ(0U, s.repeated_identifiers[0].first);
  EXPECT_EQ(2U, s.repeated_identifiers[0].count);
  EXPECT_EQ(1, s.components[d_x].mean);
  EXPECT_EQ(0U, s.components[d_x].max_at) << "the first to reach the maximum";
}

// Sums of squares that overflow though each square does not: the statistics
// stay finite and exact to the scale of the values.
TEST(StatisticsTest, StatisticsOfHugeDifferencesStayFinite) {
  const Analysed a(photograph_block("a", 1.2e154, 0, 0) +
                   photograph_block("b", 1.2e154, 0, 0) +
                   photograph_block("c", -1.2e154, 0, 0));
  const ProjectStatistics& s = a.analysis.statistics;
  EXPECT_EQ(3U, s.used);
  EXPECT_DOUBLE_EQ(1.2e154, s.components[d_x].rms);
  EXPECT_DOUBLE_EQ(0.4e154, s.components[d_x].mean);
  EXPECT_DOUBLE_EQ(1.2e154, s.components[d_xy].rms);
  EXPECT_EQ(0U, s.outliers);
  // The standard deviation too: 0, 8e153, 8e153 deviate by 8e153 / 3 * (2,
  // 1, 1), sqrt((4 + 1 + 1) / 9 * 64e306 / 2) = 4.6188e153.
  const Analysed t(photograph_block("a", 0, 0, 0) +
                   photograph_block("b", 8e153, 0, 0) +
                   photograph_block("c", 8e153, 0, 0));
  EXPECT_NEAR(4.6188e153, t.analysis.statistics.components[d_x].std, 1e149);
  // The correlation of dX and dY too, dX scaled for its sums and dY not:
  // deviations (3, 3, -5, -1) / 4 and (1, 3, -3, -1) / 2 give r = 3.5 /
  // sqrt(2.75 * 5).
  for (const double scale : {1.0, 1.2e154}) {
    SCOPED_TRACE(scale);
    const Analysed r(photograph_block("a", scale, 1, 0) +
                     photograph_block("b", scale, 2, 0) +
                     photograph_block("c", -scale, -1, 0) +
                     photograph_block("d", 0, 0, 0));
    EXPECT_EQ(0U, r.analysis.statistics.outliers);
    EXPECT_NEAR(3.5 / std::sqrt(13.75), r.analysis.statistics.correlation_xy,
                1e-12);
  }
}

// The photographs the page lists as unreadable: the values that cannot be
// read of either set, else the components that overflow; photographs
// without both sets are not among them, and the search stops at `count`.
TEST(StatisticsTest, UnreadableNamesTheValuesOrTheOverflow) {
  const std::string photo =
      "begin photo_parameters fine\n"
      " GIVEN_parameters 1 2 3 0 0 0\n EO_parameters 1 2 3 0 0 0\n"
      "begin photo_parameters eo_only\n EO_parameters 1 x 3 0 0 0\n"
      "begin photo_parameters both_unread\n"
      " GIVEN_parameters 1 2 3 0 0 y\n EO_parameters 1 2 x 0 0 0\n"
      "begin photo_parameters squares\n"
      " GIVEN_parameters 0 0 0 0 0 0\n EO_parameters 1e200 0 0 0 0 0\n"
      "begin photo_parameters angle\n"
      " GIVEN_parameters 0 0 0 0 0 1e308\n EO_parameters 0 0 0 0 0 -1e308\n";
  const Analysed a(photo);
  ASSERT_EQ(3U, a.analysis.statistics.unreadable);
  const std::vector<Unreadable>& found = a.analysis.unreadable;
  ASSERT_EQ(3U, found.size());
  EXPECT_EQ(2U, found[0].photograph);
  EXPECT_EQ(0b111100U, found[0].eo);  // x and those after it
  EXPECT_EQ(0b100000U, found[0].given);
  EXPECT_EQ(0U, found[0].overflowing);
  EXPECT_EQ(3U, found[1].photograph);
  EXPECT_EQ((1U << d_x) | (1U << d_xy) | (1U << d_xyz), found[1].overflowing);
  EXPECT_EQ(0U, found[1].eo | found[1].given);
  EXPECT_EQ(4U, found[2].photograph);
  EXPECT_EQ(1U << d_kappa, found[2].overflowing);

  const std::vector<Unreadable> first = find_unreadable(a.view, 1);
  ASSERT_EQ(1U, first.size());
  EXPECT_EQ(2U, first[0].photograph);
  EXPECT_TRUE(find_unreadable(a.view, 0).empty());
  // As the page names them.
  EXPECT_NE(std::string::npos,
            a.page().find("<tr><td>both_unread</td><td>EO 3, EO 4, EO 5, EO 6, "
                          "GIVEN 6</td></tr>"));
}

}  // namespace
}  // namespace photo2eo
