#include "report/analysis/statistics.h"

#include <gtest/gtest.h>

#include <string>

#include "report/report_test_support.h"

namespace photo2eo {
namespace {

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
  ASSERT_EQ(3U, a.analysis.summary.unreadable);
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
