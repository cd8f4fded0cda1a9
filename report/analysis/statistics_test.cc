#include "report/analysis/statistics.h"

#include <gtest/gtest.h>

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
  const Summary& s = a.analysis.summary;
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
  EXPECT_EQ(0U, s.components[d_x].at) << "the first to reach the maximum";
}

// Sums of squares that overflow though each square does not: the statistics
// stay finite and exact to the scale of the values.
TEST(StatisticsTest, StatisticsOfHugeDifferencesStayFinite) {
  const Analysed a(photograph_block("a", 1.2e154, 0, 0) +
                   photograph_block("b", 1.2e154, 0, 0) +
                   photograph_block("c", -1.2e154, 0, 0));
  const Summary& s = a.analysis.summary;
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
  EXPECT_NEAR(4.6188e153, t.analysis.summary.components[d_x].std, 1e149);
}

}  // namespace
}  // namespace photo2eo
